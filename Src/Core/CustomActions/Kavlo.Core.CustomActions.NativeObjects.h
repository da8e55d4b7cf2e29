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
// unloaded.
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

  static TNativeResult Ok() { return {}; }
  static TNativeResult Fail(std::string text) { return {Platform::E_FAIL, std::move(text)}; }
  bool Failed() const { return Code < 0; }
};

// Raises the failure's text (or its code, without a text).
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
  virtual TNativeResult Validate(const ICustomActionValidateContextPtr& context, bool& result) = 0;
  virtual TNativeResult Execute(const ICustomActionExecuteContextPtr& context, bool& result) = 0;
  virtual TNativeResult GetCanTerminate(bool& canTerminate) = 0;
  // Called from another thread while Execute runs.
  virtual TNativeResult Terminate(const ICustomActionExecuteContextPtr& context) = 0;
};

// An object of the execute-program base type.
class KAVLO_API ICustomExecuteAction : public virtual IInterface
{
public:
  virtual TNativeResult GetExecutablePath(const ICustomActionExecuteContextPtr& context, std::string& path) = 0;
  virtual TNativeResult GetCommandLine(const ICustomActionExecuteContextPtr& context,
                                       const ICommandLineBuilderPtr& commandLine, bool& result) = 0;
  virtual TNativeResult BeforeExecute(const ICustomActionExecuteContextPtr& context,
                                      const ICommandLineBuilderPtr& commandLine, TProgramSwitches& switches,
                                      bool& result) = 0;
  virtual TNativeResult Validate(const ICustomActionValidateContextPtr& context, bool& result) = 0;
  virtual TNativeResult OnInterpretResult(const ICustomActionExecuteContextPtr& context, std::int32_t exitCode,
                                          bool& result) = 0;
  virtual TNativeResult OnSuccess(const ICustomActionExecuteContextPtr& context, std::int32_t exitCode,
                                  bool& result) = 0;
  virtual TNativeResult OnFailure(const ICustomActionExecuteContextPtr& context, std::int32_t exitCode,
                                  bool& result) = 0;
  // With live capture these come on the program's output reader threads.
  virtual TNativeResult OnStdOut(const ICustomActionExecuteContextPtr& context, const std::string& text) = 0;
  virtual TNativeResult OnStdErr(const ICustomActionExecuteContextPtr& context, const std::string& text) = 0;
  virtual TNativeResult GetStartDir(const ICustomActionExecuteContextPtr& context, std::string& folder) = 0;
};

// An object of the iterator base type; a new one serves each execution of
// the loop, so the items live in the list the action keeps.
class KAVLO_API ICustomIteratorAction : public virtual IInterface
{
public:
  virtual TNativeResult Validate(const ICustomActionValidateContextPtr& context, bool& result) = 0;
  virtual TNativeResult OnInitialiseIterator(const ICustomActionExecuteContextPtr& context,
                                             const IStringsObjectPtr& items, bool& result) = 0;
  virtual TNativeResult OnGetCurrentValue(const ICustomActionExecuteContextPtr& context, const IStringsObjectPtr& items,
                                          std::int32_t iteration, std::string& value) = 0;
  virtual TNativeResult IsVariableCompulsory(const ICustomActionExecuteContextPtr& context, bool& result) = 0;
};

// Optional: an object told of the designer's events on its action.
class KAVLO_API ICustomActionDesignTime : public virtual IInterface
{
public:
  virtual TNativeResult OnLoaded(const ICustomActionDesignTimeContextPtr& context) = 0;
  virtual TNativeResult OnPropertiesChanged(const ICustomActionDesignTimeContextPtr& context) = 0;
};

// Optional: an object that releases what it holds when its action is
// cleaned up at design time.
class KAVLO_API ICustomActionDesignTimeCleanup : public virtual IInterface
{
public:
  virtual TNativeResult CleanUp(const ICustomActionDesignTimeContextPtr& context) = 0;
};

// Optional: an object that follows variable renames in its own data; the
// list holds the renames as the designer gives them.
class KAVLO_API ICustomActionRenameVariables : public virtual IInterface
{
public:
  virtual TNativeResult OnRenameVariables(const ICustomActionDesignTimeContextPtr& context,
                                          const IStringsObjectPtr& names) = 0;
};

// Optional: an object that exchanges messages with other actions through
// its action's mailbox.
class KAVLO_API ICustomActionMailboxHandler : public virtual IInterface
{
public:
  virtual TNativeResult AttachMailbox(const ICustomActionMailboxPtr& mailbox) = 0;
  virtual TNativeResult DetachMailbox(const ICustomActionMailboxPtr& mailbox) = 0;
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

  // A later registration of the same ProgID replaces the earlier one.
  static void Register(const std::string& progID, TNativeActionFactory factory);
  static void Unregister(const std::string& progID);
  // A new object; raises "No native action class is registered as <ProgID>".
  static IInterfacePtr Create(const std::string& progID);
  // Objects live in this process only: always raises.
  static IInterfacePtr CreateRemote(const std::string& progID, const std::string& machineName);
};

} // namespace Kavlo
