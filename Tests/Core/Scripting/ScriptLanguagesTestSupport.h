#pragma once

// A run of one script language on its real interpreter: an action of a fake
// project bound to a pooled engine of the language.
#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Application/Kavlo.Core.Application.Init.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Provider.h"
#include "Platform/Kavlo.Platform.Variant.h"
#include "Support/FakeActionContext.h"
#include "Support/FakeProject.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Kavlo::Testing {

// An action whose scripts after its first BaseEventCount are its events,
// as a package action's are.
class TLanguagesAction : public TZBAction, public virtual IZBCustomActionEvents
{
public:
  static const TClassMeta& ClassMeta()
  {
    static const TClassMeta& meta =
      TClassBuilder<TLanguagesAction>("TLanguagesAction", &TZBAction::ClassMeta()).Register();
    return meta;
  }

  bool Execute() override { return true; }

  IZBActionScriptPtr GetScript(int index) override { return TZBAction::GetScript(index); }
  IZBActionScriptPtr GetScriptByName(const std::string& name) override { return TZBAction::GetScriptByName(name); }
  int GetScriptCount() override { return TZBAction::GetScriptCount(); }
  int GetBaseEventCount() override { return BaseEventCount; }

  int BaseEventCount = 0;
};

// An action of a fake project bound to a pooled engine of the language.
struct TLanguageRun
{
  std::shared_ptr<TFakeProject> Project;
  std::shared_ptr<TFakeActionContext> Context = std::make_shared<TFakeActionContext>();
  std::shared_ptr<TLanguagesAction> Action;
  IZBActionScriptEnginePtr Engine;

  explicit TLanguageRun(const std::string& language, const std::string& projectFile = {})
  {
    InitCore();
    (void)TLanguagesAction::ClassMeta();
    Project = std::make_shared<TFakeProject>();
    Project->FileName = projectFile;
    Action = std::make_shared<TLanguagesAction>();
    Action->SetRootObject(Project);
    Action->StartAction(Context);
    Engine = TCoreScripting::Provider()->GetScriptEngine(language, false);
    Engine->SetAction(Action);
  }
  ~TLanguageRun()
  {
    Engine->SetAction(nullptr);
    TCoreScripting::Provider()->ReleaseScriptEngine(Engine, true);
    Action->EndAction(true);
  }

  // Runs the text as the action's script "Before" of the engine's language
  // after the global code; false when it failed. prepare may give the
  // script its parameters.
  bool Run(const std::string& text, const std::string& globalCode = {}, const std::vector<int>& breakPoints = {},
           const std::function<void(const IZBActionScriptPtr&)>& prepare = {})
  {
    const IZBActionScriptPtr script = Action->AddScript("Before");
    script->SetScriptLanguage(Engine->GetLanguage());
    script->SetScript(text);
    for (const int line : breakPoints)
      script->AddBreakPoint(line);
    if (prepare)
      prepare(script);
    Platform::Variant result;
    return Engine->ExecuteScript("Before", result, globalCode, ErrorText);
  }

  // The error lines logged, each line of a message on its own.
  std::string ErrorLog() const
  {
    std::string log;
    for (const auto& [message, tag] : Context->Messages())
      if (tag == TStatusTag::Error)
        log += message + "\n";
    std::erase(log, '\r');
    return log;
  }

  std::string ErrorText;
};

} // namespace Kavlo::Testing
