#pragma once

#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.DateTime.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.Interface.h"

#include <bit>
#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Kavlo::Platform {

class IDispatch;
using IDispatchPtr = std::shared_ptr<IDispatch>;

// OLE variant type codes.
using TVarType = std::uint16_t;
inline constexpr TVarType varEmpty = 0x0000;
inline constexpr TVarType varNull = 0x0001;
inline constexpr TVarType varSmallint = 0x0002;
inline constexpr TVarType varInteger = 0x0003;
inline constexpr TVarType varSingle = 0x0004;
inline constexpr TVarType varDouble = 0x0005;
inline constexpr TVarType varCurrency = 0x0006;
inline constexpr TVarType varDate = 0x0007;
inline constexpr TVarType varOleStr = 0x0008;
inline constexpr TVarType varDispatch = 0x0009;
inline constexpr TVarType varError = 0x000A;
inline constexpr TVarType varBoolean = 0x000B;
inline constexpr TVarType varVariant = 0x000C;
inline constexpr TVarType varUnknown = 0x000D;
inline constexpr TVarType varDecimal = 0x000E;
inline constexpr TVarType varShortInt = 0x0010;
inline constexpr TVarType varByte = 0x0011;
inline constexpr TVarType varWord = 0x0012;
inline constexpr TVarType varLongWord = 0x0013;
inline constexpr TVarType varInt64 = 0x0014;
inline constexpr TVarType varUInt64 = 0x0015;
inline constexpr TVarType varString = 0x0100;
inline constexpr TVarType varAny = 0x0101;
inline constexpr TVarType varUString = 0x0102;
inline constexpr TVarType varTypeMask = 0x0FFF;
inline constexpr TVarType varArray = 0x2000;
inline constexpr TVarType varByRef = 0x4000;

class KAVLO_API EVariantError : public Exception
{
public:
  using Exception::Exception;
};

// "Could not convert variant of type (<from>) into type (<to>)".
class KAVLO_API EVariantTypeCastError : public EVariantError
{
public:
  EVariantTypeCastError(TVarType from, TVarType to);
};

// A value that does not fit the type asked for: "Variant overflow".
class KAVLO_API EVariantOverflowError : public EVariantError
{
public:
  EVariantOverflowError();
};

// An array index outside the bounds: "Variant or safe array index out of bounds".
class KAVLO_API EVariantBadIndexError : public EVariantError
{
public:
  EVariantBadIndexError();
};

// The host runtime's name of a type code: "Integer", "UnicodeString",
// "Array Variant", "$0040"...
KAVLO_API std::string VarTypeAsText(TVarType type);

class Variant;

// One dimension of an array of several dimensions.
struct KAVLO_API TVarArrayBound
{
  int LowBound = 0;
  int Count = 0;
};

// The array a variant of type varArray | varVariant holds. One dimension:
// Items from LowBound. Several dimensions: Bounds holds them, first
// dimension first, and Items the elements with the first index running
// fastest; the one-dimensional accessors then see the elements in that order.
// An array's elements go without recursion (see ReleaseNested).
struct KAVLO_API TVarArray
{
  TVarArray() = default;
  TVarArray(const TVarArray&) = default;
  TVarArray(TVarArray&&) noexcept = default;
  TVarArray& operator=(const TVarArray&) = default;
  TVarArray& operator=(TVarArray&&) noexcept = default;
  ~TVarArray();

  int LowBound = 0;
  std::vector<Variant> Items;
  std::vector<TVarArrayBound> Bounds;
};

// The OLE variant: a value of one of the OLE kinds, tagged with its type
// code. Texts are UTF-8; objects are interfaces. Copies of an array share it
// until one of them changes an element. Plain values (numbers, Booleans,
// dates, Empty, Null) copy, move and go without a call: interpreters copy
// them all the time.
class KAVLO_API Variant
{
public:
  // An Empty variant; copies and moves of plain values never raise.
  Variant() noexcept : FPlain(0) {}
  Variant(const Variant& other) : FType(other.FType), FStorage(other.FStorage)
  {
    if (other.IsPlain())
      FPlain = other.FPlain;
    else
      ConstructHeld(other);
  }
  Variant(Variant&& other) noexcept : FType(other.FType), FStorage(other.FStorage)
  {
    if (other.IsPlain())
      FPlain = other.FPlain;
    else
      ConstructHeld(std::move(other));
  }
  Variant& operator=(const Variant& other)
  {
    if (IsPlain() && other.IsPlain())
      CopyPlain(other);
    else if (this != &other)
      AssignHeld(other);
    return *this;
  }
  Variant& operator=(Variant&& other) noexcept
  {
    if (IsPlain() && other.IsPlain())
      CopyPlain(other);
    else if (this != &other)
      AssignHeld(std::move(other));
    return *this;
  }
  ~Variant()
  {
    if (!IsPlain())
      DestroyHeld();
  }

