#pragma once

#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Backend.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Helper.h"
#include "Core/Scripting/Kavlo.Core.Scripting.LanguageClasses.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Provider.h"
#include "Platform/Kavlo.Platform.Dispatch.h"
#include "Platform/Kavlo.Platform.Variant.h"
#include "Support/FakeActionContext.h"
#include "Support/FakeProject.h"
#include "Support/Registrations.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace Kavlo::Testing {

// What the fake backends of a test did: the texts they opened, the items
// they were given and the procedures called.
struct TBackendLog
{
  std::mutex Lock;
  std::vector<std::string> Opened;
  std::vector<std::pair<std::string, bool>> Items; // name, global members
  std::vector<std::string> Calls;
  std::vector<std::string> Arguments; // of each "record"

  template <class T>
  void Add(std::vector<T>& list, T entry)
  {
    std::lock_guard lock(Lock);
    list.push_back(std::move(entry));
  }
};

// A backend for a toy language that is enough to drive the host: a
// procedure is the lines between a line naming it as "Sub N(", "Function
// N(" or "function N(" and its footer; its body lines are statements:
//   error TEXT        report a run error at this line and stop
//   set I VALUE       set argument I (0-based) to the text VALUE
//   setvar NAME VALUE assign VALUE to a bare name through the global items
//   getvar NAME I     set argument I to a bare name's value
//   call NAME         run another procedure of the text
//   record            log the arguments' types and texts ("9:object 3:7")
//   loop              spin until interrupted
//   break             the debugger statement
//   return VALUE      the result
// Opening reports a compilation error on every line "syntax-error".
// Expressions: "error TEXT", "loop", a bare name of a global item, or a
// literal (numbers stay numbers).
class TFakeBackend : public IScriptBackend
{
public:
  explicit TFakeBackend(TBackendLog& log) : FLog(log) {}

  void AddNamedItem(const std::string& name, const std::shared_ptr<Platform::IDispatch>& object,
                    bool globalMembers) override
  {
    FLog.Add(FLog.Items, std::pair{name, globalMembers});
    FItems.push_back({name, object, globalMembers});
  }
  bool Open(const std::string& text, IScriptBackendSite& site) override
  {
    FLog.Add(FLog.Opened, text);
    FSite = &site;
    FLines.clear();
    std::string_view rest = text;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      FLines.emplace_back(rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    FBreakPoints = site.BreakPoints();
    bool ok = true;
    for (std::size_t i = 0; i < FLines.size(); ++i)
      if (FLines[i].find("syntax-error") != std::string::npos) {
        site.ScriptError({"compilation error", "Syntax error", static_cast<int>(i) + 1, 0});
        ok = false;
      }
    return ok;
  }
  void Close() override
  {
    FItems.clear();
    FLines.clear();
  }
  bool Call(const std::string& name, std::span<Platform::Variant> args, Platform::Variant& result) override
  {
    FLog.Add(FLog.Calls, name);
    const int start = FindProcedure(name);
    if (start < 0)
      return false;
    RunBody(start, args, result);
    return true;
  }
  void Evaluate(const std::string& expression, Platform::Variant& result) override
  {
    if (expression.starts_with("error ")) {
      FSite->ScriptError({"runtime error", expression.substr(6), 1, 2});
      return;
    }
    if (expression == "loop") {
      while (!FSite->InterruptRequested())
        std::this_thread::yield();
      return;
    }
    if (Platform::Variant value; ReadName(expression, value)) {
      result = value;
      return;
    }
    char* end = nullptr;
    const long number = std::strtol(expression.c_str(), &end, 10);
    result =
      *end == '\0' && !expression.empty() ? Platform::Variant(static_cast<int>(number)) : Platform::Variant(expression);
  }
  bool CheckSyntax(const std::string& text, IScriptBackendSite& site) override
  {
    const std::size_t bad = text.find("BAD");
    if (bad == std::string::npos)
      return true;
    const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + bad, '\n'));
    const std::size_t lineStart = text.rfind('\n', bad);
    site.ScriptError({"compilation error", "Unexpected BAD", line,
                      static_cast<int>(bad - (lineStart == std::string::npos ? 0 : lineStart + 1))});
    return false;
  }

