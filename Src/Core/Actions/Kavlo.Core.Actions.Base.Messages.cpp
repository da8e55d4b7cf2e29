// The base action's messages: log lines, message groups, progress and
// metrics, as the run's message bus carries them.

#include "Core/Actions/Kavlo.Core.Actions.Base.h"

#include "Core/Actions/Kavlo.Core.Actions.StatusMessage.h"

#include <mutex>

namespace Kavlo {

void TZBAction::SendMessage(const std::string& Value, TStatusTag StatusTag)
{
  // Notices that other threads queued go out first, through this same method, so they come before
  // Value in the log. SendDueNotices lowers its flag before it sends, which keeps the nested call
  // from going round again.
  SendDueNotices();
  const IZBActionContextPtr context = FContext.load();
  // Without a context there is no run to log to, and an error sent then is neither counted nor
  // added to Errors.
  if (GetObjectStates().Contains(TObjectState::osDestroying) || !context)
    return;
  // Errors are recorded before suppression and monitors are considered, so a suppressed error
  // still shows in GetErrors. Two errors "a" and "b" are kept as "a\r\nb".
  if (StatusTag == TStatusTag::Error) {
    std::lock_guard lock(FStateLock);
    ++FErrorCount;
    std::string& errors = SeldomForWrite().Errors;
    if (!errors.empty())
      errors += "\r\n";
    errors += Value;
  }
  std::string text = Value;
  TStatusTag tag = StatusTag;
  bool suppress = FSuppressStatusMessages;
  const IZBActionPtr self = Self();
  if (FMonitoringSuspended == 0 && !suppress) {
    const TMonitorExpandExpressionProc expand = [this](const std::string& s, bool raise) {
      return ExpandExpression(s, raise);
    };
    // A monitor that asks for suppression does not stop the loop: the later monitors still see the
    // message, and one request is enough to keep it from the log.
    for (const IZBActionOutputMonitorPtr& monitor : OutputMonitors()) {
      bool suppressedHere = false;
      monitor->MonitorOutput(self, expand, text, tag, suppressedHere);
      suppress = suppress || suppressedHere;
    }
  }
  if (suppress)
    return;
  try {
    ProcessStatusMessage(text, tag);
  } catch (...) {
    // The line reaches the log as it came; the script's failure goes on to
    // the caller.
    context->SendMessage(self, text, tag);
    RaiseGroupLevel(tag);
    throw;
  }
  context->SendMessage(self, text, tag);
  RaiseGroupLevel(tag);
}

void TZBAction::ProcessStatusMessage(std::string& text, TStatusTag& tag)
{
  // The exchange sets the flag and tells in one step whether it was set already. A message that
  // the OnStatusMessage script sends itself returns here, so the script does not start itself
  // again.
  if (FInStatusMessage.exchange(true))
    return; // a message sent from inside this processing
  // Lowers the flag on every way out, including the early return and a throwing script.
  struct TFlagScope
  {
    std::atomic<bool>& Flag;
    ~TFlagScope() { Flag = false; }
  } scope{FInStatusMessage};

  // Only the script sees the message as an object; without one it passes as it is.
  const IZBActionScriptPtr script = RunnableScript("OnStatusMessage");
  // After one failure the script stays off until StartAction clears the mark, so the messages that
  // report the failure do not run it again.
  if (script && !(FRun && FRun->StatusMessageScriptFailed)) {
    const auto message = std::make_shared<TActionStatusMessageScriptImpl>(text, tag);
    try {
      RunEventScript("OnStatusMessage", *script->GetParams(), {{"Action", Self()}, {"StatusMessage", message}});
    } catch (...) {
      if (FRun)
        FRun->StatusMessageScriptFailed = true;
      throw;
    }
    // The script may have changed the message object, so text and tag are read back for the log
    // buffer and for the caller.
    text = message->GetMessageText();
    tag = message->GetStatusTag();
  }
  TSeldomState* seldom = Seldom();
  if (!seldom)
    return; // no LogToVariable, so no log buffer
  std::lock_guard lock(FStateLock);
  if (!FSuppressStatusMessages && seldom->LogBuffer)
    *seldom->LogBuffer += text + "\r\n";
}

void TZBAction::RaiseGroupLevel(TStatusTag tag)
{
  std::lock_guard lock(FStateLock);
  // The innermost open group keeps the highest tag it has met; a lower one leaves it as it is.
  if (std::vector<TStatusTag>* const stack = StatusStack(); stack && !stack->empty() && tag > stack->back())
    stack->back() = tag;
}

void TZBAction::SetErrors(const std::string& value)
{
  std::lock_guard lock(FStateLock);
  // An empty value is written only if the seldom state exists, so clearing the errors of an action
  // that has none does not create it.
  if (!value.empty() || Seldom())
    SeldomForWrite().Errors = value;
}

void TZBAction::ScriptSendLogMessage(const std::vector<Platform::Variant>& arguments)
{
  // One argument is sent as information, and a second one gives the tag. With another number of
  // arguments nothing is sent.
  if (arguments.size() == 1)
    SendMessage(arguments[0].AsString(), TStatusTag::Information);
  else if (arguments.size() == 2) {
    const std::int32_t tag = arguments[1].AsInteger();
    // The number is checked before the cast, so a script cannot pass on a value outside the range
    // of tags.
    if (tag < static_cast<std::int32_t>(TStatusTag::Information) || tag > static_cast<std::int32_t>(TStatusTag::Debug))
      throw Exception("SendLogMessage : " + std::to_string(tag) + " is not a status tag");
    SendMessage(arguments[0].AsString(), static_cast<TStatusTag>(tag));
  }
}

std::string TZBAction::ScriptExpandExpression(const std::vector<Platform::Variant>& arguments)
{
  // A single argument raises on a failed expansion; a second argument decides this itself. Other
  // counts give an empty string.
  if (arguments.size() == 1)
    return ExpandExpression(arguments[0].AsString(), true);
  if (arguments.size() == 2)
    return ExpandExpression(arguments[0].AsString(), arguments[1].AsBoolean());
  return {};
}

void TZBAction::SendMessageFromScript(std::span<Platform::Variant> arguments)
{
  ScriptSendLogMessage({arguments.begin(), arguments.end()});
}

Platform::Variant TZBAction::ExpandExpressionFromScript(std::span<Platform::Variant> arguments)
{
  return Platform::Variant(ScriptExpandExpression({arguments.begin(), arguments.end()}));
}

void TZBAction::SendProgress(const std::string& statustext, int progress)
{
  const IZBActionContextPtr context = FContext.load();
  // A repeated percentage is dropped unless it comes with a text: 40 after 40 is sent only if
  // statustext says something.
  if (!context || (progress == FLastProgress && statustext.empty()))
    return;
  FLastProgress = static_cast<std::uint8_t>(std::clamp(progress, 0, 100));
  context->SendProgress(Self(), statustext, progress);
}

void TZBAction::SendMetricInt(const std::string& AMetricCategory, const std::string& AMetric, int AIntValue,
                              bool ASingleton)
{
  if (const IZBActionContextPtr context = FContext.load())
    context->SendMetricInt(Self(), AMetricCategory, AMetric, AIntValue, ASingleton);
}

void TZBAction::SendMetricString(const std::string& AMetricCategory, const std::string& AMetric,
                                 const std::string& AValue, bool ASingleton)
{
  if (const IZBActionContextPtr context = FContext.load())
    context->SendMetricString(Self(), AMetricCategory, AMetric, AValue, ASingleton);
}

void TZBAction::SetLogTitle(const std::string& value)
{
  if (const IZBActionContextPtr context = FContext.load())
    context->SendSetLogTitleMessage(value);
}

void TZBAction::SendSetActionLogTitleMessage(const std::string& text)
{
  if (const IZBActionContextPtr context = FContext.load())
    context->SendSetActionLogTitleMessage(Self(), text);
}

void TZBAction::StartMessageGroup(const std::string& GroupName, TMessageGroupType GroupType, TStatusTag StatusTag)
{
  const IZBActionContextPtr context = FContext.load();
  if (!context || FSuppressStatusMessages)
    return;
  // The context is called before the lock is taken, so other threads' messages do not wait for it.
  context->SendStartMessageGroup(Self(), GroupName, GroupType, StatusTag);
  std::lock_guard lock(FStateLock);
  if (std::vector<TStatusTag>* const stack = StatusStack())
    stack->push_back(StatusTag);
}

void TZBAction::EndMessageGroup(TStatusTag StatusTag)
{
  const IZBActionContextPtr context = FContext.load();
  {
    std::lock_guard lock(FStateLock);
    const std::vector<TStatusTag>* const stack = StatusStack();
    // A group that suppression kept from opening has left nothing on the stack, so with no other
    // group open its end is not sent either.
    if (!stack || stack->empty() || !context)
      return;
  }
  context->SendEndMessageGroup(Self(), StatusTag);
  std::lock_guard lock(FStateLock);
  // The lock was left while the context was called, so the stack is fetched and tested again.
  std::vector<TStatusTag>* const stack = StatusStack();
  if (!stack)
    return;
  if (!stack->empty())
    stack->pop_back();
  // The closing tag lifts the group outside: with 1 outside and 3 inside, closing the inner group
  // with 3 leaves the outer one at 3.
  if (!stack->empty() && StatusTag > stack->back())
    stack->back() = StatusTag;
}

void TZBAction::EndMessageGroup()
{
  TStatusTag tag;
  {
    std::lock_guard lock(FStateLock);
    const std::vector<TStatusTag>* const stack = StatusStack();
    if (!stack || stack->empty())
      return;
    // The group closes with the highest tag it has reached. The tag is copied and the lock left
    // first, because the overload called below takes the same lock.
    tag = stack->back();
  }
  EndMessageGroup(tag);
}

} // namespace Kavlo