  // A variant of the argument's type code (texts varUString, objects
  // varUnknown or varDispatch).
  Variant(bool value) : FType(varBoolean), FStorage(TStorage::sBoolean), FPlain(value ? 1 : 0) {}
  template <std::signed_integral T>
  requires(!std::same_as<T, char>) Variant(T value)
    : FType(SignedType<T>()), FStorage(TStorage::sInteger), FPlain(static_cast<std::uint64_t>(std::int64_t{value}))
  {}
  template <std::unsigned_integral T>
  requires(!std::same_as<T, bool>) Variant(T value)
    : FType(UnsignedType<T>()), FStorage(TStorage::sInteger), FPlain(std::uint64_t{value})
  {}
  Variant(float value) : Variant(varSingle, static_cast<double>(value)) {}
  Variant(double value) : Variant(varDouble, value) {}
  Variant(std::string value) : Variant(varUString, std::move(value)) {}
  Variant(std::string_view value) : Variant(std::string(value)) {}
  Variant(const char* value) : Variant(std::string(value)) {}
  Variant(IInterfacePtr value);
  Variant(IDispatchPtr value);

  // Null, a date, an error code.
  static Variant Null();
  static Variant FromDate(TDateTime value);
  // Currency keeps four decimals exactly (a 64-bit count of 1/10000).
  // Raises EVariantOverflowError for a value beyond that range.
  static Variant FromCurrency(double value);
  static Variant FromError(std::int32_t code);
  // A text with another string type code (varOleStr or varString).
  // Raises EVariantTypeCastError for a type code that is no string type.
  static Variant FromText(std::string value, TVarType type);
  // A one-dimensional array of varVariant items.
  static Variant Array(int lowBound, std::vector<Variant> items);

  // The type code and its kinds. Never raise.
  TVarType VarType() const { return FType; }
  bool IsEmpty() const { return FType == varEmpty; }
  bool IsNull() const { return FType == varNull; }
  bool IsArray() const { return (FType & varArray) != 0; }

  // Conversions by the runtime's rules; what cannot convert raises
  // EVariantTypeCastError, what does not fit EVariantOverflowError.
  //   Empty is 0, "", False or date 0; Null converts to nothing.
  //   Floating values round half to even into integers.
  //   Booleans are -1 and 0 as numbers, "True" and "False" as text.
  //   Texts read as integers (also "$1F"), numbers, "True"/"False", dates.
  //   Dispatch objects convert through their default value.
  std::string AsString() const;
  std::int32_t AsInteger() const;
  std::int64_t AsInt64() const;
  double AsDouble() const;
  bool AsBoolean() const;
  TDateTime AsDate() const;
  IInterfacePtr AsInterface() const;
  IDispatchPtr AsDispatch() const;
  // The value converted to another type code (simple types only).
  // Raises as the conversions above.
  Variant AsType(TVarType type) const;

  // Array access; raise EVariantBadIndexError outside the bounds and
  // EVariantError for a variant that is no array.
  int ArrayLowBound() const;
  int ArrayHighBound() const;
  const Variant& ArrayItem(int index) const;
  void SetArrayItem(int index, Variant value);

  // In-place access for interpreters: the text of a string variant and the
  // array of an array variant (unshared from its copies before it is
  // handed out for change); nullptr for other kinds.
  const std::string* TextData() const { return FStorage == TStorage::sText ? &FText : nullptr; }
  std::string* TextData() { return FStorage == TStorage::sText ? &FText : nullptr; }
  const TVarArray* ArrayValue() const { return FStorage == TStorage::sArray ? FArray.get() : nullptr; }
  // The object of an object variant (varUnknown or varDispatch), without a
  // new reference; nullptr for other kinds.
  const IInterfacePtr* InterfaceData() const { return FStorage == TStorage::sObject ? &FObject : nullptr; }
  TVarArray* MutableArrayValue();
  // In-place stores and reads of plain values for interpreters, without the
  // conversions above: an integer type code (or varBoolean, varCurrency) with
  // its 64-bit value, and the value back (for integer type codes only).
  // Never raise.
  void SetOrdinal(TVarType type, std::int64_t value)
  {
    SetPlain(type, TStorage::sInteger, static_cast<std::uint64_t>(value));
  }
  void SetBoolean(bool value) { SetPlain(varBoolean, TStorage::sBoolean, value ? 1 : 0); }
  std::int64_t OrdinalValue() const { return static_cast<std::int64_t>(FPlain); }
  // Whether the value holds no text, object or array (copies cost nothing).
  bool IsPlain() const { return FStorage < TStorage::sText; }

private:
  // What the union holds: the plain kinds share FPlain (a double by its
  // bits), the others own a member each.
  enum class TStorage : std::uint8_t { sNone, sInteger, sFloat, sBoolean, sText, sObject, sArray };

