/*
 * Checks the list of known, disabled and removed packages, both in memory and in the option files.
 * Known and removed packages are kept in the machine file, disabled ones in the user file. The
 * first test takes hand-written files through Load and Save, reads the stored sections back and
 * loads them again. The other two change a list through its methods alone, without loading or
 * saving.
 */
#include "Core/Options/OptionsFixture.h"
#include "Core/Packages/Kavlo.Core.Packages.List.h"
#include "Core/Rtl/Kavlo.Core.Rtl.IniFiles.h"
#include "Core/Utils/Files/Kavlo.Core.Utils.Files.Paths.h"

#include <gtest/gtest.h>

using namespace Kavlo;

namespace {

class PackagesListTest : public OptionsTest
{
protected:
  // The program's folder with its trailing "/".
  const std::string AppFolder = TPathUtils::GetAppPath();

  // The keys and values of one section of an option file, "key=value" each.
  std::vector<std::string> Section(const std::string& fileName, const std::string& section)
  {
    ResetOptionFiles();
    Platform::TStringList values;
    // Reads the stored file through an ini object of its own, so the tests compare what Save wrote
    // and not what the list still holds in memory.
    TMemIniFile(fileName).ReadSectionValues(section, values);
    std::vector<std::string> result;
    for (int i = 0; i < values.Count(); ++i)
      result.push_back(values.Strings(i));
    return result;
  }

