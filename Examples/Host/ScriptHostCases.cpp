// Cases of the example host: the script host a host creates, its hooks, the wrapper registry and the
// script languages.
#include "HostCases.h"

#include "Core/Actions/Kavlo.Core.Actions.HostDisplay.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Kavlo.Core.DispatchBase.h"
#include "Core/Kavlo.Core.ScriptingService.h"
#include "Core/Options/Kavlo.Core.Options.General.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Host.h"
#include "Core/Scripting/Kavlo.Core.Scripting.HostHooks.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Languages.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace HostExample {
namespace {

// The owner of the example's script hosts: it keeps the errors scripts
// report and serves one bare name, Answer, for scripts to read and write.
class TExampleScriptOwner : public IScriptHostOwner
{
public:
  void ScriptError(const TScriptError& error, bool& handled) override
  {
    Errors.push_back(std::to_string(error.Line) + ": " + error.Description);
    handled = true;
  }
  std::vector<int> GetBreakPoints() override { return {}; }
  int GetUserVarID(const std::string& name) override { return name == "Answer" ? AnswerID : -1; }
  Platform::Variant GetUserVar(int) override { return Answer; }
  Platform::HRESULT SetUserVar(int, const Platform::Variant& value) override
  {
    Answer = value;
    return Platform::S_OK;
  }

  // Every error, each followed by "; ".
  std::string AllErrors() const
  {
    std::string all;
    for (const std::string& error : Errors)
      all += error + "; ";
    return all;
  }

  static constexpr int AnswerID = 1;
  std::vector<std::string> Errors;
  Platform::Variant Answer;
};

// A script host of the language (VBScript unless told) with an example
// owner.
struct TExampleScriptHost
{
  TExampleScriptOwner Owner;
  TScriptHost Host{&Owner};

  explicit TExampleScriptHost(const std::string& text, const std::string& language = "VBScript")
  {
    Host.SetLanguage(language);
    Host.SetScriptText(text);
  }
  // The result of calling the function without arguments.
  Platform::Variant Call(const std::string& function)
  {
    Platform::Variant result;
    Host.CallProcedure(function, {}, result);
    return result;
  }
};

// A ticket of the host, handed to scripts as it is declared: its Title.
class TTicket : public TWeakReferencedObject
{
public:
  static const TClassMeta& ClassMeta()
  {
    static const TClassMeta& meta =
      TClassBuilder<TTicket>("TTicket", nullptr).Field("Title", &TTicket::Title).Register();
    return meta;
  }
  std::string Title;
};

// A receipt of the host, which scripts see through a script object the
// host writes for it (its wrapper class) instead of its declaration.
class TReceipt : public TWeakReferencedObject
{
public:
  static const TClassMeta& ClassMeta()
  {
    static const TClassMeta& meta = TClassBuilder<TReceipt>("TReceipt", nullptr).Register();
    return meta;
  }
  std::string Payee;
  std::int32_t Cents = 0;
};

enum class TReceiptScriptMember : Platform::DISPID { Summary = 1 };

constexpr TScriptMember ReceiptScriptMembers[] = {Platform::ScriptProperty("summary", TReceiptScriptMember::Summary)};
const Platform::TScriptMemberTable ReceiptScriptTable("ReceiptScriptObject", ReceiptScriptMembers);

// What scripts see of a receipt: one line that sums it up.
class TReceiptScriptObject : public TZBInterfacedDispatchWrapper
{
public:
  explicit TReceiptScriptObject(std::shared_ptr<TReceipt> receipt) : FReceipt(std::move(receipt)) {}

