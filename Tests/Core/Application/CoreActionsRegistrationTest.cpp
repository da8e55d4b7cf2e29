#include "Core/Actions/Kavlo.Core.Actions.ImageManager.h"
#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Application/Kavlo.Core.Application.CoreActions.h"
#include "Core/Application/Kavlo.Core.Application.Init.h"
#include "Core/BuildServer/Kavlo.Core.BuildServer.Context.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Data.h"
#include "Core/Scripting/Kavlo.Core.Scripting.GlobalFunctions.h"
#include "Core/Scripting/Kavlo.Core.Scripting.VariablesObject.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Core/Utils/System/Kavlo.Core.Utils.System.SysInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace Kavlo;

namespace {

using TCategories = std::vector<std::pair<std::string, std::vector<std::string>>>;

TCategories Registered()
{
  TCategories categories;
  for (const IBuildActionCategoryPtr& category : Supports<ICoreActionServiceEx>(ActionService())->GetCategories()) {
    std::vector<std::string> names;
    for (const IBuildActionInfoPtr& action : category->GetActions()) {
      names.push_back(action->GetName());
      EXPECT_EQ(action->GetPackage(), "Core") << action->GetName();
    }
    categories.emplace_back(category->GetName(), names);
  }
  return categories;
}

} // namespace

// Start-up registers the built-in actions once, in their fixed order within
// each category.
TEST(CoreActionsRegistration, StartUpRegistersEveryBuiltInActionOnceInOrder)
{
  InitCore();
  const TCategories expected{
    {"File Sets",
     {"FileSet define", "FileSet to Variable", "FileSet log files", "FileSet Refresh", "FileSet Delete Files"}},
    {"Flow Control",
     {"Action Group",
      "ASync Action Group",
      "While Loop",
      "Exit Loop",
      "Include Project",
      "Run Action List",
      "Exit Action List",
      "Stop Run",
      "Try",
      "Catch",
      "Finally",
      "End",
      "Raise Exception",
      "If .. Then",
      "Else",
      "If Prev Action Failed",
      "Switch",
      "Case",
      "Delay",
      "For Loop"}},
    {"Misc", {"Comment"}},
    {"Property Sets",
     {"PropertySet define", "PropertySet load from INI file", "PropertySet load from registry",
      "PropertySet load from proj info", "PropertySet save to INI file", "PropertySet save to Registry",
      "PropertySet save to proj info", "PropertySet increment value", "PropertySet log current values",
      "PropertySet assign properties", "PropertySet to Variable"}},
    {"Quenvale IDE",
     {"Export Log to File", "Save Quenvale Project", "Set Estimated Progress Total (Deprecated)",
      "Set Run Status Message"}},
    {"Stacks & Queues",
     {"Stack/Queue define", "Stack/Queue Log Items", "Stack/Queue Push Item", "Stack/Queue Pop", "Stack/Queue Peek",
      "Stack/Queue get Count", "Stack/Queue Insert item", "Stack/Queue is Empty", "Stack/Queue Clear",
      "Stack/Queue Contains", "Stack/Queue Iterator"}},
    {"Variables",
     {"Append To Variable", "Set Variable", "If Variable Defined", "Reset Variable to Default",
      "Define Variable (Deprecated)"}},
    {"Windows", {"Windows Cred Manager Read", "Windows Cred Manager Write", "Windows Cred Manager Delete"}},
  };
  EXPECT_EQ(Registered(), expected);

  // Later calls change nothing.
  RegisterCoreActions();
  InitCore();
  EXPECT_EQ(Registered(), expected);
  // Files that name the iterator's old class still load.
  const TClassMeta* iterator = TSerializationRegistry::FindClassByClassName("TListIteratorAction");
  ASSERT_NE(iterator, nullptr);
  EXPECT_EQ(iterator->Name(), "TStackQueueIteratorAction");
}

// Start-up shows scripts the build-server context, the global functions and
// constants, and registers the variables object each engine resolves.
TEST(CoreActionsRegistration, StartUpShowsScriptsWhatTheySee)
{
  InitCore();
  const auto globals = TDispatchWrapperData::GlobalObjects();
  const auto pontivar = std::ranges::find(globals, std::string("Pontivar"), &decltype(globals)::value_type::first);
  ASSERT_NE(pontivar, globals.end());
  EXPECT_EQ(pontivar->second, std::dynamic_pointer_cast<Platform::IDispatch>(PontivarContext()));
  EXPECT_EQ(std::ranges::count(TDispatchWrapperData::GlobalWrappers(), &TGlobalScriptFunctionsWrapper::ClassMeta()), 1);
  const auto constants = TDispatchWrapperData::Constants();
  EXPECT_NE(std::ranges::find(constants, std::string("mrHELP"), &decltype(constants)::value_type::first),
            constants.end());
  EXPECT_NE(TCoreIoC::Resolve<IVariablesScriptObject>(), TCoreIoC::Resolve<IVariablesScriptObject>())
    << "a new one per engine";
}

// In the designer every built-in type shows a picture of its own: types
// registered under one image name (Set and Append To Variable, Stop Run and
// Raise Exception, Peek and Contains) share one, all others differ. Switches
// the process into designer mode: keep it last.
TEST(CoreActionsRegistration, InTheDesignerEveryBuiltInTypeHasAPicture)
{
  // Registered anew by a designer's start-up.
  ShutDownCore();
  SetIsIDE();
  InitCore();
  const ICoreActionImageManagerPtr images = ActionImageManager();
  std::map<std::string, std::vector<std::uint32_t>> pictures;
  for (const IBuildActionCategoryPtr& category : Supports<ICoreActionServiceEx>(ActionService())->GetCategories())
    for (const IBuildActionInfoPtr& action : category->GetActions()) {
      const int index = action->GetImageIndex();
      ASSERT_GE(index, 0) << action->GetName();
      const TActionBitmap& picture = images->GetImageList().Get(index);
      EXPECT_TRUE(picture.IsIconSized()) << action->GetName();
      pictures.emplace(action->GetName(), picture.Pixels);
    }
  const auto same = [&](const char* one, const char* other) { return pictures.at(one) == pictures.at(other); };
  EXPECT_TRUE(same("Set Variable", "Append To Variable"));
  EXPECT_TRUE(same("Stop Run", "Raise Exception"));
  EXPECT_TRUE(same("Stack/Queue Peek", "Stack/Queue Contains"));
  std::set<std::vector<std::uint32_t>> distinct;
  for (const auto& [name, pixels] : pictures)
    distinct.insert(pixels);
  EXPECT_EQ(distinct.size(), pictures.size() - 3);
}
