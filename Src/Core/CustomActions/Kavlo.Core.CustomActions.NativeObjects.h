#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.ErrorInfo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// What a native plugin implements to carry out package-defined actions, and
// the registry its objects are created from by ProgID. A module package
// registers its classes when it is loaded and removes them before it is
// unloaded. The objects' calls answer a failure as their TNativeResult and
// should raise nothing: the engine raises a failed result (CheckNativeResult)
// and turns it, as anything a call raises, into an error of the action.
namespace Kavlo {

class ICustomActionExecuteContext;
class ICustomActionValidateContext;
class ICustomActionDesignTimeContext;
class ICustomActionMailboxContext;
class ICustomActionMailbox;
class ICustomActionMessage;
class ICommandLineBuilder;
class IStringsObject;
using ICustomActionExecuteContextPtr = std::shared_ptr<ICustomActionExecuteContext>;
using ICustomActionValidateContextPtr = std::shared_ptr<ICustomActionValidateContext>;
using ICustomActionDesignTimeContextPtr = std::shared_ptr<ICustomActionDesignTimeContext>;
using ICustomActionMailboxContextPtr = std::shared_ptr<ICustomActionMailboxContext>;
using ICustomActionMailboxPtr = std::shared_ptr<ICustomActionMailbox>;
using ICustomActionMessagePtr = std::shared_ptr<ICustomActionMessage>;
using ICommandLineBuilderPtr = std::shared_ptr<ICommandLineBuilder>;
using IStringsObjectPtr = std::shared_ptr<IStringsObject>;

// The outcome of a call into a native object: a result code (negative
// fails) and, for a failure, the text that says why.
struct KAVLO_API TNativeResult
{
  Platform::HRESULT Code = Platform::S_OK;
  std::string ErrorText;

