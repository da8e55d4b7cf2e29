#pragma once

#include "Core/Application/Kavlo.Core.Application.Init.h"
#include "Core/ScriptHost/ScriptHostTestSupport.h"

#include <benchmark/benchmark.h>

#include <string>

namespace Kavlo::Testing {

// A condition as a run checks it, timed per evaluation: an engine of the
// language taken from the pool, bound to the action, the condition
// evaluated, the engine given back (a run holds the provider). The project
// has the Integer variable COUNT = 3; the condition must be true.
inline void RunConditionThroughTheEngine(benchmark::State& state, const std::string& language,
                                         const std::string& condition)
{
  InitCore();
  (void)TScriptedAction::ClassMeta();
  auto project = std::make_shared<TFakeProject>();
  Add(project->Variables, "COUNT", TVariableType::btInteger, "3");
  auto context = std::make_shared<TFakeActionContext>();
  auto action = std::make_shared<TScriptedAction>();
  action->SetRootObject(project);
  action->StartAction(context);
  IZBActionScriptPtr script = action->AddScript("Condition");
  script->SetScriptLanguage(language);
  script->SetScript(condition);
  const IZBScriptEngineProviderPtr provider = TCoreScripting::Provider();
  for (auto _ : state) {
    const IZBActionScriptEnginePtr engine = provider->GetScriptEngine(language, false);
    engine->SetAction(action);
    if (!engine->Evaluate("Condition"))
      state.SkipWithError("the condition was false");
    engine->SetAction(nullptr);
    provider->ReleaseScriptEngine(engine, true);
  }
  action->EndAction(true);
  state.SetItemsProcessed(state.iterations());
}

} // namespace Kavlo::Testing
