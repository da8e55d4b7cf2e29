/*
 * Checks descriptors, which wrap a text, number, date or root object and offer named members. Most
 * tests create a descriptor, ask it for a member through one helper, supply parameters if that
 * member is a function, and compare the resulting text. Functions work out their result when it is
 * asked for, so parameters may be set after further members have been taken from them. The root
 * tests also install a provider for the whole process and remove it afterwards.
 */
#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.DateTime.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Integer.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Numeric.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Root.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Text.h"
#include "Platform/Kavlo.Platform.DateTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <ostream>

using namespace Kavlo;

namespace {

// The member of that name, given the parameters when it is a function.
IDescriptorPtr Member(const IDescriptorPtr& descriptor, const std::string& name,
                      const std::vector<std::string>& parameters = {})
{
  IDescriptorPtr member;
  // A failed look-up is recorded without stopping the test, and the pointer returned is then null.
  EXPECT_TRUE(descriptor->TryGetMember(name, member)) << name;
  // Plain members are not functions and ignore the parameters. A function gets them even when the
  // list is empty.
  if (const auto function = std::dynamic_pointer_cast<IFunctionDescriptor>(member))
    function->SetParameters(parameters);
  return member;
}

// One row of the text member table: the text, the member asked for, its parameters, and the result
// as text, whatever type the member returns.
struct TMemberCase
{
  std::string Text;
  std::string Member;
  std::vector<std::string> Parameters;
  std::string Expected;
};

// Names the case in test output: "abc".Length(...) = 3.
void PrintTo(const TMemberCase& c, std::ostream* out)
{
  *out << '"' << c.Text << "\"." << c.Member << "(";
  // The comma goes before every parameter except the first.
  for (std::size_t i = 0; i < c.Parameters.size(); ++i)
    *out << (i ? "," : "") << c.Parameters[i];
  *out << ") = " << c.Expected;
}

class TextMemberTest : public testing::TestWithParam<TMemberCase>
{};

TEST_P(TextMemberTest, GivesTheExpectedText)
{
  const TMemberCase& c = GetParam();
  EXPECT_EQ(Member(TTextDescriptor::Create(c.Text), c.Member, c.Parameters)->ToString(), c.Expected);
}

// SubString counts from 1: start 2 and length 2 in "abcdef" give "bc". A start of 0 or "x" acts as
// 1, a length past the end is cut, a length of 0 or less gives nothing, and a single parameter
// leaves the text whole. Positions count characters and not bytes, so "äöü€" has length 4.
// Contains respects case and needs exactly one parameter that is not empty. Case conversion
// changes ASCII letters only, which leaves ß and Ä as they are.
INSTANTIATE_TEST_SUITE_P(
  Cases, TextMemberTest,
  testing::Values(
    TMemberCase{"abc", "Length", {}, "3"}, TMemberCase{"äöü€", "length", {}, "4"},
    TMemberCase{"abcdef", "SubString", {"2", "2"}, "bc"}, TMemberCase{"abcdef", "SubString", {"0", "2"}, "ab"},
    TMemberCase{"abcdef", "SubString", {"5", "10"}, "ef"}, TMemberCase{"abcdef", "SubString", {"2"}, "abcdef"},
    TMemberCase{"abcdef", "SubString", {"x", "2"}, "ab"}, TMemberCase{"abcdef", "SubString", {"2", "0"}, ""},
    TMemberCase{"abcdef", "SubString", {"2", "-1"}, ""}, TMemberCase{"äöüß", "SubString", {"2", "2"}, "öü"},
    TMemberCase{"abcdef", "Contains", {"bc"}, "True"}, TMemberCase{"abcdef", "Contains", {"BC"}, "False"},
    TMemberCase{"abcdef", "Contains", {}, "False"}, TMemberCase{"abcdef", "Contains", {"a", "b"}, "False"},
    TMemberCase{"abcdef", "Contains", {""}, "False"}, TMemberCase{"straße", "ToUpper", {}, "STRAßE"},
    TMemberCase{"ÄBC", "ToLower", {}, "Äbc"}, TMemberCase{" \t a b \r\n", "Trim", {}, "a b"},
    TMemberCase{"  a ", "TrimLeft", {}, "a "}, TMemberCase{"  a ", "TrimRight", {}, "  a"},
    TMemberCase{"ab", "dummy", {"x"}, "abx"}, TMemberCase{"", "dummy", {"x"}, ""},
    TMemberCase{"ab", "dummy", {}, "ab"}));

TEST(TextDescriptorTest, ListsItsMembersButNotTheHiddenOne)
{
  const IDescriptorPtr text = TTextDescriptor::Create("ab");
  const std::vector<std::string> names = text->GetMemberNames();
  // The eight are Length, SubString, Contains, ToUpper, ToLower and the three Trim members;
  // "dummy" works when asked for but is not listed.
  EXPECT_EQ(names.size(), 8u);
  EXPECT_EQ(std::ranges::count(names, "dummy"), 0);
  EXPECT_TRUE(text->HasMember("SUBSTRING"));
  IDescriptorPtr member;
  EXPECT_FALSE(text->TryGetMember("Nope", member));
  EXPECT_EQ(member, nullptr);
  EXPECT_EQ(text->GetObjectTypeName(), "string");
  std::int64_t length = 0;
  // Length taken directly from a text is an integer descriptor, so its number can be read without
  // going through text.
  EXPECT_TRUE(TIntegerDescriptor::TryGetValue(Member(text, "Length"), length));
  EXPECT_EQ(length, 2);
}

TEST(FunctionDescriptorTest, ChainsAreLazyAndLengthMeasuresTheResult)
{
  const IDescriptorPtr text = TTextDescriptor::Create("abcdef");
  // Members are asked for before any parameter is known, as the parser does.
  const IDescriptorPtr subString = Member(text, "SubString");
  const IDescriptorPtr upper = Member(subString, "ToUpper");
  const IDescriptorPtr length = Member(subString, "Length");
  // Set last on purpose: three characters from position 2 of "abcdef" are "bcd", and both members
  // taken earlier must use them.
  std::dynamic_pointer_cast<IFunctionDescriptor>(subString)->SetParameters({"2", "3"});
  EXPECT_EQ(upper->ToString(), "BCD");
  EXPECT_EQ(length->ToString(), "3");
  // Length of a function result holds a double, unlike Length of a plain text, though both print
  // without decimals.
  EXPECT_EQ(length->GetValue().VarType(), Platform::varDouble);
  IDescriptorPtr none;
  // A function with a text result offers fewer members than the text itself.
  EXPECT_FALSE(subString->TryGetMember("Contains", none));
}

// Contains returns a boolean, so the text members offered by SubString are refused here.
TEST(FunctionDescriptorTest, OffersNoMembersOnANonTextResult)
{
  const IDescriptorPtr contains = Member(TTextDescriptor::Create("abc"), "Contains", {"b"});
  IDescriptorPtr member;
  EXPECT_FALSE(contains->TryGetMember("ToUpper", member));
  EXPECT_EQ(contains->GetReturnTypeName(), "boolean");
}

// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Floor and Ceil go down and up also
// below zero, so -1.5 gives -2 and -1. The last two cases have results too large for 32 bits.
TEST(NumericDescriptorTest, RoundsHalvesToEvenAndFloorsAndCeilsIn64Bits)
{
  const struct
  {
    double Value;
    const char* Member;
    const char* Expected;
  } cases[] = {{2.5, "Round", "2"},
               {3.5, "Round", "4"},
               {-2.5, "Round", "-2"},
               {-1.5, "Floor", "-2"},
               {-1.5, "Ceil", "-1"},
               {1e12 + 0.5, "Floor", "1000000000000"},
               {5e9 + 0.2, "Ceil", "5000000001"}};
  for (const auto& c : cases)
    EXPECT_EQ(Member(TNumericDescriptor::Create(c.Value), c.Member)->ToString(), c.Expected)
      << c.Value << " " << c.Member;
}

TEST(NumericDescriptorTest, RaisesForResultsOutsideTheIntegerRange)
{
  const struct
  {
    // 9223372036854775808 is 2 to the power 63, one more than the largest 64-bit integer. Infinity
    // and NaN have no integer result, so they raise as well.
    double Value;
    const char* Member;
    const char* Message;
  } cases[] = {
    {1e19, "Round", "Round of 1E19 is outside the range of a 64-bit integer"},
    {-1e300, "Floor", "Floor of -1E300 is outside the range of a 64-bit integer"},
    {9223372036854775808.0, "Ceil", "Ceil of 9.22337203685478E18 is outside the range of a 64-bit integer"},
    {std::numeric_limits<double>::infinity(), "Round", "Round of INF is outside the range of a 64-bit integer"},
    {std::numeric_limits<double>::quiet_NaN(), "Floor", "Floor of NAN is outside the range of a 64-bit integer"},
  };
  for (const auto& c : cases) {
    try {
      const std::string text = Member(TNumericDescriptor::Create(c.Value), c.Member)->ToString();
      // Reached only if no exception came; it records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << c.Member << " gave " << text;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
  // The ends of the range still convert.
  EXPECT_EQ(Member(TNumericDescriptor::Create(-9223372036854775808.0), "Floor")->ToString(), "-9223372036854775808");
  // This is the largest double below 2 to the power 63; doubles of that size lie 1024 apart.
  EXPECT_EQ(Member(TNumericDescriptor::Create(9223372036854774784.0), "Round")->ToString(), "9223372036854774784");
}

TEST(NumericDescriptorTest, KeepsAnIntegerExact)
{
  // The number is 2 to the power 53 plus 1. Passing through a double anywhere would turn it into
  // 9007199254740992.
  const std::int64_t big = 9007199254740993; // not representable as a double
  const IDescriptorPtr number = TNumericDescriptor::Create(big);
  EXPECT_EQ(number->ToString(), "9007199254740993");
  for (const char* member : {"Round", "Floor", "Ceil"})
    EXPECT_EQ(Member(number, member)->ToString(), "9007199254740993") << member;
}

TEST(DateTimeDescriptorTest, GivesPartsAndFormats)
{
  const IDescriptorPtr value = TDateTimeDescriptor::Create(Platform::EncodeDateTime(2014, 5, 17, 10, 20, 30, 0));
  EXPECT_EQ(Member(value, "Second")->ToString(), "30");
  EXPECT_EQ(Member(value, "Minute")->ToString(), "20");
  EXPECT_EQ(Member(value, "Year")->ToString(), "2014");
  EXPECT_EQ(Member(value, "Format", {"yyyy"})->ToString(), "2014");
  // Without a format the member gives the same text as the value itself.
  EXPECT_EQ(Member(value, "Format")->ToString(), value->ToString());
  // Only the round trip is compared, so the expected text does not depend on the time zone of the
  // machine.
  const IDescriptorPtr roundTrip = Member(Member(value, "ToUTC"), "ToLocal");
  EXPECT_EQ(roundTrip->ToString(), value->ToString());
}

TEST(DynamicDescriptorTest, EmptyRootShowsItsClassAndMembersCompareWithoutCase)
{
  const IRootDescriptorPtr root = TRootDescriptorFactory::For_Runtime(nullptr);
  EXPECT_EQ(root->ToString(), "Empty TRootDescriptor descriptor");
  // With this single member registered, the root shows the member's text in place of its class
  // name.
  root->RegisterMember("Name", TTextDescriptor::Create("value"));
  EXPECT_EQ(root->ToString(), "value");
  IDescriptorPtr member;
  EXPECT_TRUE(root->TryGetMember("NAME", member));
  EXPECT_TRUE(root->HasMember("name"));
  // Look-ups ignore case, but the list of names keeps the spelling used at registration.
  EXPECT_EQ(root->GetMemberNames(), std::vector<std::string>{"Name"});
}

TEST(RootDescriptorFactoryTest, AsksTheInstalledProviderForTheProjectsObjects)
{
  const IInterfacePtr project = std::make_shared<Platform::IInterface>();
  // The provider fills the root it is handed. It refers to the local project object, so it has to
  // be removed before the test ends.
  TRootDescriptorFactory::SetRuntimeMembersProvider([&](const IInterfacePtr& given, IRootDescriptor& root) {
    EXPECT_EQ(given, project);
    root.RegisterMember("QV", TTextDescriptor::Create("project"));
  });
  EXPECT_TRUE(TRootDescriptorFactory::For_Runtime(project)->HasMember("qv"));
  // With no project the provider is not asked; if it were, its own check of the given object would
  // fail.
  EXPECT_FALSE(TRootDescriptorFactory::For_Runtime(nullptr)->HasMember("qv"));
  TRootDescriptorFactory::SetRuntimeMembersProvider(nullptr);
  EXPECT_FALSE(TRootDescriptorFactory::For_Runtime(project)->HasMember("qv"));
}

} // namespace
