/*
 * Replaces the real script engines with predictable fakes for tests of custom action definitions.
 * A test fills a TStandInLanguages with languages and installs it; code that asks the container
 * for the language registry then gets that one and finds its languages by name. Syntax checks are
 * answered by searching for a marker word and are recorded, so the test can read afterwards what
 * was checked. The installed registry is shared by the whole process, so a test should install its
 * own or nullptr before relying on it.
 */
#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Types.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Languages.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Support/Registrations.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace CustomActionTest {

// Registers the package model's classes once per process.
inline void RegisterDefinitionTypes()
{
  // This one interface serves as the marker for the whole set: if it is registered, RegisterTypes
  // is not run again.
  Kavlo::Testing::RegisterUnlessRegistered<Kavlo::IZBUserActionPropertyPageDef>(
    [] { Kavlo::TCustomActionTypes::RegisterTypes(); });
}

// A script language standing in for an engine class: its texts name the
// language, and its syntax checks fail on the first "BAD" in a text. A
// definition script is recorded as "<name>(<parameters>) <text>".
class TStandInLanguage : public Kavlo::TWeakReferencedObject, public virtual Kavlo::IZBScriptLanguage
{
public:
  explicit TStandInLanguage(std::string name) : Name(std::move(name)) {}

  std::string Name;
  // Set: no engine can be had, the check raises.
  bool Unavailable = false;
  // Holds an entry for each check that was carried out, failed ones included, in call order.
  std::vector<std::string> CheckedTexts;

  std::string GetScriptFooter() override { return "end sub"; }
  std::string GetScriptFunctionFooter() override { return "end function"; }
  // The prefix goes directly before the name: name "Run", prefix "On" and parameters a and b give
  // "sub OnRun(a, b)".
  std::string GetActionDefScriptProcHeader(const std::string& procName, const std::string& methodPrefix,
                                           const std::vector<std::string>& params) override
  {
    return "sub " + methodPrefix + procName + "(" + Joined(params) + ")";
  }
  std::string GetActionDefScriptFunctionHeader(const std::string& procName, const std::string& methodPrefix,
                                               const std::vector<std::string>& params) override
  {
    return "function " + methodPrefix + procName + "(" + Joined(params) + ")";
  }
  // Contains the language name, so generated text shows which language produced its comments.
  std::string GetCommentToken() override { return Name + "'"; }
  bool IsInstalled() override { return !Unavailable; }
  bool CheckDefinitionScriptSyntax(const Kavlo::TDefinitionScript& script, Kavlo::TScriptSyntaxError& error) override
  {
    std::vector<std::string> params;
    for (const Kavlo::TDefinitionScriptParam& param : script.Params)
      params.push_back(param.Name);
    // The record includes name and parameters, but the search covers the text alone. Line and
    // column therefore count from the start of the script text, and a parameter called BAD is no
    // error.
    return Check(script.Name + "(" + Joined(params) + ") " + script.Text, script.Text, error);
  }
  bool CheckScriptSyntax(const std::string& scriptText, Kavlo::TScriptSyntaxError& error) override
  {
    return Check(scriptText, scriptText, error);
  }

private:
  bool Check(const std::string& record, const std::string& scriptText, Kavlo::TScriptSyntaxError& error)
  {
    // Raises before anything is recorded, so CheckedTexts stays as it was for a language without
    // an engine.
    if (Unavailable)
      throw Kavlo::Exception("No script engine available for language : " + Name);
    CheckedTexts.push_back(record);
    const std::size_t bad = scriptText.find("BAD");
    if (bad == std::string::npos)
      return true;
    const std::size_t lineStart = scriptText.rfind('\n', bad);
    error.Line = 1 + static_cast<int>(std::count(scriptText.begin(), scriptText.begin() + bad, '\n'));
    error.Column = static_cast<int>(bad - (lineStart == std::string::npos ? 0 : lineStart + 1)) + 1;
    error.Message = "unexpected BAD";
    return false;
  }

  static std::string Joined(const std::vector<std::string>& params)
  {
    std::string text;
    // The separator is added once text has something in it, so the list has no leading comma and
    // an empty list gives "".
    for (const std::string& param : params)
      text += (text.empty() ? "" : ", ") + param;
    return text;
  }
};

// The languages the script engine framework would register; installed as
// the container's registry for the life of the object.
class TStandInLanguages : public Kavlo::TWeakReferencedObject, public virtual Kavlo::IZBScriptLanguageRegistry
{
public:
  std::shared_ptr<TStandInLanguage> Add(const std::string& name)
  {
    // Returned as well as stored, so a test can still set Unavailable or read CheckedTexts later.
    // Adding the same name again replaces the language that FindLanguage gives.
    auto language = std::make_shared<TStandInLanguage>(name);
    FLanguages[name] = language;
    return language;
  }
  Kavlo::IZBScriptLanguagePtr FindLanguage(const std::string& language) override
  {
    const auto found = FLanguages.find(language);
    return found == FLanguages.end() ? nullptr : found->second;
  }

  // Makes registry the one the container answers; nullptr answers no language.
  static void Install(const std::shared_ptr<TStandInLanguages>& registry)
  {
    // A static initializer runs once per process, so repeated installs do not register again. The
    // factory asks Current() when it runs instead of capturing this call's registry.
    static const bool registered = [] {
      Kavlo::TCoreIoCRegister::RegisterType<Kavlo::IZBScriptLanguageRegistry>(
        [] { return Kavlo::IInterfacePtr(Current()); }, false);
      return true;
    }();
    (void)registered;
    // The static pointer shares ownership: the registry stays installed after the test drops its
    // own pointer, until the next Install.
    Current() = registry;
  }

private:
  static std::shared_ptr<TStandInLanguages>& Current()
  {
    // Being local to a function, the static needs no definition in a source file, and every file
    // that includes this header shares the same one.
    static std::shared_ptr<TStandInLanguages> current;
    return current;
  }

  // TNameLess decides which names count as equal, for adding and finding alike.
  std::map<std::string, std::shared_ptr<TStandInLanguage>, Kavlo::Platform::TNameLess> FLanguages;
};

// The lines of a message list.
inline std::vector<std::string> Lines(const Kavlo::Platform::TStringList& messages)
{
  // Copies into a plain vector so that a test can compare all messages in a single expectation.
  std::vector<std::string> lines;
  for (int index = 0; index < messages.Count(); ++index)
    lines.push_back(messages.Strings(index));
  return lines;
}

} // namespace CustomActionTest
