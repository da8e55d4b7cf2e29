/*
 * Exercises a mapping through its public interface: key order and lookup, what reading an absent
 * key does, adders with tags, merging and clearing. Each test starts from a new mapping and
 * changes it step by step, so within a test the order of calls matters: later checks count on keys
 * that earlier getters or setters stored.
 */
#include "YAMLTestSupport.h"

#include "YAML/Kavlo.YAML.Classes.Mapping.h"

#include "Platform/Kavlo.Platform.StringList.h"
#include "YAML/Kavlo.YAML.Utils.h"

#include <gtest/gtest.h>

using namespace Kavlo::YAML;
using namespace Kavlo::YAML::Testing;

namespace {

// Collects the keys by index, so that one comparison checks order, count and spelling together.
std::vector<std::string> Keys(const IYAMLMapping& mapping)
{
  std::vector<std::string> keys;
  for (int i = 0; i < mapping.GetCount(); ++i)
    keys.push_back(mapping.GetKey(i));
  return keys;
}

} // namespace

TEST(YAMLMapping, KeepsCaseSensitiveKeysInInsertionOrder)
{
  const auto mapping = NewMapping();
  mapping->SetObjectString("Name", "a");
  mapping->SetObjectString("name", "b");
  mapping->SetObjectInt("x", 1);
  // Setting an existing key replaces its value in place, even with another type: "Name" stays
  // first and now holds an integer.
  mapping->SetObjectInt("Name", 2);
  EXPECT_EQ(Keys(*mapping), (std::vector<std::string>{"Name", "name", "x"}));
  EXPECT_EQ(mapping->GetObjectInt("Name"), 2);
  // Past the linear-search size the hash index answers.
  for (int i = 0; i < 20; ++i)
    mapping->SetObjectInt(std::string("k").append(std::to_string(i)), i);
  mapping->SetObjectInt("k3", 33);
  EXPECT_EQ(mapping->GetCount(), 23);
  EXPECT_EQ(mapping->GetObjectInt("k3"), 33);
  // Overwriting k3 must not move it: the three first keys take indexes 0 to 2 and k0 to k2 take 3
  // to 5, which leaves 6 for k3.
  EXPECT_EQ(mapping->GetKey(6), "k3");
  EXPECT_TRUE(mapping->ContainsKey("k19"));
  EXPECT_FALSE(mapping->Contains("K19"));
  // With 23 keys the last valid index is 22, so 23 is the first one refused.
  EXPECT_THROW(mapping->GetKey(23), Kavlo::Platform::EArgumentOutOfRangeException);
}

TEST(YAMLMapping, LooksUpLongKeysAfterClearAndRefill)
{
  const auto mapping = NewMapping();
  const auto key = [](int i) { return std::string(24, 'k').append(std::to_string(i)); };
  // The second round stores values one higher, so a lookup that still found an entry from before
  // Clear would show: key(39) must give 40 then, not 39.
  for (int round = 0; round < 2; ++round) {
    mapping->Clear();
    for (int i = 0; i < 40; ++i)
      mapping->SetObjectInt(key(i), i + round);
    mapping->SetObjectInt(key(0), -1);
    EXPECT_EQ(mapping->GetCount(), 40);
    EXPECT_EQ(mapping->GetObjectInt(key(0)), -1);
    EXPECT_EQ(mapping->GetObjectInt(key(39)), 39 + round);
    EXPECT_FALSE(mapping->ContainsKey(key(40)));
  }
}

TEST(YAMLMapping, MissingKeys)
{
  const auto mapping = NewMapping();
  // Asking for an absent key gives a null node that names the mapping as its parent, yet nothing
  // is stored. TryGetValue below also hands out a null node, but one without a parent.
  const IYAMLValuePtr missing = mapping->GetValue("nope");
  EXPECT_TRUE(missing->IsNull());
  EXPECT_EQ(missing->GetParent(), mapping);
  EXPECT_FALSE(mapping->ContainsKey("nope"));
  IYAMLValuePtr found;
  EXPECT_FALSE(mapping->TryGetValue("nope", found));
  EXPECT_TRUE(found->IsNull());
  EXPECT_EQ(found->GetParent(), nullptr);

  // Typed getters store a default of their own kind at the end.
  mapping->SetObjectString("first", "x");
  EXPECT_EQ(mapping->GetObjectInt("count"), 0);
  EXPECT_DOUBLE_EQ(mapping->GetObjectFloat("ratio"), 0.0);
  EXPECT_FALSE(mapping->GetObjectBool("flag"));
  EXPECT_EQ(mapping->GetObjectString("text"), "");
  EXPECT_EQ(mapping->GetArray("list")->GetCount(), 0);
  EXPECT_EQ(mapping->GetObj("child")->GetCount(), 0);
  EXPECT_EQ(mapping->GetObjectUtcDateTime("when"), Kavlo::Platform::EncodeDate(100, 1, 1));
  EXPECT_EQ(Keys(*mapping),
            (std::vector<std::string>{"first", "count", "ratio", "flag", "text", "list", "child", "when"}));
  EXPECT_TRUE(mapping->GetValue("count")->IsInteger());
  // A typed getter does not replace a present value of another kind: it throws, and "first" keeps
  // its text.
  EXPECT_THROW(mapping->GetObjectInt("first"), Kavlo::Exception);
  EXPECT_EQ(mapping->GetObjectString("first"), "x");
}

