/*
 * Runs the process's Mono runtime behind a small state: not started, started, or stopped for good.
 * StartHostedRuntime takes the CLR version from the hosted framework and calls Start, which makes
 * the root domain; the domain calls raise an error unless the host is started. Other domains are
 * created and unloaded with the root domain entered, and the root domain itself is not unloaded.
 */
#include "Core/DotNet/Kavlo.Core.DotNet.CLRHost.h"

#include "Core/DotNet/Kavlo.Core.DotNet.FrameWorkInfo.h"
#include "Core/Utils/Files/Kavlo.Core.Utils.Files.Paths.h"
#include "Platform/Kavlo.Platform.Environment.h"

#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/mono-config.h>

namespace Kavlo {

namespace {

constexpr const char* RequiresFramework = " requires at least version 2.0 of the .NET framework.";

// The runtime's first domain; set by the one start of the process.
MonoDomain* RootDomain = nullptr;

// The runtime hosts the 4.0 runtime versions only.
bool IsHostedRuntimeVersion(const std::string& version)
{
  // A prefix test: "v4.0.30319" passes, "v4.5" and "4.0" do not.
  return version.starts_with("v4.0");
}

MonoDomain* StartRuntime(const std::string& version)
{
  // Our assemblies are found beside the library, then where MONO_PATH says.
  std::string assembliesPath = TPathUtils::GetModulePath();
  if (const std::string monoPath = Platform::TEnvironment::GetVariable("MONO_PATH"); !monoPath.empty())
    assembliesPath += ":" + monoPath;
  // The path and the signal settings must be in place before mono_jit_init_version, which loads
  // the core library and installs the handlers.
  mono_set_assemblies_path(assembliesPath.c_str());
  // Signals that do not come from managed code go to the handlers the
  // process had installed before.
  mono_set_signal_chaining(true);
  mono_set_crash_chaining(true);
  mono_config_parse(nullptr);
  return mono_jit_init_version("Quenvale", version.c_str());
}

} // namespace

bool TKVCLRHost::GetStarted()
{
  const std::lock_guard guard(FLock);
  return FIsStarted;
}

bool TKVCLRHost::GetCanStart()
{
  const std::lock_guard guard(FLock);
  return !FUnloaded;
}

bool TKVCLRHost::Start(const std::string& version, TCLRRuntimeType /*runtimeType*/, std::uint32_t /*startupFlags*/)
{
  // The runtime has one collector and one flavour: type and flags choose nothing.
  const std::lock_guard guard(FLock);
  // RootDomain is shared by the whole process, so a second host object cannot start the runtime
  // again even though its own flags are unset.
  if (FIsStarted || FUnloaded || RootDomain || !IsHostedRuntimeVersion(version))
    return false;
  // On failure RootDomain stays null, and a later Start may try again.
  RootDomain = StartRuntime(version);
  FIsStarted = RootDomain != nullptr;
  return FIsStarted;
}

void TKVCLRHost::Stop()
{
  const std::lock_guard guard(FLock);
  // Stopping a host that is not started leaves FUnloaded as it is, so a host that never ran can
  // still start.
  if (!FIsStarted)
    return;
  FIsStarted = false;
  FUnloaded = true;
}

// Takes FLock, which is not re-entrant, so callers must not hold it.
void TKVCLRHost::CheckStarted()
{
  const std::lock_guard guard(FLock);
  if (!FIsStarted)
    throw Exception("CLR not loaded!");
}

TAppDomainPtr TKVCLRHost::GetDefaultDomain()
{
  CheckStarted();
  return std::make_shared<TAppDomain>(RootDomain);
}

TAppDomainSetupPtr TKVCLRHost::CreateDomainSetup()
{
  CheckStarted();
  return std::make_shared<TAppDomainSetup>();
}

TAppDomainPtr TKVCLRHost::CreateDomain(const std::string& friendlyName, const TAppDomainSetupPtr& setup)
{
  CheckStarted();
  const TRuntimeAccess access;
  EnterDomain(RootDomain);
  // Mono takes the name as a mutable char pointer, hence the copy.
  std::string name = friendlyName;
  MonoDomain* created = mono_domain_create_appdomain(name.data(), nullptr);
  if (!created)
    return nullptr;
  auto domain = std::make_shared<TAppDomain>(created);
  // The parts are joined without a separator, so ApplicationBase needs its trailing "/": "/app/"
  // and "Foo" give "/app/Foo.config".
  if (setup && !setup->ApplicationBase.empty())
    mono_domain_set_config(created, setup->ApplicationBase.c_str(),
                           (setup->ApplicationBase + friendlyName + ".config").c_str());
  if (setup && !setup->PrivateBinPath.empty())
    domain->AppendPrivatePath(setup->PrivateBinPath);
  EnterDomain(RootDomain);
  return domain;
}

void TKVCLRHost::UnloadDomain(const TAppDomainPtr& domain)
{
  CheckStarted();
  if (!domain || domain->Handle() == RootDomain)
    return;
  // The calling thread must not be inside the domain it unloads.
  EnterDomain(RootDomain);
  // The call that enters the runtime's own thread state first.
  mono_domain_unload(domain->Handle());
}

IKVCLRHostPtr CLRHost()
{
  static const IKVCLRHostPtr host = std::make_shared<TKVCLRHost>();
  return host;
}

void StartHostedRuntime(IKVCLRHost& host, IDotNetFrameWorkInfoService& frameWorks)
{
  if (host.GetStarted())
    return;
  if (!host.GetCanStart())
    throw Exception("The .NET runtime was stopped in this process; it cannot start again until the process "
                    "restarts.");
  // Checked before the lookup so that an unreadable configuration raises its own error instead of
  // the missing-framework one.
  CheckDotNetConfiguration(frameWorks);
  const IZBDotNetFrameWorkPtr framework = frameWorks.GetFrameWorkByVersion(cHostedFramework);
  if (!framework)
    throw Exception(std::string("Unable to load the CLR for .NET Framework version ") + cHostedFramework +
                    " - Quenvale" + RequiresFramework);
  if (!host.Start(framework->GetCLRVersion(), TCLRRuntimeType::rtServer, 1))
    throw Exception(std::string("Unable to start the .NET CLR - Quenvale") + RequiresFramework);
}

} // namespace Kavlo
