#include "Platform/Kavlo.Platform.Variant.h"

#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.DateTimeText.h"
#include "Platform/Kavlo.Platform.Dispatch.h"
#include "Platform/Kavlo.Platform.FloatFormat.h"

#include <cmath>
#include <limits>
#include <new>

namespace Kavlo::Platform {

namespace {

// A currency value is held as a whole number of ten-thousandths: 1.5 is 15000.
constexpr std::int64_t CurrencyScale = 10000;

bool IsFloatType(TVarType type)
{
  return type == varSingle || type == varDouble || type == varDate;
}

// Rounds half to even into a 64-bit integer; raises on overflow.
std::int64_t RoundToInt64(double value)
{
  const double rounded = std::nearbyint(value);
  // Written as a negated range so that NaN fails as well. The upper bound is excluded because 2^63
  // itself no longer fits.
  if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0))
    throw EVariantOverflowError();
  return static_cast<std::int64_t>(rounded);
}

std::string CurrencyToStr(std::int64_t scaled)
{
  std::string text;
  // Negating in unsigned arithmetic also works for the lowest 64-bit value, whose positive
  // counterpart has no signed form.
  std::uint64_t magnitude = static_cast<std::uint64_t>(scaled);
  if (scaled < 0) {
    text += '-';
    magnitude = 0 - magnitude;
  }
  text += std::to_string(magnitude / CurrencyScale);
  unsigned fraction = static_cast<unsigned>(magnitude % CurrencyScale);
  if (fraction != 0) {
    text += '.';
    // Writes digits from the tenths down until nothing is left, which keeps inner zeros and drops
    // trailing ones: a fraction of 2500 gives ".25" and one of 50 gives ".005".
    for (unsigned scale = CurrencyScale / 10; fraction != 0; scale /= 10) {
      text += static_cast<char>('0' + fraction / scale);
      fraction %= scale;
    }
  }
  return text;
}

} // namespace

EVariantTypeCastError::EVariantTypeCastError(TVarType from, TVarType to)
  : EVariantError("Could not convert variant of type (" + VarTypeAsText(from) + ") into type (" + VarTypeAsText(to) +
                  ")")
{}

EVariantOverflowError::EVariantOverflowError() : EVariantError("Variant overflow") {}

EVariantBadIndexError::EVariantBadIndexError() : EVariantError("Variant or safe array index out of bounds") {}

std::string VarTypeAsText(TVarType type)
{
  // Indexed by the type code itself, so the order must follow the codes, with a placeholder for
  // the code that has no name here.
  static constexpr const char* Names[] = {"Empty",    "Null",     "Smallint", "Integer",  "Single",   "Double",
                                          "Currency", "Date",     "OleStr",   "Dispatch", "Error",    "Boolean",
                                          "Variant",  "Unknown",  "Decimal",  "$000F",    "ShortInt", "Byte",
                                          "Word",     "LongWord", "Int64",    "UInt64"};
  const TVarType base = type & varTypeMask;
  std::string name;
  if (base < std::size(Names))
    name = Names[base];
  else if (base == varString)
    name = "String";
  else if (base == varAny)
    name = "Any";
  else if (base == varUString)
    name = "UnicodeString";
  else
    name = "$" + IntToHex(static_cast<std::int32_t>(base), 4);
  // The flags are put in front one after the other, so a type with both reads "ByRef Array ...".
  if (type & varArray)
    name = "Array " + name;
  if (type & varByRef)
    name = "ByRef " + name;
  return name;
}

Variant::Variant(IInterfacePtr value) : Variant(varUnknown, std::move(value)) {}

// A dispatch pointer is stored as a plain interface pointer, in the same member as varUnknown;
// AsDispatch casts it back.
Variant::Variant(IDispatchPtr value) : Variant(varDispatch, IInterfacePtr(std::move(value))) {}

Variant::Variant(TVarType type, std::string value) : FType(type), FStorage(TStorage::sText), FText(std::move(value)) {}

