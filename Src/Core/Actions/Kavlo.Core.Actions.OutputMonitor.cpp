/*
 * Applies one match rule to the messages of an action and then to the action's result. Reset
 * clears the run-time state; MonitorOutput expands the match string, has BuildPattern compile it
 * when it changed, and passes the message line by line to MonitorLine, which counts matches, sets
 * the level or suppression and collects text. GetResult finally reads the count, the collected
 * text and any stored error to confirm or overrule the result and to write the variable. These
 * three take FLock, and the helpers they call rely on it being held.
 */
#include "Core/Actions/Kavlo.Core.Actions.OutputMonitor.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.RegEx.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.Strings.h"

#include <vector>

namespace Kavlo {

namespace {

// Suspends the action's monitoring for the messages a monitor sends itself.
class TMonitoringSuspension
{
public:
  // Suspending in the constructor and resuming in the destructor keeps the calls paired on an
  // early return or an exception.
  explicit TMonitoringSuspension(const IZBActionPtr& action) : FAction(action) { FAction->SuspendMonitoring(); }
  ~TMonitoringSuspension() { FAction->ResumeMonitoring(); }
  // A copy would resume monitoring a second time for a single suspension.
  TMonitoringSuspension(const TMonitoringSuspension&) = delete;
  TMonitoringSuspension& operator=(const TMonitoringSuspension&) = delete;

private:
  IZBActionPtr FAction;
};

} // namespace

const TClassMeta& TZBActionOutputMonitor::ClassMeta()
{
  using M = TZBActionOutputMonitor;
  static const TClassMeta& meta = TClassBuilder<M>("TZBActionOutputMonitor", &TSerializableObject::ClassMeta())
                                    .SerializeAs("action.outputmonitor")
                                    .Property("MatchMode", &M::GetMatchMode, &M::SetMatchMode)
                                    .Default(TMonitorMatchMode::mmString)
                                    .Property("Behaviour", &M::GetBehaviour, &M::SetBehaviour)
                                    .Default(TMonitorBehaviour::mbFailIfFound)
                                    .Property("MatchString", &M::GetMatchString, &M::SetMatchString)
                                    .Property("CaseSensitive", &M::GetCaseSensitive, &M::SetCaseSensitive)
                                    .Default(0)
                                    .Property("WholeWords", &M::GetWholeWords, &M::SetWholeWords)
                                    .Default(0)
                                    .Property("VariableName", &M::GetVariableName, &M::SetVariableName)
                                    .TypeName("TVariableName")
                                    .Register();
  return meta;
}

void TZBActionOutputMonitor::RegisterTypes()
{
  TSerializationRegistry::RegisterClass<TZBActionOutputMonitor>();
  TCoreIoCRegister::RegisterType<IZBActionOutputMonitor, TZBActionOutputMonitor>(false);
}

// Properties

TMonitorBehaviour TZBActionOutputMonitor::GetBehaviour()
{
  return FBehaviour;
}

void TZBActionOutputMonitor::SetBehaviour(TMonitorBehaviour value)
{
  FBehaviour = value;
}

TMonitorMatchMode TZBActionOutputMonitor::GetMatchMode()
{
  return FMatchMode;
}

void TZBActionOutputMonitor::SetMatchMode(TMonitorMatchMode value)
{
  FMatchMode = value;
}

std::string TZBActionOutputMonitor::GetMatchString()
{
  return FMatchString;
}

void TZBActionOutputMonitor::SetMatchString(const std::string& value)
{
  FMatchString = value;
}

bool TZBActionOutputMonitor::GetCaseSensitive()
{
  return FCaseSensitive;
}

void TZBActionOutputMonitor::SetCaseSensitive(bool value)
{
  FCaseSensitive = value;
}

std::string TZBActionOutputMonitor::GetVariableName()
{
  return FVariableName;
}

void TZBActionOutputMonitor::SetVariableName(const std::string& value)
{
  FVariableName = value;
}

bool TZBActionOutputMonitor::GetWholeWords()
{
  return FWholeWords;
}

void TZBActionOutputMonitor::SetWholeWords(bool value)
{
  FWholeWords = value;
}

// Monitoring

void TZBActionOutputMonitor::Reset()
{
  std::lock_guard lock(FLock);
  FMatchCount = 0;
  FMatchedOutput.clear();
  // Tells "nothing collected yet" from "an empty text collected", which FMatchedOutput alone could
  // not.
  FCollected = false;
  FError.clear();
  // Differs from any non-empty match string, so the next message compiles the pattern anew and
  // picks up a changed mode or case setting.
  FExpandedMatchString.clear();
  FActualMatchString.clear();
  FTerminateFailed = false;
}

// Turns the match string into a regular expression for each of the three modes, so that
// MonitorLine needs only one way of matching. The caller holds FLock.
void TZBActionOutputMonitor::BuildPattern(const std::string& expanded)
{
  FExpandedMatchString = expanded;
  // Dropped before compiling, so that a pattern that fails to compile does not leave the previous
  // expression in use.
  FRegExpr.reset();
  // A regular expression is taken as written; the other modes are escaped, with the flag telling
  // Escape to treat the text as a wildcard pattern.
  std::string pattern = FMatchMode == TMonitorMatchMode::mmRegex
    ? expanded
    : RegEx::Escape(expanded, FMatchMode == TMonitorMatchMode::mmWildcard);
  // Word boundaries are added outside regex mode only: "err" becomes "\berr\b", which matches in
  // "an err here" but not in "error". A regular expression has to state its own boundaries.
  if (FWholeWords && FMatchMode != TMonitorMatchMode::mmRegex)
    pattern = "\\b" + pattern + "\\b";
  FActualMatchString = pattern;
  FRegExpr =
    RegEx::NewRegularExpression(pattern, FCaseSensitive ? RegExOptions{} : RegExOptions{RegExOption::IgnoreCase});
}

void TZBActionOutputMonitor::MonitorOutput(const IZBActionPtr& AAction, const TMonitorExpandExpressionProc& expandProc,
                                           std::string& AMessage, TStatusTag& AStatus, bool& Suppress)
{
  std::lock_guard lock(FLock);
  // A message leaves every monitor at Information unless the monitor's rule
  // sets its level; a message of several lines takes the level its last
  // line set.
  AStatus = TStatusTag::Information;
  Suppress = false;
  // After a first failure, messages pass unchanged at Information until Reset, and GetResult
  // reports the stored error.
  if (!FError.empty())
    return;
  // Kept so that a failure halfway through can hand the message back whole.
  const std::string original = AMessage;
  try {
    const std::string expanded = expandProc ? expandProc(FMatchString, true) : FMatchString;
    // The match string is expanded for each message because its variables may change while the
    // action runs; the pattern is compiled only when the expanded text differs.
    if (!FRegExpr || expanded != FExpandedMatchString)
      BuildPattern(expanded);

    // A message of one line keeps its text untouched; the path below rebuilds the text from its
    // lines.
    if (AMessage.find("\r\n") == std::string::npos) {
      MonitorLine(AAction, AMessage, AStatus, Suppress);
      return;
    }
    std::vector<std::string> lines;
    SplitStr(std::string_view(AMessage), TSplitStrProc([&](std::string_view line) { lines.emplace_back(line); }));
    std::string kept;
    bool anyKept = false;
    for (const std::string& line : lines) {
      // Starts afresh for each line, so hiding one line does not hide the next; AStatus on the
      // other hand is shared by the lines.
      bool lineSuppressed = false;
      MonitorLine(AAction, line, AStatus, lineSuppressed);
      // Empty lines stay in place even when the rule hides the lines around them.
      if (line.empty() || !lineSuppressed) {
        kept += line + "\r\n";
        anyKept = true;
      }
    }
    // If "b" is hidden in "a\r\nb", the message becomes "a\r\n": each kept line ends in a line
    // break, the last one too.
    AMessage = kept;
    // The message as a whole disappears only when no line was kept.
    Suppress = !anyKept;
  } catch (const std::exception& e) {
    // An exception must not reach the code that logs the message; it is stored, and the outputs
    // are put back to those of an unmonitored message.
    FError = e.what();
    AMessage = original;
    AStatus = TStatusTag::Information;
    Suppress = false;
  }
}

void TZBActionOutputMonitor::MonitorLine(const IZBActionPtr& action, std::string_view line, TStatusTag& status,
                                         bool& suppress)
{
  // An empty line neither counts as a match nor as a miss, so it cannot turn a message into an
  // Error under mbFailIfNotFound.
  if (line.empty())
    return;
  std::vector<std::string> matches;
  const std::shared_ptr<IMatchCollection> found = FRegExpr->Matches(line);
  for (int i = 0; i < found->Count(); ++i)
    matches.push_back(found->Item(i)->Value());

  // A line without a match matters only to the "not found" rules and the two suppressing ones; for
  // the others it leaves the level and visibility as they were.
  if (matches.empty()) {
    switch (FBehaviour) {
    case TMonitorBehaviour::mbFailIfNotFound:
      status = TStatusTag::Error;
      break;
    case TMonitorBehaviour::mbSucceedIfNotFound:
      status = TStatusTag::Success;
      break;
    case TMonitorBehaviour::mbSuppress:
      suppress = false;
      break;
    case TMonitorBehaviour::mbSuppressNonMatching:
      suppress = true;
      break;
    default:
      break;
    }
    return;
  }

  // Counts matches, not lines: two matches in one line add 2.
  FMatchCount += static_cast<std::int32_t>(matches.size());
  const bool regexMode = FMatchMode == TMonitorMatchMode::mmRegex;
  switch (FBehaviour) {
  case TMonitorBehaviour::mbFailIfFound:
  // Both rules treat a match as bad news, so the matching line is shown as an Error.
  case TMonitorBehaviour::mbSucceedIfNotFound:
    status = TStatusTag::Error;
    break;
  case TMonitorBehaviour::mbFailIfNotFound:
  case TMonitorBehaviour::mbSucceedIfFound:
    status = TStatusTag::Success;
    break;
  case TMonitorBehaviour::mbSuppress:
    suppress = true;
    break;
  case TMonitorBehaviour::mbSuppressNonMatching:
    suppress = false;
    break;
  case TMonitorBehaviour::mbTerminateIfFound:
    // Once termination has proved impossible, further matches are only marked as errors, without
    // another attempt.
    if (FTerminateFailed) {
      status = TStatusTag::Error;
    } else {
      // The line is hidden here because TerminateFor sends it itself, as an Error, before it ends
      // the action.
      suppress = true;
      TerminateFor(action, line);
    }
    break;
  case TMonitorBehaviour::mbFirstMatchToVariable:
    status = TStatusTag::Information;
    if (!FCollected) {
      // Regex mode collects the matched part, the other modes the whole line. FCollected makes
      // later matches leave the first one alone.
      FMatchedOutput = regexMode ? matches.front() : std::string(line);
      FCollected = true;
    }
    break;
  case TMonitorBehaviour::mbLastMatchToVariable:
    status = TStatusTag::Information;
    // Overwritten at each matching line, so the last match of the last such line remains.
    FMatchedOutput = regexMode ? matches.back() : std::string(line);
    FCollected = true;
    break;
  case TMonitorBehaviour::mbAllMatchesToVariable:
    status = TStatusTag::Information;
    for (const std::string& text : regexMode ? matches : std::vector<std::string>{std::string(line)}) {
      // The break goes before a text rather than after it, so "a" and "b" give "a\r\nb" without a
      // trailing break.
      if (FCollected)
        FMatchedOutput += "\r\n";
      FMatchedOutput += text;
      FCollected = true;
    }
    break;
  case TMonitorBehaviour::mbMatchCountToVariable:
    status = TStatusTag::Information;
    FMatchedOutput = std::to_string(FMatchCount);
    FCollected = true;
    break;
  }
}

void TZBActionOutputMonitor::TerminateFor(const IZBActionPtr& action, std::string_view line)
{
  // Without the suspension the line sent below would come back to this monitor, match again and
  // lead to another termination.
  const TMonitoringSuspension suspension(action);
  // Sent before the action is ended, so that the log shows the cause first.
  action->SendMessage(std::string(line), TStatusTag::Error);
  if (action->GetCanTerminate()) {
    action->TerminateAction();
  } else {
    action->SendMessage("Output Monitor Error : Cannot terminate this action.", TStatusTag::Error);
    FTerminateFailed = true;
  }
}

void TZBActionOutputMonitor::Report(const IZBActionPtr& action, const std::string& before,
                                    const std::string& matchString, const std::string& after, TStatusTag tag)
{
  action->SendMessage(before + "\"" + matchString + "\"" + after, tag);
}

// Gives the final result of the action: a rule that applies replaces ActionResult, otherwise it is
// returned as it came.
bool TZBActionOutputMonitor::GetResult(bool ActionResult, const IZBActionPtr& AAction)
{
  std::lock_guard lock(FLock);
  // The verdict messages quote the match string and would otherwise match the rule themselves.
  const TMonitoringSuspension suspension(AAction);
  // A monitoring error fails the action even if it succeeded, since a rule that was not fully
  // applied cannot give a verdict.
  if (!FError.empty()) {
    AAction->SendMessage("Output Monitor : An error occurred while monitoring output : " + FError, TStatusTag::Error);
    return false;
  }
  const bool found = FMatchCount > 0;
  const std::string count = std::to_string(FMatchCount);
  const std::string toVariable = " written to variable " + FVariableName;
  switch (FBehaviour) {
  case TMonitorBehaviour::mbFailIfFound:
    if (found) {
      Report(AAction, "Output Monitor : Failing because ", FMatchString, " found.", TStatusTag::Error);
      return false;
    }
    break;
  case TMonitorBehaviour::mbFailIfNotFound:
    if (!found) {
      Report(AAction, "Output Monitor : Failing because ", FMatchString, " not found.", TStatusTag::Error);
      return false;
    }
    break;
  // Overrules a failed action when the text was found; when it was not, the action's own result
  // stands.
  case TMonitorBehaviour::mbSucceedIfFound:
    if (found) {
      Report(AAction, "Output Monitor : Succeeding because ", FMatchString, " found", TStatusTag::Success);
      return true;
    }
    break;
  case TMonitorBehaviour::mbSucceedIfNotFound:
    if (!found) {
      Report(AAction, "Output Monitor : Succeeding because ", FMatchString, " not found", TStatusTag::Success);
      return true;
    }
    break;
  case TMonitorBehaviour::mbTerminateIfFound:
    if (found) {
      if (FTerminateFailed)
        Report(AAction, "Output Monitor : Failing because ", FMatchString, " found. Unable to terminate action.",
               TStatusTag::Error);
      else
        Report(AAction, "Ouptut Monitor : Terminated because ", FMatchString, " found.", TStatusTag::Error);
      // Finding the text fails the action whether or not it could be terminated; only the message
      // differs.
      return false;
    }
    break;
  case TMonitorBehaviour::mbFirstMatchToVariable:
  case TMonitorBehaviour::mbLastMatchToVariable:
    // Without a match the variable keeps its former value instead of being emptied.
    if (found) {
      Report(AAction, "Output Monitor : Matching string for ", FMatchString, toVariable, TStatusTag::Information);
      AAction->SetVariable(FVariableName, Platform::Variant(FMatchedOutput));
    }
    break;
  case TMonitorBehaviour::mbAllMatchesToVariable:
    if (found) {
      Report(AAction, "Output Monitor : " + count + " matches for ", FMatchString, toVariable, TStatusTag::Information);
      AAction->SetVariable(FVariableName, Platform::Variant(FMatchedOutput));
    }
    break;
  case TMonitorBehaviour::mbMatchCountToVariable:
    // Unlike the text rules this one also writes without a match, so the variable then holds 0.
    Report(AAction, "Output Monitor : " + count + " matches for ", FMatchString,
           ". Count written to variable " + FVariableName, TStatusTag::Information);
    AAction->SetVariable(FVariableName, Platform::Variant(FMatchCount));
    break;
  // The suppressing rules only affect the log and have no say in the result.
  default:
    break;
  }
  return ActionResult;
}

} // namespace Kavlo
