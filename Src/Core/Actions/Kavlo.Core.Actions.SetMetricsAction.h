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
  // The class's persistence description.
  static const TClassMeta& ClassMeta();

  // TZBAction, documented there; Execute fails (false) at the first line
  // that does not send, with the reason logged.
  bool Execute() override;
  std::string GetActionName() override;
  std::string GetFormattedDescription() override;
  void GetHiddenProperties(Platform::TStringList& props) override;

  // The lines. Never raises.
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