Variant::Variant(TVarType type, IInterfacePtr value)
  : FType(type), FStorage(TStorage::sObject), FObject(std::move(value))
{}

Variant::Variant(TVarType type, std::shared_ptr<TVarArray> value)
  : FType(type), FStorage(TStorage::sArray), FArray(std::move(value))
{}

// Builds the member that other holds in this variant's raw storage. The caller must have nothing
// alive there and sets FType and FStorage itself. other must hold text, an object or an array,
// because the default case takes whatever remains for an array.
void Variant::ConstructHeld(const Variant& other)
{
  switch (other.FStorage) {
  case TStorage::sText:
    new (&FText) std::string(other.FText);
    break;
  case TStorage::sObject:
    new (&FObject) IInterfacePtr(other.FObject);
    break;
  default:
    new (&FArray) std::shared_ptr<TVarArray>(other.FArray);
    break;
  }
}

// other keeps its type and storage: its member is moved from but still alive, so its own
// destructor has to run as usual.
void Variant::ConstructHeld(Variant&& other) noexcept
{
  switch (other.FStorage) {
  case TStorage::sText:
    new (&FText) std::string(std::move(other.FText));
    break;
  case TStorage::sObject:
    new (&FObject) IInterfacePtr(std::move(other.FObject));
    break;
  default:
    new (&FArray) std::shared_ptr<TVarArray>(std::move(other.FArray));
    break;
  }
}

// Assigns a variant that holds text, an object or an array. With equal storage the living member
// is assigned in place, which spares a destruction and a construction.
void Variant::AssignHeld(const Variant& other)
{
  if (FStorage == other.FStorage) {
    // other may live inside what this variant lets go of (its own array).
    const TVarType type = other.FType;
    switch (FStorage) {
    case TStorage::sText:
      FText = other.FText;
      break;
    case TStorage::sObject:
      FObject = other.FObject;
      break;
    default:
      FArray = other.FArray;
      break;
    }
    FType = type;
    return;
  }
  // The copy is finished before this variant changes, so a failing allocation leaves the old value
  // as it was.
  AssignHeld(Variant(other));
}

void Variant::AssignHeld(Variant&& other) noexcept
{
  if (FStorage == other.FStorage && !IsPlain()) {
    // Read before the assignment, which may free the array that other is an item of.
    const TVarType type = other.FType;
    switch (FStorage) {
    case TStorage::sText:
      FText = std::move(other.FText);
      break;
    case TStorage::sObject:
      FObject = std::move(other.FObject);
      break;
    default:
      FArray = std::move(other.FArray);
      break;
    }
    FType = type;
    return;
  }
  if (IsPlain()) { // other is held: nothing here to let go of
    FType = other.FType;
    FStorage = other.FStorage;
    ConstructHeld(std::move(other));
    return;
  }
  // Taken out first: other may live inside what this variant lets go of.
  Variant taken(std::move(other));
  DestroyHeld();
  FType = taken.FType;
  FStorage = taken.FStorage;
  if (taken.IsPlain())
    FPlain = taken.FPlain;
  else
    ConstructHeld(std::move(taken));
}

// Ends the life of the held member and leaves an empty plain variant, so that it is not destroyed
// twice. Something must be held: the default case destroys FArray.
void Variant::DestroyHeld() noexcept
{
  switch (FStorage) {
  case TStorage::sText:
    FText.~basic_string();
    break;
  case TStorage::sObject:
    FObject.~shared_ptr();
    break;
  default:
    FArray.~shared_ptr();
    break;
  }
  FType = varEmpty;
  FStorage = TStorage::sNone;
  FPlain = 0;
}

Variant Variant::Null()
{
  Variant null;
  null.FType = varNull;
  return null;
}

Variant Variant::FromDate(TDateTime value)
{
  return Variant(varDate, value);
}

