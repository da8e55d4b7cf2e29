/*
 * Checks small conversions to and from text: booleans, hexadecimal characters and images, sets,
 * variants and code page names. The tests mostly pass literal inputs to static functions and
 * compare literal results, so the expected texts, exception messages included, are the contract a
 * change has to keep. The variant tests also need objects to convert, and a small dispatch class
 * declared between the tests supplies them by serving one stored value as its default member.
 */
#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"
#include "Core/Utils/Dates/Kavlo.Core.Utils.Dates.CodePages.h"
#include "Core/Utils/Dates/Kavlo.Core.Utils.Dates.Conversions.h"
#include "Core/Utils/Dates/Kavlo.Core.Utils.Dates.Sets.h"
#include "Core/Utils/Dates/Kavlo.Core.Utils.Dates.Variants.h"

#include "Platform/Kavlo.Platform.Dispatch.h"

#include <gtest/gtest.h>

#include <array>

using namespace Kavlo;
using namespace Kavlo::Platform;

TEST(Conversions, BooleansAndHexCharacters)
{
  EXPECT_EQ(BooleanToString(true), "True");
  EXPECT_EQ(BooleanToText(false), "False");
  EXPECT_TRUE(StringToBoolean("tRuE"));
  // The word is matched without regard to case but is not trimmed, and a text that does not match
  // gives false instead of raising.
  EXPECT_FALSE(StringToBoolean("1"));
  EXPECT_FALSE(StringToBoolean(" true"));
  EXPECT_EQ(BooleanToPlusMinus(true), "+");
  EXPECT_EQ(BooleanToPlusMinus(false), "-");
  EXPECT_EQ(CharToHex(U'\n'), "0A");
  // The width follows the value: a line feed is padded to two digits, while the euro sign needs
  // four.
  EXPECT_EQ(CharToHex(U'\x20AC'), "20AC");
  EXPECT_EQ(HexToChar("4F"), "O");
  // The two digits name a code point, not a byte: U+00E9 comes back as its UTF-8 form C3 A9.
  EXPECT_EQ(HexToChar("e9"), "\xC3\xA9");
  // One digit, three digits, no digits, and a pair with a character that is not hexadecimal. The
  // message repeats the text as given, so for the empty one it ends after the colon and blank.
  for (const char* text : {"F", "4F4", "", "G1"}) {
    try {
      HexToChar(text);
      FAIL() << text;
    } catch (const Kavlo::Exception& e) {
      EXPECT_EQ(e.Message(), std::string("Bad format of HexStr : ") + text);
    }
  }
}

TEST(BitmapUtils, ImageBytesToHexadecimalTextAndBack)
{
  // The start of a bitmap file, with bytes that need both digits.
  const std::string image("BM\x00\x01\xAB\xff\x7F\x80", 8);
  // The explicit length 8 keeps the zero byte at index 2, where a plain C string would end. Each
  // byte gives two upper-case digits, so 00 and 01 keep their leading zeros.
  EXPECT_EQ(TBitmapUtils::GetBitmapAsString(image), "424D0001ABFF7F80");
  EXPECT_EQ(TBitmapUtils::GetBitmapAsString(""), "");
  std::string loaded = "old";
  // Reading takes digits of either case, and the target is replaced rather than appended to, so
  // nothing of "old" remains.
  TBitmapUtils::SetBitmapFromString("424d0001abFF7F80", loaded);
  EXPECT_EQ(loaded, image);
  TBitmapUtils::SetBitmapFromString("", loaded);
  EXPECT_EQ(loaded, "");

  // Positions in the messages count from 1: in 420G the G is character 4. "42 0" has an even
  // length, so it is the blank at position 3 that gets reported, and a sign is refused like any
  // other character that is no digit.
  const std::pair<const char*, const char*> bad[] = {
    {"424", "Invalid hexadecimal text: its length 3 is odd"},
    {"420G", "Invalid hexadecimal text: character 4 is not a hexadecimal digit"},
    {"x2", "Invalid hexadecimal text: character 1 is not a hexadecimal digit"},
    {"42 0", "Invalid hexadecimal text: character 3 is not a hexadecimal digit"},
    {"+1", "Invalid hexadecimal text: character 1 is not a hexadecimal digit"},
  };
  for (const auto& [text, message] : bad) {
    // A failed load must leave the target as it was, so it is refilled for each text and compared
    // after the exception.
    loaded = "kept";
    try {
      TBitmapUtils::SetBitmapFromString(text, loaded);
      ADD_FAILURE() << text;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), message);
    }
    EXPECT_EQ(loaded, "kept");
  }
}

TEST(Sets, SetsToTextAndBack)
{
  // A name's place in the list is its bit: ssShift is bit 0, ssAlt bit 1 and ssCtrl bit 2, so
  // 0b101 stands for ssShift and ssCtrl.
  static const TEnumMeta Names{"TShiftState", {"ssShift", "ssAlt", "ssCtrl"}};
  EXPECT_EQ(TSetUtils::SetToStringZB(Names, 0), "[]");
  EXPECT_EQ(TSetUtils::SetToStringZB(Names, 0b101), "[ssShift,ssCtrl]");
  // Reading is looser than writing: blanks, other letter case and missing brackets are accepted,
  // and empty text is the empty set.
  EXPECT_EQ(TSetUtils::StringToSetZB(Names, "[ssShift, ssCtrl]"), 0b101u);
  EXPECT_EQ(TSetUtils::StringToSetZB(Names, "ssShift,ssCtrl"), 0b101u);
  EXPECT_EQ(TSetUtils::StringToSetZB(Names, "  [SSALT]"), 0b010u);
  EXPECT_EQ(TSetUtils::StringToSetZB(Names, ""), 0u);
  EXPECT_EQ(TSetUtils::StringToSetZB(Names, "[]"), 0u);
  // One unknown name fails the whole text, although ssShift before it is valid.
  try {
    TSetUtils::StringToSetZB(Names, "[ssShift,ssMeta]");
    FAIL();
  } catch (const Kavlo::Exception& e) {
    EXPECT_EQ(e.Message(), "Invalid Enum Value!");
  }
}

