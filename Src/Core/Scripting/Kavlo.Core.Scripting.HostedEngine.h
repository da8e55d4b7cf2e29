#pragma once

#include "Core/Scripting/Kavlo.Core.Scripting.DefinitionScripts.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Engine.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Host.h"
#include "Platform/Kavlo.Platform.Event.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Kavlo {

class IVariableNameSpace;
class TActionScriptObject;
using IVariableNameSpacePtr = std::shared_ptr<IVariableNameSpace>;

// The script engine every language backend shares: turns an action script
// or a definition script into a procedure text of its language, appends
// the project's or package's shared scripts after it, publishes the run's
// objects, calls the procedure through a script host with the script's
// parameters, copies in-out parameters back, resolves the bare names of
// variables, property sets and file sets, and turns script errors into log
// lines or exceptions that name the failing section and line.
//
// One caller uses an engine at a time; IsRunning and InterruptScript may be
// called from any thread.
class TZBHostedScriptEngine : public TZBScriptEngine, public IDefinitionScriptRunner, private IScriptHostOwner
{
public:
  explicit TZBHostedScriptEngine(TZBScriptEngineClassPtr engineClass);

  void SetAction(const IZBActionPtr& action) override;
  bool IsRunning() override;
  bool Evaluate(const std::string& scriptName) override;
  bool EvaluateScript(const std::string& name, const std::string& scriptText, const std::string& language) override;
  bool ExecuteScript(const std::string& scriptName, Platform::Variant& result, const std::string& globalCode,
                     std::string& errorText) override;
  bool CheckScriptSyntax(const std::string& scriptText, int& errLine, int& errChar, std::string& errMessage) override;
  void InterruptScript() override;
  void EngineReleased() override;
  void EngineAllocated() override;
  void AddItem(const std::string& name, const std::shared_ptr<Platform::IDispatch>& disp, bool isGlobal) override;

  // Runs an action script as a procedure with the global code after it.
  bool ExecuteActionScript(const IZBActionScriptPtr& script, Platform::Variant& result, const std::string& globalCode,
                           std::string& errorText);
  // Runs a definition script as a procedure with the action's and the
  // package's common scripts after it.
  bool ExecuteDefinitionScript(TDefinitionScript& script, Platform::Variant& result,
                               const std::string& actionCommonScript, const std::string& packageCommonScript) override;
  // Compiles the script inside its procedure.
  bool CheckDefinitionScriptSyntax(const TDefinitionScript& script, int& errLine, int& errChar,
                                   std::string& errMessage) override;

  // What a language puts before and after a script's text to make it a
  // procedure.
  struct TProcedureFrame
  {
    std::string Header; // the lines before the text, without a final line break
    std::string Footer;
    // The body on the lines between the header and the footer.
    std::string Around(const std::string& body) const { return Header + "\n" + body + "\n" + Footer; }
  };
  // The frame of an action script in its language (VBScript with the
  // OptionExplicit option starts with "Option Explicit").
  static TProcedureFrame ActionScriptFrame(const IZBActionScriptPtr& script);
  // The frame of a definition script in the language.
  static TProcedureFrame DefinitionScriptFrame(const TDefinitionScript& script, const std::string& language);
  // The procedure text of a definition script in the language.
  static std::string DefinitionScriptProcedureText(const TDefinitionScript& script, const std::string& language);

  TScriptHost& Host() { return FHost; }

private:
  // The script text being composed, in sections whose lines error
  // locations name.
  class TComposedScript;
  // A parameter of either kind of script, as a call passes it.
  struct TCallParam
  {
    std::string Name;
    bool InOut = false;
    Platform::Variant Value;
  };

  // IScriptHostOwner
  void ScriptError(const TScriptError& error, bool& handled) override;
  std::vector<int> GetBreakPoints() override;
  TScriptBreak BreakLocation(int line) override;
  int GetUserVarID(const std::string& name) override;
  Platform::Variant GetUserVar(int id) override;
  Platform::HRESULT SetUserVar(int id, const Platform::Variant& value) override;

