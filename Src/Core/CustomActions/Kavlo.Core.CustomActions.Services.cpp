/*
 * Loads packages of action definitions, registers what they define and finds definitions by ID.
 * Files and streams both end in RegisterPackage, which loads the module package, claims the IDs in
 * the indexes, then registers property sets, action types and the options page. A look-up goes
 * from lower-case ID to file name to package under one shared lock. The action classes have to be
 * set before packages load, because an action without a class is indexed but not registered as an
 * action type.
 */
#include "Core/CustomActions/Kavlo.Core.CustomActions.Services.h"

#include "Core/Actions/Kavlo.Core.Actions.CustomActionRegister.h"
#include "Core/Classes/Kavlo.Core.Classes.HostHook.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Icons.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.OptionsObject.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Options/Kavlo.Core.Options.Def.h"
#include "Core/Packages/Kavlo.Core.Packages.Context.h"
#include "Core/Packages/Kavlo.Core.Packages.List.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Interfaces.h"
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Crypto.h"
#include "Core/Utils/Files/Kavlo.Core.Utils.Files.FileInfo.h"
#include "Core/Utils/Files/Kavlo.Core.Utils.Files.Paths.h"
#include "Platform/Kavlo.Platform.FileNames.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.Streams.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <utility>
#include <vector>

namespace Kavlo {

namespace {

// Old action type IDs and the IDs of the definitions that replace them.
const std::array<std::pair<std::string_view, std::string_view>, 7> ActionTypeAliases{{
  {"{297A4EA8-D222-452B-8757-BBC55790FE20}", "{C6516A51-70C0-4193-A8D8-6A3BFF720BE5}"},
  {"{5E1D04BC-74AE-491A-8EBB-D430FFB3AE65}", "{BD20ECE9-6FDE-4B6F-B22D-B3022535B108}"},
  {"{5F325C43-4F27-4318-82DB-42F2F5035A68}", "{C518E522-0427-4547-98E8-5BAA16E9F6D1}"},
  {"{474555C8-07CE-493D-829F-BBC0EA8197A0}", "{41DA050E-53DA-4D2C-AA0A-8436116A7CCB}"},
  {"{5E5CA468-F7D9-452A-9829-ECECBC3B52CC}", "{662542CC-9F40-4CE2-88E8-030F459BDD54}"},
  {"{75D47EA0-3937-4792-8C72-B97BE97FC434}", "{2AF3CFD0-3F53-4A91-A8C7-E9AB96CA84E0}"},
  {"{BF737FB0-F86A-40C1-AEB6-2E7E16130FE0}", "{AE963552-0AE8-4A4D-A924-42369BD486F5}"},
}};

// The array is a static inside the function, so it exists on first use even when another file sets
// a class during its own start-up.
std::array<std::atomic<TZBActionClass>, 4>& ActionClasses()
{
  // The slots are indexed by the numeric value of the implementation type, which must therefore
  // lie between 0 and 3. An empty slot means no class has been set.
  static std::array<std::atomic<TZBActionClass>, 4> classes{};
  return classes;
}

// Functions that supply a class on demand; CustomActionClass asks them only when the matching slot
// in ActionClasses is empty.
std::array<std::atomic<TCustomActionClassSource>, 4>& ActionClassSources()
{
  static std::array<std::atomic<TCustomActionClassSource>, 4> sources{};
  return sources;
}

// Both indexes are filled and searched with this key, so "{AB12}" and "{ab12}" are one ID. A
// look-up that skips it would miss entries.
std::string IndexKey(const std::string& id)
{
  return Platform::Utf8LowerCase(id);
}

bool IsPackageFileName(const std::string& fileName)
{
  // Lower-casing first lets "Tools.PKG" pass as well as "tools.pkg".
  const std::string extension = Platform::Utf8LowerCase(Platform::ExtractFileExt(fileName));
  return extension == ".pkg" || extension == ".pkgx";
}

// The file of a module package a package names: a bare file name, looked up
// beside the package file and then in the program's folder.
std::string ModulePackagePath(const std::string& moduleName, const std::string& packageFile)
{
  // Both kinds of slash are refused on every platform, so a name such as "sub/extra" or ".."
  // cannot lead out of the two folders searched.
  if (moduleName.empty() || moduleName == "." || moduleName == ".." || moduleName.find('/') != std::string::npos ||
      moduleName.find('\\') != std::string::npos)
    throw Exception("The module package name \"" + moduleName + "\" is not a bare file name");
  // The folder is empty when the package has a bare file name, as one read from a stream may have;
  // then only the program's folder is used.
  const std::string besidePackage = Platform::ExtractFilePath(packageFile);
  if (!besidePackage.empty() && TPathUtils::FileExists(besidePackage + moduleName))
    return besidePackage + moduleName;
  // Existence is not tested here: a file missing from both places shows up as a failed module load
  // in RegisterPackage.
  return TPathUtils::GetAppPath() + moduleName;
}

// Whether the package's options page is shown: it has properties or pages.
bool HasOptionsPage(const IZBUserOptionsDefPtr& options)
{
  return options && (options->GetPropertyCount() > 0 || options->GetOptionPageCount() > 0);
}

// A failure passed back as a value, so that it can be reported once FLock is free, or raised
// instead when the package came from a stream.
struct TPackageReport
{
  TPackageErrorReason Reason;
  // Left empty in the duplicate warning, whose message names the file itself.
  std::string Package;
  std::string Message;
};

// The service. FLock guards the package list, both indexes and both
// callbacks; it is a leaf: nothing else is called
// while it is held, so the action type registry, the property-set registry,
// the options service, the module loader and the callbacks are all called
// without it. Loads read files with no lock held.
class TZBCustomActionServices : public TWeakReferencedObject, public virtual IZBCustomActionServices
{
public:
  bool GetLoaded() override { return false; }
  int GetLoadErrorCount() override { return 0; }
  int GetPackageCount() override;
  bool LoadPackages(const std::string& folder, bool isIDE, bool verbose, const std::string& packageList) override;
  bool ReloadPackage(const std::string& fileName) override;
  bool UnloadPackage(const std::string& fileName) override;
  void ReloadAllPackages() override;
  IZBUserActionPackageDefPtr LoadPackageFromStream(Platform::TStream& stream, const std::string& fileName,
                                                   bool isIDE) override;
  IZBUserActionPackageDefPtr LoadEncryptedPackageFromStream(Platform::TStream& stream, const std::string& fileName,
                                                            bool isIDE) override;
  IZBUserActionDefPtr FindActionDef(const std::string& actionTypeID) override;
  IZBUserOptionsDefPtr FindOptionsDef(const std::string& optionsID) override;
  IZBUserActionPackageDefPtr FindActionPackage(const std::string& actionTypeID) override;
  IZBUserActionPackageDefPtr FindOptionsPackage(const std::string& optionsID) override;
  std::string ResolveActionTypeID(const std::string& actionTypeID) override;
  void Clear() override;
  void SetPackageErrorCallback(TPackageLoadErrorCallback callback) override;
  void SetPackageFeedbackCallback(TPackageLoadFeedbackProc callback) override;

private:
  struct TLoadedPackage
  {
    // The key that ties the list to both indexes. It is compared exactly, including case, so a
    // caller has to pass the file name just as it was loaded.
    std::string FileName;
    IZBUserActionPackageDefPtr Package;
  };

