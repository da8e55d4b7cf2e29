/*
 * Loads small documents, takes nodes out of their collections and checks identity, parent and
 * value. Repeated requests must give the same node, a node replaced or cleared away must live on
 * without a parent, and several threads asking at once must agree on the nodes they get.
 */
#include "YAML/Kavlo.YAML.Classes.Document.h"
#include "YAML/YAMLTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

// Scalars of a read document are held as text in their collection until a
// node is asked for; the nodes handed out must behave as if they had always
// been there.
using namespace Kavlo::YAML;
using Kavlo::YAML::Testing::MakeOptions;

namespace {

// Read by the general parser and, for JSON, by the direct reader.
IYAMLMappingPtr LoadMapping(const std::string& text, bool json)
{
  return TYAML::LoadFromString(text, MakeOptions(json))->AsMapping();
}

// One document in several notations; the name goes into the trace, so a failure tells which
// reading of it broke.
struct TReadCase
{
  const char* Name;
  std::string Text;
  bool JSON;
};

const TReadCase ReadCases[] = {
  {"YAML", "list: [x, 2]\nkey: true\n", false},
  {"YAML block", "list:\n  - x\n  - 2\nkey: true\n", false},
  {"JSON", R"({"list": ["x", 2], "key": true})", true},
};

} // namespace

TEST(YAMLMember, ReadScalarsHandOutOneNodeParentedByTheirCollection)
{
  for (const TReadCase& test : ReadCases) {
    SCOPED_TRACE(test.Name);
    const IYAMLMappingPtr root = LoadMapping(test.Text, test.JSON);
    const IYAMLSequencePtr list = root->GetArray("list");
    const IYAMLValuePtr first = list->GetItem(0);
    // Compares pointers, not contents: a second request that built a new node would lose changes
    // made through the first, such as the comment set below.
    EXPECT_EQ(first, list->GetItem(0));
    EXPECT_EQ(first->GetParent(), list);
    EXPECT_EQ(first->GetValueType(), TYAMLValueType::vtString);
    EXPECT_EQ(list->GetInt(1), 2);
    const IYAMLValuePtr flag = root->GetValue("key");
    EXPECT_EQ(flag, root->GetValue("key"));
    EXPECT_EQ(flag->GetParent(), root);
    EXPECT_TRUE(flag->AsBoolean());
    // A change made through the node is the document's.
    first->SetComment("kept");
    EXPECT_EQ(list->GetItem(0)->GetComment(), "kept");
  }
}

TEST(YAMLMember, AScalarLetGoOfLosesItsParentAndKeepsItsValue)
{
  const IYAMLMappingPtr root = LoadMapping("list: [a, b]\nkey: old\n", false);
  const IYAMLSequencePtr list = root->GetArray("list");
  // The nodes are taken before anything is changed, so the test holds them itself when the
  // collections let go of them.
  const IYAMLValuePtr replaced = list->GetItem(0);
  const IYAMLValuePtr cleared = list->GetItem(1);
  const IYAMLValuePtr overwritten = root->GetValue("key");

  list->SetString(0, "z");
  root->SetObjectString("key", "new");
  EXPECT_EQ(list->GetString(0), "z");
  EXPECT_EQ(list->GetItem(0)->GetParent(), list);
  EXPECT_EQ(root->GetObjectString("key"), "new");
  list->Clear();

  // Two ways to lose a parent: "a" and "old" are overwritten, "b" goes with Clear. Their texts
  // must remain readable without the collection.
  for (const IYAMLValuePtr& node : {replaced, cleared, overwritten})
    EXPECT_EQ(node->GetParent(), nullptr);
  EXPECT_EQ(replaced->AsString(), "a");
  EXPECT_EQ(cleared->AsString(), "b");
  EXPECT_EQ(overwritten->AsString(), "old");
}

TEST(YAMLMember, ReadersOnSeveralThreadsGetTheSameNodes)
{
  std::string text = "[";
  constexpr int Count = 2000;
  for (int i = 0; i < Count; ++i)
    text += (i > 0 ? ", " : "") + std::to_string(i);
  text += "]";
  const IYAMLSequencePtr list = TYAML::LoadFromString(text, MakeOptions(true))->AsSequence();

  constexpr int Readers = 4;
  // Sized before the threads start and never resized, so the references they capture stay valid.
  // Each thread appends to its own vector, which needs no lock; the shared list is the only thing
  // they compete for.
  std::vector<std::vector<IYAMLValuePtr>> seen(Readers);
  std::vector<std::thread> threads;
  for (std::vector<IYAMLValuePtr>& nodes : seen)
    threads.emplace_back([&list, &nodes] {
      for (int i = 0; i < Count; ++i)
        nodes.push_back(list->GetItem(i));
    });
  for (std::thread& thread : threads)
    thread.join();

  // Runs after the joins, so the vectors are no longer written. The first reader's nodes serve as
  // the reference for the others.
  for (int i = 0; i < Count; ++i) {
    const IYAMLValuePtr& node = seen[0][static_cast<std::size_t>(i)];
    ASSERT_EQ(node->AsInteger(), i);
    ASSERT_EQ(node->GetParent(), list);
    for (const std::vector<IYAMLValuePtr>& nodes : seen)
      ASSERT_EQ(nodes[static_cast<std::size_t>(i)], node);
  }
}
