/*
 * Keeps metric names grouped by category and publishes each name as a script constant.
 * Registration goes through a callback given to the registry; for the process-wide instance that
 * callback prefers a registrar set by the host and otherwise uses the scripting service. Lookups
 * rest on FindCategory, and display names are matched back to registered names by GetMetricName.
 * The registrar and the instance each have their own mutex, but the registry's contents have none.
 */
#include "Core/Actions/Kavlo.Core.Actions.Metrics.Interfaces.h"

#include "Core/Kavlo.Core.ScriptingService.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <mutex>

namespace Kavlo {

namespace {

struct TRegistrar
{
  std::mutex Lock;
  TRegisterScriptConstantProc Proc;
};

TRegistrar& Registrar()
{
  // Built on first call, so it is ready even if another file's static initialization uses it.
  static TRegistrar registrar;
  return registrar;
}

} // namespace

TZBMetricsRegistry::TZBMetricsRegistry(TRegisterScriptConstantProc registerConstant)
  : FRegisterConstant(std::move(registerConstant))
{}

void TZBMetricsRegistry::SetScriptConstantRegistrar(TRegisterScriptConstantProc registerConstant)
{
  std::lock_guard lock(Registrar().Lock);
  Registrar().Proc = std::move(registerConstant);
}

TMetricList* TZBMetricsRegistry::FindCategory(const std::string& category)
{
  // The pointer returned stays owned by FCategories. The cast fits because RegisterCategory is the
  // only place that adds entries, always with a TMetricList.
  const int index = FCategories.IndexOf(category);
  return index < 0 ? nullptr : dynamic_cast<TMetricList*>(FCategories.Objects(index).get());
}

void TZBMetricsRegistry::RegisterCategory(const std::string& category)
{
  if (FindCategory(category))
    return;
  FCategories.AddObject(category, std::make_shared<TMetricList>());
  // "Build_Info" becomes the constant mcBuildInfo, whose value keeps the underscore.
  if (FRegisterConstant)
    FRegisterConstant("mc" + GetDisplayName(category), Platform::Variant(category));
}

void TZBMetricsRegistry::RegisterMetric(const std::string& category, const std::string& metric, bool singleton)
{
  // Guarantees that FindCategory on the next line can't return null.
  RegisterCategory(category);
  Platform::TStringList& metrics = FindCategory(category)->Metrics;
  // A metric already present keeps its first singleton flag; a later call with another value
  // doesn't change it.
  if (metrics.IndexOf(metric) < 0)
    metrics.AddObject(metric, std::make_shared<TMetricSingleton>(singleton));
  // Also runs for a known metric, and "Errors" in two categories gives mnErrors twice, so the
  // callback has to accept repeats.
  if (FRegisterConstant)
    FRegisterConstant("mn" + GetDisplayName(metric), Platform::Variant(metric));
}

bool TZBMetricsRegistry::IsMetricRegistered(const std::string& category, const std::string& metric)
{
  const TMetricList* metrics = FindCategory(category);
  return metrics && metrics->Metrics.IndexOf(metric) >= 0;
}

void TZBMetricsRegistry::GetCategories(Platform::TStringList& list)
{
  list.Clear();
  for (int i = 0; i < FCategories.Count(); ++i)
    list.AddObject(FCategories.Strings(i), FCategories.Objects(i));
}

void TZBMetricsRegistry::GetMetrics(const std::string& category, Platform::TStringList& list, bool displayNames)
{
  const TMetricList* metrics = FindCategory(category);
  if (!metrics)
    return;
  list.Clear();
  for (int i = 0; i < metrics->Metrics.Count(); ++i) {
    const std::string& name = metrics->Metrics.Strings(i);
    list.AddObject(displayNames ? GetDisplayName(name) : name, metrics->Metrics.Objects(i));
  }
}

std::string TZBMetricsRegistry::GetDisplayName(const std::string& name)
{
  std::string result;
  for (const char c : name)
    if (c != '_')
      result += c;
  return result;
}

std::string TZBMetricsRegistry::GetMetricName(const std::string& text)
{
  // Categories are searched first: "BuildDuration" yields the category Build_Duration even if a
  // metric BuildDuration exists.
  for (int i = 0; i < FCategories.Count(); ++i)
    if (Platform::SameName(GetDisplayName(FCategories.Strings(i)), text))
      return FCategories.Strings(i);
  for (int i = 0; i < FCategories.Count(); ++i) {
    const Platform::TStringList& metrics = FindCategory(FCategories.Strings(i))->Metrics;
    for (int j = 0; j < metrics.Count(); ++j)
      if (Platform::SameName(GetDisplayName(metrics.Strings(j)), text))
        return metrics.Strings(j);
  }
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Each capital is split off singly: "CodeSize" gives "Code_Size", but "FileURL" gives
    // "File_U_R_L".
    if (i > 0 && text[i] >= 'A' && text[i] <= 'Z')
      result += '_';
    result += text[i];
  }
  return result;
}

namespace {

std::mutex& InstanceLock()
{
  static std::mutex lock;
  return lock;
}

IZBMetricsRegistryPtr& Instance()
{
  static IZBMetricsRegistryPtr instance;
  return instance;
}

} // namespace

IZBMetricsRegistryPtr ZBMetricsRegistry()
{
  std::lock_guard lock(InstanceLock());
  IZBMetricsRegistryPtr& instance = Instance();
  if (!instance)
    instance = std::make_shared<TZBMetricsRegistry>([](const std::string& name, const Platform::Variant& value) {
      TRegisterScriptConstantProc proc;
      {
        // The callback is copied under the lock and called outside it, so it may itself call
        // SetScriptConstantRegistrar without deadlocking. Reading it on each call lets a registrar
        // set later take effect.
        std::lock_guard registrarLock(Registrar().Lock);
        proc = Registrar().Proc;
      }
      if (proc)
        proc(name, value);
      else if (const ICoreScriptingServicePtr service = CoreScriptingService())
        service->RegisterConstant(name, value);
    });
  return instance;
}

void ReleaseZBMetricsRegistry()
{
  // Declared before the lock so that it is destroyed after the unlock; if this was the last
  // reference, the registry is torn down outside the mutex. Callers still holding a pointer keep
  // the old registry alive.
  IZBMetricsRegistryPtr released;
  std::lock_guard lock(InstanceLock());
  std::swap(released, Instance());
}

} // namespace Kavlo