  // Reads and registers one package file (in the place of replaced, see
  // RegisterPackage); failures are reported. nullptr unless the package was
  // read and registered.
  IZBUserActionPackageDefPtr LoadPackageFile(const std::string& fileName, bool isIDE, const std::string& displayName,
                                             const IZBUserActionPackageDefPtr& replaced = nullptr);
  // Registers a package that was read: its module package, its property-set
  // types, its action types and its options page. A failure leaves nothing
  // of the package registered and is returned. With replaced (the package
  // loaded from the same file), the new package takes the old one's place
  // in the indexes in one step, so a look-up finds the one or the other.
  std::optional<TPackageReport> RegisterPackage(const IZBUserActionPackageDefPtr& package, bool isIDE,
                                                const std::string& displayName,
                                                const IZBUserActionPackageDefPtr& replaced = nullptr);
  // Takes the package's IDs into the indexes unless one is taken by another
  // file; then the duplicate warning is returned and nothing changes. With
  // replacing, the file's old entry and its IDs go under the same lock.
  std::optional<TPackageReport> ClaimPackage(const IZBUserActionPackageDefPtr& package, const std::string& displayName,
                                             bool registersOptions, bool replacing);
  // Registers the package's action types; on a failure the types registered
  // are removed again and the failure raises.
  static void RegisterActionTypes(const IZBUserActionPackageDefPtr& package);
  static void UnregisterActionTypes(const IZBUserActionPackageDefPtr& package,
                                    const std::vector<std::string>& actionIDs);
  // Removes the package's entry and the index entries that point to its
  // file; the IDs removed from the action index.
  std::vector<std::string> ForgetPackage(const std::string& fileName);
  // The same under FLock held for writing; also the entry's place in the
  // load order (FPackages.end() when the file has no entry).
  std::vector<std::string> ForgetPackageLocked(const std::string& fileName,
                                               std::vector<TLoadedPackage>::iterator& place);
  // The IDs the action index holds for the file.
  std::vector<std::string> IndexedActionIDs(const std::string& fileName);
  // Registers the options page with the options service unless it knows
  // the options ID already (an options page stays registered when its
  // package is unloaded, and comes back with the package).
  static void RegisterOptionsPage(const IZBUserOptionsDefPtr& options);
  // Takes the lock itself, so callers hand over the index member without holding FLock.
  IZBUserActionPackageDefPtr PackageOf(const std::map<std::string, std::string>& index, const std::string& key);
  IZBUserActionPackageDefPtr FindLoaded(const std::string& fileName);
  void Report(const TPackageReport& report);
  void Feedback(const std::string& message);
  IZBUserActionPackageDefPtr RegisterOrRaise(const IZBUserActionPackageDefPtr& package, const std::string& fileName,
                                             bool isIDE);

