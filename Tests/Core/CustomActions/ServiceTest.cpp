/*
 * Checks the service that loads action packages, indexes their definitions by ID and registers
 * runtime types for them. Packages are written to a temporary folder or a stream, loaded through
 * the service, and then looked up by action ID, by package and by registered type name. What the
 * service reports on the way is collected in Reports and compared with strings built by the
 * helpers below. Further tests cover rollback after duplicate IDs, reloading, clearing and
 * look-ups from other threads.
 */
#include "Core/CustomActions/Kavlo.Core.CustomActions.Utils.h"
#include "Core/Packages/Kavlo.Core.Packages.List.h"
#include "Platform/Kavlo.Platform.FileNames.h"
#include "Platform/Kavlo.Platform.Streams.h"
#include "Platform/Kavlo.Platform.Utf8.h"
#include "ServiceTestSupport.h"
#include "Support/Concurrently.h"
#include "Support/MemoryStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>

using namespace Kavlo;
using CustomActionTest::CustomActionServiceTest;

namespace {

// Fixed IDs let a test place the same action in two packages on purpose and tell by the ID which
// package supplied a definition.
const std::string IdA = "{A0000000-0000-4000-8000-00000000000A}";
const std::string IdB = "{B0000000-0000-4000-8000-00000000000B}";
const std::string IdC = "{C0000000-0000-4000-8000-00000000000C}";
const std::string IdD = "{D0000000-0000-4000-8000-00000000000D}";

std::string Warning(const std::string& package, const std::string& message)
{
  // Errors are compared as reason number, package and message joined by bars, so a wrong reason
  // fails the comparison even when the text is right.
  return std::to_string(static_cast<int>(TPackageErrorReason::erCustomErrorMessage)) + "|" + package + "|" + message;
}

std::string LoadError(const std::string& package, const std::string& message)
{
  return std::to_string(static_cast<int>(TPackageErrorReason::erLoadingError)) + "|" + package + "|" + message;
}

std::string MissingWarning(const std::string& fileName)
{
  return Warning(fileName,
                 "WARNING : Package file " + fileName +
                   " not found. This package has been removed from the Package Manager.");
}

std::string DuplicateWarning(const std::string& fileName, const std::string& displayName)
{
  // The package part is empty for this warning, since the file is named in the message itself. A
  // display name follows in brackets, so passing the same path twice expects it twice.
  return Warning("",
                 "WARNING : " + fileName + (displayName.empty() ? "" : " (" + displayName + ")") +
                   " contains actions which are already loaded. The duplicate actions will not be loaded. "
                   "To rectify, go to Tools -> Package Manager and check for duplicate files.");
}

// The known packages as "file=description", disabled ones marked.
std::vector<std::string> KnownPackages()
{
  // The list is loaded before it is examined, and paths are cut to file names so that expectations
  // do not depend on the temporary folder.
  const std::shared_ptr<TZBPackagesList> list = GetPackagesList();
  list->Load();
  std::vector<std::string> items;
  for (int i = 0; i < list->GetPackageCount(); ++i)
    items.push_back(Platform::ExtractFileName(list->GetPackageFileName(i)) + "=" + list->GetPackageDescription(i) +
                    (list->GetPackageEnabled(i) ? "" : " (disabled)"));
  return items;
}

TEST_F(CustomActionServiceTest, AnExplicitListLoadsItsPackageFilesOnlyAndReportsWhatIsMissing)
{
  const IZBUserActionPackageDefPtr firstPackage = NewPackage("First", {IdA, IdD});
  // Changes the kind of the second action, IdD, to one without a runtime class. It must still be
  // found as a definition, while its type name stays empty.
  firstPackage->GetAction(1)->SetActionImplType(TZBUserActionImplType::atDotNet);
  const std::string first = Save(firstPackage, "First.pkg");
  const std::string second = Folder.File("Second.PKGX");
  PackageFiles.push_back(second);
  ExportActionPackage(NewPackage("Second", {IdB}), "", second);
  Save(NewPackage("InFolder", {IdC}), "InFolder.pkg");
  const std::string missing = Folder.File("Missing.pkg");

  // The list mixes two packages with a module file that was never written, an empty entry between
  // two semicolons and a missing package. Only the missing package may cause a report; the empty
  // entry is skipped.
  Service->LoadPackages(Folder.Path(), false, false,
                        first + ";" + Folder.File("Module.so") + ";;" + missing + ";" + second);

  EXPECT_EQ(Service->GetPackageCount(), 2);
  ASSERT_NE(Service->FindActionDef(IdA), nullptr);
  // Actions are named after their package and numbered from 1, so the name shows which package the
  // definition came from.
  EXPECT_EQ(Service->FindActionDef(IdB)->GetActionName(), "Second 1");
  EXPECT_EQ(Service->FindActionDef(IdC), nullptr) << "an explicit list leaves the folder unsearched";
  EXPECT_EQ(Service->FindActionPackage(IdA)->GetFileName(), first);
  EXPECT_EQ(ActionTypeName(IdA), "First 1");
  EXPECT_NE(Service->FindActionDef(IdD), nullptr);
  EXPECT_EQ(ActionTypeName(IdD), "") << "no runtime class for the kind: indexed, not registered";
  EXPECT_EQ(Reports.Errors, std::vector<std::string>{MissingWarning(missing)}) << "module files pass silently";
  EXPECT_EQ(Reports.Feedback, (std::vector<std::string>{"Loading : " + first + "...", "Loading : " + second + "..."}));
  EXPECT_TRUE(KnownPackages().empty()) << "an explicit list leaves the package list alone";

  Reports.Feedback.clear();
  // The package has to go first: loading it again while its IDs are taken would be reported as a
  // duplicate.
  Service->UnloadPackage(first);
  Service->LoadPackages(Folder.Path(), false, true, first);
  EXPECT_EQ(Reports.Feedback, std::vector<std::string>{"Loading : " + first}) << "verbose names the file";
}

TEST_F(CustomActionServiceTest, ThePackageListAndTheFolderAreLoadedAndTheListKeptUpToDate)
{
  // Each file stands for one state: listed, listed but disabled, listed but absent, removed by the
  // user, and present in the folder without being listed.
  const std::string known = Save(NewPackage("Known", {IdA}), "Known.pkg");
  const std::string disabled = Save(NewPackage("Disabled", {IdB}), "Disabled.pkg");
  const std::string missing = Folder.File("Missing.pkg");
  Save(NewPackage("Removed", {IdC}), "Removed.pkg");
  // The mixed case of the extension shows that the folder search ignores case.
  const std::string found = Folder.File("Found.PkgX");
  PackageFiles.push_back(found);
  ExportActionPackage(NewPackage("Found", {IdD}), "", found);
  // The extension only begins like that of a package. If the search picked the file up, its
  // content would add feedback or an error to the reports checked below.
  Folder.Write("Notes.pkgs", "not a package");
  // Known packages are keyed by full path with their description as the value, while removed and
  // disabled packages are keyed by bare file name. The disabled ones are kept in the user's file,
  // not the machine's.
  WriteFile(MachineFile(),
            "[KnownPackages]\n" + known + "=Known actions\n" + disabled + "=Disabled actions\n" + missing +
              "=Gone\n[RemovedActionDefPackages]\nRemoved.pkg=\n");
  WriteFile(UserFile(), "[DisabledPackages]\nDisabled.pkg=\n");

  Service->LoadPackages(Folder.Path(), true, false, "");

  EXPECT_NE(Service->FindActionDef(IdA), nullptr);
  EXPECT_EQ(Service->FindActionDef(IdB), nullptr) << "disabled";
  EXPECT_EQ(Service->FindActionDef(IdC), nullptr) << "removed by the user";
  EXPECT_NE(Service->FindActionDef(IdD), nullptr) << "new in the folder";
  EXPECT_EQ(Reports.Errors, std::vector<std::string>{MissingWarning(missing)});
  // Listed packages are announced by description and new ones by path. The disabled and removed
  // packages are passed over without a word.
  EXPECT_EQ(Reports.Feedback,
            (std::vector<std::string>{"Loading : Known actions...", "Loading new package from " + found + "..."}));
  // The newly found package is added after the listed ones, and the entry of the missing file is
  // gone.
  EXPECT_EQ(KnownPackages(),
            (std::vector<std::string>{"Known.pkg=Known actions", "Disabled.pkg=Disabled actions (disabled)",
                                      "Found.PkgX=Found"}));
  const std::shared_ptr<TZBPackagesList> list = GetPackagesList();
  list->Load();
  EXPECT_TRUE(list->IsRemovedActionDefPackage(missing)) << "a missing file moves to the removed packages";
}

TEST_F(CustomActionServiceTest, APackageWithATakenActionIDRegistersNothing)
{
  const std::string original = Save(NewPackage("Original", {IdA}), "Original.pkg");
  // The free IdB comes before the taken IdA, so the clash appears only after one definition has
  // been accepted. That one has to be withdrawn again.
  const std::string copy = Save(NewPackage("Copy", {IdB, IdA}), "Copy.pkg");
  // Here the clash lies within a single package, with no other package involved.
  const std::string twice = Save(NewPackage("Twice", {IdC, IdC}), "Twice.pkg");

  Service->LoadPackages(Folder.Path(), false, false, original + ";" + copy);
  // A second call adds to what is loaded and does not replace it, so Original is still expected
  // afterwards.
  Service->LoadPackages(Folder.Path(), false, true, twice);

  EXPECT_EQ(Reports.Errors, (std::vector<std::string>{DuplicateWarning(copy, copy), DuplicateWarning(twice, twice)}));
  EXPECT_EQ(Service->GetPackageCount(), 1);
  EXPECT_EQ(Service->FindActionPackage(IdA)->GetName(), "Original");
  EXPECT_EQ(Service->FindActionDef(IdB), nullptr) << "the definitions before the duplicate are rolled back too";
  EXPECT_EQ(ActionTypeName(IdB), "");
  EXPECT_EQ(Service->FindActionDef(IdC), nullptr);
  // False, because a rejected package is not among the loaded ones. The attempt must not take IdA
  // away from Original, which the next line checks.
  EXPECT_FALSE(Service->UnloadPackage(copy));
  EXPECT_NE(Service->FindActionDef(IdA), nullptr) << "the rejected copy never owned the ID";
}

TEST_F(CustomActionServiceTest, AModulePackageThatCannotBeLoadedKeepsThePackageOut)
{
  struct Case
  {
    std::string Module;
    std::string Reason;
  };
  // The first name is a bare file name and fails only when the module is loaded; the other two
  // contain a path and are refused for the name itself.
  const std::vector<Case> cases{
    {"Absent.so", "Absent.so"},
    {"../Escape.so", "The module package name \"../Escape.so\" is not a bare file name"},
    {"sub/Nested.so", "The module package name \"sub/Nested.so\" is not a bare file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Module);
    // The service is kept for all cases, so old errors are cleared to let each case count its own.
    // IdA can be reused because no earlier case got its package loaded.
    Reports.Errors.clear();
    const IZBUserActionPackageDefPtr package = NewPackage("WithModule", {IdA});
    package->SetAssociatedMCX(c.Module);
    const std::string file = Save(package, "WithModule.pkg");

    Service->LoadPackages(Folder.Path(), false, false, file);

    ASSERT_EQ(Reports.Errors.size(), 1u);
    // rfind with position 0 finds the text only at the very start, so this tests the beginning of
    // the message. The rest may come from the system's loader and is searched just for the
    // expected reason.
    EXPECT_EQ(Reports.Errors[0].rfind(LoadError(file, "Package associated MCX could not be loaded: "), 0), 0u)
      << Reports.Errors[0];
    EXPECT_NE(Reports.Errors[0].find(c.Reason), std::string::npos) << Reports.Errors[0];
    EXPECT_EQ(Service->GetPackageCount(), 0);
    EXPECT_EQ(Service->FindActionDef(IdA), nullptr);
  }
}

TEST_F(CustomActionServiceTest, OldActionTypeIDsFindTheDefinitionsThatReplaceThem)
{
  const std::vector<std::pair<std::string, std::string>> aliases{
    {"{297A4EA8-D222-452B-8757-BBC55790FE20}", "{C6516A51-70C0-4193-A8D8-6A3BFF720BE5}"},
    {"{5E1D04BC-74AE-491A-8EBB-D430FFB3AE65}", "{BD20ECE9-6FDE-4B6F-B22D-B3022535B108}"},
    {"{5F325C43-4F27-4318-82DB-42F2F5035A68}", "{C518E522-0427-4547-98E8-5BAA16E9F6D1}"},
    {"{474555C8-07CE-493D-829F-BBC0EA8197A0}", "{41DA050E-53DA-4D2C-AA0A-8436116A7CCB}"},
    {"{5E5CA468-F7D9-452A-9829-ECECBC3B52CC}", "{662542CC-9F40-4CE2-88E8-030F459BDD54}"},
    {"{75D47EA0-3937-4792-8C72-B97BE97FC434}", "{2AF3CFD0-3F53-4A91-A8C7-E9AB96CA84E0}"},
    {"{BF737FB0-F86A-40C1-AEB6-2E7E16130FE0}", "{AE963552-0AE8-4A4D-A924-42369BD486F5}"},
  };
  // All replacement IDs go into one package, so each old ID has a definition to lead to.
  std::vector<std::string> newIDs;
  for (const auto& alias : aliases)
    newIDs.push_back(alias.second);
  Service->LoadPackages(Folder.Path(), false, false, Save(NewPackage("Renamed", newIDs), "Renamed.pkg"));

  for (const auto& [oldID, newID] : aliases) {
    SCOPED_TRACE(oldID);
    // The old ID is given in lower case and the new one is expected in its usual capitals, so the
    // look-up ignores case and returns the stored spelling.
    EXPECT_EQ(Service->ResolveActionTypeID(Platform::Utf8LowerCase(oldID)), newID);
    const IZBUserActionDefPtr definition = Service->FindActionDef(Platform::Utf8LowerCase(oldID));
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->GetActionID(), newID);
    EXPECT_EQ(Service->FindActionPackage(oldID)->GetName(), "Renamed");
  }
  // An ID without a replacement comes back unchanged, even though no loaded package contains it.
  EXPECT_EQ(Service->ResolveActionTypeID(IdA), IdA);
  // Loading an explicit list does not mark the service as loaded.
  EXPECT_FALSE(Service->GetLoaded());
  EXPECT_EQ(Service->GetLoadErrorCount(), 0);
}

TEST_F(CustomActionServiceTest, ReloadKeepsAnUnchangedPackageAndRereadsAChangedOne)
{
  const std::string file = Save(NewPackage("Tools", {IdA}), "Tools.pkg");
  Service->LoadPackages(Folder.Path(), false, false, file);
  // Kept so that the reload can be checked for returning the very same object, not just an equal
  // one.
  const IZBUserActionDefPtr loaded = Service->FindActionDef(IdA);

  EXPECT_TRUE(Service->ReloadPackage(file));
  EXPECT_EQ(Service->FindActionDef(IdA), loaded) << "unchanged: the same definition";

  const IZBUserActionPackageDefPtr changed = NewPackage("Tools", {IdB});
  Save(changed, "Tools.pkg");
  // Two saves in quick succession can carry the same time stamp. Moving it an hour ahead makes
  // sure the file counts as changed.
  std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
  EXPECT_TRUE(Service->ReloadPackage(file));
  EXPECT_EQ(Service->FindActionDef(IdA), nullptr);
  EXPECT_EQ(ActionTypeName(IdA), "") << "the old type is unregistered";
  EXPECT_NE(Service->FindActionDef(IdB), nullptr);
  EXPECT_EQ(Service->GetPackageCount(), 1);

  // EXPECT_THROW checks only the type of the exception, so the inner handler compares the message
  // and then throws it on.
  EXPECT_THROW(
    {
      try {
        Service->ReloadPackage(Folder.File("Other.pkg"));
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Package file not loaded : " + Folder.File("Other.pkg"));
        throw;
      }
    },
    Exception);
  std::filesystem::remove(file);
  EXPECT_THROW(Service->ReloadAllPackages(), Exception) << "a package whose file went fails to reload";
  // The package is dropped when its reload fails; its old definitions do not stay behind.
  EXPECT_EQ(Service->GetPackageCount(), 0);
}

TEST_F(CustomActionServiceTest, ClearForgetsEverythingAndTheServiceLoadsAgain)
{
  const std::string file = Save(NewPackage("Tools", {IdA}), "Tools.pkg");
  Service->LoadPackages(Folder.Path(), false, false, file);
  Service->Clear();
  // Empties what was collected so far, so that anything found later must come from the second
  // load.
  Reports = {};
  EXPECT_EQ(Service->GetPackageCount(), 0);
  EXPECT_EQ(Service->FindActionDef(IdA), nullptr);

  // The missing file would normally cause a warning. With the callbacks cleared nothing may
  // arrive, while the valid package still loads.
  Service->LoadPackages(Folder.Path(), false, false, file + ";" + Folder.File("Missing.pkg"));
  EXPECT_NE(Service->FindActionDef(IdA), nullptr);
  EXPECT_TRUE(Reports.Errors.empty()) << "the callbacks were cleared";
  EXPECT_TRUE(Reports.Feedback.empty());
}

TEST_F(CustomActionServiceTest, StreamsLoadPlainAndEncryptedPackagesAndRaiseWhatFails)
{
  PackageFiles = {"/packages/Plain.pkg", "Secret.pkgx"};
  Platform::TMemoryStream plain;
  NewPackage("Plain", {IdA})->SaveToStream(plain, {});
  // Saving leaves the position at the end of the stream, so it has to be rewound before the
  // package can be read.
  plain.SetPosition(0);
  EXPECT_EQ(Service->LoadPackageFromStream(plain, "/packages/Plain.pkg", true)->GetFileName(), "/packages/Plain.pkg");
  EXPECT_EQ(Service->FindActionPackage(IdA)->GetFileName(), "/packages/Plain.pkg");

  const std::string encryptedFile = Folder.File("Secret.pkgx");
  ExportActionPackage(NewPackage("Secret", {IdB}), "", encryptedFile);
  // The encrypted bytes are taken from an exported file but loaded under a bare name, which shows
  // that the name is only a label and the content comes from the stream.
  const auto encrypted = Testing::MemoryStreamOf(Testing::TTempFolder::Read(encryptedFile));
  Service->LoadEncryptedPackageFromStream(*encrypted, "Secret.pkgx", true);
  EXPECT_NE(Service->FindActionDef(IdB), nullptr);

  // Rewound once more, so that the load fails because IdA is taken and not because the stream is
  // at its end.
  plain.SetPosition(0);
  EXPECT_THROW(Service->LoadPackageFromStream(plain, "Again.pkg", true), Exception) << "duplicate IDs";
  const auto garbage = Testing::MemoryStreamOf("not a package");
  EXPECT_THROW(Service->LoadPackageFromStream(*garbage, "Garbage.pkg", true), Exception);
  EXPECT_TRUE(Reports.Errors.empty()) << "stream loads raise instead of reporting";
  // Neither of the two failed loads may leave a package behind.
  EXPECT_EQ(Service->GetPackageCount(), 2);
}

TEST_F(CustomActionServiceTest, LookUpsWhileAnotherThreadReloadsSeeWholePackagesOrNone)
{
  // Two actions are needed to notice a half-loaded package, which would show a count other than 2.
  const std::string file = Save(NewPackage("Busy", {IdA, IdB}), "Busy.pkg");
  Service->LoadPackages(Folder.Path(), false, false, file);
  std::atomic<bool> reloading{true};

  const auto lookUp = [&] {
    while (reloading) {
      // Finding nothing is allowed, since the look-up may fall between unloading and loading.
      // Whatever is found must be complete.
      if (const IZBUserActionDefPtr definition = Service->FindActionDef(IdB)) {
        EXPECT_EQ(definition->GetActionID(), IdB);
      }
      if (const IZBUserActionPackageDefPtr package = Service->FindActionPackage(IdA)) {
        EXPECT_EQ(package->GetActionCount(), 2);
      }
      // The result does not matter; the call only adds another reader that runs alongside the
      // reloads.
      Service->GetPackageCount();
    }
  };
  const auto reload = [&] {
    for (int i = 0; i < 20; ++i) {
      // The time stamp moves from 1 to 20 hours ahead, a different value each round, so that every
      // reload reads the file again and does not keep the unchanged package.
      std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() + std::chrono::hours(i + 1));
      EXPECT_TRUE(Service->ReloadPackage(file));
    }
    // Ends the loops of both look-up threads, so it must come after the last reload.
    reloading = false;
  };
  Testing::RunConcurrently({reload, lookUp, lookUp});
  // After the last reload the package must be in place again.
  EXPECT_NE(Service->FindActionDef(IdB), nullptr);
}

} // namespace
