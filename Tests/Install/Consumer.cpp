// A program outside the tree that uses every installed library: the general
// libraries, and the engine as a host drives it. Given a project file, it
// starts the engine, loads the project, runs its start list to the end and
// reads the run's action records on its own thread through a dispatcher of
// the instance's action channel.
#include "CommandLine/Kavlo.CommandLine.Options.h"
#include "Core/Application/Kavlo.Core.Application.Init.h"
#include "Core/Application/Kavlo.Core.Application.h"
#include "Core/Kavlo.Core.Version.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Dispatcher.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Messages.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Target.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Project.Runner.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Stepper.h"
#include "HttpClient/Kavlo.HttpClient.URI.h"
#include "YAML/Kavlo.YAML.h"

#include <chrono>
#include <iostream>
#include <set>
#include <string>
#include <thread>

namespace {

using namespace Kavlo;

// The value of ORDER after the run, and the actions the run's records name.
struct TRunResult
{
  bool Succeeded = false;
  std::string Order;
  std::set<std::string> ReportedActions;
};

TRunResult RunProject(const std::string& projectFile)
{
  TRunResult result;
  const auto app = std::make_shared<TZBApplication>(false);
  if (!app->LoadProject(projectFile, TProjectLogMode::DontLoad, nullptr, false, nullptr))
    return result;

  // The UI dispatcher hands the records to this thread, in Pump.
  TMessageTarget target;
  target.RegisterHandler<TCoreActionStatusMessage>(TCoreActionStatusMessage::ID,
                                                   [&](const TCoreActionStatusMessage& record) {
                                                     result.ReportedActions.insert(record.ActionID);
                                                   });
  const IMessageDispatcherPtr dispatcher = TMessageDispatcherFactory::CreateUIDispatcher();
  dispatcher->SetTarget(&target);
  app->GetActionMessageChannel()->Subscribe(dispatcher);

  TProjectRunner runner;
  bool completed = false;
  runner.OnCompleted = [&](TProjectRunner&) { completed = true; };
  runner.Init(std::make_shared<TStepper>());
  runner.SetProject(app, app->GetProject());
  runner.SetTargetsToRun(app, {app->GetProject()->GetActionLists()->GetStartActionList()->GetTargetID()});
  runner.Run();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((!completed || result.ReportedActions.size() < 2) && std::chrono::steady_clock::now() < deadline) {
    runner.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  result.Succeeded = completed && runner.GetRunResult();
  result.Order = app->GetProject()->GetVariables()->GetVariableValue("ORDER").AsString();
  runner.Shutdown();
  app->GetActionMessageChannel()->UnSubscribe(dispatcher);
  dispatcher->SetTarget(nullptr);
  return result;
}

} // namespace

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::cerr << "usage: consumer <project file>\n";
    return 2;
  }
  const auto document = Kavlo::YAML::TYAML::LoadFromString("port: 8080\n");
  const auto uri = Kavlo::Http::TUriFactory::Parse("http://example.org:8080/a", false);
  Kavlo::CommandLine::TOptionsRegistry::SetNameValueSeparator(":");
  std::cout << document->GetRoot()->GetValue("port")->AsInteger() << " " << uri->GetHost() << " "
            << Kavlo::CoreVersionText() << "\n";

  Kavlo::InitCore();
  const TRunResult run = RunProject(argv[1]);
  Kavlo::ShutDownCore();
  std::cout << "run " << (run.Succeeded ? "succeeded" : "failed") << ", ORDER \"" << run.Order << "\", "
            << run.ReportedActions.size() << " actions reported\n";
  return run.Succeeded ? 0 : 1;
}