private:
  struct TItem
  {
    std::string Name;
    std::shared_ptr<Platform::IDispatch> Object;
    bool Global;
  };

  int FindProcedure(const std::string& name) const
  {
    for (std::size_t i = 0; i < FLines.size(); ++i)
      for (const char* keyword : {"Sub ", "Function ", "function "})
        if (FLines[i].starts_with(std::string(keyword) + name + "("))
          return static_cast<int>(i);
    return -1;
  }

  bool ReadName(const std::string& name, Platform::Variant& value)
  {
    for (const TItem& item : FItems) {
      if (item.Name == name && !item.Global) {
        value = Platform::Variant(item.Object);
        return true;
      }
      Platform::DISPID id = Platform::DISPID_UNKNOWN;
      if (item.Global && item.Object->GetIDsOfNames({&name, 1}, {&id, 1}) == Platform::S_OK) {
        Platform::TDispParams none;
        item.Object->Invoke(id, Platform::DISPATCH_PROPERTYGET, none, &value, nullptr, nullptr);
        return true;
      }
    }
    return false;
  }

  void WriteName(const std::string& name, const Platform::Variant& value)
  {
    for (const TItem& item : FItems) {
      Platform::DISPID id = Platform::DISPID_UNKNOWN;
      if (item.Global && item.Object->GetIDsOfNames({&name, 1}, {&id, 1}) == Platform::S_OK) {
        Platform::Variant argument = value;
        const Platform::DISPID put = Platform::DISPID_PROPERTYPUT;
        Platform::TDispParams params{{&argument, 1}, {&put, 1}};
        Platform::TExcepInfo error;
        if (item.Object->Invoke(id, Platform::DISPATCH_PROPERTYPUT, params, nullptr, &error, nullptr) != Platform::S_OK)
          FSite->ScriptError({"runtime error", error.Description, 0, 0});
        return;
      }
    }
    FSite->ScriptError({"runtime error", "Variable is undefined: '" + name + "'", 0, 0});
  }

  // Runs the body after the header line; false after an error.
  bool RunBody(int header, std::span<Platform::Variant> args, Platform::Variant& result)
  {
    for (std::size_t i = static_cast<std::size_t>(header) + 1; i < FLines.size(); ++i) {
      if (FSite->InterruptRequested())
        return false;
      const std::string& line = FLines[i];
      const int lineNumber = static_cast<int>(i) + 1;
      const std::size_t start = line.find_first_not_of(' ');
      const std::string statement = start == std::string::npos ? std::string() : line.substr(start);
      if (std::find(std::begin(Footers), std::end(Footers), statement) != std::end(Footers))
        return true;
      std::istringstream words(statement);
      std::string verb;
      words >> verb;
      if (verb == "error") {
        FSite->ScriptError({"runtime error", statement.substr(6), lineNumber, static_cast<int>(start)});
        return false;
      }
      if (verb == "set") {
        std::size_t index = 0;
        std::string value;
        words >> index >> value;
        args[index] = Platform::Variant(value);
      } else if (verb == "setvar") {
        std::string name, value;
        words >> name >> value;
        WriteName(name, Platform::Variant(value));
      } else if (verb == "getvar") {
        std::string name;
        std::size_t index = 0;
        words >> name >> index;
        ReadName(name, args[index]);
      } else if (verb == "record") {
        FLog.Add(FLog.Arguments, RecordOf(args));
      } else if (verb == "call") {
        std::string name;
        words >> name;
        Platform::Variant ignored;
        if (!RunBody(FindProcedure(name), {}, ignored))
          return false;
      } else if (verb == "loop") {
        while (!FSite->InterruptRequested())
          std::this_thread::yield();
        return false;
      } else if (verb == "break" || std::ranges::count(FBreakPoints, lineNumber)) {
        FSite->DebugBreak(lineNumber);
      } else if (verb == "return") {
        std::string value;
        words >> value;
        result = Platform::Variant(value);
      }
    }
    return true;
  }

  // Each argument as its type code, ":" and its text ("object" for an
  // object), separated by blanks.
  static std::string RecordOf(std::span<const Platform::Variant> args)
  {
    std::string record;
    for (const Platform::Variant& arg : args) {
      const bool object = arg.VarType() == Platform::varDispatch || arg.VarType() == Platform::varUnknown;
      record +=
        (record.empty() ? "" : " ") + std::to_string(arg.VarType()) + ":" + (object ? "object" : arg.AsString());
    }
    return record;
  }

  static constexpr const char* Footers[] = {"End Sub", "End Function", "};", "}"};

  TBackendLog& FLog;
  IScriptBackendSite* FSite = nullptr;
  std::vector<std::string> FLines;
  std::vector<TItem> FItems;
  std::vector<int> FBreakPoints;
};

// The provider, the helper, VBScript and JavaScript on fake backends, and a
// log of what the backends did; registered once for the test executable.
struct TScriptHostEnvironment
{
  TBackendLog Log;

  static TScriptHostEnvironment& Get()
  {
    static TScriptHostEnvironment environment;
    return environment;
  }

  // Clears the log.
  void Reset()
  {
    std::lock_guard lock(Log.Lock);
    Log.Opened.clear();
    Log.Items.clear();
    Log.Calls.clear();
    Log.Arguments.clear();
  }

private:
  TScriptHostEnvironment()
  {
    TZBScriptEngineProvider::RegisterTypes();
    TZBScriptEngineHelper::RegisterTypes();
    RegScriptEngines();
    for (const char* language : {"VBScript", "JavaScript"})
      TScriptBackends::Register(language, [this] { return std::make_unique<TFakeBackend>(Log); });
  }
};

// An action with scripts, running in a recording context.
class TScriptedAction : public TZBAction
{
public:
  static const TClassMeta& ClassMeta()
  {
    static const TClassMeta& meta =
      TClassBuilder<TScriptedAction>("TScriptedAction", &TZBAction::ClassMeta()).Register();
    return meta;
  }

  bool Execute() override { return true; }
};

struct TActionFixture
{
  std::shared_ptr<TFakeProject> Project = std::make_shared<TFakeProject>();
  std::shared_ptr<TFakeActionContext> Context = std::make_shared<TFakeActionContext>();
  std::shared_ptr<TScriptedAction> Action = std::make_shared<TScriptedAction>();

  TActionFixture()
  {
    (void)TScriptedAction::ClassMeta();
    TScriptHostEnvironment::Get().Reset();
    Action->SetRootObject(Project);
    Action->StartAction(Context);
  }
  ~TActionFixture() { Action->EndAction(true); }

  // A script of the action in the language with the text.
  IZBActionScriptPtr Script(const std::string& name, const std::string& language, const std::string& text)
  {
    IZBActionScriptPtr script = Action->AddScript(name);
    script->SetScriptLanguage(language);
    script->SetScript(text);
    script->GetParams()->Clear();
    return script;
  }
};

} // namespace Kavlo::Testing
