/*
 * Checks single values and small collections built directly, and documents parsed from short text
 * where a real tree is needed. The first tests cover reading a scalar's raw text as another type,
 * with the exact error messages. The next ones show that a tag settles the type when the value is
 * created and not later. The last three concern the link from child to parent, which must not keep
 * the parent alive and must be empty once the parent has let go.
 */
#include "YAMLTestSupport.h"

#include "YAML/Kavlo.YAML.Classes.Collection.h"
#include "YAML/Kavlo.YAML.Classes.Mapping.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Kavlo::YAML;
using Kavlo::YAML::Testing::ParseRoot;

namespace {

// Makes a value without a parent. The tag is applied in the constructor, so a tag that does not
// fit the text throws from this call.
IYAMLValuePtr Scalar(TYAMLValueType type, const std::string& raw, const std::string& tag = "")
{
  return std::make_shared<TYAMLValue>(nullptr, type, std::string(raw), tag);
}

// Returns the message of the library exception that the action throws, or an empty string when it
// throws none. Other exception types pass through and fail the test.
std::string ErrorOf(const std::function<void()>& action)
{
  try {
    action();
  } catch (const Kavlo::Exception& error) {
    return error.Message();
  }
  return {};
}

} // namespace

TEST(YAMLValue, AsIntegerReadsEveryNotation)
{
  struct TCase
  {
    const char* Raw;
    std::int64_t Expected;
  };
  // Hexadecimal is read as 32 bits, so 0xFFFFFFFF wraps to -1. Octal goes up to 63 bits: 21 sevens
  // fill them exactly and give the largest signed value. Blanks around a number are ignored, and
  // empty text reads as 0.
  const TCase cases[] = {
    {"0x1F", 31}, {"0XfF", 255}, {"0xFFFFFFFF", -1}, {"0o17", 15}, {"0b101", 5},
    {"+5", 5},    {"-5", -5},    {" 42 ", 42},       {"", 0},      {"0o777777777777777777777", 0x7FFFFFFFFFFFFFFF},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Scalar(TYAMLValueType::vtInteger, c.Raw)->AsInteger(), c.Expected) << c.Raw;

  struct TError
  {
    const char* Raw;
    const char* Message;
  };
  // A wrong octal or binary digit is named in the message, while a number with too many bits gets
  // the general one: 0x100000000 needs 33 bits, and the long octal and binary rows need 64. The
  // last row is the largest unsigned 64-bit number and has a message of its own.
  const TError errors[] = {
    {"0o19", "Invalid octal digit \"9\" in value \"0o19\""},
    {"0b102", "Invalid binary digit \"2\" in value \"0b102\""},
    {"0x100000000", "'0x100000000' is not a valid integer value"},
    {"0o1777777777777777777777", "'0o1777777777777777777777' is not a valid integer value"},
    {"0b"
     "1111111111111111111111111111111111111111111111111111111111111111",
     "'0b1111111111111111111111111111111111111111111111111111111111111111' is not a valid integer value"},
    {"12x", "'12x' is not a valid integer value"},
    {"18446744073709551615", "Integer value 18446744073709551615 is outside the signed 64-bit range"},
  };
  for (const TError& e : errors)
    EXPECT_EQ(ErrorOf([&] { Scalar(TYAMLValueType::vtInteger, e.Raw)->AsInteger(); }), e.Message) << e.Raw;
  // The value's type is checked, not its text, so a string of digits is still refused.
  EXPECT_EQ(ErrorOf([] { Scalar(TYAMLValueType::vtString, "123")->AsInteger(); }), "Value is not an integer");
}

