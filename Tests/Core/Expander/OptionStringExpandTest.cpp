/*
 * Checks the options string expander against the global namespaces, using one environment variable
 * as a known value. The suite setup sets that variable and registers the variable types and the
 * options service before the first test runs. The tests then follow the variable through
 * expansion, through the filtered variable lists and through an expander obtained from the
 * service.
 */
#include "ExpanderFixture.h"

#include "Core/Options/Kavlo.Core.Options.Def.h"
#include "Core/Options/Kavlo.Core.Options.StringExpand.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Interfaces.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Support/ScopedEnvironment.h"

#include <algorithm>
#include <memory>

using namespace Kavlo;

namespace {

// The global namespaces capture the environment when first asked for, so
// the variable is set before any test of this executable touches them.
class OptionStringExpandTest : public testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    Environment = std::make_unique<Testing::TScopedEnvironment>();
    Environment->Set("QV_OPTION_TEXT", "from-env");
    Testing::RegisterVariableTypes();
    Testing::RegisterUnlessRegistered<IOptionsService>(&RegisterOptionsService);
  }
  // Resetting here ends the scoped environment with the suite instead of leaving it to static
  // destruction at exit.
  static void TearDownTestSuite() { Environment.reset(); }

  static std::vector<std::string> Items(const Platform::TStringList& list)
  {
    std::vector<std::string> items;
    for (int index = 0; index < list.Count(); ++index)
      items.push_back(list.Strings(index));
    return items;
  }

  // Static because the suite setup and teardown are static and the tests share one environment,
  // while FExpander is made anew for each test.
  static std::unique_ptr<Testing::TScopedEnvironment> Environment;
  TOptionStringExpand FExpander;
};

std::unique_ptr<Testing::TScopedEnvironment> OptionStringExpandTest::Environment;

TEST_F(OptionStringExpandTest, ExpandsAgainstTheGlobalNamespaces)
{
  EXPECT_EQ(FExpander.ExpandString("", true), "");
  // Covers both notations in one string: %...% inserts the value as it is, and $(...) can call a
  // method on it, so from-env becomes FROM-ENV after the slash.
  EXPECT_EQ(FExpander.ExpandString("dir=%QV_OPTION_TEXT%/$(QV_OPTION_TEXT.ToUpper)", true), "dir=from-env/FROM-ENV");
  EXPECT_EQ(FExpander.ExpandStringWithDefaultValues("%QV_OPTION_TEXT%", true), "from-env");
  // With the flag false an unknown name comes back without its percent signs; with true the same
  // text raises.
  EXPECT_EQ(FExpander.ExpandString("%QV_NOT_DEFINED_ANYWHERE%", false), "QV_NOT_DEFINED_ANYWHERE");
  EXPECT_THROW(FExpander.ExpandString("%QV_NOT_DEFINED_ANYWHERE%", true), EInvalidExpressionException);
}

TEST_F(OptionStringExpandTest, ListsTheVariablesWithTheirTypesAndDefaults)
{
  Platform::TStringList list;
  // Seeds the list so that the count below shows old items are dropped rather than appended to.
  list.Add("stale");
  // The empty sets leave scope and type unfiltered, and the true before the last argument adds
  // "=type" to each name.
  FExpander.GetVariablesList(list, false, {}, true, {});
  const std::vector<std::string> all = Items(list);
  EXPECT_EQ(std::ranges::count(all, "stale"), 0);
  const auto environment =
    std::ranges::find_if(all, [](const std::string& item) { return item.starts_with("QV_OPTION_TEXT="); });
  // Must be an ASSERT, since the next line dereferences the iterator.
  ASSERT_NE(environment, all.end());
  EXPECT_EQ(*environment, "QV_OPTION_TEXT=btString");

  // Application variables are not updatable; environment ones are.
  FExpander.GetVariablesList(list, true, {}, false, {});
  const std::vector<std::string> updatable = Items(list);
  // Strictly fewer items shows that the updatable filter removed something.
  EXPECT_LT(updatable.size(), all.size());
  EXPECT_EQ(std::ranges::count(updatable, "QV_OPTION_TEXT"), 1);
  // Filtering by the system scope leaves the environment variable out, and so does the boolean
  // filter below, because its type is btString.
  FExpander.GetVariablesList(list, true, {TVariableScope::vtSystem}, false, {});
  EXPECT_EQ(std::ranges::count(Items(list), "QV_OPTION_TEXT"), 0);
  FExpander.GetVariablesList(list, false, {}, false, {TVariableType::btBoolean});
  EXPECT_EQ(std::ranges::count(Items(list), "QV_OPTION_TEXT"), 0);

  // Reuses the list from the filtered calls, now expecting name=value pairs in sorted order.
  FExpander.GetVariablesNameDefaultValuePairs(list);
  const std::vector<std::string> pairs = Items(list);
  EXPECT_TRUE(list.Sorted());
  EXPECT_EQ(std::ranges::count(pairs, "QV_OPTION_TEXT=from-env"), 1);
}

TEST_F(OptionStringExpandTest, IsMadeByTheOptionsService)
{
  const std::shared_ptr<IStringExpand> expander = OptionsService()->NewStringExpander();
  // Stops the test before a null expander would be dereferenced.
  ASSERT_NE(expander, nullptr);
  EXPECT_EQ(expander->ExpandString("%QV_OPTION_TEXT%", true), "from-env");
}

} // namespace
