// What the cases of the example host share: a project loaded and run from
// the host's thread, the findings of a case, and the tables of cases, one
// table a source file.
#pragma once

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"
#include "Core/Application/Kavlo.Core.Application.h"
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/DesignSupport/Kavlo.Core.DesignSupport.PropertyEditors.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Dispatcher.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Messages.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Target.h"
#include "Core/Messaging/Kavlo.Core.Messaging.VariableChangeMessage.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Project.Runner.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Stepper.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.MainThread.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace HostExample {

using namespace Kavlo;

// --- one loaded project, run from this thread ------------------------------

// A project loaded into an application instance of its own, with a project
// runner of type TRunner and a dispatcher that hands the instance's records
// to this thread while the runner pumps: the variable changes, and the
// actions a run paused at. Lives on the host's thread.
template <class TRunner = TProjectRunner>
class TProjectSessionOf
{
public:
  TProjectSessionOf(const std::string& file, TProjectLogMode logMode = TProjectLogMode::DontLoad)
    : App(std::make_shared<TZBApplication>(false))
  {
    App->LoadProject(file, logMode, nullptr, false, nullptr);
    FTarget.RegisterHandler<TCoreVariableChangeMessage>(
      TCoreVariableChangeMessage::ID, [this](const TCoreVariableChangeMessage& record) {
        VariableChanges.push_back(record.Name + "=" + record.Value.AsString());
      });
    FTarget.RegisterHandler<TCoreActionBreakPointMessage>(
      TCoreActionBreakPointMessage::ID,
      [this](const TCoreActionBreakPointMessage& record) { PausedAt.push_back(record.OriginalActionID); });
    FDispatcher->SetTarget(&FTarget);
    App->GetVariableMessageChannel()->Subscribe(FDispatcher);
    App->GetActionMessageChannel()->Subscribe(FDispatcher);
    Runner.OnCompleted = [this](TProjectRunner&) { ++Completed; };
    Runner.Init(std::make_shared<TStepper>());
    Runner.SetProject(App, App->GetProject());
  }
  ~TProjectSessionOf()
  {
    Runner.Shutdown();
    App->GetActionMessageChannel()->UnSubscribe(FDispatcher);
    App->GetVariableMessageChannel()->UnSubscribe(FDispatcher);
    FDispatcher->SetTarget(nullptr);
  }
  TProjectSessionOf(const TProjectSessionOf&) = delete;
  TProjectSessionOf& operator=(const TProjectSessionOf&) = delete;

  IZBProjectPtr Project() { return App->GetProject(); }
  std::string Variable(const std::string& name) { return Project()->GetVariables()->GetVariableValue(name).AsString(); }
  IZBActionPtr Action(const std::string& list, int index)
  {
    return Project()->GetActionLists()->GetListByName(list)->GetRootAction()->GetChildAction(index);
  }
  // Pumps the runner until the condition, which records or the runner's
  // replies make true, holds; false after a minute. Between pumps it sleeps
  // until a record or reply comes.
  bool PumpUntil(const std::function<bool()>& condition)
  {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition()) {
      const auto now = std::chrono::steady_clock::now();
      if (now > deadline)
        return false;
      Runner.Pump();
      if (!condition())
        Platform::WaitForMainThreadWork(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
    }
    return true;
  }
  // Pumps until the run paused at the action (it is paused once the
  // record of that arrives); false after a minute.
  bool PumpUntilPausedAt(const IZBActionPtr& action)
  {
    const std::string id = action->GetObjectID();
    return PumpUntil([&] { return !PausedAt.empty() && PausedAt.back() == id; });
  }
  // Runs what the runner is set to run to its end; whether it succeeded.
  bool RunToEnd()
  {
    const int before = Completed;
    Runner.Run();
    return PumpUntil([&] { return Completed > before; }) && Runner.GetRunResult();
  }

  const IZBApplicationInstancePtr App;
  TRunner Runner;
  int Completed = 0;
  std::vector<std::string> VariableChanges;
  std::vector<std::string> PausedAt;

private:
  TMessageTarget FTarget;
  const IMessageDispatcherPtr FDispatcher = TMessageDispatcherFactory::CreateUIDispatcher();
};

using TProjectSession = TProjectSessionOf<>;

// What a case found wrong, one a line; empty when nothing was.
class TFindings
{
public:
  template <class T>
  void Expect(const std::string& what, const T& found, const T& expected)
  {
    if (found == expected)
      return;
    std::ostringstream line;
    line << what << ": " << found << ", expected " << expected << "\n";
    FText += line.str();
  }
  void Expect(const std::string& what, bool holds)
  {
    if (!holds)
      FText += what + " does not hold\n";
  }
  const std::string& Text() const { return FText; }

private:
  std::string FText;
};

struct THostCase
{
  const char* Name;
  std::function<void(const std::string& projects, TFindings& findings)> Run;
};

// A new folder of its own under the temporary folder, removed with the
// object.
class TScratchFolder
{
public:
  TScratchFolder() : Path(Make()) {}
  ~TScratchFolder()
  {
    std::error_code ignored;
    std::filesystem::remove_all(Path, ignored);
  }
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;

  const std::filesystem::path Path;

private:
  static std::filesystem::path Make()
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "kavlo-host-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw Exception("No scratch folder could be made in " + std::filesystem::temp_directory_path().string());
    return pattern;
  }
};

// The property of an action as the designer's inspector edits it.
class THostProperty : public TWeakReferencedObject, public IEditedProperty
{
public:
  IInterfacePtr Component;
  std::string Value;
  IInterfacePtr GetComponent() override { return Component; }
  std::string GetStrValue() override { return Value; }
  void SetStrValue(const std::string& value) override { Value = value; }
};

// The message of what the call raised; empty when it raised nothing.
template <class F>
std::string RaisedBy(const F& call)
{
  try {
    call();
  } catch (const Exception& error) {
    return error.Message();
  }
  return {};
}

// The whole content of a file (empty when it cannot be read).
inline std::string ReadWhole(const std::filesystem::path& file)
{
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The cases of each source file.
std::vector<THostCase> RunningCases();
std::vector<THostCase> SerializationCases();
std::vector<THostCase> InstanceServicesCases();
std::vector<THostCase> ExpressionCases();
std::vector<THostCase> DesignerHooksCases();
std::vector<THostCase> DesignPluginsCases();
std::vector<THostCase> ScriptHostCases();
std::vector<THostCase> EncryptionAndEventsCases();
std::vector<THostCase> OptionsAndFileSetCases();
std::vector<THostCase> PackagesAndListsCases();

} // namespace HostExample
