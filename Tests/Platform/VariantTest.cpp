/*
 * Checks how a Variant stores, converts, copies, moves and compares values. Conversion failures go
 * through CastErrorOf, which turns the exception into text so that each case is one comparison.
 * TFakeObject plays the dispatch object: a Variant holding it converts through the object's
 * default value, and DispatchInvoke reaches its members by name. KindSamples supplies the values
 * for the assignment tests, and TextOf reads them back, so that each kind can be assigned over
 * each other one.
 */
#include "Platform/Kavlo.Platform.DateTime.h"
#include "Platform/Kavlo.Platform.Dispatch.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace Kavlo::Platform;

namespace {

// Returns the message of the EVariantError that convert throws. Without an exception it returns
// "no error", which matches none of the expected messages; an exception of another type passes
// through and fails the test.
std::string CastErrorOf(const std::function<void()>& convert)
{
  try {
    convert();
  } catch (const EVariantError& e) {
    return e.what();
  }
  return "no error";
}

// An object with a default value "Value" (ID 0) and a method "Fail" that
// reports an exception.
class TFakeObject : public IDispatch
{
public:
  explicit TFakeObject(Variant value) : FValue(std::move(value)) {}

  // Resolves the first name alone and matches its case exactly. An unknown name returns
  // DISP_E_UNKNOWNNAME, the code that the EOleException for "Missing" must carry.
  HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<DISPID> ids) override
  {
    if (names[0] == "Value")
      ids[0] = DISPID_VALUE;
    else if (names[0] == "Fail")
      ids[0] = 1;
    else
      return ids[0] = DISPID_UNKNOWN, DISP_E_UNKNOWNNAME;
    return S_OK;
  }

  TDispMemberKind GetMemberKind(DISPID member) override
  {
    return member == DISPID_VALUE ? TDispMemberKind::dmkProperty : TDispMemberKind::dmkMethod;
  }

  // The order of the checks decides the outcome. A property put on the default value comes first;
  // after it, a call with arguments is echoed whatever its member, so "Fail" reports its exception
  // just when called without arguments.
  HRESULT Invoke(DISPID member, TDispatchFlags flags, TDispParams& params, Variant* result, TExcepInfo* excepInfo,
                 std::uint32_t*) override
  {
    if (member == DISPID_VALUE && (flags & DISPATCH_PROPERTYPUT)) {
      // A put must mark its one named argument with DISPID_PROPERTYPUT, and the new value is then
      // Args[0].
      if (params.NamedArgs.size() != 1 || params.NamedArgs[0] != DISPID_PROPERTYPUT)
        return DISP_E_NONAMEDARGS;
      FValue = params.Args[0];
      return S_OK;
    }
    if (!params.Args.empty()) {
      // Echo the arguments to show their order: last argument first.
      *result = Variant(params.Args[0].AsString() + params.Args[params.Args.size() - 1].AsString());
      return S_OK;
    }
    if (member == DISPID_VALUE) {
      *result = FValue;
      return S_OK;
    }
    // Reached without arguments for a member other than the default value; the three fields must
    // come out again as source, text and code of the EOleException.
    excepInfo->Source = "Fake";
    excepInfo->Description = "It broke";
    excepInfo->SCode = E_FAIL;
    return DISP_E_EXCEPTION;
  }

private:
  Variant FValue;
};

} // namespace

TEST(Variant, ValuesCarryTheirTypeCodes)
{
  // The C++ type picks the code even when the value is empty: a null IInterfacePtr is still
  // varUnknown.
  const std::vector<std::pair<Variant, TVarType>> cases = {
    {Variant(), varEmpty},
    {Variant::Null(), varNull},
    {Variant(std::int16_t{1}), varSmallint},
    {Variant(1), varInteger},
    {Variant(1.5f), varSingle},
    {Variant(1.5), varDouble},
    {Variant::FromCurrency(1.5), varCurrency},
    {Variant::FromDate(1.5), varDate},
    {Variant::FromText("a", varOleStr), varOleStr},
    {Variant(IDispatchPtr(std::make_shared<TFakeObject>(Variant()))), varDispatch},
    {Variant::FromError(5), varError},
    {Variant(true), varBoolean},
    {Variant(IInterfacePtr()), varUnknown},
    {Variant(std::int8_t{1}), varShortInt},
    {Variant(std::uint8_t{1}), varByte},
    {Variant(std::uint16_t{1}), varWord},
    {Variant(1u), varLongWord},
    {Variant(std::int64_t{1}), varInt64},
    {Variant(std::uint64_t{1}), varUInt64},
    {Variant::FromText("a", varString), varString},
    {Variant("a"), varUString},
    {Variant::Array(0, {}), varArray | varVariant},
  };
  for (const auto& [value, type] : cases)
    EXPECT_EQ(value.VarType(), type) << VarTypeAsText(type);
}

