/*
 * Checks what start-up leaves in the process-wide registries: the built-in actions, what scripts
 * see, the pictures of the actions and those of the option pages. Each test calls InitCore itself,
 * so it can run alone or after others. The last two tests shut the core down, switch to designer
 * mode and start again, since pictures are looked up there; the option page test also builds
 * packages on disk and loads them. Designer mode is not switched off again, which makes the order
 * of the tests matter.
 */
#include "Core/Actions/Kavlo.Core.Actions.ImageManager.h"
#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Application/Kavlo.Core.Application.CoreActions.h"
#include "Core/Application/Kavlo.Core.Application.Init.h"
#include "Core/BuildServer/Kavlo.Core.BuildServer.Context.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Icons.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Services.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Options/Kavlo.Core.Options.Crypto.h"
#include "Core/Options/Kavlo.Core.Options.General.h"
#include "Core/Options/Kavlo.Core.Options.Logging.h"
#include "Core/Options/Kavlo.Core.Options.Store.h"
#include "Core/Options/OptionsFixture.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.PackageDefs.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Data.h"
#include "Core/Scripting/Kavlo.Core.Scripting.GlobalFunctions.h"
#include "Core/Scripting/Kavlo.Core.Scripting.VariablesObject.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Core/Utils/Dates/Kavlo.Core.Utils.Dates.Conversions.h"
#include "Core/Utils/System/Kavlo.Core.Utils.System.SysInfo.h"
#include "Support/ScopedEnvironment.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace Kavlo;

namespace {

using TCategories = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Copies the registry into plain pairs of category name and action names, so one comparison covers
// content, order and duplicates. On the way it checks that each action belongs to the Core
// package; a failure there is reported with the action's name but does not stop the collection.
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
  // Vectors compare element by element, so an action that is missing, registered twice or out of
  // place fails here, as does a category that has moved.
  EXPECT_EQ(Registered(), expected);

  // Later calls change nothing.
  RegisterCoreActions();
  // A repeated registration must neither append second entries nor reorder the first ones; the
  // same expected list is used again to show it.
  InitCore();
  EXPECT_EQ(Registered(), expected);
  // Files that name the iterator's old class still load.
  const TClassMeta* iterator = TSerializationRegistry::FindClassByClassName("TListIteratorAction");
  // Stops the test before the pointer is used. The old class name must lead to the metadata of the
  // present class, not to an entry of its own.
  ASSERT_NE(iterator, nullptr);
  EXPECT_EQ(iterator->Name(), "TStackQueueIteratorAction");
}

// Start-up shows scripts the build-server context, the global functions and
// constants, and registers the variables object each engine resolves.
TEST(CoreActionsRegistration, StartUpShowsScriptsWhatTheySee)
{
  InitCore();
  const auto globals = TDispatchWrapperData::GlobalObjects();
  // The globals are pairs, and the projection on first makes the search compare names only.
  const auto pontivar = std::ranges::find(globals, std::string("Pontivar"), &decltype(globals)::value_type::first);
  ASSERT_NE(pontivar, globals.end());
  // The context is cast to the interface under which the table holds it, so the comparison is one
  // of object identity.
  EXPECT_EQ(pontivar->second, std::dynamic_pointer_cast<Platform::IDispatch>(PontivarContext()));
  // InitCore may already have run for an earlier test in this process; a count of exactly 1 shows
  // that the wrapper is not added again.
  EXPECT_EQ(std::ranges::count(TDispatchWrapperData::GlobalWrappers(), &TGlobalScriptFunctionsWrapper::ClassMeta()), 1);
  const auto constants = TDispatchWrapperData::Constants();
  EXPECT_NE(std::ranges::find(constants, std::string("mrHELP"), &decltype(constants)::value_type::first),
            constants.end());
  // Two resolves in a row must give two different objects. One shared object would let engines see
  // each other's variables object.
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
  // The mode has to change between shutting down and starting up: the registration done by
  // InitCore then takes place in designer mode, which the earlier start-up did not.
  SetIsIDE();
  InitCore();
  const ICoreActionImageManagerPtr images = ActionImageManager();
  std::map<std::string, std::vector<std::uint32_t>> pictures;
  for (const IBuildActionCategoryPtr& category : Supports<ICoreActionServiceEx>(ActionService())->GetCategories())
    for (const IBuildActionInfoPtr& action : category->GetActions()) {
      const int index = action->GetImageIndex();
      // The index is checked before it is used to fetch from the image list; a negative one stands
      // for no picture and ends the test.
      ASSERT_GE(index, 0) << action->GetName();
      const TActionBitmap& picture = images->GetImageList().Get(index);
      EXPECT_TRUE(picture.IsIconSized()) << action->GetName();
      pictures.emplace(action->GetName(), picture.Pixels);
    }
  // Looks pictures up with at, so a misspelt or unregistered action name throws instead of
  // comparing two empty entries as equal.
  const auto same = [&](const char* one, const char* other) { return pictures.at(one) == pictures.at(other); };
  EXPECT_TRUE(same("Set Variable", "Append To Variable"));
  EXPECT_TRUE(same("Stop Run", "Raise Exception"));
  EXPECT_TRUE(same("Stack/Queue Peek", "Stack/Queue Contains"));
  std::set<std::vector<std::uint32_t>> distinct;
  for (const auto& [name, pixels] : pictures)
    distinct.insert(pixels);
  // Each of the three pairs above takes one picture away from the total. With the 60 actions
  // listed in the first test this leaves 57. A further pair that shared by mistake would make the
  // set smaller still.
  EXPECT_EQ(distinct.size(), pictures.size() - 3);
}

