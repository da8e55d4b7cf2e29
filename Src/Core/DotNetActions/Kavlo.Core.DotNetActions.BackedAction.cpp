/*
 * Runs an action whose work is done by a separate object, by default a managed one made from a
 * named assembly and type. Execute, Validate, Loaded and Updated each fill a context from the
 * action and its property store and pass it to a DoCustom method, which fetches the object and
 * calls an interface on it. The object is made on first use and shared by these calls until an
 * unload notice drops it; the next use makes a new one. State that other threads also reach is
 * copied under a lock, and the lock is let go before calling out.
 */
#include "Core/DotNetActions/Kavlo.Core.DotNetActions.BackedAction.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.ActionInfo.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.BaseUserAction.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Context.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.NativeObjects.h"
#include "Core/DotNet/Kavlo.Core.DotNet.CLRException.h"
#include "Core/DotNetActions/Kavlo.Core.DotNetActions.MailboxOpener.h"
#include "Core/DotNetActions/Kavlo.Core.DotNetActions.ManagedActionObject.h"
#include "Core/DotNetActions/Kavlo.Core.DotNetActions.Registration.h"
#include "Core/Options/Kavlo.Core.Options.Interfaces.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.PackageDefs.h"
#include "Core/Scripting/Kavlo.Core.Scripting.HostHooks.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.Strings.h"
#include "Platform/Kavlo.Platform.Event.h"
#include "Platform/Kavlo.Platform.Variant.h"

