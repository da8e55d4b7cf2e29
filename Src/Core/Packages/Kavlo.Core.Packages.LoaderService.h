#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.Exception.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Loads module packages (shared objects that add action types) into the
// process and calls their registration entry.
namespace Kavlo {

class IPackageLoadContext;
using IPackageLoadContextPtr = std::shared_ptr<IPackageLoadContext>;

// A module package that cannot be loaded or is no package.
class KAVLO_API EPackageError : public Exception
{
public:
  using Exception::Exception;
};

// The platform's handle of a loaded module; nullptr when not loaded.
using TModuleHandle = void*;

// Items "path=description" (the description may be missing), each with the
// handle of its loaded module. Paths compare exactly.
class KAVLO_API TPackageList
{
public:
  // An index outside 0..Count()-1 raises EArgumentOutOfRangeException in
  // every method that takes one.
  int Count() const { return static_cast<int>(FItems.size()); }
  const std::string& Strings(int index) const;
  void Add(std::string item);
  void Delete(int index);

  // The first item whose path (the text before the first "=") equals the
  // path of packageName; -1 when none does.
  int PackageIndex(const std::string& packageName) const;
  // checkLoaded: the item must also have a module.
  bool PackageInList(const std::string& packageName, bool checkLoaded) const;
  // Removes the first item of that path; nothing when none has it.
  void RemovePackage(const std::string& packageName);
  // Appends the pieces of a ";"-separated text; a piece between two
  // separators is appended empty, a trailing empty piece is not.
  void LoadFromCommaDelimitedList(const std::string& AExclusive);
  // The module of an item.
  TModuleHandle GetHModules(int ndx) const;
  void SetHModules(int ndx, TModuleHandle newValue);

private:
  struct TItem
  {
    std::string Text;
    TModuleHandle Module = nullptr;
  };
  const TItem& Item(int index) const;

  std::vector<TItem> FItems;
};

enum class TPackageErrorReason { erLoadingError, erAlreadyLoaded, erCustomErrorMessage };

using TPackageLoadErrorCallback =
  std::function<void(TPackageErrorReason reason, const std::string& package, const std::string& message)>;
using TPackageLoadProgressCallback = std::function<void(const std::string& text)>;

class KAVLO_API ICorePackageLoaderService : public virtual IInterface
{
public:
  // Loads the enabled known packages, or only those of the ";"-separated
  // exclusive list when it is not empty. Always true: a package that fails
  // goes to the error callback, never raises.
  virtual bool LoadPackages(bool isIDE, bool showFileNames, const TPackageLoadProgressCallback& progress,
                            const std::string& exclusive) = 0;
  // Releases the modules of the known and the dynamically loaded packages.
  virtual void UnloadPackages() = 0;
  virtual bool IsPackageLoaded(const std::string& packageName) = 0;
  // Releases the module of every item that has one; the items stay.
  virtual void UnloadPackageList(TPackageList* list) = 0;
  // The loader's lists and settings; plain fields.
  virtual TPackageList& GetKnownPackages() = 0;
  virtual TPackageList& GetDisabledPackages() = 0;
  virtual TPackageList& GetDynamicallyLoadedPackages() = 0;
  virtual const std::vector<std::string>& GetKnownPackageDescriptions() = 0;
  virtual TPackageLoadErrorCallback GetErrorCallback() = 0;
  virtual void SetErrorCallback(TPackageLoadErrorCallback callback) = 0;
  // Loads one package unless it is loaded already; raises EPackageError for
  // a module that does not load or is no package, and what its entries
  // raise. Whether the package registered.
  virtual bool LoadPackage(const std::string& packageName, const IPackageLoadContextPtr& context) = 0;
};

using ICorePackageLoaderServicePtr = std::shared_ptr<ICorePackageLoaderService>;

// The loader. A module is opened by an absolute path only (a relative one is
// taken from the program's folder, never searched for), must export
// "Initialize", and is kept only when it also exports "ZBRegister". No lock:
// hosts call it on their main thread before runs start.
class KAVLO_API TCorePackageLoaderService : public TWeakReferencedObject, public virtual ICorePackageLoaderService
{
public:
  // Unloads every module.
  ~TCorePackageLoaderService() override;

  // Registers the loader as the container's singleton.
  static void RegisterTypes();

  // ICorePackageLoaderService, documented there.
  bool LoadPackages(bool isIDE, bool showFileNames, const TPackageLoadProgressCallback& progress,
                    const std::string& exclusive) override;
  void UnloadPackages() override;
  bool IsPackageLoaded(const std::string& packageName) override;
  void UnloadPackageList(TPackageList* list) override;
  TPackageList& GetKnownPackages() override { return FKnownPackages; }
  TPackageList& GetDisabledPackages() override { return FDisabledPackages; }
  TPackageList& GetDynamicallyLoadedPackages() override { return FDynamicallyLoadedPackages; }
  const std::vector<std::string>& GetKnownPackageDescriptions() override { return FKnownPackageDescriptions; }
  TPackageLoadErrorCallback GetErrorCallback() override { return FErrorCallback; }
  void SetErrorCallback(TPackageLoadErrorCallback callback) override { FErrorCallback = std::move(callback); }
  bool LoadPackage(const std::string& packageName, const IPackageLoadContextPtr& context) override;

private:
  void ReportError(TPackageErrorReason reason, const std::string& package, const std::string& message) const;

  TPackageList FDynamicallyLoadedPackages;
  TPackageList FKnownPackages;
  TPackageList FDisabledPackages;
  TPackageLoadErrorCallback FErrorCallback;
  std::vector<std::string> FKnownPackageDescriptions;
};

// The container's loader, made on first use.
KAVLO_API ICorePackageLoaderServicePtr CorePackageLoaderService();

} // namespace Kavlo