namespace {

// An option class of a module package, whose registration names a picture.
template <int Side>
class TPictureOptions : public TZBOptionsObjectOf<TPictureOptions<Side>>
{
public:
  // The template argument makes separate classes with separate names, "Pictured 16" and "Pictured
  // 32". The test finds the pages by these names, and the option key is built from them too.
  static std::string GetName() { return "Pictured " + std::to_string(Side); }
  static std::string GetCategory() { return "Tests"; }
  std::string GetOptionKey() override { return "Tests\\" + GetName(); }
};

// A square picture of one colour.
TActionBitmap Square(int side, std::uint32_t colour)
{
  return {side, side, std::vector<std::uint32_t>(static_cast<std::size_t>(side * side), colour)};
}

// The icon text of a 32-bit bitmap file of one colour, as a package keeps it.
std::string IconText(int side, std::uint32_t colour)
{
  // The file starts with the two letters BM, followed by the header fields that le appends with
  // the lowest byte first, as the bitmap format wants them whatever the machine's own byte order.
  std::string bytes = "BM";
  const auto le = [&bytes](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
      bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  const auto pixelBytes = static_cast<std::uint32_t>(side * side * 4);
  // The order of these calls is the layout of the file, and the comma operator keeps it from left
  // to right. The pixels start at 54, after 14 bytes of file header and 40 of info header. For a
  // side of 16 they take 16 * 16 * 4 = 1024 bytes, so the file size written first is 1078.
  le(54 + pixelBytes, 4), le(0, 4), le(54, 4), le(40, 4), le(side, 4), le(side, 4), le(1, 2), le(32, 2), le(0, 4);
  le(pixelBytes, 4), le(0, 4), le(0, 4), le(0, 4), le(0, 4);
  // Rows of 32-bit pixels need no padding, and with one colour throughout it makes no difference
  // that bitmap rows are stored bottom up. 0xFF336699 goes out as the bytes 99 66 33 FF.
  for (int i = 0; i < side * side; ++i)
    le(colour, 4);
  return TBitmapUtils::GetBitmapAsString(bytes);
}

// A package of one script action and an options page whose icon is a
// square of that side, saved into the folder; the file's name.
std::string SavePackageWithIcon(const std::string& folder, int side)
{
  const std::string name = "Icon" + std::to_string(side);
  const IZBUserActionPackageDefPtr package = TCustomActionPackageDef::NewActionPackageDef(name);
  const IZBUserActionDefPtr action = package->NewAction(name + " action");
  // The side supplies the last two digits of the ID, which keeps the packages apart and the ID at
  // its full length. It therefore has to be a number of two digits, such as 16 or 32. The options
  // below use another digit before it, so their ID differs from the action's.
  action->SetActionID("{7E1C0000-0000-4000-8000-0000000000" + std::to_string(side) + "}");
  action->SetSerializeAs("test." + name);
  action->SetActionImplType(TZBUserActionImplType::atScript);
  const IZBUserOptionsDefPtr options = package->GetOptions();
  options->SetGUID("{7E1C0000-0000-4000-8000-0000000001" + std::to_string(side) + "}");
  options->SetTitle(name + " settings");
  options->SetCategory("Tests");
  options->SetIconString(IconText(side, 0xFF336699));
  options->NewProperty("Server", TZBUserActionPropertyType::ptString, false);
  const std::string file = folder + "/" + name + ".pkg";
  package->SaveToFile(file, false);
  return file;
}

// Option files and packages in a temporary folder, for the designer's
// option pages; start-up registers the options service.
using DesignerOptionPages = OptionFoldersTest;

} // namespace

// In the designer each option page has the 16 by 16 picture its
// registration names: the engine's pages pictures of their own, a module
// package's page the picture it registered, an action package's page the
// icon of its definition; a picture of another size is dropped.
TEST_F(DesignerOptionPages, EachPageHasThePictureItsRegistrationNames)
{
  ShutDownCore();
  SetIsIDE();
  InitCore();
  RegisterGeneralOptions();
  RegisterLogOptions();
  RegisterOptionsCrypto();
  // Both pictures have the same colour and differ in size alone, so the size is what decides
  // whether a page keeps its picture.
  TActionImageResources::Register("TESTOPT16", Square(16, 0xFF102030));
  TActionImageResources::Register("TESTOPT32", Square(32, 0xFF102030));
  OptionsService()->RegisterOptionClass<TPictureOptions<16>>("TESTOPT16");
  OptionsService()->RegisterOptionClass<TPictureOptions<32>>("TESTOPT32");
  const IZBCustomActionServicesPtr packages = TCoreCustomActions::Services();
  std::string packageErrors;
  // Messages are gathered rather than failed on at once, so the check after the loop shows them
  // all. The callback refers to a local string and is taken off as soon as loading is over.
  packages->SetPackageErrorCallback(
    [&](TPackageErrorReason, const std::string&, const std::string& message) { packageErrors += message + "\n"; });
  std::vector<std::string> packageFiles;
  for (const int side : {16, 32}) {
    packageFiles.push_back(SavePackageWithIcon(Folder.Path(), side));
    packages->LoadPackages(Folder.Path(), true, false, packageFiles.back());
  }
  packages->SetPackageErrorCallback(nullptr);
  EXPECT_EQ(packageErrors, "");

  std::map<std::string, TActionBitmapPtr> pictures; // by option name
  for (int i = 0; i < OptionsDef()->GetCount(); ++i) {
    const std::optional<TOptionInfo> info = OptionsDef()->GetOptionInfo(i);
    pictures[info->OptionClass.Name] = info->Bitmap;
  }
  // Six pages name five different resources, since Logging and Encryption share LOGOPT; this is
  // where the 5 expected below comes from.
  const std::vector<std::pair<std::string, std::string>> engineOwn{{"Logging", "LOGOPT"},
                                                                   {"Encryption", "LOGOPT"},
                                                                   {"Variables", "VARIABLESOPT"},
                                                                   {"Validation", "VALIDATEOPTS"},
                                                                   {"Script Options", "SCRIPTDEBUGOPT"},
                                                                   {".NET Framework Version", "DOTNETOPT"}};
  std::set<std::vector<std::uint32_t>> distinct;
  for (const auto& [page, resource] : engineOwn) {
    const TActionBitmapPtr own = TActionImageResources::Find(resource);
    ASSERT_TRUE(own && own->IsIconSized()) << resource;
    distinct.insert(own->Pixels);
    // A page may be absent, but only the one whose resource is DOTNETOPT. Its picture is still
    // checked above, as the resource exists without the page.
    if (const auto found = pictures.find(page); found != pictures.end()) {
      ASSERT_NE(found->second, nullptr) << page;
      EXPECT_EQ(found->second->Pixels, own->Pixels) << page;
    } else {
      EXPECT_EQ(resource, "DOTNETOPT") << "registered only with .NET hosting";
    }
  }
  EXPECT_EQ(distinct.size(), 5u);

  ASSERT_NE(pictures.at("Pictured 16"), nullptr);
  EXPECT_EQ(pictures.at("Pictured 16")->Pixels, Square(16, 0xFF102030).Pixels);
  // The page itself is registered, or at would throw; only its picture is null because 32 by 32 is
  // not the icon size.
  EXPECT_EQ(pictures.at("Pictured 32"), nullptr);
  ASSERT_NE(pictures.at("Icon16 settings"), nullptr);
  // The expected picture is decoded from the same icon text that went into the package, so the
  // comparison covers saving, loading and registering.
  EXPECT_EQ(pictures.at("Icon16 settings")->Pixels, IconFromString(IconText(16, 0xFF336699))->Pixels);
  EXPECT_EQ(pictures.at("Icon32 settings"), nullptr);
  // Takes the packages out of the shared service again, so that they do not stay loaded once the
  // test's folder is gone.
  for (const std::string& file : packageFiles)
    packages->UnloadPackage(file);
}
