#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/DotNet/Kavlo.Core.DotNet.Managed.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace Kavlo {

class IDotNetFrameWorkInfoService;

// The framework whose runtime is hosted and whose folder is probed.
inline constexpr const char* cHostedFramework = "v4.0";

enum class TCLRRuntimeType { rtWorkstation, rtServer };

// Where a new application domain finds its assemblies.
struct KAVLO_API TAppDomainSetup
{
  std::string ApplicationBase;
  std::string PrivateBinPath; // folders below ApplicationBase, joined by ";"
};

using TAppDomainSetupPtr = std::shared_ptr<TAppDomainSetup>;

// The .NET runtime of the process as hosts, the assembly cache and the
// bridge use it: started once, stopped for good.
class KAVLO_API IKVCLRHost : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{8C0F2E7A-93B4-4B1D-A6E1-5D2C7F0B3E44}");

  virtual bool GetStarted() = 0;
  // False for ever once Stop has run.
  virtual bool GetCanStart() = 0;
  // Starts the runtime of the version ("v4.0.30319"); false when it is
  // already started, stopped, or cannot start that version.
  virtual bool Start(const std::string& version, TCLRRuntimeType runtimeType, std::uint32_t startupFlags) = 0;
  virtual void Stop() = 0;
  // Raise "CLR not loaded!" unless started.
  virtual TAppDomainPtr GetDefaultDomain() = 0;
  virtual TAppDomainSetupPtr CreateDomainSetup() = 0;
  // nullptr when the runtime cannot make the domain.
  virtual TAppDomainPtr CreateDomain(const std::string& friendlyName, const TAppDomainSetupPtr& setup) = 0;
  // Unloads a domain CreateDomain made; the default domain stays.
  virtual void UnloadDomain(const TAppDomainPtr& domain) = 0;
};

using IKVCLRHostPtr = std::shared_ptr<IKVCLRHost>;

// The runtime in this process. It starts once and is never started again:
// Stop ends its use, not the runtime itself, which lives until the process
// exits. Hosts must know: the runtime installs signal handlers (chained to
// those already installed) and suspends attached threads for collections.
//
// Locks: FLock guards the state; runtime calls are made outside it except
// the start itself.
class KAVLO_API TKVCLRHost : public TWeakReferencedObject, public IKVCLRHost
{
public:
  bool GetStarted() override;
  bool GetCanStart() override;
  bool Start(const std::string& version, TCLRRuntimeType runtimeType, std::uint32_t startupFlags) override;
  void Stop() override;
  TAppDomainPtr GetDefaultDomain() override;
  TAppDomainSetupPtr CreateDomainSetup() override;
  TAppDomainPtr CreateDomain(const std::string& friendlyName, const TAppDomainSetupPtr& setup) override;
  void UnloadDomain(const TAppDomainPtr& domain) override;

private:
  void CheckStarted();

  std::mutex FLock;
  bool FIsStarted = false;
  bool FUnloaded = false;
};

// The process-wide host.
KAVLO_API IKVCLRHostPtr CLRHost();

// Starts the runtime of the hosted framework's CLR version unless it runs;
// raises the configuration's error when the frameworks' file could not be
// read (CheckDotNetConfiguration), "Unable to load the CLR for .NET Framework version v4.0 - ..."
// without that framework and "Unable to start the .NET CLR - ..." when the
// runtime does not start.
KAVLO_API void StartHostedRuntime(IKVCLRHost& host, IDotNetFrameWorkInfoService& frameWorks);

} // namespace Kavlo