  // Shared for look-ups and exclusive for changes. It cannot be taken twice by one thread, which
  // is why ClaimPackage calls ForgetPackageLocked and not ForgetPackage.
  std::shared_mutex FLock;
  std::vector<TLoadedPackage> FPackages;           // in load order
  std::map<std::string, std::string> FActionIndex; // lower-case action ID to package file
  std::map<std::string, std::string> FOptionIndex; // lower-case options ID to package file
  TPackageLoadErrorCallback FPackageErrorCallback;
  TPackageLoadFeedbackProc FPackageFeedbackCallback;
};

int TZBCustomActionServices::GetPackageCount()
{
  std::shared_lock lock(FLock);
  return static_cast<int>(FPackages.size());
}

void TZBCustomActionServices::Report(const TPackageReport& report)
{
  // The callback is copied under the lock and called after it is released. It may therefore use
  // this service itself, even to replace the callback, without blocking on FLock.
  TPackageLoadErrorCallback callback;
  {
    std::shared_lock lock(FLock);
    callback = FPackageErrorCallback;
  }
  if (callback)
    callback(report.Reason, report.Package, report.Message);
}

void TZBCustomActionServices::Feedback(const std::string& message)
{
  // Copied out and called without the lock, for the same reason as in Report.
  TPackageLoadFeedbackProc callback;
  {
    std::shared_lock lock(FLock);
    callback = FPackageFeedbackCallback;
  }
  if (callback)
    callback(message);
}

// Works in two ways. A given packageList names exactly the files to load. An empty one uses the
// saved list: its enabled packages are loaded, missing files are dropped from it, and new package
// files in the folder are loaded and added.
bool TZBCustomActionServices::LoadPackages(const std::string& folder, bool isIDE, bool verbose,
                                           const std::string& packageList)
{
  const std::string searchFolder = Platform::IncludeTrailingPathDelimiter(folder);
  const ICoreCustomActionRegisterPtr actionRegister = CustomActionRegister();
  // Each way out of the method has to reach the matching EndUpdate, or the registry would stay in
  // its update state.
  actionRegister->BeginUpdate();
  try {
    // Stays null when packageList is given; that is what skips the pruning, the folder scan and
    // the saving further down.
    std::shared_ptr<TZBPackagesList> list;
    // Runs parallel to displayNames: entry i of one belongs to entry i of the other, so both have
    // to grow together.
    std::vector<std::string> candidates;
    std::vector<std::string> displayNames;
    if (!packageList.empty()) {
      TPackageList pieces;
      pieces.LoadFromCommaDelimitedList(packageList);
      for (int i = 0; i < pieces.Count(); ++i) {
        candidates.push_back(pieces.Strings(i));
        displayNames.push_back(pieces.Strings(i));
      }
    } else {
      list = GetPackagesList();
      list->Load();
      for (int i = 0; i < list->GetPackageCount(); ++i)
        if (list->GetPackageEnabled(i)) {
          candidates.push_back(list->GetPackageFileName(i));
          displayNames.push_back(list->GetPackageDescription(i));
        }
    }

    bool listChanged = false;
    // Missing files are reported and dropped from the saved list only when an error callback is
    // set; without one they are passed over and stay listed.
    bool errorCallbackSet = false;
    {
      std::shared_lock lock(FLock);
      errorCallbackSet = static_cast<bool>(FPackageErrorCallback);
    }
    std::vector<std::string> missing;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      const std::string& candidate = candidates[i];
      // An entry with another extension is skipped before the file is looked for, so it is never
      // reported as missing.
      if (!IsPackageFileName(candidate))
        continue;
      if (TPathUtils::FileExists(candidate)) {
        Feedback(verbose ? "Loading : " + candidate : "Loading : " + displayNames[i] + "...");
        // The result is not needed: LoadPackageFile has reported any failure, and the next
        // candidate is tried regardless.
        LoadPackageFile(candidate, isIDE, displayNames[i]);
      } else if (errorCallbackSet) {
        Report({TPackageErrorReason::erCustomErrorMessage, candidate,
                "WARNING : Package file " + candidate +
                  " not found. This package has been removed from the Package Manager."});
        missing.push_back(candidate);
      }
    }

    if (list) {
      // The index is looked up anew for each file because a deletion moves later entries up: with
      // entries 1 and 3 missing, the second is at index 2 once the first is gone.
      for (const std::string& fileName : missing)
        if (const int index = list->KnownPackageIndex(fileName); index >= 0) {
          list->DeletePackage(index);
          listChanged = true;
        }

      std::vector<std::string> found;
      // With an error code, a folder that cannot be opened gives no entries instead of raising, so
      // loading goes on without new packages.
      std::error_code error;
      for (const auto& entry : std::filesystem::directory_iterator(searchFolder, error))
        if (entry.is_regular_file(error) && IsPackageFileName(entry.path().filename().string()))
          found.push_back(entry.path().filename().string());
      // Directory order is unspecified. Sorting fixes the load order and with it which duplicate
      // wins: if A.pkg and B.pkg share an action ID, A.pkg loads and B.pkg gets the warning.
      std::sort(found.begin(), found.end());
      for (const std::string& name : found) {
        const std::string path = searchFolder + name;
        // Packages the list knows were handled above or are disabled, and removed ones must not
        // come back just because the file is still in the folder.
        if (list->IsKnownPackage(path) || list->IsRemovedActionDefPackage(path))
          continue;
        Feedback("Loading new package from " + path + "...");
        // Only a package that loaded joins the list, so a file that failed counts as new again in
        // the next scan.
        if (const IZBUserActionPackageDefPtr package = LoadPackageFile(path, isIDE, {})) {
          list->AddPackage(path, package->GetName(), true);
          listChanged = true;
        }
      }
      if (listChanged)
        list->Save();
    }
  } catch (...) {
    // Ends the update before the exception goes on to the caller.
    actionRegister->EndUpdate();
    throw;
  }
  actionRegister->EndUpdate();
  return false;
}

IZBUserActionPackageDefPtr TZBCustomActionServices::LoadPackageFile(const std::string& fileName, bool isIDE,
                                                                    const std::string& displayName,
                                                                    const IZBUserActionPackageDefPtr& replaced)
{
  // Collects the outcome of reading and registering alike, so there is one place that reports and
  // one that returns the package.
  std::optional<TPackageReport> failure;
  IZBUserActionPackageDefPtr package;
  try {
    package = TCoreIoC::Resolve<IZBUserActionPackageDef>();
    std::string errorText;
    if (package->LoadFromFile(fileName, errorText))
      failure = RegisterPackage(package, isIDE, displayName, replaced);
    else
      failure = TPackageReport{TPackageErrorReason::erLoadingError, fileName, errorText};
  } catch (const Exception& error) {
    // Only Exception and its descendants become a report; anything else passes through to the
    // caller.
    failure = TPackageReport{TPackageErrorReason::erLoadingError, fileName, error.Message()};
  }
  if (!failure)
    return package;
  Report(*failure);
  return nullptr;
}

std::optional<TPackageReport> TZBCustomActionServices::RegisterPackage(const IZBUserActionPackageDefPtr& package,
                                                                       bool isIDE, const std::string& displayName,
                                                                       const IZBUserActionPackageDefPtr& replaced)
{
  // The file name identifies the package in the list and in both indexes, so it has to be set
  // before this call; RegisterOrRaise does that for streams.
  const std::string fileName = package->GetFileName();
  // Comes before any claim or registration of the package's own content, so a failed module load
  // can return with nothing to undo.
  if (const std::string module = package->GetAssociatedMCX(); !module.empty()) {
    try {
      const auto context = std::make_shared<TPackageLoadContext>(isIDE);
      if (!CorePackageLoaderService()->LoadPackage(ModulePackagePath(module, fileName), context))
        throw Exception("An unknown error occured.");
    } catch (const Exception& error) {
      return TPackageReport{TPackageErrorReason::erLoadingError, fileName,
                            "Package associated MCX could not be loaded: " + error.Message()};
    }
  }

  // One action with a known class is enough. With three actions of which one has a class, the
  // options page is registered too; with none, the IDs are still indexed but there is no page.
  bool registersActions = false;
  for (int i = 0; i < package->GetActionCount(); ++i)
    registersActions = registersActions || CustomActionClass(package->GetAction(i)->GetActionImplType()) != nullptr;
  const bool registersOptions = registersActions && HasOptionsPage(package->GetOptions());
  // The old version's action types go before the new ones come; its
  // definitions stay found until the new package is claimed.
  if (replaced)
    UnregisterActionTypes(replaced, IndexedActionIDs(fileName));
  // The claim precedes the registrations, so a duplicate is found before the registries see
  // anything of the new package. When a reload is refused here, the old entry is still in place
  // and ReloadPackage removes it.
  if (std::optional<TPackageReport> duplicate =
        ClaimPackage(package, displayName, registersOptions, replaced != nullptr))
    return duplicate;

  try {
    const IZBPropertySetTypeRegistryPtr propertySets = TPropertySetServices::TypeRegistry();
    for (int i = 0; i < package->GetPropertySetCount(); ++i)
      propertySets->RegisterUserPropertySet(package->GetPropertySet(i));
    RegisterActionTypes(package);
    if (registersOptions)
      RegisterOptionsPage(package->GetOptions());
  } catch (const Exception& error) {
    // ForgetPackage runs first and yields the IDs to unregister. This matters when the options
    // page fails after the action types went in; if RegisterActionTypes itself failed, it has
    // already removed what it added.
    UnregisterActionTypes(package, ForgetPackage(fileName));
    return TPackageReport{TPackageErrorReason::erLoadingError, fileName, error.Message()};
  }
  return std::nullopt;
}

std::optional<TPackageReport> TZBCustomActionServices::ClaimPackage(const IZBUserActionPackageDefPtr& package,
                                                                    const std::string& displayName,
                                                                    bool registersOptions, bool replacing)
{
  const std::string fileName = package->GetFileName();
  // Held from the first test to the last insertion, so two loads running at once cannot both find
  // an ID free and claim it.
  std::unique_lock lock(FLock);
  // Also catches an ID used twice within the package, because the second insertion of a key fails.
  std::set<std::string> keys;
  for (int i = 0; i < package->GetActionCount(); ++i) {
    const std::string key = IndexKey(package->GetAction(i)->GetActionID());
    const auto taken = FActionIndex.find(key);
    // One clash refuses the whole package. While A.pkg is being replaced, an ID indexed for A.pkg
    // counts as free, but one indexed for B.pkg is still a clash.
    if ((taken != FActionIndex.end() && !(replacing && taken->second == fileName)) || !keys.insert(key).second)
      return TPackageReport{TPackageErrorReason::erCustomErrorMessage,
                            {},
                            "WARNING : " + fileName + (displayName.empty() ? "" : " (" + displayName + ")") +
                              " contains actions which are already loaded. The duplicate actions will not be "
                              "loaded. To rectify, go to Tools -> Package Manager and check for duplicate files."};
  }
  // The end position appends a new package. For a replacement it becomes the old entry's position:
  // from A, B, C, taking out B leaves A, C with place at C, and inserting there restores the
  // order.
  auto place = FPackages.end();
  if (replacing)
    ForgetPackageLocked(fileName, place);
  FPackages.insert(place, {fileName, package});
  // Runs after the old entry was forgotten, so IDs the new version no longer defines do not stay
  // behind.
  for (const std::string& key : keys)
    FActionIndex[key] = fileName;
  if (registersOptions)
    FOptionIndex[IndexKey(package->GetOptions()->GetGUID())] = fileName;
  return std::nullopt;
}

void TZBCustomActionServices::RegisterActionTypes(const IZBUserActionPackageDefPtr& package)
{
  const ICoreCustomActionRegisterPtr actionRegister = CustomActionRegister();
  // Remembers what has been registered so far, as the rollback must not touch actions that were
  // not reached.
  std::vector<std::string> registered;
  try {
    for (int i = 0; i < package->GetActionCount(); ++i) {
      const IZBUserActionDefPtr action = package->GetAction(i);
      const TZBActionClass actionClass = CustomActionClass(action->GetActionImplType());
      // An action without a class is left out of the registry, yet FindActionDef still finds it
      // because ClaimPackage has indexed it.
      if (!actionClass)
        continue;
      TCustomActionRegoRec registration;
      registration.Name = action->GetActionName();
      registration.Category = action->GetCategory();
      registration.Package = package->GetFileName();
      registration.ActionClass = actionClass;
      registration.Bitmap = IconFromString(action->GetIconString());
      registration.CustomActionID = action->GetActionID();
      registration.SerializeAs = action->GetSerializeAs();
      registration.SearchKeyWords = action->GetSearchKeyWords();
      actionRegister->RegisterCustomAction(registration);
      // Added only once the registration has succeeded, so an action that raised is not
      // unregistered by the rollback.
      registered.push_back(IndexKey(action->GetActionID()));
    }
  } catch (...) {
    UnregisterActionTypes(package, registered);
    throw;
  }
}

// The IDs must be index keys in lower case. The package is walked as well because the registry
// needs the name and category of each action, which the keys do not hold.
void TZBCustomActionServices::UnregisterActionTypes(const IZBUserActionPackageDefPtr& package,
                                                    const std::vector<std::string>& actionIDs)
{
  const ICoreCustomActionRegisterPtr actionRegister = CustomActionRegister();
  for (int i = 0; i < package->GetActionCount(); ++i) {
    const IZBUserActionDefPtr action = package->GetAction(i);
    if (std::find(actionIDs.begin(), actionIDs.end(), IndexKey(action->GetActionID())) != actionIDs.end())
      actionRegister->UnregisterCustomAction(action->GetActionName(), action->GetCategory(), action->GetActionID());
  }
}

std::vector<std::string> TZBCustomActionServices::ForgetPackage(const std::string& fileName)
{
  // The lock ends with this method, so the caller can pass the returned IDs to the registry
  // without holding it.
  std::unique_lock lock(FLock);
  auto place = FPackages.end();
  return ForgetPackageLocked(fileName, place);
}

// Returns copies, which lets RegisterPackage call the registry after the lock is released.
std::vector<std::string> TZBCustomActionServices::IndexedActionIDs(const std::string& fileName)
{
  std::shared_lock lock(FLock);
  std::vector<std::string> keys;
  for (const auto& [key, file] : FActionIndex)
    if (file == fileName)
      keys.push_back(key);
  return keys;
}

std::vector<std::string> TZBCustomActionServices::ForgetPackageLocked(const std::string& fileName,
                                                                      std::vector<TLoadedPackage>::iterator& place)
{
  const auto entry = std::find_if(FPackages.begin(), FPackages.end(),
                                  [&](const TLoadedPackage& loaded) { return loaded.FileName == fileName; });
  // Set even when nothing is found, so that ClaimPackage can insert at the end.
  place = entry;
  if (entry == FPackages.end())
    return {};
  // This copy keeps the package alive for the loops below; the erase destroys the entry and makes
  // its iterator invalid.
  const IZBUserActionPackageDefPtr package = entry->Package;
  // Points to the entry after the erased one and holds only until FPackages changes again, so it
  // has to be used under the same lock.
  place = FPackages.erase(entry);
  std::vector<std::string> removed;
  for (int i = 0; i < package->GetActionCount(); ++i) {
    const std::string key = IndexKey(package->GetAction(i)->GetActionID());
    // An ID that now points to another file is left alone, because it belongs to that package.
    if (const auto found = FActionIndex.find(key); found != FActionIndex.end() && found->second == fileName) {
      FActionIndex.erase(found);
      removed.push_back(key);
    }
  }
  // ClaimPackage overwrites an options ID without a test, so the file is compared here too before
  // the entry is erased.
  if (const IZBUserOptionsDefPtr options = package->GetOptions())
    if (const auto found = FOptionIndex.find(IndexKey(options->GetGUID()));
        found != FOptionIndex.end() && found->second == fileName)
      FOptionIndex.erase(found);
  return removed;
}

void TZBCustomActionServices::RegisterOptionsPage(const IZBUserOptionsDefPtr& options)
{
  const std::string optionsID = options->GetGUID();
  const std::shared_ptr<IZBOptionsDef> registered = OptionsDef();
  // Compares IDs without regard to case and leaves an existing page as it is, which makes repeated
  // loads of a package harmless here.
  for (int i = 0; i < registered->GetCount(); ++i)
    if (const std::optional<TOptionInfo> info = registered->GetOptionInfo(i);
        info && Platform::SameName(info->OptionTypeID, optionsID))
      return;
  // Built from the lower-case ID, so one options ID gives one resource name however it is spelt.
  const std::string iconResource = "CustomOptions" + IndexKey(optionsID);
  // The icon is registered before the page because the options service receives only its resource
  // name.
  TActionImageResources::Register(iconResource, *IconFromString(options->GetIconString()));
  CustomOptionsService()->RegisterCustomOptions(optionsID, options->GetSearchKeyWords(), iconResource);
}

bool TZBCustomActionServices::ReloadPackage(const std::string& fileName)
{
  // A file that is not loaded raises here, whereas UnloadPackage just returns false for it.
  const IZBUserActionPackageDefPtr package = FindLoaded(fileName);
  if (!package)
    throw Exception("Package file not loaded : " + fileName);
  // A package loaded at 10:05 from a file dated 10:00 is current and nothing is read; once the
  // file is saved at 10:10, it is read again. Equal times count as current.
  if (TPathUtils::FileExists(fileName) && package->GetLastLoaded() >= TFileInfo::GetFileDateTime(fileName))
    return true;
  // The package is unloaded before the exception is raised, so the definitions of a deleted file
  // are not found afterwards.
  if (!TPathUtils::FileExists(fileName)) {
    UnloadPackage(fileName);
    throw Exception("Package file not found : " + fileName);
  }
  // The new version is read while the old one serves, then takes its place;
  // a version that fails leaves neither loaded.
  if (LoadPackageFile(fileName, true, {}, package))
    return true;
  // Needed when the new version failed before its claim, with the old entry still listed. After a
  // later failure the entry is already gone and this call does nothing.
  UnloadPackage(fileName);
  return false;
}

bool TZBCustomActionServices::UnloadPackage(const std::string& fileName)
{
  const IZBUserActionPackageDefPtr package = FindLoaded(fileName);
  if (!package)
    return false;
  // The indexes are emptied before the registry is called, so look-ups stop finding the package
  // first. If another thread has forgotten it meanwhile, the ID list is empty and nothing is
  // unregistered twice.
  UnregisterActionTypes(package, ForgetPackage(fileName));
  return true;
}

void TZBCustomActionServices::ReloadAllPackages()
{
  // The names are copied first because ReloadPackage takes the lock itself and changes the list
  // being walked.
  std::vector<std::string> fileNames;
  {
    std::shared_lock lock(FLock);
    // Walks the load order backwards and skips bare file names: "packs/A.pkg" is reloaded, while
    // "A.pkg", having no folder, is left as it is.
    for (auto entry = FPackages.rbegin(); entry != FPackages.rend(); ++entry)
      if (Platform::ExtractFileName(entry->FileName) != entry->FileName)
        fileNames.push_back(entry->FileName);
  }
  const ICoreCustomActionRegisterPtr actionRegister = CustomActionRegister();
  std::string failures;
  actionRegister->BeginUpdate();
  try {
    // A failure does not stop the rest. Each is noted, with its text when it raised, and one
    // exception at the end names them all.
    for (const std::string& fileName : fileNames) {
      try {
        if (!ReloadPackage(fileName))
          failures += fileName + "\r\n";
      } catch (const Exception& error) {
        failures += fileName + ": " + error.Message() + "\r\n";
      }
    }
  } catch (...) {
    actionRegister->EndUpdate();
    throw;
  }
  // Comes before the summary exception, so the registry has finished its update by the time the
  // caller hears of failures.
  actionRegister->EndUpdate();
  if (!failures.empty())
    throw Exception("The following packages failed to reload:\r\n" + failures);
}

IZBUserActionPackageDefPtr TZBCustomActionServices::RegisterOrRaise(const IZBUserActionPackageDefPtr& package,
                                                                    const std::string& fileName, bool isIDE)
{
  package->SetFileName(fileName);
  // A stream load raises its failure to the caller and does not use the error callback; only the
  // message is kept, not the reason.
  if (const std::optional<TPackageReport> failure = RegisterPackage(package, isIDE, {}))
    throw Exception(failure->Message);
  return package;
}

IZBUserActionPackageDefPtr TZBCustomActionServices::LoadPackageFromStream(Platform::TStream& stream,
                                                                          const std::string& fileName, bool isIDE)
{
  const IZBUserActionPackageDefPtr package = TCoreIoC::Resolve<IZBUserActionPackageDef>();
  std::string errorText;
  // The package is read without a file name; RegisterOrRaise sets the name given by the caller
  // once reading has succeeded.
  if (!package->LoadFromStream(stream, {}, errorText))
    throw Exception("Package " + fileName + " could not be read: " + errorText);
  return RegisterOrRaise(package, fileName, isIDE);
}

IZBUserActionPackageDefPtr TZBCustomActionServices::LoadEncryptedPackageFromStream(Platform::TStream& stream,
                                                                                   const std::string& fileName,
                                                                                   bool isIDE)
{
  Platform::TMemoryStream plain;
  // Decryption starts at the beginning of the stream, wherever the caller left the position.
  stream.SetPosition(0);
  TCryptoUtils::DecryptStream(stream, plain, TCryptoUtils::BuiltInKey(TBuiltInKey::bkActionPackage));
  // Decrypting leaves the position behind the data written, so it is moved back before the package
  // is read from this buffer.
  plain.SetPosition(0);
  return LoadPackageFromStream(plain, fileName, isIDE);
}

// The shared pointer returned keeps the package usable even if it is unloaded right after the
// call.
IZBUserActionPackageDefPtr TZBCustomActionServices::FindLoaded(const std::string& fileName)
{
  std::shared_lock lock(FLock);
  for (const TLoadedPackage& loaded : FPackages)
    if (loaded.FileName == fileName)
      return loaded.Package;
  return nullptr;
}

IZBUserActionPackageDefPtr TZBCustomActionServices::PackageOf(const std::map<std::string, std::string>& index,
                                                              const std::string& key)
{
  // One lock covers both steps, so the package cannot be removed between finding its file name and
  // finding its entry.
  std::shared_lock lock(FLock);
  const auto found = index.find(key);
  if (found == index.end())
    return nullptr;
  for (const TLoadedPackage& loaded : FPackages)
    if (loaded.FileName == found->second)
      return loaded.Package;
  return nullptr;
}

// Makes a single step: a replacement ID is not looked up again. The old ID matches in any case,
// and an ID without an alias comes back exactly as given.
std::string TZBCustomActionServices::ResolveActionTypeID(const std::string& actionTypeID)
{
  for (const auto& [oldID, newID] : ActionTypeAliases)
    if (Platform::SameName(oldID, actionTypeID))
      return std::string(newID);
  return actionTypeID;
}

IZBUserActionDefPtr TZBCustomActionServices::FindActionDef(const std::string& actionTypeID)
{
  // The new ID serves for both the index and the search in the package, since the definition bears
  // only that one.
  const std::string resolved = ResolveActionTypeID(actionTypeID);
  const IZBUserActionPackageDefPtr package = PackageOf(FActionIndex, IndexKey(resolved));
  if (!package)
    return nullptr;
  // The index leads only to the package, so its actions are searched for the one with the ID.
  for (int i = 0; i < package->GetActionCount(); ++i)
    if (const IZBUserActionDefPtr action = package->GetAction(i); Platform::SameName(action->GetActionID(), resolved))
      return action;
  return nullptr;
}

IZBUserActionPackageDefPtr TZBCustomActionServices::FindActionPackage(const std::string& actionTypeID)
{
  return PackageOf(FActionIndex, IndexKey(ResolveActionTypeID(actionTypeID)));
}

// Options IDs have no aliases, so the ID is used as given apart from its case.
IZBUserOptionsDefPtr TZBCustomActionServices::FindOptionsDef(const std::string& optionsID)
{
  const IZBUserActionPackageDefPtr package = FindOptionsPackage(optionsID);
  return package ? package->GetOptions() : nullptr;
}

IZBUserActionPackageDefPtr TZBCustomActionServices::FindOptionsPackage(const std::string& optionsID)
{
  return PackageOf(FOptionIndex, IndexKey(optionsID));
}

void TZBCustomActionServices::Clear()
{
  // Empties this service's own state only; the registries are not called, so unload packages first
  // if their action types have to go as well.
  std::unique_lock lock(FLock);
  FPackages.clear();
  FActionIndex.clear();
  FOptionIndex.clear();
  // Without callbacks later loads run silently, and LoadPackages no longer drops missing files
  // from the saved list.
  FPackageErrorCallback = nullptr;
  FPackageFeedbackCallback = nullptr;
}

void TZBCustomActionServices::SetPackageErrorCallback(TPackageLoadErrorCallback callback)
{
  // Waits for readers to finish copying the old callback. An empty callback turns error reports
  // off.
  std::unique_lock lock(FLock);
  FPackageErrorCallback = std::move(callback);
}

void TZBCustomActionServices::SetPackageFeedbackCallback(TPackageLoadFeedbackProc callback)
{
  std::unique_lock lock(FLock);
  FPackageFeedbackCallback = std::move(callback);
}

// How the options service makes and files the object of a package's
// options page.
std::optional<TCustomOptionsDefinition> PackageOptionsDefinition(const std::string& optionsID)
{
  const IZBUserOptionsDefPtr options = TCoreCustomActions::Services()->FindOptionsDef(optionsID);
  if (!options)
    return std::nullopt;
  // The function that makes the object captures nothing, so it does not depend on the package
  // staying loaded; each call gives a new object.
  return TCustomOptionsDefinition{
    options->GetCategory(), options->GetTitle(), options->GetOptionsLocation() == TZBOptionsSaveLocation::olUser,
    [] { return std::shared_ptr<TZBOptionsObject>(std::make_shared<TZBUserOptionsObject>()); }};
}

} // namespace