  template <class T>
  static constexpr TVarType SignedType()
  {
    return sizeof(T) == 1 ? varShortInt : sizeof(T) == 2 ? varSmallint : sizeof(T) == 4 ? varInteger : varInt64;
  }
  template <class T>
  static constexpr TVarType UnsignedType()
  {
    return sizeof(T) == 1 ? varByte : sizeof(T) == 2 ? varWord : sizeof(T) == 4 ? varLongWord : varUInt64;
  }

  Variant(TVarType type, std::int64_t value)
    : FType(type), FStorage(TStorage::sInteger), FPlain(static_cast<std::uint64_t>(value))
  {}
  Variant(TVarType type, double value)
    : FType(type), FStorage(TStorage::sFloat), FPlain(std::bit_cast<std::uint64_t>(value))
  {}
  Variant(TVarType type, std::string value);
  Variant(TVarType type, IInterfacePtr value);
  Variant(TVarType type, std::shared_ptr<TVarArray> value);

  void CopyPlain(const Variant& other)
  {
    FType = other.FType;
    FStorage = other.FStorage;
    FPlain = other.FPlain;
  }
  void SetPlain(TVarType type, TStorage storage, std::uint64_t bits)
  {
    if (!IsPlain())
      DestroyHeld();
    FType = type;
    FStorage = storage;
    FPlain = bits;
  }
  // The out-of-line halves of copies, moves and destruction for texts,
  // objects and arrays. ConstructHeld expects the type and storage set.
  void ConstructHeld(const Variant& other);
  void ConstructHeld(Variant&& other) noexcept;
  void AssignHeld(const Variant& other);
  void AssignHeld(Variant&& other) noexcept;
  // Ends the held member and leaves the variant Empty.
  void DestroyHeld() noexcept;

  std::int64_t Integer() const { return static_cast<std::int64_t>(FPlain); }
  double Float() const { return std::bit_cast<double>(FPlain); }
  bool Boolean() const { return FPlain != 0; }
  Variant DefaultValue(TVarType target) const;
  std::int64_t ToInt64(TVarType target) const;
  double ToDouble(TVarType target) const;
  const TVarArray& ArrayData() const;

  TVarType FType = varEmpty;
  TStorage FStorage = TStorage::sNone;
  union
  {
    std::uint64_t FPlain;
    std::string FText;
    IInterfacePtr FObject;
    std::shared_ptr<TVarArray> FArray;
  };
};

// Lets go of the values and leaves the vector empty, without recursion
// however deep arrays of arrays (or objects that hold objects) nest: what
// goes while an outer release runs on the same thread waits in a queue that
// the outermost release empties.
KAVLO_API void ReleaseNested(std::vector<Variant>& values) noexcept;

// The value as text, Null giving ""; raises as AsString.
KAVLO_API std::string VarToStr(const Variant& value);
// Whether the value holds a text (any of the string type codes).
KAVLO_API bool VarIsStr(const Variant& value);
// Whether a type code (without array and by-reference flags) is one of the
// text types, or one of the integer types.
inline bool VarTypeIsString(TVarType type)
{
  return type == varOleStr || type == varString || type == varUString;
}
inline bool VarTypeIsInteger(TVarType type)
{
  return (type >= varSmallint && type <= varInteger) || (type >= varShortInt && type <= varUInt64);
}

enum class TVariantRelationship { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };

// Compares two values: texts as texts (exactly), a text and a number as
// numbers when the text reads as one, numbers, dates and Booleans by value,
// Empty as the zero of the other side's kind; Null equals only Null, and
// objects equal only themselves (vrNotEqual otherwise).
KAVLO_API TVariantRelationship VarCompareValue(const Variant& a, const Variant& b);
// VarCompareValue answers vrEqual.
KAVLO_API bool operator==(const Variant& a, const Variant& b);

} // namespace Kavlo::Platform
