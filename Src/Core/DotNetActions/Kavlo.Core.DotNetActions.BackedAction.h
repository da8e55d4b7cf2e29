#pragma once

#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/DotNet/Kavlo.Core.DotNet.AssemblyCache.h"
#include "Core/Process/Kavlo.Core.Process.Interfaces.h"
#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>

namespace Kavlo::Platform {
class TEvent;
}

namespace Kavlo {

class ICustomAction;
class ICustomExecuteAction;
class ICustomActionMailboxHandler;
class ICustomActionMailbox;
class ICustomActionMessage;
class ICustomActionExecuteContext;
class ICustomActionValidateContext;
class ICustomActionDesignTimeContext;
class IPropertyStore;
class TContextFill;
class TZBActionMailboxOpener;
using ICustomActionMailboxPtr = std::shared_ptr<ICustomActionMailbox>;
using ICustomActionMessagePtr = std::shared_ptr<ICustomActionMessage>;
using ICustomActionExecuteContextPtr = std::shared_ptr<ICustomActionExecuteContext>;
using ICustomActionValidateContextPtr = std::shared_ptr<ICustomActionValidateContext>;
using ICustomActionDesignTimeContextPtr = std::shared_ptr<ICustomActionDesignTimeContext>;
using IPropertyStorePtr = std::shared_ptr<IPropertyStore>;
enum class TZBUserActionPropertyType : std::uint8_t;
enum class TZBStringPropertySubtype : std::uint8_t;

// Raised when the runtime cannot load a backed action's assembly or make
// its object.
class KAVLO_API EBackingAssemblyLoadException : public Exception
{
public:
  using Exception::Exception;
};

// One property of a backed action's property store, as its class declares it.
struct KAVLO_API PropertyDefinition
{
  std::string PropertyName;
  TZBUserActionPropertyType PropertyType;
  std::string DefaultValue;
  std::string Description;
  std::string Category;
  std::string Alias;
  std::string FileFilter;
  TZBStringPropertySubtype StringPropertySubType;
  bool IsHidden = false;
  bool IsDesignTimeReadOnly = false;
};

// Told of each message that reaches a backed action's mailbox, with the action.
using TActionMailEvent = std::function<void(const ICustomActionMessagePtr& message, TZBAction& action)>;

// Messages between backed actions.
class KAVLO_API IZBActionMailbox : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{8E89977B-EE09-4792-A9AD-F8DD60E09574}");

  // Hands the message to the action's object, which delivers it.
  virtual void SendToAll(const ICustomActionMessagePtr& message) = 0;
  virtual TActionMailEvent GetOnReceivedActionMail() = 0;
  // Also attaches the action's mailbox to its object.
  virtual void SetOnReceivedActionMail(const TActionMailEvent& event) = 0;
};

