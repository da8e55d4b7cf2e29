#pragma once

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Platform/Kavlo.Platform.Text.h"
#include "Support/FakeScriptEngine.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Kavlo::Testing {

// One record an action posted through its context.
struct TContextRecord
{
  std::string Kind; // "Message", "Progress", "MetricInt", "MetricString", "GroupStart", "GroupEnd", ...
  // Weak: a test that leaves a run open would otherwise keep the action and
  // this context alive through each other.
  std::weak_ptr<IZBAction> Action;
  std::string Text;
  TStatusTag Tag = TStatusTag::Information;
  int Value = 0;
};

// The messages an action posted: text and status tag, in order.
using TMessages = std::vector<std::pair<std::string, TStatusTag>>;

// A recording action context standing in for the runner: every record is
// kept in call order (records may come from several threads; read them once
// the run is over), scripts run on a fake script engine, the main thread is
// the calling thread and the named locks are only counted.
class TFakeActionContext : public TWeakReferencedObject, public virtual IZBActionContext
{
public:
  std::vector<TContextRecord> Records;
  TFakeScriptEngine Scripts;
  std::vector<std::string> GroupStack;
  std::vector<std::string> Locks;
  std::string CurrentActionListID = "{00000000-0000-0000-0000-0000000000AA}";
  IZBProjectPtr Project;
  IZBApplicationInstancePtr ApplicationInstance;
  int CallDepth = 0;

  // The texts of the records of one kind, in order.
  std::vector<std::string> Texts(const std::string& kind = "Message") const
  {
    std::vector<std::string> texts;
    for (const TContextRecord& record : Records)
      if (record.Kind == kind)
        texts.push_back(record.Text);
    return texts;
  }

  // The "Message" records with their tags, in order.
  TMessages Messages() const
  {
    TMessages messages;
    for (const TContextRecord& record : Records)
      if (record.Kind == "Message")
        messages.emplace_back(record.Text, record.Tag);
    return messages;
  }

  void SendProgress(const IZBActionPtr& action, const std::string& statusText, int progress) override
  {
    if (action)
      Record({"Progress", action, statusText, TStatusTag::Information, std::clamp(progress, 0, 100)});
  }
  void SendMessage(const IZBActionPtr& action, const std::string& text, TStatusTag statusTag) override
  {
    if (action && !action->GetSuppressStatusMessages())
      Record({"Message", action, text, statusTag, 0});
  }
  void SendMetricInt(const IZBActionPtr& action, const std::string& category, const std::string& metric, int value,
                     bool /*singleton*/) override
  {
    if (action)
      Record({"MetricInt", action, category + "/" + metric, TStatusTag::Information, value});
  }
  void SendMetricString(const IZBActionPtr& action, const std::string& category, const std::string& metric,
                        const std::string& value, bool /*singleton*/) override
  {
    if (action)
      Record({"MetricString", action, category + "/" + metric + "=" + value, TStatusTag::Information, 0});
  }
  void SendActionGroupEndMessage(const IZBActionPtr& action, bool value) override
  {
    Record({"ActionGroupEnd", action, {}, TStatusTag::Information, value ? 1 : 0});
  }
  void SendActionPausingMessage(const IZBActionPtr& action) override
  {
    Record({"Pausing", action, {}, TStatusTag::Information, static_cast<int>(action->GetPauseInterval())});
  }
  void SendActionContinuingMessage(const IZBActionPtr& action) override
  {
    Record({"Continuing", action, {}, TStatusTag::Information, 0});
  }
  void SendSetLogTitleMessage(const std::string& text) override
  {
    Record({"LogTitle", {}, text, TStatusTag::Information, 0});
  }
  void SendSetActionLogTitleMessage(const IZBActionPtr& action, const std::string& text) override
  {
    if (action)
      Record({"ActionLogTitle", action, text, TStatusTag::Information, 0});
  }
  void SendExportLogMessage() override { Record({"ExportLog", {}, {}, TStatusTag::Information, 0}); }
  void SendStartMessageGroup(const IZBActionPtr& action, const std::string& groupName, TMessageGroupType groupType,
                             TStatusTag statusTag) override
  {
    GroupStack.push_back(groupName);
    Record({"GroupStart", action, groupName, statusTag, static_cast<int>(groupType)});
  }
  void SendEndMessageGroup(const IZBActionPtr& action, TStatusTag statusTag) override
  {
    std::string name;
    if (!GroupStack.empty()) {
      name = GroupStack.back();
      GroupStack.pop_back();
    }
    Record({"GroupEnd", action, name, statusTag, 0});
  }
  IZBProjectPtr GetProject() override { return Project; }
  IZBApplicationInstancePtr GetApplicationInstance() override { return ApplicationInstance; }
  ITargetDependencyChainPtr GetDependencyChain() override { return nullptr; }
  IStepperPtr GetStepper() override { return nullptr; }
  ITargetsRunningPtr GetRunningList() override { return nullptr; }
  bool GetEnableBreakPoints() override { return true; }
  bool ExecuteScript(const IZBActionPtr& action, const std::string& scriptName, Platform::Variant& result) override
  {
    const IZBActionScriptPtr script = action->GetScriptByName(scriptName);
    if (!script || Platform::Trim(script->GetScript()).empty())
      return true;
    if (Scripts.Run(*script, result))
      return true;
    SendMessage(action, "Script " + scriptName + " failed", TStatusTag::Error);
    return false;
  }
  // A handler that raises is a script that ran and raised: its error comes
  // back as the runner gives it.
  bool ExecuteScript(const IZBActionPtr& action, const std::string& scriptName, std::string& errorText,
                     Platform::Variant& result) override
  {
    errorText.clear();
    try {
      return ExecuteScript(action, scriptName, result);
    } catch (const std::exception& e) {
      errorText = e.what();
      SendMessage(action, "Script " + scriptName + " failed", TStatusTag::Error);
      return false;
    }
  }
  void Synchronize(const std::function<void()>& method) override { method(); }
  std::string GetCurrentActionListID() override { return CurrentActionListID; }
  bool GetIsAsync() override { return false; }
  void LockObject(const std::string& name) override { Locks.push_back("+" + name); }
  void UnLockObject(const std::string& name) override { Locks.push_back("-" + name); }
  ITargetPtr GetCurrentActionList() override { return nullptr; }
  bool GetBuildStoppedResult() override { return false; }
  bool GetBuildStopped() override { return false; }
  bool GetExceptionOccurred() override { return false; }
  int GetCallDepth() override { return CallDepth; }
  void SetCallDepth(int value) override { CallDepth = value; }

private:
  void Record(TContextRecord record)
  {
    std::lock_guard lock(FRecordLock);
    Records.push_back(std::move(record));
  }

  std::mutex FRecordLock;
};

} // namespace Kavlo::Testing
