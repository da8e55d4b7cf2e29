/*
 * Opens module packages with the dynamic loader, runs their start-up and registration entries, and
 * keeps the handles beside the list items. LoadPackages fills the known list from the option
 * stores or from an exclusive list and passes each module item to LoadAndRegisterModule;
 * LoadPackage does the same for a single package. Failures travel as exceptions out of the
 * helpers; LoadPackages turns them into error callbacks, while LoadPackage lets them through. A
 * null handle marks an item whose module is not loaded, and unloading sets the handles back to
 * null.
 */
#include "Core/Packages/Kavlo.Core.Packages.LoaderService.h"

#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Packages/Kavlo.Core.Packages.Context.h"
#include "Core/Packages/Kavlo.Core.Packages.List.h"
#include "Platform/Kavlo.Platform.FileNames.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

#include <dlfcn.h>

#include <set>

namespace Kavlo {

namespace {

using Platform::ExtractFileName;

constexpr std::string_view cModulePackageExtension = ".so";

std::string PathOf(const std::string& item)
{
  // Without a "=", find returns npos and substr yields the whole item, so a bare path works as
  // well.
  return item.substr(0, item.find('='));
}

// Releases a module handle. Modules are opened so that their code stays
// mapped: their start-up enters classes into the engine's registries, which
// keep pointers into the module.
void FreeModule(TModuleHandle module)
{
  if (module)
    ::dlclose(module);
}

std::string LastLoaderError()
{
  // dlerror also clears the message it returns, so it is read once and kept.
  const char* error = ::dlerror();
  return error ? error : "unknown error";
}

// Opens a module and runs its "Initialize".
TModuleHandle LoadModule(const std::string& path)
{
  ::dlerror();
  // RTLD_NOW makes a module with unresolved functions fail here instead of at its first call, and
  // RTLD_LOCAL keeps its symbols from satisfying those of modules loaded later.
  TModuleHandle module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!module)
    throw EPackageError("Unable to load package " + path + ": " + LastLoaderError());
  const auto initialize = reinterpret_cast<TPackageInitializeProc>(::dlsym(module, "Initialize"));
  if (!initialize) {
    FreeModule(module);
    throw EPackageError(ExtractFileName(path) + " is not a valid package: it exports no \"Initialize\"");
  }
  try {
    initialize();
  } catch (...) {
    // The caller never receives the handle when the start-up throws, so it is released here.
    FreeModule(module);
    throw;
  }
  return module;
}

// Loads a module and calls its "ZBRegister"; its action types record the
// path as their package. A module without the entry is released again.
TModuleHandle LoadAndRegisterModule(const std::string& packageName, IPackageLoadContext& context)
{
  const std::string path = NormalisePackagePath(packageName);
  TModuleHandle module = LoadModule(path);
  try {
    // Has to precede the registration call, during which the action types pick up this path.
    ActionServiceInternal()->SetCurrentPackage(path);
    const auto registerProc = reinterpret_cast<TPackageRegisterProc>(::dlsym(module, "ZBRegister"));
    // A missing "ZBRegister" is no error: the null result leaves the item without a module, and
    // nothing is reported.
    if (!registerProc) {
      FreeModule(module);
      return nullptr;
    }
    registerProc(context);
  } catch (...) {
    FreeModule(module);
    throw;
  }
  return module;
}

bool IsModulePackage(const std::string& path)
{
  return Platform::SameName(Platform::ExtractFileExt(path), cModulePackageExtension);
}

} // namespace

const std::string& TPackageList::Strings(int index) const
{
  return Item(index).Text;
}

void TPackageList::Add(std::string item)
{
  FItems.push_back({std::move(item), nullptr});
}

void TPackageList::Delete(int index)
{
  // Called for its range check alone, since erase on a bad position is undefined.
  Item(index);
  FItems.erase(FItems.begin() + index);
}

int TPackageList::PackageIndex(const std::string& packageName) const
{
  const std::string path = PathOf(packageName);
  for (int i = 0; i < Count(); ++i)
    if (PathOf(FItems[static_cast<std::size_t>(i)].Text) == path)
      return i;
  return -1;
}

bool TPackageList::PackageInList(const std::string& packageName, bool checkLoaded) const
{
  const int index = PackageIndex(packageName);
  // An index of -1 stops the evaluation before GetHModules, which would throw on it.
  return index >= 0 && (!checkLoaded || GetHModules(index));
}

void TPackageList::RemovePackage(const std::string& packageName)
{
  const int index = PackageIndex(packageName);
  if (index >= 0)
    Delete(index);
}

// For "a.so;;b.so" the pieces end at 4, 5 and 10, giving "a.so", "" and "b.so". At the last piece
// find returns npos, which min cuts down to the text's length; start then lies past the end and
// the loop stops.
void TPackageList::LoadFromCommaDelimitedList(const std::string& AExclusive)
{
  std::size_t start = 0;
  while (start < AExclusive.size()) {
    const std::size_t end = std::min(AExclusive.find(';', start), AExclusive.size());
    Add(AExclusive.substr(start, end - start));
    start = end + 1;
  }
}

TModuleHandle TPackageList::GetHModules(int ndx) const
{
  return Item(ndx).Module;
}