TEST(Variants, TypeNames)
{
  // Several types share a name: empty, null and the code 0x0F all come out as Integer. The last
  // two rows show that the array and by-reference flags do not change the name of the element
  // type.
  const std::vector<std::pair<TVarType, const char*>> cases = {
    {varEmpty, "Integer"},
    {varNull, "Integer"},
    {varSmallint, "Integer"},
    {varInteger, "Integer"},
    {varSingle, "Single"},
    {varDouble, "Double"},
    {varCurrency, "Currency"},
    {varDate, "Date"},
    {varOleStr, "String"},
    {varDispatch, "Object"},
    {varError, "Error"},
    {varBoolean, "Boolean"},
    {varVariant, "Variant"},
    {varUnknown, "Variant"},
    {varDecimal, "Double"},
    {0x0F, "Integer"},
    {varShortInt, "Integer"},
    {varByte, "Byte"},
    {varWord, "Word"},
    {varLongWord, "Cardinal"},
    {varInt64, "Int64"},
    {varUInt64, "OleVariant"},
    {varString, "String"},
    {varUString, "String"},
    {varAny, "OleVariant"},
    {varArray | varInteger, "Integer"},
    {varByRef | varUString, "String"},
  };
  for (const auto& [type, name] : cases)
    EXPECT_EQ(TVariantUtils::VarTypeName(type), name) << type;
}

namespace {

// A dispatch object whose one readable member is DISPID_VALUE, the default property. Built on an
// empty Variant it refuses that read too, so the same class gives an object with a default value
// and one without.
class TValueObject : public IDispatch
{
public:
  explicit TValueObject(Variant value) : FValue(std::move(value)) {}
  HRESULT GetIDsOfNames(std::span<const std::string>, std::span<DISPID> ids) override
  {
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  TDispMemberKind GetMemberKind(DISPID member) override
  {
    return member == DISPID_VALUE ? TDispMemberKind::dmkProperty : TDispMemberKind::dmkUnknown;
  }
  HRESULT Invoke(DISPID member, TDispatchFlags, TDispParams&, Variant* result, TExcepInfo*, std::uint32_t*) override
  {
    // An empty stored value is answered as if the member did not exist, and result is left
    // untouched.
    if (member != DISPID_VALUE || FValue.IsEmpty())
      return DISP_E_MEMBERNOTFOUND;
    *result = FValue;
    return S_OK;
  }

private:
  Variant FValue;
};

} // namespace

TEST(Variants, WhichValuesHaveATextForm)
{
  EXPECT_TRUE(TVariantUtils::VarCanConvertToString(Variant()));
  EXPECT_TRUE(TVariantUtils::VarCanConvertToString(Variant::Null()));
  EXPECT_TRUE(TVariantUtils::VarCanConvertToString(Variant(1.5)));
  EXPECT_TRUE(TVariantUtils::VarCanConvertToString(Variant("x")));
  EXPECT_TRUE(TVariantUtils::VarCanConvertToString(Variant::FromDate(1)));
  // An object has a text form when its default member can be read: the one holding 7 does, the one
  // holding an empty Variant does not.
  EXPECT_TRUE(TVariantUtils::VarCanConvertToString(Variant(IDispatchPtr(std::make_shared<TValueObject>(Variant(7))))));
  EXPECT_FALSE(TVariantUtils::VarCanConvertToString(Variant(IDispatchPtr(std::make_shared<TValueObject>(Variant())))));
  EXPECT_FALSE(TVariantUtils::VarCanConvertToString(Variant(IInterfacePtr())));
  EXPECT_FALSE(TVariantUtils::VarCanConvertToString(Variant::Array(0, {Variant(1)})));
  EXPECT_FALSE(TVariantUtils::VarCanConvertToString(Variant::FromError(1)));

  EXPECT_TRUE(TVariantUtils::VarIsEmptyOrNull(Variant()));
  EXPECT_TRUE(TVariantUtils::VarIsEmptyOrNull(Variant::Null()));
  // An empty string is a value in its own right, unlike Empty and Null.
  EXPECT_FALSE(TVariantUtils::VarIsEmptyOrNull(Variant("")));
  EXPECT_EQ(VarToInt(Variant::Null()), 0);
  EXPECT_EQ(VarToInt(Variant("12")), 12);
  // Null gives 0 and digits in a string are parsed, but a word must raise rather than fall back to
  // 0.
  EXPECT_THROW(VarToInt(Variant("twelve")), EVariantTypeCastError);
}

TEST(CodePages, DescribesKnownCodePages)
{
  EXPECT_EQ(TUnicodeUtils::CodePageToString(1252), "ANSI - Latin I");
  EXPECT_EQ(TUnicodeUtils::CodePageToString(65001), "UTF-8");
  EXPECT_EQ(TUnicodeUtils::CodePageToString(437), "OEM - United States");
  EXPECT_EQ(TUnicodeUtils::CodePageToString(12345), "unknown");
}
