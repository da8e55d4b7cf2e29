#pragma once

#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <string>

namespace Kavlo {

// Sends metric values of a run. Each line of MetricsList reads
// "category|metric|value|type": the category and metric by display name
// (camel case turns into the registry's "Build_Duration" form), a value
// that may hold variable references, and the type "0" for an integer
// metric or "1" (or nothing, or any text) for a string metric. Blank lines
// are passed over.
class KAVLO_API TZBSetMetricsAction : public TZBAction
{
public:
  static const TClassMeta& ClassMeta();

  bool Execute() override;
  std::string GetActionName() override;
  std::string GetFormattedDescription() override;
  void GetHiddenProperties(Platform::TStringList& props) override;

  Platform::TStringList& GetMetricsList() { return FMetricsList; }
  // Copies the lines.
  void SetMetricsList(const Platform::TStringList& lines);

  // Registers the class with the action type registry.
  static void RegisterActions();

private:
  // Sends the metric of one line; false (with the reason sent) fails the action.
  bool SendMetricLine(const std::string& line);

  Platform::TStringList FMetricsList;
};

} // namespace Kavlo
