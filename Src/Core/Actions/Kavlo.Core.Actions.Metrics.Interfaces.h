#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <functional>
#include <memory>
#include <string>

namespace Kavlo::Platform {
class Variant;
}

// The categories and metric names actions may report, so that designers can
// offer them and scripts can name them through constants ("mc" + category,
// "mn" + metric, each followed by its display name).
namespace Kavlo {

// Registers a named script constant.
using TRegisterScriptConstantProc = std::function<void(const std::string& name, const Platform::Variant& value)>;

// The attached object of a metric name: whether the metric holds one value
// per run rather than a series.
class TMetricSingleton : public virtual IInterface
{
public:
  explicit TMetricSingleton(bool value) : Value(value) {}
  const bool Value;
};

// The attached object of a category name: its metric names in registration
// order, each with its TMetricSingleton.
class TMetricList : public virtual IInterface
{
public:
  Platform::TStringList Metrics;
};

class KAVLO_API IZBMetricsRegistry : public virtual IInterface
{
public:
  virtual void RegisterCategory(const std::string& category) = 0;
  virtual void RegisterMetric(const std::string& category, const std::string& metric, bool singleton) = 0;
  virtual bool IsMetricRegistered(const std::string& category, const std::string& metric) = 0;
  // Category names, each with its TMetricList.
  virtual void GetCategories(Platform::TStringList& list) = 0;
  // Metric names with their TMetricSingleton objects; the list is left alone
  // for an unknown category.
  virtual void GetMetrics(const std::string& category, Platform::TStringList& list, bool displayNames) = 0;
  // The name without its "_".
  virtual std::string GetDisplayName(const std::string& name) = 0;
  // The registered category or metric whose display name this is; for
  // other texts, "_" before every ASCII capital but the first character.
  virtual std::string GetMetricName(const std::string& text) = 0;
};

using IZBMetricsRegistryPtr = std::shared_ptr<IZBMetricsRegistry>;

// The categories in registration order, each with its metrics in
// registration order; names compare without regard to case. No lock: it is
// filled on the host's thread at start-up and read afterwards.
class KAVLO_API TZBMetricsRegistry : public virtual IZBMetricsRegistry
{
public:
  explicit TZBMetricsRegistry(TRegisterScriptConstantProc registerConstant);

  // Where the process-wide registry registers its constants instead of the
  // scripting service. Takes effect for constants registered afterwards.
  static void SetScriptConstantRegistrar(TRegisterScriptConstantProc registerConstant);

  void RegisterCategory(const std::string& category) override;
  void RegisterMetric(const std::string& category, const std::string& metric, bool singleton) override;
  bool IsMetricRegistered(const std::string& category, const std::string& metric) override;
  void GetCategories(Platform::TStringList& list) override;
  void GetMetrics(const std::string& category, Platform::TStringList& list, bool displayNames) override;
  std::string GetDisplayName(const std::string& name) override;
  std::string GetMetricName(const std::string& text) override;

private:
  TMetricList* FindCategory(const std::string& category);

  TRegisterScriptConstantProc FRegisterConstant;
  Platform::TStringList FCategories;
};

// The process-wide registry, made on first use.
KAVLO_API IZBMetricsRegistryPtr ZBMetricsRegistry();
// Drops the process-wide registry; the next ZBMetricsRegistry makes a new one.
KAVLO_API void ReleaseZBMetricsRegistry();

} // namespace Kavlo
