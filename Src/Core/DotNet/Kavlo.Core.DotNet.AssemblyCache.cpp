/*
 * Loads managed assemblies into an application domain and remembers them by name. Initialise sets
 * the domain up on first need, either one of its own or the host's default, and adds the hosted
 * framework's assemblies folder to its search path; LoadAssembly and GetAppDomain go through it.
 * UnloadAppDomain and Reset forget the domain and the loaded assemblies, so the next use starts
 * again from Initialise. FLock guards that state, and methods holding it call others that take it,
 * so it must be recursive.
 */
#include "Core/DotNet/Kavlo.Core.DotNet.AssemblyCache.h"

#include "Core/DotNet/Kavlo.Core.DotNet.CLRException.h"
#include "Core/DotNet/Kavlo.Core.DotNet.CLRHost.h"
#include "Core/DotNet/Kavlo.Core.DotNet.CLROptions.h"
#include "Core/DotNet/Kavlo.Core.DotNet.FrameWorkInfo.h"
#include "Core/Utils/Files/Kavlo.Core.Utils.Files.Paths.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

#include <algorithm>
#include <filesystem>

namespace Kavlo {

namespace {

constexpr const char* AssembliesFolder = "ActionDefs/Assemblies/";
constexpr const char* DomainName = "Quenvale5";
// Both the message LoadAssembly throws and the search in NamesOtherCLRVersions use this text, so
// that function recognises the error by its wording.
constexpr const char* OtherVersionsText = " is only available under CLR version(s) ";

IZBDotNetFrameWorkPtr HostedFramework(IDotNetFrameWorkInfoService& frameWorks)
{
  CheckDotNetConfiguration(frameWorks);
  IZBDotNetFrameWorkPtr framework = frameWorks.GetFrameWorkByVersion(cHostedFramework);
  if (!framework)
    throw Exception(std::string(".NET Framework ") + cHostedFramework + " not found.");
  return framework;
}

// Compares whole entries of the semicolon-separated list exactly, case included. For "a;b" it
// tests positions 0 to 1, then 2 to 3, and stops when start reaches 4, past the size of 3.
bool HasPrivatePath(const TAppDomain& domain, const std::string& path)
{
  std::string paths = domain.GetPrivateBinPath();
  std::size_t start = 0;
  while (start <= paths.size()) {
    const std::size_t end = std::min(paths.find(';', start), paths.size());
    if (paths.compare(start, end - start, path) == 0)
      return true;
    start = end + 1;
  }
  return false;
}

bool EndsWithExtension(const std::string& name, const char* extension)
{
  const std::size_t length = std::char_traits<char>::length(extension);
  // The strict comparison of lengths rejects a name that is nothing but the extension, which would
  // leave AssemblyKey with an empty key.
  return name.size() > length && Platform::SameName(name.substr(name.size() - length), extension);
}

} // namespace

TZBAssemblyCache::TZBAssemblyCache(TAssemblyCacheSettings settings) : FSettings(std::move(settings)) {}

std::string TZBAssemblyCache::AssemblyKey(const std::string& name)
{
  if (name.find(',') != std::string::npos)
    return name;
  if (EndsWithExtension(name, ".dll") || EndsWithExtension(name, ".exe"))
    return name.substr(0, name.size() - 4);
  return name;
}

bool TZBAssemblyCache::Initialise()
{
  const std::lock_guard guard(FLock);
  if (FDomain)
    return true;
  const std::string probingPath = AssembliesFolder + HostedFramework(*FSettings.FrameWorks)->GetCustomActionDirectory();
  TAppDomainPtr domain;
  if (FSettings.UseCustomAppDomain) {
    const TAppDomainSetupPtr setup = FSettings.Host->CreateDomainSetup();
    setup->ApplicationBase = FSettings.ApplicationBase;
    domain = FSettings.Host->CreateDomain(DomainName, setup);
  } else {
    domain = FSettings.Host->GetDefaultDomain();
  }
  if (!domain)
    return false;
  // The default domain outlives a reset: its path is added once.
  if (!HasPrivatePath(*domain, probingPath))
    domain->AppendPrivatePath(probingPath);
  // Set last, so a failure in an earlier step leaves the cache without a domain and the next call
  // tries again.
  FDomain = domain;
  return true;
}

TAppDomainPtr TZBAssemblyCache::GetAppDomain()
{
  const std::lock_guard guard(FLock);
  return Initialise() ? FDomain : nullptr;
}

TManagedAssemblyPtr TZBAssemblyCache::LoadAssembly(const std::string& name)
{
  const std::lock_guard guard(FLock);
  if (!Initialise())
    return nullptr;
  const std::string key = AssemblyKey(name);
  const std::string folded = Platform::FoldName(key);
  if (const auto found = FAssemblies.find(folded); found != FAssemblies.end())
    return found->second;
  TManagedAssemblyPtr assembly;
  try {
    assembly = FDomain->Load(key);
  } catch (const ECLRException& error) {
    if (error.ManagedException().TypeName != "System.IO.FileNotFoundException")
      throw;
    const std::string folders = FoldersHolding(key);
    if (folders.empty())
      throw;
    throw error.Clone("Assembly " + key + OtherVersionsText + folders +
                      ". To change your CLR version, go to Tools->Options->Dot Net Tools->CLR Hosting.");
  }
  if (assembly)
    FAssemblies.emplace(folded, assembly);
  return assembly;
}

std::string TZBAssemblyCache::FoldersHolding(const std::string& key) const
{
  const std::string fileName = key.substr(0, key.find(',')) + ".dll";
  const std::filesystem::path root = FSettings.ApplicationBase + AssembliesFolder;
  std::vector<std::string> folders;
  // With an error code passed, a missing root folder yields no entries instead of an exception,
  // and the answer is then empty.
  std::error_code error;
  // The iterator never yields "." and "..".
  for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
    const std::string folder = entry.path().filename().string();
    if (folder != "1.0" && TPathUtils::FileExists((root / folder / fileName).string()))
      folders.push_back(folder);
  }
  std::sort(folders.begin(), folders.end());
  std::string joined;
  for (const std::string& folder : folders)
    joined += (joined.empty() ? "" : ", ") + folder;
  return joined;
}

