#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/DotNet/Kavlo.Core.DotNet.Managed.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Kavlo {

class IDotNetFrameWorkInfoService;
class IKVCLRHost;

// Told before the cache unloads its domain, so it drops what it holds there.
class KAVLO_API IAppDomainUnloadNotify
{
public:
  virtual void NotifyUnloadPending() = 0;

protected:
  ~IAppDomainUnloadNotify() = default;
};

class KAVLO_API IAssemblyCache : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{3E5B8A41-7D0C-4F6E-B2A9-1C4D8E7F6A52}");

  // Sets the domain up when needed; nullptr when it cannot be.
  virtual TAppDomainPtr GetAppDomain() = 0;
  // Loaded once per domain and kept; nullptr when the domain cannot be set up.
  virtual TManagedAssemblyPtr LoadAssembly(const std::string& name) = 0;
  virtual bool Initialise() = 0;
  // With a domain of our own: tells the listeners, forgets the assemblies and unloads it.
  virtual void UnloadAppDomain() = 0;
  // Forgets the domain and the assemblies without unloading or telling anyone.
  virtual void Reset() = 0;
  virtual bool GetUseCustomAppDomain() = 0;
  // Unloads when the options ask for it at the end of a build.
  virtual void NotifyBuildEnd() = 0;
  virtual void AddUnloadNotify(IAppDomainUnloadNotify* listener) = 0;
  virtual void RemoveUnloadNotify(IAppDomainUnloadNotify* listener) = 0;
};

using IAssemblyCachePtr = std::shared_ptr<IAssemblyCache>;

// What a cache is made of; the process-wide cache takes the process's.
struct KAVLO_API TAssemblyCacheSettings
{
  std::shared_ptr<IKVCLRHost> Host;
  std::shared_ptr<IDotNetFrameWorkInfoService> FrameWorks;
  // The program's folder, with its trailing "/": the domain's base, and the
  // folder of "ActionDefs/Assemblies/".
  std::string ApplicationBase;
  bool UseCustomAppDomain = true;
  std::function<bool()> UnloadOnBuildEnd;
};

// The one domain every assembly of the process loads into, and the
// assemblies loaded there by name. Listeners are called while FLock is
// held and must not add or remove other listeners then.
//
// Locks: FLock (re-entrant) guards everything, reset included; it is held
// across the runtime calls that set the domain up, load and unload.
class KAVLO_API TZBAssemblyCache : public TWeakReferencedObject, public IAssemblyCache
{
public:
  explicit TZBAssemblyCache(TAssemblyCacheSettings settings);

  TAppDomainPtr GetAppDomain() override;
  // The key is a full name ("Foo, Version=...") as it is, else the name
  // without ".dll" or ".exe". A missing assembly found under other framework
  // folders raises the runtime's error extended with their names.
  TManagedAssemblyPtr LoadAssembly(const std::string& name) override;
  // Raises ".NET Framework v4.0 not found." without that framework.
  bool Initialise() override;
  void UnloadAppDomain() override;
  void Reset() override;
  bool GetUseCustomAppDomain() override { return FSettings.UseCustomAppDomain; }
  void NotifyBuildEnd() override;
  void AddUnloadNotify(IAppDomainUnloadNotify* listener) override;
  void RemoveUnloadNotify(IAppDomainUnloadNotify* listener) override;

  // The load key of an assembly name.
  static std::string AssemblyKey(const std::string& name);

private:
  // The folders of "ActionDefs/Assemblies/" that hold the key's file, ", "-joined.
  std::string FoldersHolding(const std::string& key) const;

  TAssemblyCacheSettings FSettings;
  std::recursive_mutex FLock;
  TAppDomainPtr FDomain;
  std::map<std::string, TManagedAssemblyPtr> FAssemblies; // by folded key
  std::vector<IAppDomainUnloadNotify*> FUnloadNotifyList;
};

class ECLRException;

// Whether the error is a missing assembly that the cache found under other
// framework folders, its message naming them.
KAVLO_API bool NamesOtherCLRVersions(const ECLRException& error);

// The process-wide cache over the program's folder and the runtime's
// frameworks; made on first use.
KAVLO_API IAssemblyCachePtr CoreAssemblyCache();

} // namespace Kavlo
