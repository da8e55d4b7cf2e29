/*
 * Exercises the metrics registry through its standard table, registration by hand, the way back
 * from display names to stored names, and the process-wide instance. TConstants records the script
 * constants the registry announces, and the tests then compare names, values and the number of
 * calls. Its callback holds a pointer to the TConstants object, which therefore has to outlive any
 * registry that may still call it.
 */
#include "Core/Actions/Kavlo.Core.Actions.Metrics.Constants.h"
#include "Core/Actions/Kavlo.Core.Actions.Metrics.Interfaces.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <gtest/gtest.h>

#include <map>

using namespace Kavlo;

namespace {

struct TConstants
{
  std::map<std::string, std::string> Values;
  int Registrations = 0;

  TRegisterScriptConstantProc Proc()
  {
    return [this](const std::string& name, const Platform::Variant& value) {
      ++Registrations;
      // emplace keeps the first value of a repeated name, so a second registration passes only if
      // it brings the same value.
      const auto [entry, added] = Values.emplace(name, value.AsString());
      EXPECT_TRUE(added || entry->second == value.AsString()) << name;
    };
  }
};

std::vector<std::string> Strings(const Platform::TStringList& list)
{
  std::vector<std::string> strings;
  for (int i = 0; i < list.Count(); ++i)
    strings.push_back(list.Strings(i));
  return strings;
}

TEST(Metrics, StandardTableAndItsConstants)
{
  TConstants constants;
  TZBMetricsRegistry registry(constants.Proc());
  RegisterMetrics(registry);

  Platform::TStringList categories;
  registry.GetCategories(categories);
  EXPECT_EQ(Strings(categories),
            (std::vector<std::string>{"Build_Duration", "Compiler", "Help_Compilers", "Unit_Tests", "Static_Analysis",
                                      "Variables", "Artifacts", "Build_Info"}));
  EXPECT_EQ(constants.Values["mcBuildDuration"], "Build_Duration");
  EXPECT_EQ(constants.Values["mnLocalLinks"], "Local_Links");
  EXPECT_EQ(constants.Values["mnErrors"], "Errors");
  EXPECT_EQ(constants.Values["mcVariables"], "Variables");
  // 8 categories and 43 metrics; the constants of "Errors" and "Warnings" come twice.
  EXPECT_EQ(constants.Registrations, 8 + 1 + 4 + 18 + 4 + 1 + 11 + 4);
  EXPECT_TRUE(registry.IsMetricRegistered("help_compilers", "total_bytes"));
  EXPECT_FALSE(registry.IsMetricRegistered("Compiler", "Topics"));
  EXPECT_FALSE(registry.IsMetricRegistered("Nothing", "Errors"));

  Platform::TStringList artifacts;
  registry.GetMetrics("Artifacts", artifacts, true);
  EXPECT_EQ(artifacts.Strings(4), "ExeFile");
  EXPECT_TRUE(std::dynamic_pointer_cast<TMetricSingleton>(artifacts.Objects(4))->Value);
  registry.GetMetrics("Artifacts", artifacts, false);
  EXPECT_EQ(artifacts.Strings(4), "Exe_File");
  EXPECT_EQ(artifacts.Count(), 11);
  // An unknown category leaves the list as it was, so the 11 artifacts of the call before are
  // still there.
  registry.GetMetrics("Nothing", artifacts, false);
  EXPECT_EQ(artifacts.Count(), 11);
  Platform::TStringList compiler;
  registry.GetMetrics("Compiler", compiler, false);
  EXPECT_FALSE(std::dynamic_pointer_cast<TMetricSingleton>(compiler.Objects(0))->Value);
}

TEST(Metrics, RegisteringAMetricCreatesItsCategoryAndKeepsTheFirstFlag)
{
  TConstants constants;
  TZBMetricsRegistry registry(constants.Proc());
  registry.RegisterMetric("Load_Tests", "Peak_Users", true);
  registry.RegisterMetric("load_tests", "peak_users", false);
  EXPECT_EQ(constants.Values["mcLoadTests"], "Load_Tests");
  Platform::TStringList metrics;
  registry.GetMetrics("Load_Tests", metrics, false);
  ASSERT_EQ(metrics.Count(), 1);
  EXPECT_TRUE(std::dynamic_pointer_cast<TMetricSingleton>(metrics.Objects(0))->Value);
  // The first call accounts for a category constant and a metric constant, which leaves one call
  // for the repeated registration, although it adds no metric.
  EXPECT_EQ(constants.Registrations, 3);
}

TEST(Metrics, MetricNamesComeBackFromDisplayNames)
{
  TZBMetricsRegistry registry(nullptr);
  RegisterMetrics(registry);
  // "BuildDuration" could be split at its capitals, but "buildversion" has none, so its underscore
  // has to come from a registered name. "URL" must come back whole and not as U_R_L.
  const struct
  {
    const char* Text;
    const char* Name;
  } cases[] = {{"URL", "URL"},
               {"BuildDuration", "Build_Duration"},
               {"LocalLinks", "Local_Links"},
               {"buildversion", "Build_Version"},
               {"NewMetricName", "New_Metric_Name"},
               {"", ""}};
  for (const auto& c : cases)
    EXPECT_EQ(registry.GetMetricName(c.Text), c.Name) << c.Text;
  EXPECT_EQ(registry.GetDisplayName("Ave_Words_Per_Page"), "AveWordsPerPage");
}

TEST(Metrics, TheProcessWideRegistryIsMadeOnceAndUsesTheInstalledRegistrar)
{
  TConstants constants;
  TZBMetricsRegistry::SetScriptConstantRegistrar(constants.Proc());
  EXPECT_EQ(ZBMetricsRegistry(), ZBMetricsRegistry());
  ZBMetricsRegistry()->RegisterCategory("Process_Wide");
  EXPECT_EQ(constants.Values["mcProcessWide"], "Process_Wide");
  // The installed callback points at the local constants object, so it is taken out before that
  // object is destroyed. Left in place, a later registration would write through a dangling
  // pointer.
  TZBMetricsRegistry::SetScriptConstantRegistrar(nullptr);
}

} // namespace
