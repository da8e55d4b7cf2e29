/*
 * Checks how tag text is sorted into kinds and split into handle, suffix and resolved form.
 * ParseTag works on text alone, with no document and so no tag directives to consult, while the
 * Create methods build one given kind. The later tests cover comparing and ordering the resulting
 * tags, and the validity checks that take plain strings and need no tag object.
 */
#include "YAML/Kavlo.YAML.TagInfo.h"

#include <gtest/gtest.h>

using namespace Kavlo::YAML;

TEST(YAMLTagInfo, ParsesEveryKindOfTag)
{
  struct TCase
  {
    const char* Text;
    TYAMLTagType Type;
    const char* Resolved;
    const char* Handle;
    const char* Suffix;
  };
  // Blanks around a tag are dropped. "!!str" expands to its full yaml.org form, but "!e!foo" stays
  // as written, as nothing here declares what "!e!" stands for. Unresolved text leaves the other
  // three columns empty.
  const TCase cases[] = {
    {"!!str", TYAMLTagType::ytStandard, "tag:yaml.org,2002:str", "!!", "str"},
    {" !foo ", TYAMLTagType::ytLocal, "!foo", "!", "foo"},
    {"!e!foo", TYAMLTagType::ytCustom, "!e!foo", "!e!", "foo"},
    {"!<x:y>", TYAMLTagType::ytVerbatim, "x:y", "", ""},
    {"x:y", TYAMLTagType::ytGlobal, "x:y", "", ""},
    {"foo", TYAMLTagType::ytUnresolved, "", "", ""},
    {"!", TYAMLTagType::ytUnresolved, "", "", ""},
    {"?", TYAMLTagType::ytUnresolved, "", "", ""},
  };
  for (const TCase& c : cases) {
    const IYAMLTagInfoPtr tag = TYAMLTagInfoFactory::ParseTag(c.Text);
    EXPECT_EQ(tag->GetTagType(), c.Type) << c.Text;
    EXPECT_EQ(tag->GetResolvedTag(), c.Resolved) << c.Text;
    EXPECT_EQ(tag->GetHandle(), c.Handle) << c.Text;
    EXPECT_EQ(tag->GetSuffix(), c.Suffix) << c.Text;
  }
  // An unresolved tag still keeps its own text for output, though its resolved form is empty.
  EXPECT_EQ(TYAMLTagInfoFactory::ParseTag("foo")->ToString(), "foo");
  EXPECT_EQ(TYAMLTagInfoFactory::ParseTag("!!str")->GetPrefix(), "tag:yaml.org,2002:");
  EXPECT_EQ(TYAMLTagInfoFactory::CreateVerbatimTag("x:y")->ToString(), "!<x:y>");
}

TEST(YAMLTagInfo, EqualityAndPriority)
{
  const IYAMLTagInfoPtr lower = TYAMLTagInfoFactory::CreateStandardTag("str");
  const IYAMLTagInfoPtr upper = TYAMLTagInfoFactory::CreateStandardTag("STR");
  // Standard tags compare without regard to letter case, but kind matters: a local "str" differs,
  // and a null tag is unequal, not an error.
  EXPECT_TRUE(lower->AreEqual(upper));
  EXPECT_FALSE(lower->AreEqual(TYAMLTagInfoFactory::CreateLocalTag("str")));
  EXPECT_FALSE(lower->AreEqual(nullptr));
  const IYAMLTagInfoPtr global = TYAMLTagInfoFactory::ParseTag("x:y");
  // A negative result puts the first argument first, so the order shown is standard, then global,
  // then local.
  EXPECT_LT(TYAMLTagInfoFactory::CompareTagsByPriority(lower, global), 0);
  EXPECT_GT(TYAMLTagInfoFactory::CompareTagsByPriority(TYAMLTagInfoFactory::CreateLocalTag("a"), global), 0);
  EXPECT_EQ(TYAMLTagInfoFactory::CompareTagsByPriority(lower, upper), 0);
}

TEST(YAMLTagInfo, Validation)
{
  EXPECT_TRUE(TYAMLTagInfoFactory::IsValidTagHandle("!!"));
  EXPECT_TRUE(TYAMLTagInfoFactory::IsValidTagHandle("!e!"));
  // A lone "!" does not pass this check, although ParseTag reports it as the handle of "!foo".
  EXPECT_FALSE(TYAMLTagInfoFactory::IsValidTagHandle("!"));
  EXPECT_FALSE(TYAMLTagInfoFactory::IsValidTagHandle("!e"));
  EXPECT_TRUE(TYAMLTagInfoFactory::IsValidTagSuffix("a-b/c%20"));
  EXPECT_FALSE(TYAMLTagInfoFactory::IsValidTagSuffix("a b"));
  EXPECT_TRUE(TYAMLTagInfoFactory::IsValidTagURI("tag:x"));
  EXPECT_EQ(TYAMLTagInfoFactory::GetStandardTagType("int"), "integer");
  // The lookup is case-sensitive, and a name it does not know comes back unchanged.
  EXPECT_EQ(TYAMLTagInfoFactory::GetStandardTagType("Int"), "Int");
}