TEST(YAMLValue, FloatsBooleansAndCurrency)
{
  EXPECT_TRUE(std::isnan(Scalar(TYAMLValueType::vtFloat, ".NaN")->AsFloat()));
  EXPECT_EQ(Scalar(TYAMLValueType::vtFloat, ".Inf")->AsFloat(), INFINITY);
  EXPECT_EQ(Scalar(TYAMLValueType::vtFloat, "-.INF")->AsFloat(), -INFINITY);
  // Infinity has no currency amount and gives 0 without an error.
  EXPECT_EQ(Scalar(TYAMLValueType::vtFloat, "-.INF")->AsCurrency().Scaled, 0);
  EXPECT_EQ(Scalar(TYAMLValueType::vtFloat, "12.3456")->AsCurrency().Scaled, 123456);
  EXPECT_DOUBLE_EQ(Scalar(TYAMLValueType::vtFloat, " 2.5 ")->AsFloat(), 2.5);
  // An integer does not widen: both AsFloat and AsCurrency demand a float value.
  EXPECT_EQ(ErrorOf([] { Scalar(TYAMLValueType::vtInteger, "1")->AsFloat(); }), "Value is not a float");
  EXPECT_EQ(ErrorOf([] { Scalar(TYAMLValueType::vtInteger, "1")->AsCurrency(); }), "Value is not a float");

  for (const char* truthy : {"true", "Yes", "ON"})
    EXPECT_TRUE(Scalar(TYAMLValueType::vtBoolean, truthy)->AsBoolean()) << truthy;
  // Text that is not a known true word reads as false with no error, even "anything".
  for (const char* falsy : {"off", "False", "anything"})
    EXPECT_FALSE(Scalar(TYAMLValueType::vtBoolean, falsy)->AsBoolean()) << falsy;
  EXPECT_EQ(ErrorOf([] { Scalar(TYAMLValueType::vtString, "true")->AsBoolean(); }), "Value is not a boolean");
}

TEST(YAMLValue, ConversionsOfOtherKindsRaiseTheirMessages)
{
  const IYAMLValuePtr text = Scalar(TYAMLValueType::vtString, "x");
  EXPECT_EQ(ErrorOf([&] { text->AsSequence(); }), "Value is not a sequence");
  EXPECT_EQ(ErrorOf([&] { text->AsMapping(); }), "Value is not a mapping : ");
  EXPECT_EQ(ErrorOf([&] { text->AsSet(); }), "Value is not a set");
  EXPECT_EQ(ErrorOf([&] { text->AsCollection(); }), "Value is not a collection");
  EXPECT_EQ(ErrorOf([&] { text->AsUTCDateTime(); }), "Value is not a timestamp");
  EXPECT_EQ(ErrorOf([&] { text->GetValue("k"); }), "Cannot access Values on non-mapping type");
  // Starts out non-null so that the check below proves TryGetValue clears its output even when it
  // throws.
  IYAMLValuePtr out = text;
  EXPECT_EQ(ErrorOf([&] { text->TryGetValue("k", out); }), "Cannot access values on non-mapping type");
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(ErrorOf([&] { std::dynamic_pointer_cast<TYAMLValue>(text)->GetNodes(0); }),
            "Cannot access Nodes on non-sequence type");

  auto set = std::make_shared<TYAMLSet>(nullptr, "");
  // A set is a kind of its own. It is a collection, but neither a sequence nor a scalar to callers
  // that ask.
  EXPECT_EQ(ErrorOf([&] { set->AsSequence(); }), "Value is not a sequence");
  EXPECT_EQ(set->AsSet(), set);
  EXPECT_EQ(set->AsCollection(), set);
  EXPECT_FALSE(set->IsSequence());
  EXPECT_FALSE(set->IsScalar());
  EXPECT_TRUE(Scalar(TYAMLValueType::vtTimestamp, "2001-12-14")->IsScalar());
  EXPECT_TRUE(Scalar(TYAMLValueType::vtNull, "")->IsScalar());
  // The raw text of a null value does not leak out as its string.
  EXPECT_EQ(Scalar(TYAMLValueType::vtNull, "x")->AsString(), "");
}