  // Success; a failure with E_FAIL and text; whether Code fails. None raises.
  static TNativeResult Ok() { return {}; }
  static TNativeResult Fail(std::string text) { return {Platform::E_FAIL, std::move(text)}; }
  bool Failed() const { return Code < 0; }
};

// Nothing for a success; a failure raises Exception with its text, or
// "The native action failed with code 0x<code in 8 hex digits>" without one.
KAVLO_API void CheckNativeResult(const TNativeResult& result);

// The switches of a program that an execute-program object may change
// before it starts.
struct KAVLO_API TProgramSwitches
{
  bool RedirectStdOut = true;
  bool RedirectStdErr = false;
  bool LiveCapture = false;
  bool HideWindow = true;
  bool WaitForCompletion = true;
};

// The program an execute-program object asked for, before it starts.
struct KAVLO_API TProgramRequest
{
  std::string Path;
  std::string StartDir;
  std::string Params;
  TProgramSwitches Switches;
};

// An object of the standard base type.
class KAVLO_API ICustomAction : public virtual IInterface
{
public:
  // Sets result false for an action that is not valid, with the reasons
  // added to the context.
  virtual TNativeResult Validate(const ICustomActionValidateContextPtr& context, bool& result) = 0;
  // Carries out the action; result true for success.
  virtual TNativeResult Execute(const ICustomActionExecuteContextPtr& context, bool& result) = 0;
  // Asked before Execute: whether Terminate may stop it.
  virtual TNativeResult GetCanTerminate(bool& canTerminate) = 0;
  // Stops a running Execute; called from another thread while it runs.
  virtual TNativeResult Terminate(const ICustomActionExecuteContextPtr& context) = 0;
};

// An object of the execute-program base type.
class KAVLO_API ICustomExecuteAction : public virtual IInterface
{
public:
  // The program to run, expanded as an expression; a blank path fails the
  // action.
  virtual TNativeResult GetExecutablePath(const ICustomActionExecuteContextPtr& context, std::string& path) = 0;
  // Adds the program's arguments; result false stops the action, failed.
  virtual TNativeResult GetCommandLine(const ICustomActionExecuteContextPtr& context,
                                       const ICommandLineBuilderPtr& commandLine, bool& result) = 0;
  // The last word on the arguments and the switches before the program
  // starts; result false stops the action, failed.
  virtual TNativeResult BeforeExecute(const ICustomActionExecuteContextPtr& context,
                                      const ICommandLineBuilderPtr& commandLine, TProgramSwitches& switches,
                                      bool& result) = 0;
  // As ICustomAction::Validate.
  virtual TNativeResult Validate(const ICustomActionValidateContextPtr& context, bool& result) = 0;
  // Judges the exit code: result true calls OnSuccess, false OnFailure,
  // whose result is the action's.
  virtual TNativeResult OnInterpretResult(const ICustomActionExecuteContextPtr& context, std::int32_t exitCode,
                                          bool& result) = 0;
  virtual TNativeResult OnSuccess(const ICustomActionExecuteContextPtr& context, std::int32_t exitCode,
                                  bool& result) = 0;
  virtual TNativeResult OnFailure(const ICustomActionExecuteContextPtr& context, std::int32_t exitCode,
                                  bool& result) = 0;
  // The program's output: as it comes with live capture, on the program's
  // output reader threads (a failure is logged as an Error line); else,
  // when the program was waited for with redirected output, all of it once
  // through OnStdOut after it ended.
  virtual TNativeResult OnStdOut(const ICustomActionExecuteContextPtr& context, const std::string& text) = 0;
  virtual TNativeResult OnStdErr(const ICustomActionExecuteContextPtr& context, const std::string& text) = 0;
  // The folder the program starts in; empty for the program's own folder.
  virtual TNativeResult GetStartDir(const ICustomActionExecuteContextPtr& context, std::string& folder) = 0;
};

// An object of the iterator base type; a new one serves each execution of
// the loop, so the items live in the list the action keeps.
class KAVLO_API ICustomIteratorAction : public virtual IInterface
{
public:
  // As ICustomAction::Validate.
  virtual TNativeResult Validate(const ICustomActionValidateContextPtr& context, bool& result) = 0;
  // Fills items before the first iteration, which sets the number of
  // passes; result false fails the action.
  virtual TNativeResult OnInitialiseIterator(const ICustomActionExecuteContextPtr& context,
                                             const IStringsObjectPtr& items, bool& result) = 0;
  // The loop variable's value for the pass numbered iteration, from 1.
  virtual TNativeResult OnGetCurrentValue(const ICustomActionExecuteContextPtr& context, const IStringsObjectPtr& items,
                                          std::int32_t iteration, std::string& value) = 0;
  // Whether the action needs a loop variable; without one it then fails.
  virtual TNativeResult IsVariableCompulsory(const ICustomActionExecuteContextPtr& context, bool& result) = 0;
};

// Optional: an object told of the designer's events on its action.
class KAVLO_API ICustomActionDesignTime : public virtual IInterface
{
public:
  // The action was loaded, or its properties changed.
  virtual TNativeResult OnLoaded(const ICustomActionDesignTimeContextPtr& context) = 0;
  virtual TNativeResult OnPropertiesChanged(const ICustomActionDesignTimeContextPtr& context) = 0;
};

// Optional: an object that releases what it holds when its action is
// cleaned up at design time.
class KAVLO_API ICustomActionDesignTimeCleanup : public virtual IInterface
{
public:
  // Releases what the object holds for its action.
  virtual TNativeResult CleanUp(const ICustomActionDesignTimeContextPtr& context) = 0;
};

// Optional: an object that follows variable renames in its own data; the
// list holds the renames as the designer gives them.
class KAVLO_API ICustomActionRenameVariables : public virtual IInterface
{
public:
  // Applies the renames in names to the object's data.
  virtual TNativeResult OnRenameVariables(const ICustomActionDesignTimeContextPtr& context,
                                          const IStringsObjectPtr& names) = 0;
};

// Optional: an object that exchanges messages with other actions through
// its action's mailbox.
class KAVLO_API ICustomActionMailboxHandler : public virtual IInterface
{
public:
  // The action's mailbox, given when the action starts taking mail and
  // taken back when its object goes (a failure then goes unreported).
  virtual TNativeResult AttachMailbox(const ICustomActionMailboxPtr& mailbox) = 0;
  virtual TNativeResult DetachMailbox(const ICustomActionMailboxPtr& mailbox) = 0;
  // Hands the message on, the context holding the action's mailbox.
  virtual TNativeResult DeliverMessage(const ICustomActionMessagePtr& message,
                                       const ICustomActionMailboxContextPtr& context) = 0;
};

using TNativeActionFactory = std::function<IInterfacePtr()>;

// The native classes by ProgID (compared without regard to case). Safe to
// use from any thread; its lock is a leaf and never held while a factory runs.
class KAVLO_API TNativeActionClasses
{
public:
  TNativeActionClasses() = delete;

  // A later registration of the same ProgID replaces the earlier one;
  // unregistering a ProgID not registered does nothing. Neither raises.
  static void Register(const std::string& progID, TNativeActionFactory factory);
  static void Unregister(const std::string& progID);
  // A new object from the factory; raises Exception "No native action class
  // is registered as <ProgID>", "The native action class <ProgID> made no
  // object" when the factory answers nullptr, and what the factory raises.
  static IInterfacePtr Create(const std::string& progID);
  // Objects live in this process only: always raises Exception "The native
  // action class <ProgID> cannot be created on <machine>: native actions run
  // only in this process".
  static IInterfacePtr CreateRemote(const std::string& progID, const std::string& machineName);
};

} // namespace Kavlo
