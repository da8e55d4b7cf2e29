/*
 * Checks the document object, its version and tag directives, and the option objects, by building
 * them directly without parsing any text. The tests pin down the defaults, what the setters do
 * with values out of range, and which objects are independent of one another.
 */
#include "YAML/Kavlo.YAML.Classes.Document.h"

#include "YAML/Kavlo.YAML.Classes.Mapping.h"

#include <gtest/gtest.h>

using namespace Kavlo::YAML;

TEST(YAMLDocument, DefaultsAndRootQuestions)
{
  const TYAMLDocument empty;
  EXPECT_TRUE(empty.GetIsSequence());
  EXPECT_EQ(empty.GetRoot()->GetCount(), 0);
  EXPECT_EQ(empty.GetVersion()->ToString(), "1.2");

  // Null for the version and the directives selects the defaults: version 1.2 and an empty list.
  TYAMLDocument document(std::make_shared<TYAMLMapping>(nullptr, ""), nullptr, nullptr);
  EXPECT_TRUE(document.GetIsMapping());
  EXPECT_TRUE(document.GetTagDirectives().empty());
  EXPECT_EQ(document.GetVersion()->ToString(), "1.2");
  EXPECT_THROW(document.AsSequence(), Kavlo::Exception);
  EXPECT_EQ(document.AsMapping(), document.GetRoot());
  EXPECT_NE(document.GetOptions(), empty.GetOptions());

  TYAMLTagDirectives directives{std::make_shared<TYAMLTagDirective>("tag:x,2000:", "!e!")};
  TYAMLDocument tagged(TYAMLValue::CreateNull(), TYAMLVersionDirective::YAML_1_1(), &directives);
  // The list is passed by pointer, so clearing it here proves that the document keeps its own
  // list.
  directives.clear();
  ASSERT_EQ(tagged.GetTagDirectives().size(), 1u);
  EXPECT_EQ(tagged.GetTagDirectives()[0]->ToString(), "!e! tag:x,2000:");
  EXPECT_EQ(tagged.GetTagDirectives()[0]->GetHandle(), "!e!");
  EXPECT_EQ(tagged.GetTagDirectives()[0]->GetPrefix(), "tag:x,2000:");
  EXPECT_TRUE(tagged.GetIsNull());
  EXPECT_TRUE(tagged.GetIsScalar());
}

TEST(YAMLDocument, VersionCompatibility)
{
  // A version accepts another of the same major number whose minor number is not higher. Version
  // 1.0 is the exception, as it refuses even itself.
  const auto version = [](int major, int minor) { return std::make_shared<TYAMLVersionDirective>(major, minor); };
  EXPECT_TRUE(version(1, 2)->IsCompatible(version(1, 1)));
  EXPECT_FALSE(version(1, 2)->IsCompatible(version(1, 3)));
  EXPECT_FALSE(version(1, 2)->IsCompatible(version(2, 0)));
  EXPECT_FALSE(version(1, 0)->IsCompatible(version(1, 0)));
  EXPECT_FALSE(version(1, 0)->IsCompatible(version(1, 2)));
}

TEST(YAMLEmitOptions, LimitsAndClones)
{
  TYAMLEmitOptions options;
  EXPECT_EQ(options.GetIndentSize(), 2u);
  EXPECT_EQ(options.GetMaxLineLength(), 80u);
  EXPECT_TRUE(options.GetEmitTags());
  EXPECT_TRUE(options.GetPrettyPrint());
  options.SetIndentSize(0);
  EXPECT_EQ(options.GetIndentSize(), 1u);
  // The huge value ends at 1 like zero does, not at some upper limit.
  options.SetIndentSize(0x80000000u);
  EXPECT_EQ(options.GetIndentSize(), 1u);
  // 80 is the minimum as well as the default, so 40 is raised to 80 while 120 is kept.
  options.SetMaxLineLength(40);
  EXPECT_EQ(options.GetMaxLineLength(), 80u);
  options.SetMaxLineLength(120);
  EXPECT_EQ(options.GetMaxLineLength(), 120u);

  options.SetIndentSize(4);
  options.SetBlockScalarStyle(TYAMLBlockScalarStyle::bssLiteral);
  options.SetEncoding(TYAMLEncoding::yeUTF16LE);
  const IYAMLEmitOptionsPtr copy = options.Clone();
  EXPECT_EQ(copy->GetIndentSize(), 4u);
  EXPECT_EQ(copy->GetBlockScalarStyle(), TYAMLBlockScalarStyle::bssLiteral);
  EXPECT_EQ(copy->GetEncoding(), TYAMLEncoding::yeUTF16LE);
  // Changing the clone must leave the original at 4.
  copy->SetIndentSize(8);
  EXPECT_EQ(options.GetIndentSize(), 4u);

  TYAMLParserOptions parserOptions;
  EXPECT_EQ(parserOptions.GetDuplicateKeyBehavior(), TYAMLDuplicateKeyBehavior::dkOverwrite);
  EXPECT_FALSE(parserOptions.GetJSONMode());
}
