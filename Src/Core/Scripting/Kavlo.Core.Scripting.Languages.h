#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DefinitionScripts.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <memory>
#include <string>
#include <vector>

// What code outside the script engines knows of a script language: the
// texts that make a definition script a complete procedure or function, the
// language's line-comment token, syntax checks and whether the language
// runs here. The script engine framework registers one IZBScriptLanguage
// per engine class it serves.
namespace Kavlo {

// Where and why a script text does not compile.
struct TScriptSyntaxError
{
  int Line = 0;   // 1-based
  int Column = 0; // 1-based
  std::string Message;
};

// One script language, as its engine class describes it.
class KAVLO_API IZBScriptLanguage : public virtual IInterface
{
public:
  // The text that closes a procedure, and the one that closes a function.
  virtual std::string GetScriptFooter() = 0;
  virtual std::string GetScriptFunctionFooter() = 0;
  // The first line of a procedure or function named methodPrefix + procName
  // taking the parameters in order.
  virtual std::string GetActionDefScriptProcHeader(const std::string& procName, const std::string& methodPrefix,
                                                   const std::vector<std::string>& params) = 0;
  virtual std::string GetActionDefScriptFunctionHeader(const std::string& procName, const std::string& methodPrefix,
                                                       const std::vector<std::string>& params) = 0;
  virtual std::string GetCommentToken() = 0;
  // Compiles the text without running it, on an engine of the language with
  // the debugger off; false with the error when it does not compile. Raises
  // when no engine of the language can be had.
  virtual bool CheckScriptSyntax(const std::string& scriptText, TScriptSyntaxError& error) = 0;
  // Compiles a custom action definition's script as the language's engine
  // runs it, without running it; false with the error, its line counted in
  // the script's own text. Raises as CheckScriptSyntax does, and when the
  // language's engine runs no definition scripts.
  virtual bool CheckDefinitionScriptSyntax(const TDefinitionScript& script, TScriptSyntaxError& error) = 0;
  // Whether scripts of the language can run in this process: JavaScript and
  // VBScript always; Python when its runtime starts (asking starts it, as
  // the first Python script would); PowerShell never.
  virtual bool IsInstalled() = 0;
};

using IZBScriptLanguagePtr = std::shared_ptr<IZBScriptLanguage>;

// The languages of the registered engine classes.
class KAVLO_API IZBScriptLanguageRegistry : public virtual IInterface
{
public:
  // The language of that name, compared without regard to case; nullptr
  // when no engine class serves it.
  virtual IZBScriptLanguagePtr FindLanguage(const std::string& language) = 0;
};

using IZBScriptLanguageRegistryPtr = std::shared_ptr<IZBScriptLanguageRegistry>;

namespace TCoreScripting {
// The language from the service container's registry; nullptr while no
// registry is registered or no engine class serves the language.
KAVLO_API IZBScriptLanguagePtr FindLanguage(const std::string& language);
} // namespace TCoreScripting

} // namespace Kavlo