  // Units are looked for in the action's project folder, then in the
  // program's; the host is told only when the project folder changed.
  void SetUnitFolders(IZBAction& action);
  std::string ProcessUseUnitLines(const std::string& text, const std::string& language);
  // Argument values first to last; in-out parameters go to FVarParams for
  // JavaScript, whose scripts reach them by bare name.
  std::vector<Platform::Variant> PrepareArguments(const std::vector<TCallParam>& params, bool javaScript);
  // The in-out values after a call, in the order of params.
  void CopyBack(std::vector<TCallParam>& params, std::span<const Platform::Variant> args, bool javaScript);
  // Publishes the action items' objects for the action (none: only those
  // that can rebind stay, bound to no action) and WScript, and withdraws
  // every other item. Binding objects that are published already publishes
  // nothing.
  void BindActionItems(const IZBActionPtr& action);
  // Binds FActionObject to the action (one made for it when it is for
  // another) or unbinds it; true when WScript must be published again.
  bool BindActionObject(const IZBActionPtr& action);
  bool ActionObjectPublished() const;
  // Gives the host every item the engine publishes (it ignores those it
  // has).
  void PublishItems();
  // Before a script runs: gives the host the items again when it forgot
  // them (it does when it closes). Unbound, WScript is withdrawn first:
  // unbinding leaves it published so that binding the same action again
  // publishes nothing.
  void PublishItemsForRun(bool bound);
  // The option that makes variables bare names, read at the first use after
  // the engine is handed out.
  bool GlobalVars();
  void RunProcedure(const std::string& name, std::span<Platform::Variant> args, const TComposedScript& text,
                    Platform::Variant& result);
  // The procedure: the frame around the user's text, whose lines errors
  // name from 1.
  void AddProcedure(TComposedScript& text, const TProcedureFrame& frame, const std::string& body,
                    const std::string& language);
  // A script shared by the procedures, set apart by empty lines, as a
  // section named by label.
  void AddSharedScript(TComposedScript& text, const std::string& label, const std::string& script,
                       const std::string& language);
  // Where the held error is, named by the section of text (or the unit)
  // the line is in; adds the host's units to text.
  std::string LocationText(TComposedScript& text) const;
  // The held error of an expression, with its line and character when
  // the language gives them.
  std::string ExpressionErrorText() const;
  // The expression's value, with the action the engine is bound to.
  Platform::Variant EvaluateText(const std::string& text, const std::string& language, const IZBActionPtr& action);
  void ClearIdentifiers();

  // Where the script's own text lies in the composed text (its breakpoint
  // lines and break locations are counted from its first line).
  int FBodyFirstLine = 1;
  int FBodyLineCount = 0;

  TScriptHost FHost;
  // Set by InterruptScript, reset as each script starts: what the global
  // functions of a running script wait on (Sleep, child processes).
  Platform::TEvent FInterruptEvent{true, false};
  std::vector<std::pair<std::string, Platform::Variant>> FVarParams; // in-out parameters of a JavaScript call
  std::map<int, std::string> FIndexToName;
  std::map<std::string, int> FNameToIndex;
  int FNextIndex = 0;
  IVariableNameSpacePtr FVariableNameSpace;
  std::optional<bool> FGlobalVars;
  struct TPublishedItem
  {
    std::string Name;
    std::shared_ptr<Platform::IDispatch> Disp;
    bool Global = false;
  };
  std::vector<TPublishedItem> FItems;
  std::vector<std::shared_ptr<Platform::IDispatch>> FActionObjects; // by action item entry
  std::shared_ptr<TActionScriptObject> FActionObject;               // WScript, for the last action bound
  bool FOtherItems = false;                                         // AddItem published items since the last binding
  unsigned FPublishedEpoch = 0;                                     // the host's items epoch when it was given FItems
  bool FUnitFoldersSet = false;
  std::optional<std::string> FUnitProjectFolder; // of the unit folders the host has
};

} // namespace Kavlo