TEST(Variant, NamesTypesAsTheRuntime)
{
  const std::vector<std::pair<TVarType, const char*>> cases = {
    {varEmpty, "Empty"},     {varNull, "Null"},
    {varInteger, "Integer"}, {varDouble, "Double"},
    {varOleStr, "OleStr"},   {varDispatch, "Dispatch"},
    {varBoolean, "Boolean"}, {varLongWord, "LongWord"},
    {varInt64, "Int64"},     {varUInt64, "UInt64"},
    {varString, "String"},   {varUString, "UnicodeString"},
    {0x40, "$0040"},         {varArray | varVariant, "Array Variant"},
  };
  for (const auto& [type, name] : cases)
    EXPECT_EQ(VarTypeAsText(type), name);
}

TEST(Variant, ConvertsBetweenKindsByTheRuntimesRules)
{
  EXPECT_EQ(Variant("12").AsInteger(), 12);
  EXPECT_EQ(Variant(" $1F").AsInteger(), 31);
  EXPECT_EQ(Variant("1.5").AsInteger(), 2);
  EXPECT_EQ(Variant(2.5).AsInt64(), 2); // half to even
  EXPECT_EQ(Variant(-3.5).AsInt64(), -4);
  EXPECT_EQ(Variant("True").AsInteger(), -1);
  // True counts as -1, not 1, both as a Boolean and as text.
  EXPECT_EQ(Variant(true).AsInteger(), -1);
  EXPECT_EQ(Variant().AsInteger(), 0);
  EXPECT_EQ(Variant::FromCurrency(12.5).AsInt64(), 12);

  EXPECT_EQ(Variant().AsString(), "");
  EXPECT_EQ(Variant(true).AsString(), "True");
  EXPECT_EQ(Variant(-42).AsString(), "-42");
  EXPECT_EQ(Variant(std::uint64_t{18446744073709551615ULL}).AsString(), "18446744073709551615");
  EXPECT_EQ(Variant(0.1).AsString(), "0.1");
  // The Single is widened to Double and written with 15 significant digits, which shows an error
  // that 0.1 as a Double rounds away.
  EXPECT_EQ(Variant(0.1f).AsString(), "0.100000001490116");
  EXPECT_EQ(Variant::FromCurrency(-1.2345).AsString(), "-1.2345");
  // These are 16 significant digits, so Currency must not go through the 15-digit form above.
  EXPECT_EQ(Variant::FromCurrency(123456789012.3456).AsString(), "123456789012.3456");
  EXPECT_EQ(Variant::FromDate(EncodeDateTime(2024, 1, 2, 3, 4, 5, 0)).AsString(), "2024-01-02 03:04:05");

  EXPECT_DOUBLE_EQ(Variant("1.5e2").AsDouble(), 150);
  EXPECT_DOUBLE_EQ(Variant(false).AsDouble(), 0);
  EXPECT_TRUE(Variant("true").AsBoolean());
  EXPECT_TRUE(Variant("2").AsBoolean());
  EXPECT_FALSE(Variant(0.0).AsBoolean());
  EXPECT_DOUBLE_EQ(Variant("2024-01-02 03:04:05").AsDate(), EncodeDateTime(2024, 1, 2, 3, 4, 5, 0));
  EXPECT_DOUBLE_EQ(Variant(45000.5).AsDate(), 45000.5);
  // VarToStr gives empty text for Null, where AsString throws.
  EXPECT_EQ(VarToStr(Variant::Null()), "");
  EXPECT_TRUE(VarIsStr(Variant::FromText("", varString)));
  EXPECT_FALSE(VarIsStr(Variant(1)));

  const Variant converted = Variant("7").AsType(varWord);
  EXPECT_EQ(converted.VarType(), varWord);
  EXPECT_EQ(converted.AsInteger(), 7);
  EXPECT_EQ(Variant(3).AsType(varUString).AsString(), "3");
  EXPECT_EQ(Variant(3).AsType(varOleStr).VarType(), varOleStr);
}