namespace Kavlo {

namespace {

// A message box with the error icon and an OK button.
constexpr std::int32_t ErrorDialogStyle = 0x10;

// The text of a design-time event's failure.
std::string DesignTimeErrorText(const char* prefix, const std::exception& error)
{
  // Only an ECLRException carries a managed source and stack trace; for other failures the text
  // ends after the message.
  std::string text = prefix + std::string(error.what());
  if (const auto* managed = dynamic_cast<const ECLRException*>(&error)) {
    text += "\r\nSource : " + managed->Source() + "\r\n";
    if (!managed->StackTrace().empty())
      text += "StackTrace : " + managed->StackTrace();
  }
  return text;
}

} // namespace

// Publishes the running call to other threads: TerminateAction and SendOutput read both fields.
// The destructor clears them on every way out, a throw included, so a late terminate request does
// not reach a call that has ended. Copying is barred because the copy's end would clear them
// early.
class TZBDotNetBackedAction::TExecuteScope
{
public:
  TExecuteScope(TZBDotNetBackedAction& action, std::shared_ptr<ICustomAction> standard,
                ICustomActionExecuteContextPtr context)
    : FAction(action)
  {
    std::lock_guard lock(FAction.FObjectLock);
    FAction.FStdAction = std::move(standard);
    FAction.FCustomActionContext = std::move(context);
  }
  TExecuteScope(const TExecuteScope&) = delete;
  TExecuteScope& operator=(const TExecuteScope&) = delete;
  ~TExecuteScope()
  {
    std::lock_guard lock(FAction.FObjectLock);
    FAction.FStdAction.reset();
    FAction.FCustomActionContext.reset();
  }

private:
  TZBDotNetBackedAction& FAction;
};

TZBDotNetBackedAction::TZBDotNetBackedAction()
  : FPropertyStore(CoPropertyStoreImpl::Create()),
    FTerminateEvent(std::make_unique<Platform::TEvent>(false, false)),
    FMailbox(CoCustomActionMailbox::Create()),
    FMailboxOpener(std::make_shared<TZBActionMailboxOpener>())
{
  if (const auto mailbox = Supports<IActionMailboxPrivate>(FMailbox))
    mailbox->SetOpener(FMailboxOpener);
  // Holds until the first run, when DoCustomExecute replaces it with the object's own answer.
  SetCanTerminate(true);
}

TZBDotNetBackedAction::~TZBDotNetBackedAction()
{
  // The cache was given a bare pointer to this action, so it must be withdrawn before the action's
  // members go, or an unload notice would reach a destroyed object.
  if (FUnloadCache)
    FUnloadCache->RemoveUnloadNotify(this);
  if (FActionMailbox) {
    // An exception leaving a destructor would end the process, so a failed detach is dropped here.
    try {
      FActionMailbox->DetachMailbox(FMailbox);
    } catch (const std::exception&) {
      // The object is going with the action; nothing is left to tell.
    }
  }
}

const TClassMeta& TZBDotNetBackedAction::ClassMeta()
{
  static const TClassMeta& meta =
    TClassBuilder<TZBDotNetBackedAction>("TZBDotNetBackedAction", &TZBAction::ClassMeta()).Register();
  return meta;
}

void TZBDotNetBackedAction::DefinePropertyStore(std::span<const PropertyDefinition> definitions)
{
  const auto builder = Supports<IPropertyStoreBuilder>(FPropertyStore);
  if (!builder)
    return;
  // Emptying the store first means a second call replaces the definitions instead of adding to
  // them.
  builder->Clear();
  for (const PropertyDefinition& definition : definitions) {
    const IPropertyPtr property =
      builder->AddProperty(definition.PropertyName, UserPropTypeToConst(definition.PropertyType),
                           Platform::Variant(definition.DefaultValue));
    property->SetDescription(definition.Description);
    property->SetCategory(definition.Category);
    property->SetAlias(definition.Alias);
    property->SetFileFilter(definition.FileFilter);
    property->SetStringSubType(static_cast<std::int32_t>(definition.StringPropertySubType));
    property->SetHidden(definition.IsHidden);
    property->SetReadOnly(definition.IsDesignTimeReadOnly);
  }
}

// The object

IInterfacePtr TZBDotNetBackedAction::GetActionObject()
{
  {
    std::lock_guard lock(FObjectLock);
    if (FActionObject)
      return FActionObject;
  }
  // Made without the lock: the cache calls NotifyUnloadPending under its own.
  IInterfacePtr made = CreateActionObject();
  // Two threads may both have made an object by now. The first to get here stores its own and both
  // return that one; the other is destroyed after the lock is released, because made was declared
  // before it. A null result is not remembered, so the next call tries again.
  std::lock_guard lock(FObjectLock);
  if (!FActionObject)
    FActionObject = std::move(made);
  return FActionObject;
}

// Has three ways to fail: a missing assembly is reported and gives null, a type without an
// instance gives null with no message here, and a runtime failure is raised as
// EBackingAssemblyLoadException.
IInterfacePtr TZBDotNetBackedAction::CreateActionObject()
{
  const std::string assemblyName = GetBackingAssemblyName();
  try {
    const IAssemblyCachePtr cache = CoreAssemblyCache();
    const TManagedAssemblyPtr assembly = LoadActionAssembly(*cache, assemblyName);
    if (!assembly) {
      SendMessage("Failed to load Assembly " + assemblyName, TStatusTag::Error);
      return nullptr;
    }
    const TManagedObjectPtr instance = assembly->CreateInstance(GetBackingTypeName());
    if (!instance)
      return nullptr;
    ListenForUnload(cache);
    return TManagedActionObject::Create(instance, *cache);
  } catch (const ECLRException& error) {
    // Only the message is carried over, so handlers that look for an ECLRException add no source
    // or stack trace for a load failure.
    throw EBackingAssemblyLoadException(error.Message());
  }
}

void TZBDotNetBackedAction::ListenForUnload(const IAssemblyCachePtr& cache)
{
  {
    // FUnloadCache doubles as the mark that the action is registered. Setting it under the lock
    // lets just one thread go on to register, and it stays set, so objects made after an unload
    // reuse the registration. The cache is called after the lock is released, to keep the lock
    // order.
    std::lock_guard lock(FObjectLock);
    if (FUnloadCache)
      return;
    FUnloadCache = cache;
  }
  cache->AddUnloadNotify(this);
}

void TZBDotNetBackedAction::NotifyUnloadPending()
{
  // The context and the registration stay: the running call's TExecuteScope clears the context,
  // and the cache must still be able to announce the next unload.
  std::lock_guard lock(FObjectLock);
  FActionObject.reset();
  FStdAction.reset();
  FExecAction.reset();
  FActionMailbox.reset();
}

std::unique_ptr<TContextFill> TZBDotNetBackedAction::FillContext(const IInterfacePtr& context)
{
  // Callers keep the returned fill in a local while the object's call runs. For execution,
  // validation and the design-time events, a null fill means the object is not called.
  return TContextFill::Fill(context, std::make_shared<TZBActionInfo>(Self(), FPropertyStore), *this, FPropertyStore);
}

// Execute

bool TZBDotNetBackedAction::Execute()
{
  // DoCustomExecute reports its own failures, so what is caught here comes from making or filling
  // the context, or from an override that throws.
  try {
    const ICustomActionExecuteContextPtr context = CoCustomActionExecuteContext::Create();
    const auto fill = FillContext(context);
    return fill && DoCustomExecute(context);
  } catch (const std::exception& error) {
    SendMessage(std::string("Error executing action : ") + error.what(), TStatusTag::Error);
    return false;
  }
}

bool TZBDotNetBackedAction::DoCustomExecute(const ICustomActionExecuteContextPtr& context)
{
  try {
    const IInterfacePtr object = GetActionObject();
    if (!object)
      return false;
    const auto standard = Supports<ICustomAction>(object);
    if (!standard)
      throw Exception("Action does not implement the IZBCustomAction interface");
    // From here on a terminate request on another thread can find the object, even before its
    // Execute is entered.
    const TExecuteScope call(*this, standard, context);
    bool canTerminate = false;
    // Asked before Execute on each run, because TerminateAction consults the answer while Execute
    // is still busy.
    CheckNativeResult(standard->GetCanTerminate(canTerminate));
    SetCanTerminate(canTerminate);
    bool result = false;
    CheckNativeResult(standard->Execute(context, result));
    return result;
  } catch (const std::exception& error) {
    ReportExecuteFailure(error);
    return false;
  }
}

void TZBDotNetBackedAction::ReportExecuteFailure(const std::exception& error)
{
  SendMessage(std::string("Error executing Action : ") + error.what(), TStatusTag::Error);
  if (const auto* managed = dynamic_cast<const ECLRException*>(&error)) {
    SendMessage("Source     : " + managed->Source(), TStatusTag::Error);
    if (!managed->StackTrace().empty())
      SendMessage("StackTrace : " + managed->StackTrace(), TStatusTag::Error);
  }
}

void TZBDotNetBackedAction::TerminateAction()
{
  TZBAction::TerminateAction();
  std::shared_ptr<ICustomAction> standard;
  ICustomActionExecuteContextPtr context;
  {
    // The copies keep object and context alive if the run ends meanwhile. Terminate is called
    // without the lock because the end of the run needs it too: an object whose Terminate waits
    // for Execute to finish would otherwise deadlock.
    std::lock_guard lock(FObjectLock);
    standard = FStdAction;
    context = FCustomActionContext;
  }
  if (!GetCanTerminate())
    return;
  // With no object call under way, the event is what tells a derived class waiting on
  // TerminateEvent.
  if (standard)
    standard->Terminate(context);
  else
    FTerminateEvent->SetEvent();
}

// Validate

bool TZBDotNetBackedAction::Validate(const IZBActionValidationErrorPtr& errors)
{
  // The initialiser assigns FValidationError and binds Errors to that same member, so it is
  // cleared however Validate ends. Outside validation, errors added through the action are
  // therefore dropped.
  struct TValidationScope
  {
    IZBActionValidationErrorPtr& Errors;
    ~TValidationScope() { Errors.reset(); }
  } scope{FValidationError = errors};
  const ICustomActionValidateContextPtr context = CoCustomActionValidateContext::Create();
  bool valid = false;
  try {
    const auto fill = FillContext(context);
    valid = fill && DoCustomValidate(context);
  } catch (const std::exception& error) {
    // Line breaks become blanks, so "first\r\nsecond" is filed as "first second".
    AddValidationErrorMessage("Error Validating action :",
                              SuperFastStringReplace(error.what(), "\r\n", " ", {TReplaceFlag::rfReplaceAll}));
  }
  // What the object filed in the context is the action's to report.
  for (int index = 0; index < context->GetErrorCount(); ++index)
    AddValidationErrorMessage(context->GetErrorCategory(index), context->GetErrorMessage(index));
  // Errors filed in the context do not change the answer: it is the object's own verdict, or false
  // when the object was not reached or something threw.
  return valid;
}

bool TZBDotNetBackedAction::DoCustomValidate(const ICustomActionValidateContextPtr& context)
{
  const IInterfacePtr object = GetActionObject();
  if (!object) {
    // Validate copies the context's errors to the action's list afterwards, so this one is shown
    // with the opening words as its category and the type name as its message.
    context->AddError("Unable to create an instance of ", GetBackingTypeName());
    return false;
  }
  const auto standard = Supports<ICustomAction>(object);
  if (!standard)
    throw Exception("Action does not implement the IZBCustomAction interface");
  bool result = false;
  CheckNativeResult(standard->Validate(context, result));
  return result;
}

void TZBDotNetBackedAction::AddValidationErrorMessage(const std::string& APropertyName, const std::string& AMessage)
{
  if (FValidationError)
    FValidationError->AddError(APropertyName, AMessage);
}

void TZBDotNetBackedAction::AddOptionsValidationError(const std::string& APropertyName, const std::string& AMessage,
                                                      const std::string& AOptionsPage)
{
  if (FValidationError)
    FValidationError->AddError(APropertyName, AMessage, AOptionsPage);
}

void TZBDotNetBackedAction::AddOptionsValidationError(const std::string& AMessage, const IInterfacePtr& optionsObject)
{
  // An object that is no options object is passed over without an error.
  const auto options = Supports<IZBOptionsObject>(optionsObject);
  if (!options)
    return;
  const std::string name = options->GetOptionsName();
  AddOptionsValidationError(OptionsPageTitle(name), AMessage, name);
}

// Design time

void TZBDotNetBackedAction::Loaded()
{
  TZBAction::Loaded();
  CallLoaded();
}

void TZBDotNetBackedAction::CallLoaded()
{
  // A failure is shown at most and goes no further, so the action still counts as loaded. Updated,
  // by contrast, raises to its caller.
  try {
    const ICustomActionDesignTimeContextPtr context = CoCustomActionDesignTimeContext::Create();
    if (const auto fill = FillContext(context))
      DoCustomLoaded(context);
  } catch (const std::exception& error) {
    // Without an interactive host there is nobody to show it to.
    if (const TMessageBoxMethod show = MessageBoxMethod().Get())
      show(std::string("Error occured in OnLoaded action event:\r\n") + error.what(), GetActionName(),
           ErrorDialogStyle);
  }
}

void TZBDotNetBackedAction::DoCustomLoaded(const ICustomActionDesignTimeContextPtr& context)
{
  // Fetched outside the try, so a failure to load the assembly keeps its own text and is not
  // blamed on OnLoaded. An object without the design-time interface is skipped.
  const auto designTime = Supports<ICustomActionDesignTime>(GetActionObject());
  try {
    if (designTime)
      CheckNativeResult(designTime->OnLoaded(context));
  } catch (const std::exception& error) {
    throw Exception(DesignTimeErrorText("Error calling OnLoaded of action : ", error));
  }
}

void TZBDotNetBackedAction::Updated()
{
  TZBAction::Updated();
  try {
    const ICustomActionDesignTimeContextPtr context = CoCustomActionDesignTimeContext::Create();
    if (const auto fill = FillContext(context))
      DoCustomPropertiesChanged(context);
  } catch (const std::exception& error) {
    // A failure raised by DoCustomPropertiesChanged already has its own prefix and gets this one
    // in front of it.
    throw Exception(std::string("Error calling OnPropertiesChanged : ") + error.what());
  }
}

void TZBDotNetBackedAction::DoCustomPropertiesChanged(const ICustomActionDesignTimeContextPtr& context)
{
  try {
    // The load failure's handler has to stand before the general one, which would also match it
    // and raise it to whoever changed the property.
    if (const auto designTime = Supports<ICustomActionDesignTime>(GetActionObject()))
      CheckNativeResult(designTime->OnPropertiesChanged(context));
  } catch (const EBackingAssemblyLoadException&) {
    // Without its assembly the action has nobody to tell.
  } catch (const std::exception& error) {
    throw Exception(DesignTimeErrorText("Error calling OnPropertiesChanged of action : ", error));
  }
}

void TZBDotNetBackedAction::DoCustomCleanUp(const ICustomActionDesignTimeContextPtr& context)
{
  IInterfacePtr object;
  {
    // Takes the object as it is instead of calling GetActionObject, which would make a new one
    // merely to clean it up.
    std::lock_guard lock(FObjectLock);
    object = FActionObject;
  }
  if (const auto cleanUp = Supports<ICustomActionDesignTimeCleanup>(object))
    CheckNativeResult(cleanUp->CleanUp(context));
}

void TZBDotNetBackedAction::RenameVariableReference(const Platform::TStringList& /*renamedVariables*/)
{
  throw Exception("Not implemented");
}

// Mailbox

template <class TCall>
void TZBDotNetBackedAction::WithMailboxHandler(TCall call)
{
  // Failures are reported as messages and not raised, so setting the mail event or sending mail
  // does not fail its caller when the object does.
  try {
    const IInterfacePtr object = GetActionObject();
    if (!object)
      return;
    const auto handler = Supports<ICustomActionMailboxHandler>(object);
    if (!handler)
      throw Exception("Action does not implement the ICustomActionMailbox interface");
    {
      // Kept before the call, so the destructor detaches the mailbox even if the call throws
      // halfway.
      std::lock_guard lock(FObjectLock);
      FActionMailbox = handler;
    }
    call(*handler);
  } catch (const std::exception& error) {
    SendMessage(std::string("Error executing activity for action : ") + error.what(), TStatusTag::Error);
  }
}

void TZBDotNetBackedAction::SetOnReceivedActionMail(const TActionMailEvent& event)
{
  {
    // Stored before the mailbox is attached below, so mail that arrives during the attachment
    // already finds its event.
    std::lock_guard lock(FMailLock);
    FOnReceivedActionMail = event;
  }
  // Mail may come on any thread, also while the action goes.
  FMailboxOpener->SetOnMailReceived(
    [weak = std::weak_ptr<TZBDotNetBackedAction>(OwnedAs(this))](const ICustomActionMessagePtr& message) {
      if (const auto action = weak.lock())
        action->MailboxOpener_OnMailReceived(message);
    });
  WithMailboxHandler(
    [this](ICustomActionMailboxHandler& handler) { CheckNativeResult(handler.AttachMailbox(FMailbox)); });
}

TActionMailEvent TZBDotNetBackedAction::GetOnReceivedActionMail()
{
  std::lock_guard lock(FMailLock);
  return FOnReceivedActionMail;
}

void TZBDotNetBackedAction::SendToAll(const ICustomActionMessagePtr& message)
{
  // The context is built inside the handler call, so nothing is made when there is no object. It
  // carries the action's own mailbox for the object to deliver with.
  WithMailboxHandler([&](ICustomActionMailboxHandler& handler) {
    const auto context = CoCustomActionMailboxContext::Create();
    context->SetMailbox(FMailbox);
    const auto fill = FillContext(context);
    CheckNativeResult(handler.DeliverMessage(message, context));
  });
}

void TZBDotNetBackedAction::MailboxOpener_OnMailReceived(const ICustomActionMessagePtr& message)
{
  // Works on a copy taken under FMailLock, so the event may itself set a new event without
  // deadlocking.
  const TActionMailEvent event = GetOnReceivedActionMail();
  if (event)
    event(message, *this);
}

// Programs

void TZBDotNetBackedAction::SetTimeoutOptions(IProcess& process)
{
  if (GetCanTimeout() && FEnableTimeout)
    SetProcessTimeout(process, FTimeoutlength, FTerminateOnTimeout);
}

void TZBDotNetBackedAction::SetExecAction(const std::shared_ptr<ICustomExecuteAction>& program)
{
  std::lock_guard lock(FObjectLock);
  FExecAction = program;
}

void TZBDotNetBackedAction::SendOutput(const std::string& text, bool errorStream)
{
  std::shared_ptr<ICustomExecuteAction> program;
  ICustomActionExecuteContextPtr context;
  {
    std::lock_guard lock(FObjectLock);
    program = FExecAction;
    context = FCustomActionContext;
  }
  // The context is present only during DoCustomExecute, so a line that arrives after the run is
  // collected even if the execute-program object is still set.
  if (program && context && FLiveCapture) {
    // A reader thread has nobody to raise to.
    try {
      CheckNativeResult(errorStream ? program->OnStdErr(context, text) : program->OnStdOut(context, text));
    } catch (const std::exception& error) {
      SendMessage(std::string("Error executing action : ") + error.what(), TStatusTag::Error);
    }
    return;
  }
  // Both streams go into one list in order of arrival, and which stream a line came from is not
  // kept.
  std::lock_guard lock(FOutputLock);
  FOutPut.Add(text);
}

void TZBDotNetBackedAction::OnStdOutData(const std::shared_ptr<IProcess>& /*process*/, const std::string& text)
{
  SendOutput(text, false);
}

void TZBDotNetBackedAction::OnStdErrData(const std::shared_ptr<IProcess>& /*process*/, const std::string& text)
{
  SendOutput(text, true);
}

Platform::TStringList TZBDotNetBackedAction::CollectedOutput()
{
  std::lock_guard lock(FOutputLock);
  // Returns a copy made under the lock, so the caller can go through it while reader threads add
  // more.
  return FOutPut;
}

// Getters

std::string TZBDotNetBackedAction::GetFormattedDescription()
{
  // An empty format and the bare name placeholder both mean the action's name, so neither needs
  // the formatter.
  if (FDescriptionFormat.empty() || FDescriptionFormat == "{Action Name}")
    return GetActionName();
  return FormatUserActionDescription(FDescriptionFormat, GetActionName(), *FPropertyStore);
}

IInterfacePtr TZBDotNetBackedAction::GetPropertyStore()
{
  return FPropertyStore;
}

} // namespace Kavlo