  bool InvokeMethodOrGet(Platform::DISPID dispID, Platform::Variant& result,
                         std::span<const Platform::Variant>) override
  {
    if (static_cast<TReceiptScriptMember>(dispID) != TReceiptScriptMember::Summary)
      return false;
    result = Platform::Variant(FReceipt->Payee + " " + std::to_string(FReceipt->Cents) + " cents");
    return true;
  }

protected:
  const Platform::TScriptMemberTable& MemberTable() const override { return ReceiptScriptTable; }

private:
  const std::shared_ptr<TReceipt> FReceipt;
};

// The host runs a text of its own: its global code reads an object the
// host added and sets a bare name the owner serves; the host evaluates an
// expression, calls a function with arguments, and reads a run error and
// a syntax error with their lines.
void AScriptHostRunsATextTheHostGivesIt(const std::string&, TFindings& findings)
{
  const auto ticket = std::make_shared<TTicket>();
  (void)TTicket::ClassMeta();
  ticket->Title = "Ticket 7";
  TExampleScriptHost script("Dim opened\n"
                            "opened = Ticket.Title & \" opened\"\n"
                            "Answer = 42\n"
                            "Function Twice(n)\n"
                            "  Twice = n * 2\n"
                            "End Function\n"
                            "Sub Fail()\n"
                            "  Dim x\n"
                            "  x = 1 / 0\n"
                            "End Sub\n");
  script.Host.AddObjectToScript(ticket, "Ticket");
  script.Host.Run();
  findings.Expect("the global code's value", script.Host.Evaluate("opened").AsString(), std::string("Ticket 7 opened"));
  findings.Expect("the bare name the owner serves", script.Owner.Answer.AsString(), std::string("42"));
  Platform::Variant args[] = {Platform::Variant(21)};
  Platform::Variant result;
  script.Host.CallProcedure("Twice", args, result);
  findings.Expect("a function's result", result.AsString(), std::string("42"));
  findings.Expect("no error so far", script.Owner.Errors.empty() && !script.Host.GetRunFailed());

  script.Call("Fail");
  findings.Expect("the failed call", script.Host.GetRunFailed());
  findings.Expect("the errors the owner heard", script.Owner.Errors.size(), std::size_t(1));
  if (!script.Owner.Errors.empty())
    findings.Expect("the error's line", script.Owner.Errors[0].substr(0, 3), std::string("9: "));
  int line = 0;
  int column = 0;
  std::string message;
  findings.Expect("a syntax error is found",
                  !script.Host.CheckSyntax("Dim a\na = (1 +\n", line, column, message) && !message.empty());
  findings.Expect("the syntax error's line", line, 2);
}

// A wrapper class the host registers for its receipts makes the script
// object of every receipt it hands a script.
void AWrapperClassMakesTheScriptObjectOfTheHostsType(const std::string&, TFindings& findings)
{
  CoreScriptingService()->RegisterWrapper(TReceipt::ClassMeta(), [](const IInterfacePtr& object) {
    return std::make_shared<TReceiptScriptObject>(std::dynamic_pointer_cast<TReceipt>(object));
  });
  const auto receipt = std::make_shared<TReceipt>();
  receipt->Payee = "Grocer";
  receipt->Cents = 1250;
  TExampleScriptHost script("Function Summary()\n  Summary = Receipt.Summary\nEnd Function\n");
  script.Host.AddObjectToScript(receipt, "Receipt");
  findings.Expect("the receipt as scripts see it", script.Call("Summary").AsString(), std::string("Grocer 1250 cents"));
}

// The module package registered its tally as a class scripts make, with an
// indexed property; a script makes one, fills it and reads it back, in
// VBScript and in JavaScript.
void AModulePackagesClassIsMadeAndIndexedByScripts(const std::string&, TFindings& findings)
{
  TExampleScriptHost script("Function Tally()\n"
                            "  Set t = TPackageTally.Create()\n"
                            "  t.Items(0) = \"one\"\n"
                            "  t.Items(1) = \"two\"\n"
                            "  Tally = t.Items(1) & \" of \" & t.Count\n"
                            "End Function\n"
                            "Function Missing()\n"
                            "  Set t = TPackageTally.Create()\n"
                            "  Missing = t.Items(3)\n"
                            "End Function\n");
  findings.Expect("the tally", script.Call("Tally").AsString(), std::string("two of 2"));
  findings.Expect("no error", script.Owner.Errors.empty());
  script.Call("Missing");
  findings.Expect("the accessor's error reaches the script",
                  script.Owner.Errors.size() == 1 && script.Owner.Errors[0].ends_with("The tally has no item 3"));
  // JavaScript reads the indexed property as a call and writes it as an index.
  TExampleScriptHost javaScript("function Tally() {\n"
                                "  var t = TPackageTally.Create();\n"
                                "  t.Items[0] = 'one';\n"
                                "  t.Items[1] = 'two';\n"
                                "  return t.Items(0) + ' and ' + t.Items(1) + ' of ' + t.Count;\n"
                                "}\n",
                                "JavaScript");
  findings.Expect("the tally in JavaScript", javaScript.Call("Tally").AsString(), std::string("one and two of 2"));
  findings.Expect("no error in JavaScript", javaScript.Owner.Errors.empty());
}

// A hook installed for the life of a scope; what was installed before
// (nothing, or the engine's own) comes back after it.
template <class F>
class TScopedHook
{
public:
  TScopedHook(THostHook<F>& hook, F installed) : FHook(hook), FPrevious(hook.Get()) { FHook.Set(std::move(installed)); }
  ~TScopedHook() { FHook.Set(std::move(FPrevious)); }
  TScopedHook(const TScopedHook&) = delete;
  TScopedHook& operator=(const TScopedHook&) = delete;

private:
  THostHook<F>& FHook;
  F FPrevious;
};

// The hooks a designer gives scripts, installed for the life of a case;
// they record what scripts asked of them.
struct TInstalledScriptHooks
{
  std::string Calls; // each followed by "; "
  std::string Clipboard;