TEST(Variant, ReportsValuesThatCannotConvert)
{
  EXPECT_EQ(CastErrorOf([] { (void)Variant("abc").AsInt64(); }),
            "Could not convert variant of type (UnicodeString) into type (Int64)");
  EXPECT_EQ(CastErrorOf([] { (void)Variant::Null().AsInteger(); }),
            "Could not convert variant of type (Null) into type (Integer)");
  EXPECT_EQ(CastErrorOf([] { (void)Variant::Null().AsString(); }),
            "Could not convert variant of type (Null) into type (UnicodeString)");
  EXPECT_EQ(CastErrorOf([] { (void)Variant("yes").AsBoolean(); }),
            "Could not convert variant of type (UnicodeString) into type (Boolean)");
  EXPECT_EQ(CastErrorOf([] { (void)Variant("soon").AsDate(); }),
            "Could not convert variant of type (UnicodeString) into type (Date)");
  EXPECT_EQ(CastErrorOf([] { (void)Variant::FromText("x", varOleStr).AsDouble(); }),
            "Could not convert variant of type (OleStr) into type (Double)");
  EXPECT_EQ(CastErrorOf([] { (void)Variant::Array(0, {1}).AsString(); }),
            "Could not convert variant of type (Array Variant) into type (UnicodeString)");
  EXPECT_EQ(CastErrorOf([] { (void)Variant(IInterfacePtr()).AsString(); }),
            "Could not convert variant of type (Unknown) into type (UnicodeString)");
  // From here on the kinds convert but the value does not fit, so the message differs: 2 to the
  // 40th exceeds 32 bits, and 300 exceeds the 255 of a Byte.
  EXPECT_EQ(CastErrorOf([] { (void)Variant(std::int64_t{1} << 40).AsInteger(); }), "Variant overflow");
  EXPECT_EQ(CastErrorOf([] { (void)Variant(300).AsType(varByte); }), "Variant overflow");
  EXPECT_EQ(CastErrorOf([] { (void)Variant(1e300).AsInt64(); }), "Variant overflow");
}

TEST(Variant, DispatchObjectsConvertThroughTheirDefaultValue)
{
  auto object = std::make_shared<TFakeObject>(Variant(42));
  // Braces are needed: with round brackets this would declare a function.
  const Variant value{IDispatchPtr(object)};
  EXPECT_EQ(value.AsString(), "42");
  EXPECT_EQ(value.AsInteger(), 42);
  EXPECT_EQ(value.AsDispatch(), object);

  const Variant newValue[] = {Variant("new")};
  // The call passes no named argument, so DispatchInvoke has to add the DISPID_PROPERTYPUT mark
  // itself; without it TFakeObject answers DISP_E_NONAMEDARGS.
  DispatchInvoke(*object, "Value", DISPATCH_PROPERTYPUT, newValue);
  EXPECT_EQ(DispatchInvoke(*object, "Value", DISPATCH_PROPERTYGET).AsString(), "new");
  const Variant args[] = {Variant("first"), Variant("second")};
  EXPECT_EQ(DispatchInvoke(*object, "Fail", DISPATCH_METHOD, args).AsString(), "secondfirst");
  try {
    DispatchInvoke(*object, "Fail", DISPATCH_METHOD);
    FAIL();
  } catch (const EOleException& e) {
    EXPECT_STREQ(e.what(), "It broke");
    EXPECT_EQ(e.Source(), "Fake");
    EXPECT_EQ(e.ErrorCode(), E_FAIL);
  }
  try {
    DispatchInvoke(*object, "Missing", DISPATCH_METHOD);
    FAIL();
  } catch (const EOleException& e) {
    EXPECT_EQ(e.ErrorCode(), DISP_E_UNKNOWNNAME);
  }
  // The default value is an array, which has no text; the error names the outer Dispatch, not the
  // array.
  const Variant broken{IDispatchPtr(std::make_shared<TFakeObject>(Variant::Array(0, {})))};
  EXPECT_EQ(CastErrorOf([&] { (void)broken.AsString(); }),
            "Could not convert variant of type (Dispatch) into type (UnicodeString)");
}

TEST(Variant, ArraysCopyOnWrite)
{
  Variant first = Variant::Array(1, {Variant(1), Variant("two")});
  const Variant second = first;
  // The write must not reach second, which was copied before it: index 2 becomes 2 in first and
  // stays "two" in second.
  first.SetArrayItem(2, Variant(2));
  EXPECT_EQ(first.ArrayItem(2).AsInteger(), 2);
  EXPECT_EQ(second.ArrayItem(2).AsString(), "two");
  EXPECT_EQ(second.ArrayLowBound(), 1);
  EXPECT_EQ(second.ArrayHighBound(), 2);
  EXPECT_THROW(second.ArrayItem(0), EVariantBadIndexError);
  EXPECT_THROW(Variant(1).ArrayLowBound(), EVariantError);
}

// One value of each kind a variant holds, and how to tell it back.
struct TKindSample
{
  const char* Name;
  // Builds the value anew on each call, since the tests overwrite and move from what they get.
  std::function<Variant()> Make;
  TVarType Type;
  std::string Text; // AsString, or the first element's for an array
};

// Reads a value of any sample kind as text. The array case expects low bound 0, a dispatch object
// is not asked for its value, and Null needs its own word because AsString would throw.
std::string TextOf(const Variant& value)
{
  if (value.IsArray())
    return value.ArrayItem(0).AsString();
  if (value.VarType() == varDispatch)
    return "object";
  return value.IsNull() ? "Null" : value.AsString();
}