void TZBAssemblyCache::UnloadAppDomain()
{
  const std::lock_guard guard(FLock);
  if (!FDomain || !FSettings.UseCustomAppDomain)
    return;
  // A listener may go away while it is told.
  const std::vector<IAppDomainUnloadNotify*> listeners = FUnloadNotifyList;
  // Listeners are told while the domain and its assemblies are still in place, so they can let go
  // of them; one removed by an earlier listener is skipped, since its pointer may no longer be
  // valid.
  for (IAppDomainUnloadNotify* listener : listeners)
    if (std::find(FUnloadNotifyList.begin(), FUnloadNotifyList.end(), listener) != FUnloadNotifyList.end())
      listener->NotifyUnloadPending();
  FAssemblies.clear();
  const TAppDomainPtr domain = std::move(FDomain);
  FDomain = nullptr;
  FSettings.Host->UnloadDomain(domain);
}

// Drops the references only: no listener is told and the host is not asked to unload.
void TZBAssemblyCache::Reset()
{
  const std::lock_guard guard(FLock);
  FAssemblies.clear();
  FDomain = nullptr;
}

void TZBAssemblyCache::NotifyBuildEnd()
{
  if (FSettings.UseCustomAppDomain && FSettings.UnloadOnBuildEnd && FSettings.UnloadOnBuildEnd())
    UnloadAppDomain();
}

// The list holds plain pointers and owns nothing, so a listener must be removed before it is
// destroyed.
void TZBAssemblyCache::AddUnloadNotify(IAppDomainUnloadNotify* listener)
{
  const std::lock_guard guard(FLock);
  FUnloadNotifyList.push_back(listener);
}

void TZBAssemblyCache::RemoveUnloadNotify(IAppDomainUnloadNotify* listener)
{
  const std::lock_guard guard(FLock);
  const auto found = std::find(FUnloadNotifyList.begin(), FUnloadNotifyList.end(), listener);
  if (found != FUnloadNotifyList.end())
    FUnloadNotifyList.erase(found);
}

bool NamesOtherCLRVersions(const ECLRException& error)
{
  return error.Message().find(OtherVersionsText) != std::string::npos;
}

IAssemblyCachePtr CoreAssemblyCache()
{
  static const IAssemblyCachePtr cache = [] {
    TAssemblyCacheSettings settings;
    settings.Host = CLRHost();
    settings.FrameWorks = DotNetFrameWorkInfoService();
    settings.ApplicationBase = TPathUtils::GetAppPath();
    settings.UseCustomAppDomain = GetUseCustomAppDomain();
    // Asked at each build end, so a changed option takes effect, unlike UseCustomAppDomain, which
    // is fixed when the cache is made.
    settings.UnloadOnBuildEnd = [] {
      const IZBCLROptionsPtr options = CLROptions();
      return options && options->GetUnloadOnBuildEnd();
    };
    auto made = std::make_shared<TZBAssemblyCache>(std::move(settings));
    // A call that finds its domain unloaded under it makes the next use set a new one up.
    SetDomainUnloadedHandler([weak = std::weak_ptr<TZBAssemblyCache>(made)] {
      if (const auto live = weak.lock())
        live->Reset();
    });
    return made;
  }();
  return cache;
}

} // namespace Kavlo
