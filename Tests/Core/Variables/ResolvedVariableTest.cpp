/*
 * Compares the answers of a TResolvedVariable, which keeps its last resolution between calls, with
 * a plain ResolveVariable on the same chain. One test resolves once, changes the chain or the
 * question and asks the same object again. The other shares one object between reading threads
 * while the main thread adds and removes a hiding variable. Both start from a chain whose inner
 * namespace is empty, so X is first found through the parent.
 */
#include "VariablesTestSupport.h"

#include "Core/Variables/Kavlo.Core.Variables.ResolvedVariable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using namespace Kavlo;
using namespace VariablesTest;

namespace {

// An outer namespace holding X and Y, and an inner one chained to it.
struct TTwoLevels
{
  // Stands before Inner because members are initialised in declaration order and Inner takes Outer
  // as its parent.
  IVariableNameSpacePtr Outer = NewNamespace("Outer", TVariableScope::vtProject);
  IVariableNameSpacePtr Inner = NewNamespace("Inner", TVariableScope::vtLocal, Outer);
  TTwoLevels()
  {
    Add(Outer, "X", TVariableType::btString, "outer x");
    Add(Outer, "Y", TVariableType::btString, "outer y");
  }
};

} // namespace

// Whatever changed since the last resolution, the remembered one answers
// what resolving afresh answers.
TEST(ResolvedVariable, AnswersWhatAFreshResolutionAnswersAfterEachChange)
{
  struct TCase
  {
    const char* Name;
    // Changes the chain; gives the namespace and name asked for next.
    std::function<std::pair<IVariableNameSpacePtr, std::string>(TTwoLevels&)> Change;
  };
  const std::vector<TCase> cases = {
    {"nothing",
     [](TTwoLevels& c) {
       return std::pair{c.Inner, std::string("X")};
     }},
    {"the same name in another case",
     [](TTwoLevels& c) {
       return std::pair{c.Inner, std::string("x")};
     }},
    {"another name",
     [](TTwoLevels& c) {
       return std::pair{c.Inner, std::string("Y")};
     }},
    {"another namespace",
     [](TTwoLevels& c) {
       return std::pair{c.Outer, std::string("X")};
     }},
    {"an inner variable hides the outer one",
     [](TTwoLevels& c) {
       Add(c.Inner, "X", TVariableType::btString, "inner x");
       return std::pair{c.Inner, std::string("X")};
     }},
    {"the variable removed",
     [](TTwoLevels& c) {
       c.Outer->RemoveVariable("X");
       return std::pair{c.Inner, std::string("X")};
     }},
    {"the inner namespace unchained",
     [](TTwoLevels& c) {
       // Outer still holds X here, so watching only the namespace in which X was found would not
       // reveal this change.
       c.Inner->SetParentNamespace(nullptr);
       return std::pair{c.Inner, std::string("X")};
     }},
    {"the inner namespace replaced by a new one",
     [](TTwoLevels& c) {
       // The new namespace has the name of the old one, so a memory that went by the name would
       // answer with the outer X.
       c.Inner = NewNamespace("Inner", TVariableScope::vtLocal);
       Add(c.Inner, "X", TVariableType::btString, "new x");
       return std::pair{c.Inner, std::string("X")};
     }},
  };
  for (const TCase& c : cases) {
    TTwoLevels chain;
    TResolvedVariable resolved;
    // Fills the memory before the change; without this call the second one would have nothing
    // outdated to give back.
    ASSERT_EQ(resolved.Resolve(chain.Inner, "X"), chain.Outer->GetVariable("X")) << c.Name;
    const auto [nameSpace, name] = c.Change(chain);
    EXPECT_EQ(resolved.Resolve(nameSpace, name), nameSpace->ResolveVariable(name)) << c.Name;
  }
  EXPECT_EQ(TResolvedVariable().Resolve(nullptr, "X"), nullptr);
}

// Threads that resolve through one memory while another thread hides and
// unhides the variable each get one of the two variables, never another.
TEST(ResolvedVariable, ThreadsSharingItGetAVariableOfTheName)
{
  TTwoLevels chain;
  TResolvedVariable resolved;
  const IVariablePtr outer = chain.Outer->GetVariable("X");
  std::atomic<bool> done = false;
  std::atomic<int> strangers = 0;
  std::vector<std::thread> readers;
  for (int reader = 0; reader < 3; ++reader)
    readers.emplace_back([&] {
      while (!done) {
        const IVariablePtr found = resolved.Resolve(chain.Inner, "X");
        // The outer variable is known by its pointer, the inner one by its default text, since it
        // is added anew in each round. Null counts as a stranger too, because the outer X is never
        // removed.
        if (found != outer && (!found || found->GetDefaultValue() != "inner x"))
          ++strangers;
      }
    });
  for (int round = 0; round < 200; ++round) {
    Add(chain.Inner, "X", TVariableType::btString, "inner x");
    chain.Inner->RemoveVariable("X");
  }
  // Has to come before the joins: the readers loop until they see it.
  done = true;
  for (std::thread& reader : readers)
    reader.join();
  EXPECT_EQ(strangers, 0);
  EXPECT_EQ(resolved.Resolve(chain.Inner, "X"), outer);
}
