#pragma once

#include "Core/Packages/Kavlo.Core.Packages.LoaderService.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.PackageDefs.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <functional>
#include <memory>
#include <string>

namespace Kavlo::Platform {
class TStream;
}

namespace Kavlo {
class TClassMeta;
}

// The custom action service: the process-wide owner of the loaded action
// definition packages. Hosts load, reload and unload packages; actions,
// option objects and the action info look definitions up.
namespace Kavlo {

using TPackageLoadFeedbackProc = std::function<void(const std::string& message)>;

class KAVLO_API IZBCustomActionServices : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{518C6F9A-1A2E-4EBB-BCE0-E6826B454574}");

  // Always false and 0: kept for hosts that ask.
  virtual bool GetLoaded() = 0;
  virtual int GetLoadErrorCount() = 0;
  virtual int GetPackageCount() = 0;
  // Loads the ";"-separated packageList, or, when it is empty, the enabled
  // packages of the package list and then the new package files of folder
  // (adding them to the list). Failures go to the error callback; always false.
  virtual bool LoadPackages(const std::string& folder, bool isIDE, bool verbose, const std::string& packageList) = 0;
  // True when the loaded package is as new as its file, else whether the
  // reload succeeded. The new version takes the old one's place in one step:
  // a look-up meanwhile (a running action's) finds the old or the new
  // definition; a version that fails leaves neither loaded. Raises "Package
  // file not loaded : <file>" and "Package file not found : <file>".
  virtual bool ReloadPackage(const std::string& fileName) = 0;
  // False when the package is not loaded.
  virtual bool UnloadPackage(const std::string& fileName) = 0;
  // Reloads every package loaded from a path; raises with the list of the
  // packages that failed.
  virtual void ReloadAllPackages() = 0;
  // Loads and registers a package read from a plain or an encrypted stream;
  // raises what fails instead of reporting it.
  virtual IZBUserActionPackageDefPtr LoadPackageFromStream(Platform::TStream& stream, const std::string& fileName,
                                                           bool isIDE) = 0;
  virtual IZBUserActionPackageDefPtr LoadEncryptedPackageFromStream(Platform::TStream& stream,
                                                                    const std::string& fileName, bool isIDE) = 0;
  // Look-ups by ID without regard to case; nullptr at any miss. Action type
  // IDs of older packages find the definitions that replace them.
  virtual IZBUserActionDefPtr FindActionDef(const std::string& actionTypeID) = 0;
  virtual IZBUserOptionsDefPtr FindOptionsDef(const std::string& optionsID) = 0;
  virtual IZBUserActionPackageDefPtr FindActionPackage(const std::string& actionTypeID) = 0;
  virtual IZBUserActionPackageDefPtr FindOptionsPackage(const std::string& optionsID) = 0;
  // The ID that replaces an old action type ID; any other ID unchanged.
  virtual std::string ResolveActionTypeID(const std::string& actionTypeID) = 0;
  // Forgets every package and both callbacks; the service stays usable.
  virtual void Clear() = 0;
  // An empty callback switches reporting off.
  virtual void SetPackageErrorCallback(TPackageLoadErrorCallback callback) = 0;
  virtual void SetPackageFeedbackCallback(TPackageLoadFeedbackProc callback) = 0;
};

using IZBCustomActionServicesPtr = std::shared_ptr<IZBCustomActionServices>;

class KAVLO_API TCoreCustomActions
{
public:
  TCoreCustomActions() = delete;

  // The service of the process, from the service container.
  static IZBCustomActionServicesPtr Services();
};

// Registers the service as the container's singleton, and lets the options
// service find the options pages of loaded packages.
KAVLO_API void RegisterCustomActionServices();
// Makes the container drop its instance; the instance goes with its last user.
KAVLO_API void ShutdownCustomActionServices();

// How the host loads packages, said in the error of an action whose
// package is not loaded: a sentence, "" (the default) for none. Any thread.
KAVLO_API void SetPackageLoadingHint(const std::string& hint);
KAVLO_API std::string PackageLoadingHint();

// The action class (a TZBActionClass) that runs definitions of an
// implementation kind; nullptr while none is set, and definitions of that
// kind are then indexed but not registered as action types. The runtimes of
// the kinds set their classes at start-up. Safe to use from any thread.
KAVLO_API const TClassMeta* CustomActionClass(TZBUserActionImplType kind);
KAVLO_API void SetCustomActionClass(TZBUserActionImplType kind, const TClassMeta* actionClass);
// Where CustomActionClass finds a kind's class, asked each time while no
// class is set: for a runtime whose presence costs a look at the system,
// which then waits for the first definition of its kind. Any thread.
using TCustomActionClassSource = const TClassMeta* (*)();
KAVLO_API void SetCustomActionClassSource(TZBUserActionImplType kind, TCustomActionClassSource source);

} // namespace Kavlo