// The base of action types whose work a managed class does: a derived class
// names the assembly and the type, registers its property definitions, and
// the base makes the object through the process's assembly cache and drives
// it through the custom action interfaces (validation, execution,
// termination, the design-time events, output lines and the mailbox), each
// call with a context over this action and its property store.
//
// The object is made on first need and kept across runs until the cache
// unloads its domain or the action goes; interfaces taken from it live for
// one call, except the mailbox handler, which stays until destruction.
//
// Threads: the run thread executes and validates, the host's thread calls
// the design-time events; termination comes from another thread, output
// lines from a program's reader threads, mail from the sender's thread,
// unload notices from the thread that unloads the domain.
// Lock order: the assembly cache's lock, then FObjectLock; FObjectLock,
// FOutputLock and FMailLock are leaves, never held while the object, the
// cache or an event handler is called.
class KAVLO_API TZBDotNetBackedAction : public TZBAction,
                                        public virtual IZBActionMailbox,
                                        public virtual IZBActionValidation,
                                        public virtual IZBDotNetBackedAction,
                                        public virtual IActionRenameVariableReferences,
                                        public IAppDomainUnloadNotify,
                                        public virtual IZBActionNeedsRuntimeReset,
                                        public virtual IZBTimeoutAction,
                                        public virtual IHasPropertyStore,
                                        public virtual IStdIOCallback
{
public:
  TZBDotNetBackedAction();
  ~TZBDotNetBackedAction() override;
  static const TClassMeta& ClassMeta();

  // Flows.
  void Loaded() override;
  bool Execute() override;
  std::string GetFormattedDescription() override;
  bool Validate(const IZBActionValidationErrorPtr& errors) override;
  void TerminateAction() override;
  void Updated() override;

  std::string GetQuickHelpFilename() override { return FQuickHelpFilename; }
  int GetHelpTopicID() override { return FHelpTopicID; }
  bool CanImpersonateUser() override { return FCanImpersonateUser; }

  // IZBActionMailbox
  void SendToAll(const ICustomActionMessagePtr& message) override;
  TActionMailEvent GetOnReceivedActionMail() override;
  void SetOnReceivedActionMail(const TActionMailEvent& event) override;

  // IZBActionValidation: only while the action validates.
  void AddValidationErrorMessage(const std::string& APropertyName, const std::string& AMessage) override;
  void AddOptionsValidationError(const std::string& APropertyName, const std::string& AMessage,
                                 const std::string& AOptionsPage) override;
  // Files the error under the options' page, titled by OptionsPageTitle.
  void AddOptionsValidationError(const std::string& AMessage, const IInterfacePtr& optionsObject);

  // IZBDotNetBackedAction. GetActionObject raises EBackingAssemblyLoadException
  // when the runtime fails, and answers nullptr (reporting it) when the
  // cache has no such assembly.
  IInterfacePtr GetActionObject() override;

  // IActionRenameVariableReferences: raises "Not implemented".
  void RenameVariableReference(const Platform::TStringList& renamedVariables) override;
  // IAppDomainUnloadNotify: forgets the object and every interface taken from it.
  void NotifyUnloadPending() override;
  // IZBActionNeedsRuntimeReset: nothing to reset.
  void Reset() override {}

  // IZBTimeoutAction
  bool GetCanTimeout() override { return FCanTimeout; }
  bool GetEnableTimeout() override { return FEnableTimeout && FCanTimeout; }
  void SetEnableTimeout(bool value) override { FEnableTimeout = value; }
  std::uint32_t GetTimeoutLength() override { return FTimeoutlength; }
  void SetTimeoutLength(std::uint32_t value) override { FTimeoutlength = value; }

  // IHasPropertyStore
  IInterfacePtr GetPropertyStore() override;
  const IPropertyStorePtr& PropertyStore() const { return FPropertyStore; }

  // IStdIOCallback: with live capture and an execute-program object the
  // line goes to the object, else it is collected.
  bool RequiresSync() override { return false; }
  void OnStdOutData(const std::shared_ptr<IProcess>& process, const std::string& text) override;
  void OnStdErrData(const std::shared_ptr<IProcess>& process, const std::string& text) override;
  // The collected lines.
  Platform::TStringList CollectedOutput();

protected:
  // Derived classes register their property definitions here from their
  // constructor: the base does not read attributes of published properties
  // when it is made. The store is emptied and gets one property a definition.
  void DefinePropertyStore(std::span<const PropertyDefinition> definitions);

  // The managed object of GetBackingTypeName from GetBackingAssemblyName;
  // the action then listens for the domain's unload. A derived class may
  // back the action by another object.
  virtual IInterfacePtr CreateActionObject();

  virtual bool DoCustomExecute(const ICustomActionExecuteContextPtr& context);
  virtual bool DoCustomValidate(const ICustomActionValidateContextPtr& context);
  virtual void DoCustomLoaded(const ICustomActionDesignTimeContextPtr& context);
  virtual void DoCustomPropertiesChanged(const ICustomActionDesignTimeContextPtr& context);
  // Lets the object release what it holds, when it implements the clean-up
  // interface. Neither destruction nor the unload notice calls it.
  virtual void DoCustomCleanUp(const ICustomActionDesignTimeContextPtr& context);

  // For derived classes that start programs: the time-out when it can and
  // is enabled.
  void SetTimeoutOptions(IProcess& process);
  // The execute-program object that live output goes to, for the call that runs.
  void SetExecAction(const std::shared_ptr<ICustomExecuteAction>& program);
  // Signalled by a terminate request when no object call can be terminated.
  Platform::TEvent& TerminateEvent() { return *FTerminateEvent; }

  // Read on output reader threads.
  std::atomic<bool> FLiveCapture = false;
  int FHelpTopicID = -1;
  std::string FQuickHelpFilename;
  std::string FDescriptionFormat;
  bool FCanImpersonateUser = false;
  bool FEnableTimeout = false;
  bool FCanTimeout = false;
  std::uint32_t FTimeoutlength = 2;
  bool FTerminateOnTimeout = true;

private:
  // Holds the object's standard interface and the context while Execute runs.
  class TExecuteScope;

  std::unique_ptr<TContextFill> FillContext(const IInterfacePtr& context);
  void ReportExecuteFailure(const std::exception& error);
  void CallLoaded();
  // The object as the mailbox handler (kept); nullptr without an object.
  template <class TCall>
  void WithMailboxHandler(TCall call);
  void MailboxOpener_OnMailReceived(const ICustomActionMessagePtr& message);
  void SendOutput(const std::string& text, bool errorStream);
  void ListenForUnload(const IAssemblyCachePtr& cache);

  std::mutex FObjectLock;
  IInterfacePtr FActionObject;
  std::shared_ptr<ICustomAction> FStdAction;
  std::shared_ptr<ICustomExecuteAction> FExecAction;
  std::shared_ptr<ICustomActionMailboxHandler> FActionMailbox;
  ICustomActionExecuteContextPtr FCustomActionContext;
  IAssemblyCachePtr FUnloadCache;

  std::mutex FOutputLock;
  Platform::TStringList FOutPut;

  IPropertyStorePtr FPropertyStore;
  IZBActionValidationErrorPtr FValidationError;
  std::unique_ptr<Platform::TEvent> FTerminateEvent;

  ICustomActionMailboxPtr FMailbox;
  std::shared_ptr<TZBActionMailboxOpener> FMailboxOpener;
  std::mutex FMailLock;
  TActionMailEvent FOnReceivedActionMail;
};

} // namespace Kavlo
