/*
 * Seeds a metrics registry with a fixed table of categories and metric names. One overload walks
 * the table for the registry it is given; the other applies it to the process-wide one.
 */
#include "Core/Actions/Kavlo.Core.Actions.Metrics.Constants.h"

#include <initializer_list>

namespace Kavlo {

namespace {

struct TStandardCategory
{
  const char* Name;
  // Set once per category and passed on with each of its metrics, so a category can't mix both
  // kinds in this table.
  bool Singleton;
  std::initializer_list<const char*> Metrics;
};

} // namespace

void RegisterMetrics(IZBMetricsRegistry& registry)
{
  static const TStandardCategory categories[] = {
    {"Build_Duration", true, {"BuildDuration"}},
    {"Compiler", false, {"Hints", "Warnings", "Errors", "Lines"}},
    {"Help_Compilers",
     false,
     {"Warnings", "Topics", "Graphics", "Notes", "Local_Links", "Internet_Links", "File_Size", "Keywords",
      "Files_Indexed", "Files_Skipped", "Files_Filtered", "Files_Downloaded", "Unique_Words", "Total_Words",
      "Ave_Unique_Words_Per_Page", "Ave_Words_Per_Page", "Errors", "Total_Bytes"}},
    {"Unit_Tests", false, {"Tests_Successful", "Tests_Failed", "Tests_Not_Run", "Tests_Run_Time"}},
    {"Static_Analysis", false, {"Messages"}},
    {"Variables", false, {}},
    {"Artifacts",
     true,
     {"File", "Folder", "URL", "Installer", "Exe_File", "Zip_File", "Rar_File", "Jar_File", "War_File", "Html_File",
      "Txt_File"}},
    {"Build_Info", true, {"Custom_Message", "Build_Version", "Download_Url", "Website"}},
  };
  for (const TStandardCategory& category : categories) {
    // Registering the category separately matters for "Variables": its metric list is empty, so
    // the inner loop never runs and RegisterMetric would not create it.
    registry.RegisterCategory(category.Name);
    for (const char* metric : category.Metrics)
      registry.RegisterMetric(category.Name, metric, category.Singleton);
  }
}

void RegisterMetrics()
{
  RegisterMetrics(*ZBMetricsRegistry());
}

} // namespace Kavlo
