/*
 * Sends metrics described by text lines of the form category|metric|value|type. Execute walks the
 * list and hands each line that is not blank to SendMetricLine, which looks up both names in the
 * metrics registry, expands the value and sends it as a string or an integer. The first line that
 * fails ends the run, and metrics sent before it stay sent.
 */
#include "Core/Actions/Kavlo.Core.Actions.SetMetricsAction.h"

#include "Core/Actions/Kavlo.Core.Actions.Metrics.Interfaces.h"
#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.Strings.h"
#include "Platform/Kavlo.Platform.Conversions.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace Kavlo {

namespace {

// The numbers appear in the fourth field of the lines, so renumbering would change the meaning of
// existing lists.
enum class TMetricValueType { Integer = 0, String = 1 };

// A short line is no error here: a missing field reads as empty, and the caller decides what that
// means.
std::string FieldOf(const std::vector<std::string>& fields, std::size_t index)
{
  return index < fields.size() ? fields[index] : std::string();
}

bool IsBlank(std::string_view line)
{
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

} // namespace

const TClassMeta& TZBSetMetricsAction::ClassMeta()
{
  using A = TZBSetMetricsAction;
  // The static reference makes the registration run once, at the first call.
  static const TClassMeta& meta = TClassBuilder<A>("TZBSetMetricsAction", &TZBAction::ClassMeta())
                                    .SerializeAs("action.metrics.record")
                                    .StringList("MetricsList", &A::GetMetricsList)
                                    .Register();
  return meta;
}

void TZBSetMetricsAction::SetMetricsList(const Platform::TStringList& lines)
{
  FMetricsList.Clear();
  for (int i = 0; i < lines.Count(); ++i)
    FMetricsList.Add(lines.Strings(i));
}

bool TZBSetMetricsAction::Execute()
{
  // An empty list is a warning, not a failure. A list of blank lines sends nothing and succeeds
  // without the warning.
  if (FMetricsList.Count() == 0) {
    SendMessage("No Metrics to set!", TStatusTag::Warning);
    return true;
  }
  for (int i = 0; i < FMetricsList.Count(); ++i)
    if (!IsBlank(FMetricsList.Strings(i)) && !SendMetricLine(FMetricsList.Strings(i)))
      return false;
  return true;
}

bool TZBSetMetricsAction::SendMetricLine(const std::string& line)
{
  const std::vector<std::string> fields = SplitAt(line, '|');
  const IZBMetricsRegistryPtr registry = ZBMetricsRegistry();
  const std::string category = registry->GetMetricName(FieldOf(fields, 0));
  const std::string metric = registry->GetMetricName(FieldOf(fields, 1));
  const std::string valueText = FieldOf(fields, 2);
  if (category.empty() || metric.empty()) {
    SendMessage("Error Sending Metric : the line \"" + line + "\" names no category or no metric", TStatusTag::Error);
    return false;
  }
  // A missing or unreadable type falls back to String: "Build|Label|ok" sends text, while
  // "Build|Count|42|0" sends the integer 42.
  const auto type = static_cast<TMetricValueType>(
    Platform::StrToIntDef(FieldOf(fields, 3), static_cast<int>(TMetricValueType::String)));

  std::string value;
  if (!TryExpandExpression("Value", valueText, value, false))
    return false;
  switch (type) {
  case TMetricValueType::String:
    SendMetricString(category, metric, value, false);
    return true;
  case TMetricValueType::Integer: {
    std::int32_t number = 0;
    try {
      number = Platform::StrToInt(value);
    } catch (const Exception& e) {
      // Shows the value as written in the line, before expansion; the next message gives the
      // reason the conversion failed.
      SendMessage("Error Sending Metric : " + category + "," + metric + "," + valueText, TStatusTag::Error);
      SendMessage(e.Message(), TStatusTag::Error);
      return false;
    }
    SendMetricInt(category, metric, number, false);
    return true;
  }
  }
  return true; // other types send nothing
}

std::string TZBSetMetricsAction::GetActionName()
{
  return "Set Metrics";
}

std::string TZBSetMetricsAction::GetFormattedDescription()
{
  // Brackets set entries apart only when there are several: "Set Metrics [Build - Count]" for one
  // line, "Set Metrics [(Build - Count),(Build - Label)]" for two.
  const bool several = FMetricsList.Count() > 1;
  std::string entries;
  for (int i = 0; i < FMetricsList.Count(); ++i) {
    const std::vector<std::string> fields = SplitAt(FMetricsList.Strings(i), '|');
    const std::string entry = FieldOf(fields, 0) + " - " + FieldOf(fields, 1);
    entries += (i ? "," : "") + (several ? "(" + entry + ")" : entry);
  }
  return GetActionName() + " [" + entries + "]";
}

void TZBSetMetricsAction::GetHiddenProperties(Platform::TStringList& props)
{
  TZBAction::GetHiddenProperties(props);
  props.Add("MetricsList");
}

void TZBSetMetricsAction::RegisterActions()
{
  // Needs the action service in the container, since ActionService raises without it. A repeated
  // call is skipped by the class name.
  ActionService()->RegisterActionClass("Misc", &TZBSetMetricsAction::ClassMeta(), "HCOMMENT");
}

} // namespace Kavlo