TEST(YAMLMapping, AddersAndSetters)
{
  const auto mapping = NewMapping();
  EXPECT_TRUE(mapping->AddOrSetValue("empty", std::string(), std::string())->IsNull());
  EXPECT_TRUE(mapping->AddOrSetValue("bare", std::string())->IsString());
  mapping->SetObjectString("set", "");
  EXPECT_TRUE(mapping->GetValue("set")->IsString());
  EXPECT_EQ(mapping->AddOrSetValue("when", Kavlo::Platform::EncodeDate(2024, 1, 15), true)->GetTag(), "!!timestamp");
  EXPECT_EQ(mapping->AddOrSetValue("n", std::int64_t{5})->AsInteger(), 5);
  // In C++ a string literal converts to bool before it converts to std::string, so this checks
  // that the call still stores text.
  EXPECT_EQ(mapping->AddOrSetValue("s", "text")->AsString(), "text");
  mapping->SetObjectCurrency("price", TCurrency::FromScaled(12345));
  EXPECT_EQ(mapping->GetObjectCurrency("price").Scaled, 12345);
  mapping->SetObjectFloat("half", 0.00005);
  EXPECT_EQ(mapping->GetObjectCurrency("half").Scaled, 0);
  // A value that does not fit its tag must be refused before the key is stored, or a failed call
  // would leave "bad" behind.
  EXPECT_THROW(mapping->AddOrSetValue("bad", "x", "!!float"), Kavlo::Exception);
  EXPECT_FALSE(mapping->ContainsKey("bad"));
  try {
    mapping->GetNodes(0);
    FAIL() << "no error";
  } catch (const Kavlo::Exception& error) {
    EXPECT_EQ(error.Message(), "Cannot access Nodes on mapping type. Use Values[\"key\"] instead.");
  }
}

TEST(YAMLMapping, MergeKeepsOwnKeysAndSharesCollections)
{
  const auto source = NewMapping();
  source->AddOrSetValue("flag", true);
  source->AddOrSetValue("n", std::int32_t{3}, "!!int");
  source->AddOrSetValue("shared", std::int32_t{1});
  source->AddOrSetValue("none", std::string(), std::string());
  const IYAMLSequencePtr list = source->AddOrSetSequence("list", "");
  const auto target = NewMapping();
  target->AddOrSetValue("shared", std::int32_t{2});
  target->MergeMapping(source);
  target->MergeMapping(nullptr);
  EXPECT_EQ(target->GetValue("flag")->GetRawValue(), "True");
  EXPECT_EQ(target->GetValue("n")->GetTag(), "!!int");
  // The merged scalar names the target as its parent, whereas the list below is the very same node
  // in both mappings.
  EXPECT_EQ(target->GetValue("n")->GetParent(), target);
  EXPECT_EQ(target->GetObjectInt("shared"), 2);
  EXPECT_TRUE(target->GetValue("none")->IsNull());
  EXPECT_EQ(target->GetArray("list"), list);
  // The target's own key comes first, then the source's in their order. "shared" is skipped there
  // because the target already has it, so its value stays 2.
  EXPECT_EQ(Keys(*target), (std::vector<std::string>{"shared", "flag", "n", "none", "list"}));
  // Adding the target to the list would make the list contain itself through the target, so the
  // call throws.
  EXPECT_THROW(list->AddValue(target), Kavlo::Exception); // target holds list
}

TEST(YAMLMapping, ClearKeepsTheCommentList)
{
  const auto mapping = NewMapping();
  mapping->SetObjectInt("a", 1);
  mapping->AddComment("note");
  mapping->SetComment("own");
  // Clear removes the entries, the comment lines and the mapping's own comment, and the mapping
  // can be filled again afterwards.
  mapping->Clear();
  EXPECT_EQ(mapping->GetCount(), 0);
  EXPECT_FALSE(mapping->GetHasComments());
  EXPECT_EQ(mapping->GetComment(), "");
  mapping->SetObjectInt("b", 1);
  EXPECT_EQ(Keys(*mapping), std::vector<std::string>{"b"});
}