Variant Variant::FromCurrency(double value)
{
  // Rounds to four decimals: 1.23456 becomes 12345.6 and then 12346, which stands for 1.2346.
  const double scaled = std::nearbyint(value * CurrencyScale);
  if (!(scaled >= -9223372036854775808.0 && scaled < 9223372036854775808.0))
    throw EVariantOverflowError();
  return Variant(varCurrency, static_cast<std::int64_t>(scaled));
}

Variant Variant::FromError(std::int32_t code)
{
  return Variant(varError, std::int64_t{code});
}

Variant Variant::FromText(std::string value, TVarType type)
{
  // Checked here because the text constructor takes any type code, and a wrong one would make
  // later reads use a member that is not alive.
  if (!VarTypeIsString(type))
    throw EVariantTypeCastError(varUString, type);
  return Variant(type, std::move(value));
}

Variant Variant::Array(int lowBound, std::vector<Variant> items)
{
  auto array = std::make_shared<TVarArray>();
  array->LowBound = lowBound;
  array->Items = std::move(items);
  return Variant(varArray | varVariant, std::move(array));
}

// Reads the object's default property for a conversion to target. target serves the error alone;
// the value comes back in its own type and the caller converts it. A null object ends in the cast
// error too.
Variant Variant::DefaultValue(TVarType target) const
{
  const IDispatchPtr dispatch = AsDispatch();
  try {
    if (dispatch) {
      Variant value = DispatchInvoke(*dispatch, DISPID_VALUE, DISPATCH_PROPERTYGET);
      const TVarType type = value.VarType();
      // Another object, an array or an error is refused. The callers convert the result by calling
      // themselves again, so this keeps that to a single further level.
      if (!value.IsArray() && type != varDispatch && type != varUnknown && type != varError)
        return value;
    }
  } catch (const EOleException&) {
  }
  throw EVariantTypeCastError(FType, target);
}

// The common path of the integer conversions. It checks the 64-bit range alone; narrower ranges
// are checked by AsInteger and AsType. target names the wanted type in the error.
std::int64_t Variant::ToInt64(TVarType target) const
{
  switch (FType) {
  case varEmpty:
    return 0;
  case varBoolean:
    // True is -1, all bits set, as is the custom for variants.
    return Boolean() ? -1 : 0;
  case varUInt64:
    // The unsigned value shares the signed 64-bit member, so a negative reading means it is above
    // 9223372036854775807.
    if (Integer() < 0)
      throw EVariantOverflowError();
    return Integer();
  case varCurrency:
    return RoundToInt64(static_cast<double>(Integer()) / CurrencyScale);
  case varDispatch:
    return DefaultValue(target).ToInt64(target);
  default:
    break;
  }
  if (VarTypeIsInteger(FType))
    return Integer();
  if (IsFloatType(FType))
    return RoundToInt64(Float());
  if (VarTypeIsString(FType)) {
    const std::string& text = FText;
    std::int64_t integer;
    // Whole numbers are tried first because a double would lose digits beyond 2^53. A text that
    // reads as 2.5 goes on to the second attempt and is rounded to 2; words for true and false
    // come last.
    if (TryStrToInt64(text, integer))
      return integer;
    double number;
    if (TryStrToFloat(text, number))
      return RoundToInt64(number);
    bool boolean;
    if (TryStrToBool(text, boolean))
      return boolean ? -1 : 0;
  }
  throw EVariantTypeCastError(FType, target);
}

// Works like ToInt64 without rounding. Here target also changes the outcome: varDate lets a text
// be read as a date.
double Variant::ToDouble(TVarType target) const
{
  switch (FType) {
  case varEmpty:
    return 0;
  case varBoolean:
    return Boolean() ? -1 : 0;
  case varUInt64:
    return static_cast<double>(static_cast<std::uint64_t>(Integer()));
  case varCurrency:
    return static_cast<double>(Integer()) / CurrencyScale;
  case varDispatch:
    return DefaultValue(target).ToDouble(target);
  default:
    break;
  }
  if (VarTypeIsInteger(FType))
    return static_cast<double>(Integer());
  if (IsFloatType(FType))
    return Float();
  if (VarTypeIsString(FType)) {
    const std::string& text = FText;
    double number;
    if (TryStrToFloat(text, number))
      return number;
    // Tried after the number, so a text that is a plain number counts as the day number itself.
    if (target == varDate && TryStrToDateTime(text, number))
      return number;
    bool boolean;
    if (TryStrToBool(text, boolean))
      return boolean ? -1 : 0;
  }
  throw EVariantTypeCastError(FType, target);
}