  // Puts path, description and state into one string per package, so a single comparison also
  // covers their order and number.
  static std::vector<std::string> Known(TZBPackagesList& list)
  {
    std::vector<std::string> items;
    for (int i = 0; i < list.GetPackageCount(); ++i)
      items.push_back(list.GetPackageFileName(i) + "=" + list.GetPackageDescription(i) +
                      (list.GetPackageEnabled(i) ? "" : " (disabled)"));
    return items;
  }
};

TEST_F(PackagesListTest, TheThreeSectionsRoundTripWithPathsBelowTheProgramFolderStoredRelative)
{
  // The nested path has the program's folder in its middle and must stay whole, as only a leading
  // folder may be cut off. With a folder "/srv/app/" it is "/opt/srv/app/Nested.so"; cutting at
  // any match would store "/optNested.so".
  WriteFile(MachineFile(),
            "[KnownPackages]\n"
            "Deploy.so=Deployment actions\n"
            "/opt/extra/Cloud.so=\n"
            "/opt" +
              AppFolder +
              "Nested.so=Folder in the middle\n"
              "Scripts.pkgx=Script actions\n"
              "[RemovedActionDefPackages]\n"
              "Gone.pkg=\n"
              "Missing/Elsewhere.pkg=\n");
  WriteFile(UserFile(),
            "[DisabledPackages]\n"
            "Scripts.pkgx=\n"
            "Unknown.so=\n");

  const std::shared_ptr<TZBPackagesList> list = GetPackagesList();
  list->Load();
  // Load puts the program's folder before relative names, uses the path where the description is
  // empty and takes the disabled state from the user file.
  EXPECT_EQ(Known(*list),
            (std::vector<std::string>{
              AppFolder + "Deploy.so=Deployment actions",
              "/opt/extra/Cloud.so=/opt/extra/Cloud.so",
              "/opt" + AppFolder + "Nested.so=Folder in the middle",
              AppFolder + "Scripts.pkgx=Script actions (disabled)",
            }));
  EXPECT_TRUE(list->IsRemovedActionDefPackage("Gone.pkg"));
  EXPECT_FALSE(list->IsPackageEnabled("Unknown.so"));

  list->Save();
  // Paths are relative again, but Cloud.so now has its path written out as description, so the
  // section differs from the text loaded.
  EXPECT_EQ(
    Section(MachineFile(), "KnownPackages"),
    (std::vector<std::string>{"Deploy.so=Deployment actions", "/opt/extra/Cloud.so=/opt/extra/Cloud.so",
                              "/opt" + AppFolder + "Nested.so=Folder in the middle", "Scripts.pkgx=Script actions"}));
  // A disabled entry for a package nobody knows is dropped; removed ones stay as stored.
  EXPECT_EQ(Section(UserFile(), "DisabledPackages"), std::vector<std::string>{"Scripts.pkgx="});
  EXPECT_EQ(Section(MachineFile(), "RemovedActionDefPackages"),
            (std::vector<std::string>{"Gone.pkg=", "Missing/Elsewhere.pkg="}));

  const std::shared_ptr<TZBPackagesList> reloaded = GetPackagesList();
  reloaded->Load();
  EXPECT_EQ(Known(*reloaded), Known(*list));
}

TEST_F(PackagesListTest, DeletingAnActionDefinitionPackageRemembersItUntilItIsAddedAgain)
{
  const std::shared_ptr<TZBPackagesList> list = GetPackagesList();
  list->AddPackage("/opt/defs/Deploy.pkg", "Deploy", false);
  list->AddPackage("/opt/mods/Tools.so", "Tools", true);
  list->DeletePackage(0);
  EXPECT_TRUE(list->IsRemovedActionDefPackage("Deploy.pkg"));
  // A package that is no longer known does not count as enabled.
  EXPECT_FALSE(list->IsPackageEnabled("/opt/defs/Deploy.pkg"));

  // Tools.so moved up to index 0 when the first package was deleted.
  list->DeletePackage(0);
  EXPECT_FALSE(list->IsRemovedActionDefPackage("Tools.so")) << "only definition packages are remembered";

  list->AddPackage("/opt/defs/Deploy.pkg", "Deploy", true);
  EXPECT_FALSE(list->IsRemovedActionDefPackage("Deploy.pkg"));
  EXPECT_TRUE(list->IsPackageEnabled("Deploy.pkg")) << "the disabled entry went with the deleted package";

  list->AddPackage("/opt/defs/Deploy.pkg", "Deploy", true);
  EXPECT_EQ(list->GetPackageCount(), 2) << "adding twice keeps both";
  list->Clear();
  EXPECT_EQ(list->GetPackageCount(), 0);
  // Clear remembers definition packages just as DeletePackage does; adding Deploy.pkg had taken it
  // off the removed ones before.
  EXPECT_TRUE(list->IsRemovedActionDefPackage("Deploy.pkg"));
}

TEST_F(PackagesListTest, EnableDisableAndLookUpsByNameAndPath)
{
  const std::shared_ptr<TZBPackagesList> list = GetPackagesList();
  list->AddPackage("/opt/defs/Deploy.pkgx", "Deploy", true);
  list->AddPackage("Local.so", "Local", true);

  list->DisablePackage("Deploy.pkgx");
  EXPECT_FALSE(list->IsPackageEnabled("/opt/defs/Deploy.pkgx"));
  EXPECT_FALSE(list->IsPackageEnabled("Deploy.pkg")) << "a .pkg name finds the .pkgx entry";
  list->DisablePackage("Deploy.pkgx");
  // One call must undo both disabling calls. If the second had stored another entry, the package
  // would still be disabled here.
  list->EnablePackage("Deploy.pkgx");
  EXPECT_TRUE(list->IsPackageEnabled("Deploy.pkgx")) << "disabling twice left one entry";

  EXPECT_EQ(list->KnownPackageIndex("/opt/defs/Deploy.pkg"), 0);
  EXPECT_EQ(list->KnownPackageIndex("Local.so"), 1);
  // A package added by a bare name is also found by its full path in the program's folder.
  EXPECT_EQ(list->KnownPackageIndex(AppFolder + "Local.so"), 1);
  EXPECT_EQ(list->KnownPackageIndex("local.so"), -1) << "file names compare exactly";
  EXPECT_EQ(list->KnownPackageIndex("/opt/defs/Other.so"), -1);

  list->DisablePackage("/opt/defs/Unknown.so");
  EXPECT_EQ(list->GetPackageCount(), 2) << "disabling an unknown package does nothing";
  // Enabling differs from disabling here: an unknown package is added to the list, with its path
  // as description.
  list->EnablePackage("/opt/defs/New.so");
  ASSERT_EQ(list->GetPackageCount(), 3);
  EXPECT_EQ(list->GetPackageDescription(2), "/opt/defs/New.so");
  EXPECT_TRUE(list->GetPackageEnabled(2));
}

} // namespace