// The object sample captures its pointer by value, so the object outlives this function and is
// shared by the variants made from it. Forty characters are more than a std::string usually keeps
// inside itself, so Text covers heap memory too.
std::vector<TKindSample> KindSamples()
{
  const IDispatchPtr object = std::make_shared<TFakeObject>(Variant("object"));
  return {
    {"Empty", [] { return Variant(); }, varEmpty, ""},
    {"Null", [] { return Variant::Null(); }, varNull, "Null"},
    {"Integer", [] { return Variant(std::int32_t{-7}); }, varInteger, "-7"},
    {"Double", [] { return Variant(2.5); }, varDouble, "2.5"},
    {"Boolean", [] { return Variant(true); }, varBoolean, "True"},
    {"Text", [] { return Variant(std::string(40, 'x')); }, varUString, std::string(40, 'x')},
    {"Object", [object] { return Variant(object); }, varDispatch, "object"},
    {"Array", [] { return Variant::Array(0, {Variant("first")}); }, varArray | varVariant, "first"},
  };
}

TEST(Variant, AssignsAndMovesBetweenEveryKind)
{
  // Eight kinds in both loops give 64 pairs, so each assignment also has to let go of a value of
  // the target's old kind.
  for (const TKindSample& from : KindSamples()) {
    for (const TKindSample& to : KindSamples()) {
      SCOPED_TRACE(std::string(from.Name) + " into " + to.Name);
      Variant copied = to.Make();
      const Variant source = from.Make();
      copied = source;
      EXPECT_EQ(copied.VarType(), from.Type);
      EXPECT_EQ(TextOf(copied), from.Text);
      EXPECT_EQ(TextOf(source), from.Text);

      Variant moved = to.Make();
      Variant taken = from.Make();
      moved = std::move(taken);
      EXPECT_EQ(moved.VarType(), from.Type);
      EXPECT_EQ(TextOf(moved), from.Text);

      const Variant constructed(std::move(moved));
      EXPECT_EQ(TextOf(constructed), from.Text);
      Variant self = from.Make();
      // The cast selects copy assignment from the variant to itself, which must not release the
      // value before reading it.
      self = static_cast<const Variant&>(self);
      EXPECT_EQ(TextOf(self), from.Text);
    }
  }
}

TEST(Variant, TakesAnElementOfItsOwnArray)
{
  // The element lives inside the array the variant lets go of.
  for (const TKindSample& sample : KindSamples()) {
    SCOPED_TRACE(sample.Name);
    // For the Array sample the element is itself an array, so the variant must end up holding the
    // inner one.
    Variant copied = Variant::Array(0, {sample.Make()});
    copied = copied.ArrayItem(0);
    EXPECT_EQ(TextOf(copied), sample.Text);

    Variant moved = Variant::Array(0, {sample.Make()});
    moved = std::move(moved.MutableArrayValue()->Items[0]);
    EXPECT_EQ(TextOf(moved), sample.Text);
  }
}

TEST(Variant, ComparesValues)
{
  using enum TVariantRelationship;
  // Numeric text beside a number compares as a number: 10 is above 9, though "10" sorts before "9"
  // as text. The Int64 pair, 2^53 + 1 and 2^53, would be one value as Double, so it has to be
  // compared as integers.
  const std::vector<std::tuple<Variant, Variant, TVariantRelationship>> cases = {
    {Variant(1), Variant(2.5), vrLessThan},
    {Variant("10"), Variant(9), vrGreaterThan},
    {Variant("abc"), Variant("abd"), vrLessThan},
    {Variant("abc"), Variant(1), vrGreaterThan},
    {Variant(true), Variant(-1), vrEqual},
    {Variant(), Variant(0), vrEqual},
    {Variant(), Variant(""), vrEqual},
    {Variant::Null(), Variant::Null(), vrEqual},
    {Variant::Null(), Variant(0), vrNotEqual},
    {Variant(std::int64_t{9007199254740993LL}), Variant(std::int64_t{9007199254740992LL}), vrGreaterThan},
    {Variant::FromDate(2), Variant(1.5), vrGreaterThan},
  };
  for (const auto& [a, b, expected] : cases)
    EXPECT_EQ(VarCompareValue(a, b), expected) << VarToStr(a) << " vs " << VarToStr(b);
  auto object = std::make_shared<TFakeObject>(Variant());
  // Objects are equal by identity: the two separate ones differ although both have an empty
  // default value.
  EXPECT_TRUE(Variant(IDispatchPtr(object)) == Variant(IDispatchPtr(object)));
  EXPECT_FALSE(Variant(IDispatchPtr(object)) == Variant(IDispatchPtr(std::make_shared<TFakeObject>(Variant()))));
}