std::string Variant::AsString() const
{
  switch (FType) {
  case varEmpty:
    return {};
  case varBoolean:
    return Boolean() ? "True" : "False";
  case varUInt64:
    return std::to_string(static_cast<std::uint64_t>(Integer()));
  case varCurrency:
    return CurrencyToStr(Integer());
  case varSingle:
  case varDouble:
    return FloatToStr(Float());
  case varDate:
    return DateTimeToStr(Float());
  case varDispatch:
    // DefaultValue does not return an object, so this call goes no deeper than one level.
    return DefaultValue(varUString).AsString();
  default:
    break;
  }
  if (VarTypeIsInteger(FType))
    return IntToStr(Integer());
  if (VarTypeIsString(FType))
    return FText;
  throw EVariantTypeCastError(FType, varUString);
}

std::int32_t Variant::AsInteger() const
{
  const std::int64_t value = ToInt64(varInteger);
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    throw EVariantOverflowError();
  return static_cast<std::int32_t>(value);
}

std::int64_t Variant::AsInt64() const
{
  return ToInt64(varInt64);
}

double Variant::AsDouble() const
{
  return ToDouble(varDouble);
}

bool Variant::AsBoolean() const
{
  if (FType == varBoolean)
    return Boolean();
  if (VarTypeIsString(FType)) {
    bool boolean;
    if (TryStrToBool(FText, boolean))
      return boolean;
    throw EVariantTypeCastError(FType, varBoolean);
  }
  if (FType == varDispatch)
    return DefaultValue(varBoolean).AsBoolean();
  // Compared as a double, because rounding to an integer first would turn 0.5 into false.
  return ToDouble(varBoolean) != 0;
}

TDateTime Variant::AsDate() const
{
  if (VarTypeIsString(FType)) {
    TDateTime date;
    if (TryStrToDateTime(FText, date))
      return date;
    throw EVariantTypeCastError(FType, varDate);
  }
  return ToDouble(varDate);
}

IInterfacePtr Variant::AsInterface() const
{
  if (FType == varUnknown || FType == varDispatch)
    return FObject;
  if (FType == varEmpty)
    return nullptr;
  throw EVariantTypeCastError(FType, varUnknown);
}

IDispatchPtr Variant::AsDispatch() const
{
  if (FType == varUnknown || FType == varDispatch) {
    IDispatchPtr dispatch = SharedCast<IDispatch>(FObject);
    // A null object is a valid answer; one that is there but has no IDispatch falls through to the
    // cast error.
    if (dispatch || !FObject)
      return dispatch;
  }
  if (FType == varEmpty)
    return nullptr;
  throw EVariantTypeCastError(FType, varDispatch);
}