  TScopedHook<TMessageBoxMethod> MessageBox{
    MessageBoxMethod(), [this](const std::string& text, const std::string& title, std::int32_t style) {
      Calls += "message " + title + ": " + text + " " + std::to_string(style) + "; ";
      return std::int32_t(6); // mrYES
    }};
  TScopedHook<TZBCopyToClipBoard> Copy{ZBCopyToClipBoardMethod(),
                                       [this](const std::string& value) { Clipboard = value; }};
  TScopedHook<TZBGetClipBoardText> Paste{ZBGetClipBoardTextMethod(), [this] { return Clipboard; }};
  TScopedHook<TSetMainFormCaptionMethod> Caption{
    SetCaptionMethod(), [this](const std::string& value) { Calls += "caption " + value + "; "; }};
  TScopedHook<TSetBuildStatusMethod> Status{SetBuildStatusMethod(),
                                            [this](const std::string& value) { Calls += "status " + value + "; "; }};
  TScopedHook<TSetEstimatedProgressTotalMethod> Total{SetEstimatedProgressTotalMethod(), [this](std::int32_t total) {
                                                        Calls += "total " + std::to_string(total) + "; ";
                                                      }};
  TScopedHook<TSetBuildStatusMethodEx> ColouredStatus{
    SetBuildStatusMethodEx(), [this](const std::string& text, bool setColour, TColor colour, bool, bool) {
      Calls += "coloured status " + text + (setColour ? " " + std::to_string(colour) : "") + "; ";
    }};
  TScopedHook<TBrowseForFileMethod> File{BrowseForFileMethod(),
                                         [this](const std::string& initialFile, const std::string& filter,
                                                const std::string& title, const std::string& defaultExt) {
                                           Calls += "file " + initialFile + " " + filter + " " + title + " " +
                                             defaultExt + "; ";
                                           return std::string("/srv/chosen.txt");
                                         }};
  TScopedHook<TBrowseForDirectoryMethod> Folder{BrowseForDirectoryMethod(),
                                                [this](const std::string& currentDir, const std::string& title) {
                                                  Calls += "folder " + currentDir + " " + title + "; ";
                                                  return std::string("/srv/chosen");
                                                }};
  TScopedHook<TSaveProjectFromScriptMethod> Save{SaveProjectFromScriptMethod(), [this] { Calls += "save; "; }};
};

// A run's script calls the message box, the clipboard, the caption, the
// status lines, the progress total, both dialogs and SaveProject: each
// reaches the host's hook (on the run's thread), and the script gets the
// hooks' answers.
void AScriptsCallsReachTheHostsHooks(const std::string& projects, TFindings& findings)
{
  TInstalledScriptHooks hooks;
  TProjectSession session(projects + "/ScriptHooks.qvp5");
  findings.Expect("the run", session.RunToEnd());
  findings.Expect("what the hooks heard", hooks.Calls,
                  std::string("message Example: Proceed? 35; caption Example running; status half way; "
                              "total 5; coloured status in red 255; "
                              "file start.txt Text|*.txt Pick a file txt; folder /srv Pick a folder; save; "));
  findings.Expect("the button the script got", session.Variable("ANSWER"), std::string("6"));
  findings.Expect("the clipboard's text", session.Variable("PASTED"), std::string("copied"));
  findings.Expect("the dialogs' choices", session.Variable("PICKED"), std::string("/srv/chosen.txt;/srv/chosen"));
}

// With no hook and no dialog installed the functions answer as in a
// command-line host: a message box answers OK, a dialog is cancelled, and
// the clipboard raises its error to the script.
void WithoutHooksScriptsGetTheCommandLineAnswers(const std::string&, TFindings& findings)
{
  TExampleScriptHost script(
    "Function Box()\n  Box = MessageBox(\"text\", \"title\", mbOKCANCEL)\nEnd Function\n"
    "Function Folder()\n  Folder = \"[\" & BrowseForDirectory(\"/srv\", \"Pick\") & \"]\"\nEnd Function\n"
    "Sub Paste()\n  x = GetClipBoardText()\nEnd Sub\n");
  findings.Expect("the message box's answer", script.Call("Box").AsString(), std::string("1"));
  findings.Expect("the cancelled dialog", script.Call("Folder").AsString(), std::string("[]"));
  findings.Expect("the errors before the clipboard", script.Owner.AllErrors(), std::string());
  script.Call("Paste");
  findings.Expect(
    "the clipboard's error",
    script.Owner.Errors.size() == 1 &&
      script.Owner.Errors[0].ends_with("This function is not available when running from the command line."));
}

// Each script language says whether its scripts run here: Python when its
// runtime starts (asking starts it), PowerShell never. The runtime that
// started stays for the process, whatever its option says after.
void ScriptLanguagesSayWhetherTheyRunHere(const std::string&, TFindings& findings)
{
  const std::pair<const char*, bool> languages[] = {
    {"JavaScript", true}, {"VBScript", true}, {"Python", true}, {"PowerShell", false}};
  for (const auto& [name, installed] : languages) {
    const IZBScriptLanguagePtr language = TCoreScripting::FindLanguage(name);
    findings.Expect(std::string(name) + " is known", language != nullptr);
    if (language)
      findings.Expect(std::string(name) + " runs here", language->IsInstalled(), installed);
  }
  findings.Expect("an unknown language", TCoreScripting::FindLanguage("Cobol") == nullptr);
  if (!ScriptOptions())
    RegisterGeneralOptions();
  const std::shared_ptr<IZBScriptOptions> options = ScriptOptions();
  const std::string before = options->GetPythonLibraryDir();
  options->SetPythonLibraryDir("/nonexistent/python");
  findings.Expect("Python after its option changed", TCoreScripting::FindLanguage("Python")->IsInstalled());
  options->SetPythonLibraryDir(before);
}

} // namespace

std::vector<THostCase> ScriptHostCases()
{
  return {
    {"a script host runs a text the host gives it", AScriptHostRunsATextTheHostGivesIt},
    {"a wrapper class makes the script object of the host's type", AWrapperClassMakesTheScriptObjectOfTheHostsType},
    {"a module package's class is made and indexed by scripts", AModulePackagesClassIsMadeAndIndexedByScripts},
    {"a script's calls reach the host's hooks", AScriptsCallsReachTheHostsHooks},
    {"without hooks scripts get the command-line answers", WithoutHooksScriptsGetTheCommandLineAnswers},
    {"script languages say whether they run here", ScriptLanguagesSayWhetherTheyRunHere},
  };
}

} // namespace HostExample