IZBCustomActionServicesPtr TCoreCustomActions::Services()
{
  // Resolved on each call and not kept, so no pointer held here outlives
  // ShutdownCustomActionServices.
  return TCoreIoC::Resolve<IZBCustomActionServices>();
}

namespace {

THostHook<std::string>& PackageLoadingHintText()
{
  // Created on first use, so the hint can be set early in start-up.
  static THostHook<std::string> hint;
  return hint;
}

} // namespace

void SetPackageLoadingHint(const std::string& hint)
{
  PackageLoadingHintText().Set(hint);
}

std::string PackageLoadingHint()
{
  return PackageLoadingHintText().Get();
}

void RegisterCustomActionServices()
{
  // Registered as a single shared instance, which the package list depends on: with a new object
  // per Resolve, each caller would see an empty list.
  TCoreIoCRegister::RegisterType<IZBCustomActionServices, TZBCustomActionServices>(true);
  // Lets the options service find package pages by ID, through the same index that FindOptionsDef
  // uses.
  SetCustomOptionsLookup(PackageOptionsDefinition);
}

void ShutdownCustomActionServices()
{
  // Drops the container's reference; a caller that still holds the service keeps it alive until it
  // lets go.
  TCoreIoC::ReleaseSingleton<IZBCustomActionServices>();
}

TZBActionClass CustomActionClass(TZBUserActionImplType kind)
{
  const auto index = static_cast<std::size_t>(kind);
  // A class set directly wins over a source.
  if (const TZBActionClass actionClass = ActionClasses()[index].load())
    return actionClass;
  // The source is asked on every call and its answer is not stored, so it may return null now and
  // a class later.
  const TCustomActionClassSource source = ActionClassSources()[index].load();
  return source ? source() : nullptr;
}

void SetCustomActionClass(TZBUserActionImplType kind, TZBActionClass actionClass)
{
  // Storing null empties the slot, after which the source for this type, if there is one, decides
  // again.
  ActionClasses()[static_cast<std::size_t>(kind)].store(actionClass);
}

void SetCustomActionClassSource(TZBUserActionImplType kind, TCustomActionClassSource source)
{
  // Packages loaded earlier are not revisited: actions skipped for lack of a class stay
  // unregistered until their package is loaded again.
  ActionClassSources()[static_cast<std::size_t>(kind)].store(source);
}

} // namespace Kavlo