Variant Variant::AsType(TVarType type) const
{
  // Returning the value as it is also serves types that have no conversion below, such as an array
  // asked for its own type.
  if (type == FType)
    return *this;
  switch (type) {
  case varEmpty:
    return Variant();
  case varNull:
    return Null();
  case varSmallint:
  case varInteger:
  case varShortInt:
  case varByte:
  case varWord:
  case varLongWord: {
    const std::int64_t value = ToInt64(type);
    const int bits = type == varShortInt || type == varByte ? 8 : type == varSmallint || type == varWord ? 16 : 32;
    const bool isUnsigned = type == varByte || type == varWord || type == varLongWord;
    // The range follows from width and sign: varSmallint has 16 bits and runs from -32768 to
    // 32767, varByte has 8 and runs from 0 to 255.
    const std::int64_t low = isUnsigned ? 0 : -(std::int64_t{1} << (bits - 1));
    const std::int64_t high = isUnsigned ? (std::int64_t{1} << bits) - 1 : (std::int64_t{1} << (bits - 1)) - 1;
    if (value < low || value > high)
      throw EVariantOverflowError();
    return Variant(type, value);
  }
  case varInt64:
    return Variant(type, ToInt64(type));
  case varUInt64: {
    if (FType == varUInt64)
      return *this;
    const std::int64_t value = ToInt64(type);
    if (value < 0)
      throw EVariantOverflowError();
    return Variant(type, value);
  }
  case varSingle:
    // The detour through float drops the precision a single cannot hold, so the stored double
    // equals the single's value.
    return Variant(type, static_cast<double>(static_cast<float>(ToDouble(type))));
  case varDouble:
    return Variant(type, ToDouble(type));
  case varDate:
    return FromDate(AsDate());
  case varCurrency:
    return FromCurrency(ToDouble(type));
  case varBoolean:
    return Variant(AsBoolean());
  case varOleStr:
  case varString:
  case varUString:
    return Variant(type, AsString());
  case varUnknown:
    return Variant(type, AsInterface());
  case varDispatch:
    return Variant(AsDispatch());
  default:
    throw EVariantTypeCastError(FType, type);
  }
}

const TVarArray& Variant::ArrayData() const
{
  if (!IsArray())
    throw EVariantError("Variant is not an array");
  return *FArray;
}

int Variant::ArrayLowBound() const
{
  return ArrayData().LowBound;
}

int Variant::ArrayHighBound() const
{
  const TVarArray& array = ArrayData();
  // An empty array gives one less than its low bound, so a loop from low to high bound does not
  // run; three items from 1 on give 3.
  return array.LowBound + static_cast<int>(array.Items.size()) - 1;
}

const Variant& Variant::ArrayItem(int index) const
{
  const TVarArray& array = ArrayData();
  // Subtracted in a wider type, since an extreme index and low bound could overflow an int.
  const long long offset = static_cast<long long>(index) - array.LowBound;
  if (offset < 0 || offset >= static_cast<long long>(array.Items.size()))
    throw EVariantBadIndexError();
  return array.Items[static_cast<std::size_t>(offset)];
}

void Variant::SetArrayItem(int index, Variant value)
{
  ArrayItem(index); // checks the index
  auto& array = FArray;
  // Other variants may share this array after a copy; it is duplicated first so that they keep
  // their items.
  if (array.use_count() > 1)
    array = std::make_shared<TVarArray>(*array);
  array->Items[static_cast<std::size_t>(index - array->LowBound)] = std::move(value);
}

// Gives the array for direct changes, or nullptr when there is none. It is unshared at the time of
// the call, but a copy of the variant made later shares it again and would see writes through the
// pointer.
TVarArray* Variant::MutableArrayValue()
{
  if (FStorage != TStorage::sArray)
    return nullptr;
  auto& array = FArray;
  if (array.use_count() > 1)
    array = std::make_shared<TVarArray>(*array);
  return array.get();
}

namespace {

// What waits to go while the outermost ReleaseNested of a thread runs.
struct TNestedRelease
{
  bool Draining = false;
  std::vector<std::vector<Variant>> Pending;
};

// One for each thread, so the queue needs no lock.
thread_local TNestedRelease NestedRelease;

} // namespace

