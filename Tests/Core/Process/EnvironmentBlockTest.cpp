/*
 * Checks the environment handed to a child process, built either from the current environment plus
 * "NAME=value" change lines or by direct edits of a TEnvBlock. The tests flatten the
 * null-terminated pointer vector into strings and compare those. The fixture plants its variables
 * in this process's own environment before each test, so expected contents and counts are worked
 * out against the live environment.
 */
#include "Core/Process/Kavlo.Core.Process.Environment.h"
#include "Platform/Kavlo.Platform.Environment.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include "Support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Kavlo;

namespace {

std::vector<std::string> Entries(IEnvironmentBlock& block)
{
  std::vector<std::string> entries;
  for (char* const* entry = block.GetEnvironmentBlock(); *entry; ++entry)
    entries.emplace_back(*entry);
  return entries;
}

std::vector<std::string> Matching(const std::vector<std::string>& entries, const std::string& prefix)
{
  std::vector<std::string> found;
  for (const std::string& entry : entries) {
    // With a start position of 0, rfind can match only at the beginning, so this is a prefix test.
    // A prefix that includes the "=" keeps longer names out: "KV_PATH=" does not match
    // "KV_PATHS=x".
    if (entry.rfind(prefix, 0) == 0)
      found.push_back(entry);
  }
  return found;
}

class EnvironmentBlockTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    FEnvironment.Set("KV_PATH", "/usr/bin");
    FEnvironment.Set("KV_GONE", "soon");
    // Must be absent, so that the line "kv_path=/lower" counts as an addition in the size check of
    // the next test but one.
    FEnvironment.Unset("kv_path");
  }

  Testing::TScopedEnvironment FEnvironment;
};

} // namespace

TEST_F(EnvironmentBlockTest, WithoutChangesHoldsTheCurrentEnvironment)
{
  const IEnvironmentBlockPtr block = TEnvironmentBlockFactory::Create(nullptr);
  EXPECT_EQ(Entries(*block), Platform::TEnvironment::Strings());
  // An empty list has to behave like no list at all.
  Platform::TStringList empty;
  EXPECT_EQ(Entries(*TEnvironmentBlockFactory::Create(&empty)), Platform::TEnvironment::Strings());
}

TEST_F(EnvironmentBlockTest, AppliesLinesByExactName)
{
  Platform::TStringList changes;
  changes.Add("   ");              // blank: nothing
  changes.Add("kv_path=/lower");   // another variable: names match with case
  changes.Add("KV_PATH=/opt/bin"); // replaced where it stands
  changes.Add("KV_GONE=");         // there: removed
  changes.Add("KV_NO_EQUALS");     // no "=": nothing
  changes.Add("KV_EMPTY=");        // not there: added with an empty value
  changes.Add("KV_NEW=a=b c");     // split at the first "="
  const IEnvironmentBlockPtr block = TEnvironmentBlockFactory::Create(&changes);
  const std::vector<std::string> entries = Entries(*block);
  EXPECT_EQ(Matching(entries, "KV_PATH="), (std::vector<std::string>{"KV_PATH=/opt/bin"}));
  EXPECT_EQ(Matching(entries, "kv_path="), (std::vector<std::string>{"kv_path=/lower"}));
  EXPECT_TRUE(Matching(entries, "KV_GONE").empty());
  EXPECT_TRUE(Matching(entries, "KV_NO_EQUALS").empty());
  EXPECT_EQ(Matching(entries, "KV_EMPTY"), (std::vector<std::string>{"KV_EMPTY="}));
  // New variables go to the end in the order of their lines, so the last line added is the last
  // entry.
  EXPECT_EQ(entries.back(), "KV_NEW=a=b c");
  EXPECT_EQ(entries.size(), Platform::TEnvironment::Strings().size() + 2); // one removed, three added
}

TEST_F(EnvironmentBlockTest, RebuildsTheVectorOnlyAfterAChange)
{
  TEnvBlock block;
  block.AddOrSet("A", "1");
  char* const* first = block.GetEnvironmentBlock();
  // The same address shows that the vector was not built again, since nothing changed between the
  // two calls.
  EXPECT_EQ(block.GetEnvironmentBlock(), first);
  block.AddOrSet("B", "2");
  block.AddOrSet("C", "");
  block.AddOrSet("C", "");
  block.RemoveVariable("A");
  block.RemoveVariable("never there");
  EXPECT_EQ(Entries(block), (std::vector<std::string>{"B=2"})); // C added empty, then removed
  // In the text form the last entry is also followed by CR LF.
  EXPECT_EQ(block.GetEnvironmentBlockText(), "B=2\r\n");
  block.Clear();
  EXPECT_TRUE(Entries(block).empty());
}

TEST_F(EnvironmentBlockTest, RefusesNamesLinuxCannotHold)
{
  TEnvBlock block;
  EXPECT_THROW(block.AddOrSet("", "x"), Platform::EArgumentException);
  EXPECT_THROW(block.AddOrSet("A=B", "x"), Platform::EArgumentException);
  // The explicit length of 3 keeps the NUL inside the value; built from the literal alone, the
  // string would end after "x".
  EXPECT_THROW(block.AddOrSet("A", std::string("x\0y", 3)), Platform::EArgumentException);
  Platform::TStringList changes;
  // Splitting at the first "=" leaves an empty name, which is refused just as in AddOrSet.
  changes.Add("=value without a name");
  EXPECT_THROW(block.ApplyValues(&changes), Platform::EArgumentException);
}
