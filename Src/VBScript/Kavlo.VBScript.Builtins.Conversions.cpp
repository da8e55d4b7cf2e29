// The built-in functions that convert values and tell their kind, and the
// ones over arrays.
#include "VBScript/Kavlo.VBScript.BuiltinSupport.h"

#include "VBScript/Kavlo.VBScript.Conversions.h"
#include "VBScript/Kavlo.VBScript.Errors.h"
#include "VBScript/Kavlo.VBScript.HostObjects.h"
#include "VBScript/Kavlo.VBScript.Machine.h"
#include "VBScript/Kavlo.VBScript.Objects.h"

#include <cmath>

namespace Kavlo::VBScript {

using namespace Platform;

namespace {

using TArgs = TBuiltinArgs;

// A whole number in [low, high], rounded half to even (6 outside).
std::int32_t WholeNumberArg(const Variant& argument, double low, double high)
{
  // Rounding comes before the range check, so the rounded value decides. For CInt, 32767.4 becomes
  // 32767 and passes, while 32767.5 becomes 32768 and overflows. A tie goes to the even neighbour:
  // 2.5 gives 2 and 3.5 gives 4.
  const double number = std::nearbyint(NumberArg(argument));
  // Written as a negated range so that a NaN, which fails every comparison, is refused too. The
  // cast below is defined only for a number that fits.
  if (!(number >= low && number <= high))
    RaiseRuntimeError(reOverflow);
  return static_cast<std::int32_t>(number);
}

Variant FnCStr(TRuntime&, TArgs a)
{
  return Variant(ToText(a[0]));
}

Variant FnCDbl(TRuntime&, TArgs a)
{
  return Variant(NumberArg(a[0]));
}

Variant FnCSng(TRuntime&, TArgs a)
{
  const double number = NumberArg(a[0]);
  // Checked while still a double, since narrowing a number beyond float's range is undefined.
  if (std::fabs(number) > 3.402823466e38)
    RaiseRuntimeError(reOverflow);
  return Variant(static_cast<float>(number));
}

Variant FnCCur(TRuntime&, TArgs a)
{
  const double number = NumberArg(a[0]);
  // The limit is the largest signed 64-bit integer divided by 10000, as a currency value counts
  // ten-thousandths.
  if (std::fabs(number) > 922337203685477.5807)
    RaiseRuntimeError(reOverflow);
  return Variant::FromCurrency(number);
}

Variant FnCLng(TRuntime&, TArgs a)
{
  return Variant(WholeNumberArg(a[0], -2147483648.0, 2147483647.0));
}

Variant FnCInt(TRuntime&, TArgs a)
{
  return Variant(static_cast<std::int16_t>(WholeNumberArg(a[0], -32768, 32767)));
}

Variant FnCByte(TRuntime&, TArgs a)
{
  // True is all bits set.
  if (a[0].VarType() == varBoolean)
    return Variant(static_cast<std::uint8_t>(a[0].AsBoolean() ? 255 : 0));
  return Variant(static_cast<std::uint8_t>(WholeNumberArg(a[0], 0, 255)));
}

Variant FnCBool(TRuntime&, TArgs a)
{
  const Variant value = ValueArg(a[0]);
  // Null is refused before the conversion, after an object has been replaced by its default value,
  // so an object whose default is Null raises this error as well.
  if (value.IsNull())
    RaiseRuntimeError(reInvalidUseOfNull);
  return Variant(ToBoolean(value));
}

Variant FnCDate(TRuntime&, TArgs a)
{
  const Variant value = ValueArg(a[0]);
  if (value.IsNull())
    RaiseRuntimeError(reInvalidUseOfNull);
  return Variant::FromDate(ToDate(value));
}

Variant FnIsEmpty(TRuntime&, TArgs a)
{
  return Variant(a[0].IsEmpty());
}
Variant FnIsNull(TRuntime&, TArgs a)
{
  return Variant(a[0].IsNull());
}
Variant FnIsArray(TRuntime&, TArgs a)
{
  return Variant(a[0].IsArray());
}
Variant FnIsObject(TRuntime&, TArgs a)
{
  return Variant(IsObject(a[0]));
}

Variant FnIsNumeric(TRuntime&, TArgs a)
{
  Variant value = a[0];
  if (IsObject(value)) {
    // An object is numeric when its default value is.
    try {
      // An object that cannot give a default value answers False instead of passing its error on
      // to the script.
      value = DefaultValueOf(value);
    } catch (const EScriptError&) {
      return Variant(false);
    }
  }
  const TVarType type = value.VarType();
  // Dates are singled out here, so a date is not numeric even though it is stored as a number.
  if (IsNumericKind(type))
    return Variant(type != varDate);
  double number;
  if (const std::string* text = value.TextData())
    return Variant(TryTextToNumber(*text, number));
  return Variant(false);
}

Variant FnIsDate(TRuntime&, TArgs a)
{
  if (a[0].VarType() == varDate)
    return Variant(true);
  TDateTime date;
  const std::string* text = a[0].TextData();
  // Only a date or a text can give True. A number holds no text and so gives False, and the null
  // test keeps the parser from being called without one.
  return Variant(text && TryTextToDate(*text, date));
}

// Works out the kind in a fixed order: arrays, then texts, then objects through their default
// value, then the plain type code.
std::int16_t VarTypeCode(const Variant& value)
{
  // An array reports 8192 + 12 = 8204, whatever its items hold.
  if (value.IsArray())
    return static_cast<std::int16_t>(varArray | varVariant);
  if (VarIsStr(value))
    return static_cast<std::int16_t>(varOleStr);
  // Nothing is an object value without a pointer; it has no default to ask for and keeps the plain
  // object code.
  if (value.VarType() == varDispatch && value.AsInterface()) {
    // An object with a default value counts as that value's kind.
    try {
      // When the default value cannot be read, or is an object again, the outer object's own code
      // is returned. The recursion therefore goes on only with a value that is no object.
      const Variant inner = DefaultValueOf(value);
      if (!IsObject(inner))
        return VarTypeCode(inner);
    } catch (const EScriptError&) {
    }
  }
  return static_cast<std::int16_t>(value.VarType());
}

Variant FnVarType(TRuntime&, TArgs a)
{
  return Variant(VarTypeCode(a[0]));
}

std::string TypeNameOf(const Variant& value)
{
  if (value.IsArray())
    return "Variant()";
  switch (value.VarType()) {
  case varEmpty:
    return "Empty";
  case varNull:
    return "Null";
  case varSmallint:
    return "Integer";
  case varInteger:
    return "Long";
  case varInt64:
    return "LongLong";
  case varSingle:
    return "Single";
  case varDouble:
    return "Double";
  case varCurrency:
    return "Currency";
  case varDate:
    return "Date";
  case varBoolean:
    return "Boolean";
  case varByte:
    return "Byte";
  case varError:
    return "Error";
  case varUnknown:
    return "Unknown";
  case varDispatch: {
    const IInterfacePtr object = value.AsInterface();
    if (!object)
      return "Nothing";
    // An instance of a script class gives its class's name; only then is a host object asked for a
    // type name, and one that has none is called "Object".
    if (auto* instance = CompleteObjectCast<TClassInstance>(object.get()))
      return instance->Class()->Name;
    if (auto* named = dynamic_cast<ITypeNamedObject*>(object.get()))
      return named->TypeName();
    return "Object";
  }
  default:
    return VarIsStr(value) ? "String" : "Variant";
  }
}

Variant FnTypeName(TRuntime&, TArgs a)
{
  return Variant(TypeNameOf(a[0]));
}

// Hex and Oct: Integer and Byte values in 16 bits, others in 32.
Variant InBase(const Variant& argument, unsigned bits)
{
  const Variant value = ValueArg(argument);
  if (value.IsNull())
    return value;
  const TVarType type = value.VarType();
  // Decides how many digits a negative number shows: -1 as an Integer gives FFFF in Hex, and as a
  // Long FFFFFFFF.
  const bool narrow = type == varSmallint || type == varByte || type == varEmpty || type == varBoolean;
  const auto number = static_cast<std::uint32_t>(ToLong(value));
  std::uint32_t digits =
    narrow && static_cast<std::int32_t>(number) >= -32768 && static_cast<std::int32_t>(number) < 32768 ? number & 0xFFFF
                                                                                                       : number;
  // Each digit covers this many bits: 4 give the mask 15 for Hex, 3 give 7 for Oct.
  const unsigned mask = (1u << bits) - 1;
  std::string text;
  // Takes digits from the low end and puts each in front of the last: 8 in Oct yields 0, then 1,
  // so "10". The loop runs once even for zero, which gives "0" and not an empty text.
  do {
    text.insert(text.begin(), "0123456789ABCDEF"[digits & mask]);
    digits >>= bits;
  } while (digits);
  return Variant(std::move(text));
}

Variant FnHex(TRuntime&, TArgs a)
{
  return InBase(a[0], 4);
}
Variant FnOct(TRuntime&, TArgs a)
{
  return InBase(a[0], 3);
}

// The array an argument holds, or its object's default value holds.
const TVarArray& ArrayOf(const Variant& argument, Variant& holder)
{
  // The returned reference points to the array reached through holder, so the caller must keep
  // holder alive and unchanged while it uses the array. A default value held only in here would be
  // gone on return.
  holder = IsObject(argument) ? DefaultValueOf(argument) : argument;
  const TVarArray* array = holder.ArrayValue();
  if (!array)
    RaiseRuntimeError(reTypeMismatch);
  return *array;
}

Variant Bound(TArgs a, bool upper)
{
  Variant holder;
  const TVarArray& array = ArrayOf(a[0], holder);
  // Dimensions count from 1, and an omitted one means the first.
  const int dimension = a.size() > 1 ? IntArg(a[1]) : 1;
  if (IsUnsized(array))
    RaiseRuntimeError(reSubscriptOutOfRange);
  // An array without a list of bounds has one dimension, whose size is its item count: with low
  // bound 0 and three items the upper bound is 0 + 3 - 1 = 2.
  if (array.Bounds.empty()) {
    if (dimension != 1)
      RaiseRuntimeError(reSubscriptOutOfRange);
    return Variant(
      static_cast<std::int32_t>(upper ? array.LowBound + static_cast<int>(array.Items.size()) - 1 : array.LowBound));
  }
  if (dimension < 1 || dimension > static_cast<int>(array.Bounds.size()))
    RaiseRuntimeError(reSubscriptOutOfRange);
  // The check above keeps this index inside the list, since dimension 1 is entry 0.
  const TVarArrayBound& bound = array.Bounds[static_cast<std::size_t>(dimension - 1)];
  return Variant(static_cast<std::int32_t>(upper ? bound.LowBound + bound.Count - 1 : bound.LowBound));
}

Variant FnUBound(TRuntime&, TArgs a)
{
  return Bound(a, true);
}
Variant FnLBound(TRuntime&, TArgs a)
{
  return Bound(a, false);
}

Variant FnArray(TRuntime&, TArgs a)
{
  return Variant::Array(0, std::vector<Variant>(a.begin(), a.end()));
}

// Each entry gives the lower-case name, the fewest and the most arguments, and the function. The
// functions read a[0] unchecked on the strength of the minimum, so lowering one needs a check in
// its function.
constexpr TBuiltin ConversionBuiltinTable[] = {
  {"array", 0, 64, FnArray},      {"cbool", 1, 1, FnCBool},
  {"cbyte", 1, 1, FnCByte},       {"ccur", 1, 1, FnCCur},
  {"cdate", 1, 1, FnCDate},       {"cdbl", 1, 1, FnCDbl},
  {"cint", 1, 1, FnCInt},         {"clng", 1, 1, FnCLng},
  {"csng", 1, 1, FnCSng},         {"cstr", 1, 1, FnCStr},
  {"hex", 1, 1, FnHex},           {"isarray", 1, 1, FnIsArray},
  {"isdate", 1, 1, FnIsDate},     {"isempty", 1, 1, FnIsEmpty},
  {"isnull", 1, 1, FnIsNull},     {"isnumeric", 1, 1, FnIsNumeric},
  {"isobject", 1, 1, FnIsObject}, {"lbound", 1, 2, FnLBound},
  {"oct", 1, 1, FnOct},           {"typename", 1, 1, FnTypeName},
  {"ubound", 1, 2, FnUBound},     {"vartype", 1, 1, FnVarType},
};

} // namespace

std::span<const TBuiltin> ConversionBuiltins()
{
  return ConversionBuiltinTable;
}

} // namespace Kavlo::VBScript