// Frees the items without recursing into nested arrays. Destroying an item's array calls back here
// through ~TVarArray; that inner call sees Draining and queues its items instead of destroying
// them. With three arrays inside one another, the outer clear queues the items of the second, and
// clearing those queues the items of the third, so the stack does not grow with the nesting.
void ReleaseNested(std::vector<Variant>& values) noexcept
{
  if (values.empty())
    return;
  TNestedRelease& state = NestedRelease;
  if (state.Draining) {
    try {
      state.Pending.push_back(std::move(values));
    } catch (const std::bad_alloc&) {
      // No room to queue them: they go here, one level deeper.
    }
    values.clear();
    return;
  }
  state.Draining = true;
  values.clear();
  while (!state.Pending.empty()) {
    // Taken off the queue before it is cleared, because clearing may push new entries and move the
    // queue's storage.
    std::vector<Variant> batch = std::move(state.Pending.back());
    state.Pending.pop_back();
    batch.clear();
  }
  state.Draining = false;
}

TVarArray::~TVarArray()
{
  ReleaseNested(Items);
}

// Null gives an empty text here, as AsString has no case for it.
std::string VarToStr(const Variant& value)
{
  return value.IsNull() ? std::string() : value.AsString();
}

bool VarIsStr(const Variant& value)
{
  return VarTypeIsString(value.VarType());
}

namespace {

template <class T>
TVariantRelationship Relate(const T& a, const T& b)
{
  if (a < b)
    return TVariantRelationship::vrLessThan;
  if (b < a)
    return TVariantRelationship::vrGreaterThan;
  if (a == b)
    return TVariantRelationship::vrEqual;
  return TVariantRelationship::vrNotEqual; // NaN
}

bool IsWholeNumber(TVarType type)
{
  // An unsigned 64-bit value may not fit AsInt64, which would raise, so it is compared as a double
  // instead.
  return VarTypeIsInteger(type) && type != varUInt64;
}

} // namespace

// Settles Null first, then two empties, then objects, arrays and errors, and after that compares
// as text or as numbers. Null equals Null alone and is otherwise unequal, without an order.
TVariantRelationship VarCompareValue(const Variant& a, const Variant& b)
{
  const TVarType typeA = a.VarType();
  const TVarType typeB = b.VarType();
  if (typeA == varNull || typeB == varNull)
    return typeA == typeB ? TVariantRelationship::vrEqual : TVariantRelationship::vrNotEqual;
  if (typeA == varEmpty && typeB == varEmpty)
    return TVariantRelationship::vrEqual;
  if (a.IsArray() || b.IsArray() || typeA == varUnknown || typeA == varDispatch || typeB == varUnknown ||
      typeB == varDispatch || typeA == varError || typeB == varError) {
    // Objects are equal when type code and pointer both match. An array or an error is not equal
    // even to itself. The earlier tests must stay in front: they make sure AsInterface is called
    // on objects alone.
    const bool same = typeA == typeB && !a.IsArray() && typeA != varError && a.AsInterface() == b.AsInterface();
    return same ? TVariantRelationship::vrEqual : TVariantRelationship::vrNotEqual;
  }
  // Empty counts as "" against a text, and further down as 0 against a number.
  const bool textA = VarTypeIsString(typeA) || typeA == varEmpty;
  const bool textB = VarTypeIsString(typeB) || typeB == varEmpty;
  if (textA && textB)
    return Relate(a.AsString(), b.AsString());
  if (textA || textB) {
    const Variant& text = textA ? a : b;
    double number;
    // A numeric text is compared by value, so "10" is greater than 9 although it sorts before it
    // as text. Other texts are compared with the text form of the number.
    if (text.IsEmpty() || TryStrToFloat(text.AsString(), number)) {
      // Compare as numbers below.
    } else {
      return Relate(a.AsString(), b.AsString());
    }
  }
  // Compared as integers, since doubles would make neighbouring values beyond 2^53 equal.
  if (IsWholeNumber(typeA) && IsWholeNumber(typeB))
    return Relate(a.AsInt64(), b.AsInt64());
  return Relate(a.AsDouble(), b.AsDouble());
}

bool operator==(const Variant& a, const Variant& b)
{
  // vrNotEqual and the two orders all count as different, so a NaN variant is not equal to itself.
  return VarCompareValue(a, b) == TVariantRelationship::vrEqual;
}

} // namespace Kavlo::Platform
