#pragma once

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Common.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace Kavlo {

class TClassMeta;
class IRegularExpression;

// A rule attached to an action that watches every message the action logs
// for a text, a wildcard pattern or a regular expression: a line may change
// the message's level, hide it, terminate the action or be collected into a
// variable, and after Execute the monitor may overrule the action's result.
// Patterns run under the regular-expression facade's match limits; any
// error met while monitoring is kept and reported by GetResult.
//
// Lock: FLock guards the run-time fields; it is the innermost lock of the
// monitor and is re-entered when the monitor's own messages come back.
class TZBActionOutputMonitor : public TSerializableObject, public virtual IZBActionOutputMonitor
{
public:
  static const TClassMeta& ClassMeta();
  // Registers the class for reading and as the container's transient
  // implementation of IZBActionOutputMonitor.
  static void RegisterTypes();

  bool GetResult(bool ActionResult, const IZBActionPtr& AAction) override;
  void MonitorOutput(const IZBActionPtr& AAction, const TMonitorExpandExpressionProc& expandProc, std::string& AMessage,
                     TStatusTag& AStatus, bool& Suppress) override;
  void Reset() override;
  TMonitorBehaviour GetBehaviour() override;
  TMonitorMatchMode GetMatchMode() override;
  void SetBehaviour(TMonitorBehaviour value) override;
  void SetMatchMode(TMonitorMatchMode value) override;
  std::string GetMatchString() override;
  void SetMatchString(const std::string& value) override;
  bool GetCaseSensitive() override;
  void SetCaseSensitive(bool value) override;
  std::string GetVariableName() override;
  void SetVariableName(const std::string& value) override;
  bool GetWholeWords() override;
  void SetWholeWords(bool value) override;

private:
  void BuildPattern(const std::string& expanded);
  void MonitorLine(const IZBActionPtr& action, std::string_view line, TStatusTag& status, bool& suppress);
  void TerminateFor(const IZBActionPtr& action, std::string_view line);
  // The verdict message: before, the match string in double quotes, after.
  static void Report(const IZBActionPtr& action, const std::string& before, const std::string& matchString,
                     const std::string& after, TStatusTag tag);

  TMonitorMatchMode FMatchMode = TMonitorMatchMode::mmString;
  TMonitorBehaviour FBehaviour = TMonitorBehaviour::mbFailIfFound;
  std::string FMatchString;
  bool FCaseSensitive = false;
  bool FWholeWords = false;
  std::string FVariableName;

  std::recursive_mutex FLock;
  std::int32_t FMatchCount = 0;
  std::string FMatchedOutput;
  bool FCollected = false;
  std::string FExpandedMatchString;
  std::string FActualMatchString;
  std::shared_ptr<IRegularExpression> FRegExpr;
  std::string FError;
  bool FTerminateFailed = false;
};

} // namespace Kavlo
