/*
 * Checks the variable table against a std::map that receives the same random operations, then
 * checks the order of its entries and its version number in a short fixed sequence. The table
 * files variables under a key given by the caller and also lets them be reached by position.
 */
#include "Core/Variables/Kavlo.Core.Variables.Table.h"
#include "Core/Variables/Kavlo.Core.Variables.Variable.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

using namespace Kavlo;

namespace {

IVariablePtr Named(const std::string& name)
{
  IVariablePtr variable = TVariableFactory::Create();
  variable->SetName(name);
  return variable;
}

// The table holds exactly what the model holds, each entry found at its position.
void ExpectSame(const TVariableTable& table, const std::map<std::string, IVariablePtr>& model)
{
  // Equal sizes together with the loop over the model rule out a surplus entry in the table.
  ASSERT_EQ(table.Size(), model.size());
  for (const auto& [key, variable] : model)
    ASSERT_EQ(table.Get(key), variable) << key;
  // Goes the other way, from each stored entry back to its position, so an index left behind by a
  // removal is noticed.
  for (std::size_t position = 0; position < table.Size(); ++position)
    ASSERT_EQ(table.Find(table.Entries()[position].Key), position);
}

} // namespace

TEST(VariableTable, KeepsWhatAModelKeepsThroughManyFilingsAndRemovals)
{
  // Few distinct keys over many steps: long probe runs, removals inside
  // them and growth in between.
  std::mt19937 random(7);
  TVariableTable table;
  std::map<std::string, IVariablePtr> model;
  for (int step = 0; step < 20000; ++step) {
    // About 28 steps fall on each of the 700 keys, so replacements and removals of absent keys
    // occur as well.
    const std::string key = "v" + std::to_string(random() % 700);
    switch (random() % 3) {
    case 0:
    case 1: {
      IVariablePtr variable = Named(key);
      const auto old = model.find(key);
      // Put gives back the variable it replaces, or null for a new key. The model is looked up
      // before it is written, or the old variable would be lost.
      EXPECT_EQ(table.Put(key, variable), old == model.end() ? nullptr : old->second);
      model[key] = variable;
      break;
    }
    default: {
      const auto old = model.find(key);
      EXPECT_EQ(table.Remove(key), old == model.end() ? nullptr : old->second);
      if (old != model.end())
        model.erase(old);
    }
    }
    // The full comparison walks the whole table, so it runs only on step 0 and every 997th step
    // after it.
    if (step % 997 == 0)
      ExpectSame(table, model);
  }
  ExpectSame(table, model);
  EXPECT_EQ(table.Find("absent"), TVariableTable::NotFound);
  EXPECT_EQ(table.Get("absent"), nullptr);
}

TEST(VariableTable, ReplacingKeepsThePlaceAndRemovingIfKeepsTheOrder)
{
  TVariableTable table;
  for (const char* key : {"a", "b", "c", "d", "e"})
    table.Put(key, Named(key));
  const std::uint64_t before = table.Version();
  // The name "C" differs from the key "c": the table goes by the key it is given, while the
  // predicate below sees only the variable and its name.
  const IVariablePtr newC = Named("C");
  table.Put("c", newC);
  // The version must move even though size, keys and positions stay the same.
  EXPECT_NE(table.Version(), before);
  EXPECT_EQ(table.Find("c"), 2U);

  table.RemoveIf([&](const IVariablePtr& variable) {
    const std::string name = variable->GetName();
    return name == "b" || name == "d";
  });
  std::vector<std::string> keys;
  for (const TVariableTable::TEntry& entry : table.Entries())
    keys.push_back(entry.Key);
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "c", "e"}));
  EXPECT_EQ(table.Get("c"), newC);
  EXPECT_EQ(table.Get("b"), nullptr);
  EXPECT_EQ(table.Get("e"), table.Entries()[2].Variable);

  const auto taken = table.TakeAll();
  EXPECT_EQ(taken.size(), 3U);
  EXPECT_EQ(table.Size(), 0U);
  EXPECT_EQ(table.Get("a"), nullptr);
  table.Put("a", Named("a"));
  EXPECT_NE(table.Get("a"), nullptr);
}