TEST(YAMLValue, TagsConvertAtCreationOnly)
{
  // The tag wins over the type passed in, so the string "42" becomes an integer.
  EXPECT_EQ(Scalar(TYAMLValueType::vtString, "42", "!!int")->GetValueType(), TYAMLValueType::vtInteger);
  EXPECT_EQ(Scalar(TYAMLValueType::vtString, "1.5", "!!float")->GetValueType(), TYAMLValueType::vtFloat);
  EXPECT_EQ(Scalar(TYAMLValueType::vtString, "Off", "!!bool")->GetValueType(), TYAMLValueType::vtBoolean);
  EXPECT_EQ(Scalar(TYAMLValueType::vtBoolean, "true", "!!str")->GetValueType(), TYAMLValueType::vtString);
  // The null tag accepts whatever text it is given and discards it, which leaves the raw value
  // empty.
  const IYAMLValuePtr null = Scalar(TYAMLValueType::vtString, "anything", "!!null");
  EXPECT_TRUE(null->IsNull());
  EXPECT_EQ(null->GetRawValue(), "");
  EXPECT_TRUE(Scalar(TYAMLValueType::vtString, "2001-12-14", "!!timestamp")->IsTimeStamp());

  struct TError
  {
    const char* Raw;
    const char* Tag;
    const char* Message;
  };
  // The second row is 2 to the power 32: it is made of digits only, yet it is out of range for the
  // tag. The last row has the right shape but no valid month.
  const TError errors[] = {
    {"abc", "!!int", "Invalid integer value \"abc\" for !!int tag"},
    {"4294967296", "!!int", "Invalid integer value \"4294967296\" for !!int tag"},
    {"x", "!!float", "Invalid float value \"x\" for !!float tag"},
    {"maybe", "!!bool", "Invalid boolean value \"maybe\" for !!bool tag"},
    {"2024-13-01", "!!timestamp", "Invalid timestamp value \"2024-13-01\" for !!timestamp tag"},
  };
  for (const TError& e : errors)
    EXPECT_EQ(ErrorOf([&] { Scalar(TYAMLValueType::vtString, e.Raw, e.Tag); }), e.Message) << e.Raw;

  const IYAMLValuePtr text = Scalar(TYAMLValueType::vtString, "123");
  // On an existing value this changes the tag only. The text is not checked or converted, and the
  // value stays a string.
  text->SetTag("!!int");
  EXPECT_TRUE(text->IsString());
  EXPECT_TRUE(text->GetTagInfo()->IsStandardTag());
  // Null is accepted and removes the tag, so the tag text reads as empty.
  text->SetTagInfo(nullptr);
  EXPECT_EQ(text->GetTag(), "");
}

TEST(YAMLValue, ToStringShowsTagAndKind)
{
  EXPECT_EQ(Scalar(TYAMLValueType::vtNull, "")->ToString(), "null");
  EXPECT_EQ(Scalar(TYAMLValueType::vtTimestamp, "2001-12-14")->ToString(), "2001-12-14");
  EXPECT_EQ(Scalar(TYAMLValueType::vtString, "hello", "!!str")->ToString(), "!!str hello");
  // An alias is shown by its name after a star, as YAML writes it, and not by what it refers to.
  EXPECT_EQ(Scalar(TYAMLValueType::vtAlias, "a")->ToString(), "*a");
  EXPECT_EQ(std::make_shared<TYAMLSequence>(nullptr, "")->ToString(), "[Sequence]");
}

TEST(YAMLValue, ParentLinksDoNotOutliveTheParent)
{
  // Declared outside the block so that it outlives the sequence, whose last owner goes at the
  // closing brace.
  IYAMLValuePtr child;
  {
    auto sequence = std::make_shared<TYAMLSequence>(nullptr, "");
    child = sequence->AddValue("x", "");
    EXPECT_EQ(child->GetParent(), sequence);
  }
  // Null shows two things: the link did not keep the sequence alive, and it does not point at
  // freed memory.
  EXPECT_EQ(child->GetParent(), nullptr);
}