void TPackageList::SetHModules(int ndx, TModuleHandle newValue)
{
  Item(ndx);
  FItems[static_cast<std::size_t>(ndx)].Module = newValue;
}

const TPackageList::TItem& TPackageList::Item(int index) const
{
  if (index < 0 || index >= Count())
    throw Platform::EArgumentOutOfRangeException("Package list index out of bounds (" + std::to_string(index) + ")");
  return FItems[static_cast<std::size_t>(index)];
}

TCorePackageLoaderService::~TCorePackageLoaderService()
{
  // The list items hold raw handles and do not close them on their own.
  UnloadPackages();
}

void TCorePackageLoaderService::RegisterTypes()
{
  TCoreIoCRegister::RegisterType<ICorePackageLoaderService, TCorePackageLoaderService>(true);
}

bool TCorePackageLoaderService::LoadPackages(bool isIDE, bool showFileNames,
                                             const TPackageLoadProgressCallback& progress, const std::string& exclusive)
{
  const auto context = std::make_shared<TPackageLoadContext>(isIDE);
  if (!exclusive.empty()) {
    // An exclusive list bypasses the option stores, so whether a package is disabled there plays
    // no part.
    FKnownPackages.LoadFromCommaDelimitedList(exclusive);
  } else {
    const std::shared_ptr<TZBPackagesList> packages = GetPackagesList();
    packages->Load();
    for (int i = 0; i < packages->GetPackageCount(); ++i)
      if (packages->GetPackageEnabled(i))
        FKnownPackages.Add(packages->GetPackageFileName(i) + "=" + packages->GetPackageDescription(i));
  }

  // File names tried in this pass. Two paths ending in the same name count as one package: after
  // "/a/x.so", an entry "/b/x.so" is reported as already loaded.
  std::set<std::string> loadedNow;
  for (int i = 0; i < FKnownPackages.Count(); ++i) {
    const std::string item = FKnownPackages.Strings(i);
    const std::string path = PathOf(item);
    // Action definition packages share the known list but are no shared objects; they keep a null
    // handle and get no description entry, so positions in FKnownPackageDescriptions can differ
    // from those in the list.
    if (!IsModulePackage(path))
      continue;
    const std::size_t equals = item.find('=');
    const std::string description = equals == std::string::npos ? std::string() : item.substr(equals + 1);
    // An item without a "=" is entered under its full text.
    FKnownPackageDescriptions.push_back(equals == std::string::npos ? item : description);

    const std::string fileName = ExtractFileName(path);
    if (!FKnownPackages.GetHModules(i) && !loadedNow.contains(fileName)) {
      if (progress)
        progress("Loading  : " + (showFileNames ? path : description + "..."));
      // Noted before the attempt, so a second entry of the same name is not tried again even when
      // the first one fails.
      loadedNow.insert(fileName);
      try {
        FKnownPackages.SetHModules(i, LoadAndRegisterModule(path, *context));
      } catch (const std::exception& error) {
        // The loop goes on after a failure, so one bad module does not keep the rest from loading.
        ReportError(TPackageErrorReason::erLoadingError, path, error.what());
      }
    } else {
      ReportError(TPackageErrorReason::erAlreadyLoaded,
                  path + " (" + (description.empty() ? " - No Description - " : description) + ")", {});
    }
  }
  // The empty text tells the listener that the pass is over.
  if (progress)
    progress({});
  // Otherwise action types registered later would still be put down to the last module.
  ActionServiceInternal()->SetCurrentPackage({});
  return true;
}

void TCorePackageLoaderService::UnloadPackages()
{
  UnloadPackageList(&FKnownPackages);
  UnloadPackageList(&FDynamicallyLoadedPackages);
}

bool TCorePackageLoaderService::IsPackageLoaded(const std::string& packageName)
{
  return FKnownPackages.PackageInList(packageName, true) || FDynamicallyLoadedPackages.PackageInList(packageName, true);
}

void TCorePackageLoaderService::UnloadPackageList(TPackageList* list)
{
  if (!list)
    return;
  for (int i = 0; i < list->Count(); ++i) {
    FreeModule(list->GetHModules(i));
    // Clearing the handle makes repeated unloading harmless: the destructor unloads again after an
    // explicit UnloadPackages, and a second dlclose on the same handle would be an error.
    list->SetHModules(i, nullptr);
  }
}

bool TCorePackageLoaderService::LoadPackage(const std::string& packageName, const IPackageLoadContextPtr& context)
{
  if (FKnownPackages.PackageInList(packageName, true))
    return true;
  FKnownPackages.Add(packageName + "=" + ExtractFileName(packageName));
  // Items are appended at the end, so the new one has the last index.
  const int index = FKnownPackages.Count() - 1;
  FKnownPackages.SetHModules(index, LoadAndRegisterModule(packageName, *context));
  // False means that the module has no "ZBRegister"; other failures leave by exception.
  return FKnownPackages.GetHModules(index) != nullptr;
}

void TCorePackageLoaderService::ReportError(TPackageErrorReason reason, const std::string& package,
                                            const std::string& message) const
{
  // Without a callback the error is dropped silently.
  if (FErrorCallback)
    FErrorCallback(reason, package, message);
}

ICorePackageLoaderServicePtr CorePackageLoaderService()
{
  return TCoreIoC::Resolve<ICorePackageLoaderService>();
}

} // namespace Kavlo