// Every way a parent lets go of a child that lives on: the link lapses then,
// not only when the parent goes (a link left dangling shows under the address
// sanitizer). Each case gives the child and the parent that let go of it.
TEST(YAMLValue, ParentLinksLapseWhenTheParentLetsGo)
{
  // The child, and the parent that let go of it (empty when gone).
  using TLetGo = std::pair<IYAMLValuePtr, IYAMLValuePtr>;
  struct TCase
  {
    const char* Name;
    // Builds its own objects and returns what should survive. Everything else it made is gone by
    // the time the caller looks at the child.
    std::function<TLetGo()> Run;
  };
  const TCase cases[] = {
    {"sequence cleared",
     [] {
       auto sequence = std::make_shared<TYAMLSequence>(nullptr, "");
       IYAMLValuePtr child = sequence->AddValue("x", "");
       sequence->Clear();
       // Handing back the sequence keeps it alive, so an empty link can only come from Clear and
       // not from the parent's end.
       return TLetGo(child, sequence);
     }},
    {"sequence item replaced",
     [] {
       auto sequence = std::make_shared<TYAMLSequence>(nullptr, "");
       IYAMLValuePtr child = sequence->AddMapping("");
       // Writing a string over item 0 pushes out the mapping that the child still refers to.
       sequence->SetString(0, "y");
       return TLetGo(child, sequence);
     }},
    {"mapping cleared",
     [] {
       auto mapping = std::make_shared<TYAMLMapping>(nullptr, "");
       IYAMLValuePtr child = mapping->AddOrSetValue("k", std::string("x"), std::string());
       mapping->Clear();
       return TLetGo(child, mapping);
     }},
    {"mapping value replaced",
     [] {
       auto mapping = std::make_shared<TYAMLMapping>(nullptr, "");
       IYAMLValuePtr child = mapping->AddOrSetValue("k", std::string("x"), std::string());
       // The same key gets a value of another type, so the old child leaves the mapping while the
       // mapping lives on.
       mapping->AddOrSetValue("k", std::int32_t{2}, std::string());
       return TLetGo(child, mapping);
     }},
    {"mapping gone",
     [] {
       // The parsed root is a temporary that dies at the end of this statement, taking the mapping
       // under "a" with it, while the sequence under "b" lives on in the child.
       IYAMLValuePtr child = ParseRoot("a: {b: [1]}")->AsMapping()->GetObj("a")->GetValue("b");
       return TLetGo(child, nullptr);
     }},
    {"default for a missing key, mapping gone", [] { return TLetGo(ParseRoot("a: 1")->GetValue("none"), nullptr); }},
    {"default for a missing item, sequence gone",
     [] { return TLetGo(ParseRoot("[1]")->AsSequence()->GetItem(5), nullptr); }},
    {"query result, root gone", [] { return TLetGo(ParseRoot("a: 1")->AsMapping()->Query("$.a"), nullptr); }},
    {"repeat a set drops, set gone",
     [] {
       auto set = std::make_shared<TYAMLSet>(nullptr, "");
       set->AddValue("x", "");
       IYAMLValuePtr repeat = set->AddValue("x", "");
       // The set already has an "x", so it does not keep this second value, yet the value is
       // linked to it. The link must therefore lapse although the child is not among the set's
       // items.
       EXPECT_EQ(repeat->GetParent(), set);
       return TLetGo(repeat, nullptr);
     }},
    {"anchored merge value, its mapping gone",
     [] {
       const IYAMLMappingPtr root = ParseRoot("x:\n  <<: &m {a: 1}\ny: *m\n")->AsMapping();
       // The alias y leads to the mapping anchored as the merge value inside x, so this pointer
       // keeps that mapping alive after x has gone.
       IYAMLValuePtr merged = root->GetValue("y");
       // Reads "a" through x, which has it only by way of the merge, and so shows that the merge
       // is in effect before x is replaced.
       EXPECT_EQ(root->GetObj("x")->GetObjectInt("a"), 1);
       // Puts a string in place of the mapping x while the merge value is still held above.
       root->SetObjectString("x", "gone");
       return TLetGo(merged, nullptr);
     }},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    auto [child, parent] = test.Run();
    // Checked first while a returned parent is still alive, which is the stricter case: the link
    // must have lapsed at the moment of letting go.
    EXPECT_EQ(child->GetParent(), nullptr);
    // Drops the parent, if there is one, and looks again: its end must not disturb a child it no
    // longer holds.
    parent.reset();
    EXPECT_EQ(child->GetParent(), nullptr);
  }
}

TEST(YAMLValue, ParentLinksStayWhileTheParentHoldsTheChild)
{
  auto sequence = std::make_shared<TYAMLSequence>(nullptr, "");
  const IYAMLValuePtr child = sequence->AddMapping("");
  // Replaces the item with itself. If the old item's link were cleared after the new one's was
  // set, the child would end up without a parent though the sequence still holds it.
  sequence->SetObject(0, child->AsMapping());
  EXPECT_EQ(child->GetParent(), sequence);

  auto mapping = std::make_shared<TYAMLMapping>(nullptr, "");
  const IYAMLValuePtr value = mapping->AddOrSetValue("k", std::string("x"), std::string());
  // The same self-replacement through a mapping key.
  mapping->AddOrSetValue("k", value);
  EXPECT_EQ(value->GetParent(), mapping);

  // A second holder that is not the parent leaves the link alone.
  const IYAMLSequencePtr matches = mapping->Query("$.k");
  EXPECT_EQ(matches->GetItem(0), value);
  // The result sequence held the very same node, but clearing it must not touch a link that names
  // the mapping.
  matches->Clear();
  EXPECT_EQ(value->GetParent(), mapping);
}
