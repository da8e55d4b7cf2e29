/*
 * Runs one script text for an owner through a backend made for its language. Run and CallProcedure
 * pass through RunGuarded, which clears the flags of the last run, marks the host running, opens
 * it if need be and makes the call; Evaluate takes a similar path of its own. Opening hands the
 * named items and the processed text to the backend, then hooks the event bindings. Replacing the
 * text keeps a backend that can reset, with its items, while closing drops both.
 */
#include "Core/Scripting/Kavlo.Core.Scripting.Host.h"

#include "Core/Actions/Kavlo.Core.Actions.ScriptEngines.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Debugging.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Data.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Registry.h"
#include "Core/Scripting/Kavlo.Core.Scripting.EventBindings.h"
#include "Core/Scripting/Kavlo.Core.Scripting.UseUnits.h"
#include "Platform/Kavlo.Platform.Dispatch.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <algorithm>

namespace Kavlo {

using namespace Platform;

namespace {

const char* const InterruptedText = "Script execution interrupted.";

// Marks a host running, under the stop scope of the thread, until the call
// it marks ends, however it ends.
struct TRunWindow
{
  std::atomic<bool>& Running;
  std::atomic<const TScriptStopScope*>& StopScope;
  TRunWindow(std::atomic<bool>& running, std::atomic<const TScriptStopScope*>& stopScope)
    : Running(running), StopScope(stopScope)
  {
    // The scope is stored before the flag, so whoever sees the host running finds the scope there;
    // the destructor clears them in the reverse order.
    StopScope = TScriptStopScope::Current();
    Running = true;
  }
  ~TRunWindow()
  {
    Running = false;
    StopScope = nullptr;
  }
  TRunWindow(const TRunWindow&) = delete;
  TRunWindow& operator=(const TRunWindow&) = delete;
};

} // namespace

TScriptHost::TScriptHost(IScriptHostOwner* owner) : FOwner(owner) {}

TScriptHost::~TScriptHost()
{
  Close();
  // HookEvents hooks on a host that never opened too.
  UnHookEvents();
}

void TScriptHost::SetLanguage(const std::string& language)
{
  if (language == FLanguage)
    return;
  Close();
  FLanguage = language;
  FUsesProcessed = false;
}

void TScriptHost::SetScriptText(const std::string& text)
{
  // The backend reads breakpoints and whether a debugger listens as it
  // opens: while either run is watched, the text opens again.
  if (text == FScript && !FOpenedWatched && !Debugging())
    return;
  Retire();
  FScript = text;
  FUsesProcessed = false;
}

void TScriptHost::SetUnitFolders(std::vector<std::string> folders)
{
  FUnitFolders = std::move(folders);
  FUsesProcessed = false;
}

// Named items

void TScriptHost::AddItem(const std::string& name, const IDispatchPtr& disp, bool isGlobal)
{
  auto found = std::ranges::find(FItems, name, &std::pair<std::string, TItem>::first);
  if (found == FItems.end()) {
    FItems.emplace_back(name, TItem{});
    found = std::prev(FItems.end());
  }
  TItem& item = found->second;
  if (item.Added && item.Disp == disp && item.Global == isGlobal)
    return;
  item.Disp = disp;
  item.Global = isGlobal;
  if (!FBackend)
    return;
  try {
    AddToBackend(name, found->second);
  } catch (...) {
    // An item the backend refuses is forgotten, so HasItem does not answer for a name the script
    // cannot see.
    FItems.erase(found);
    ++FItemsEpoch;
    throw;
  }
}

void TScriptHost::AddObjectToScript(const IInterfacePtr& instance, const std::string& name)
{
  if (!instance)
    throw Exception("No object given for the script item " + name);
  AddItem(name, TDispatchWrapperRegistry::GetDispatchWrapper(instance), false);
}

void TScriptHost::RemoveItem(const std::string& name)
{
  const auto found = std::ranges::find(FItems, name, &std::pair<std::string, TItem>::first);
  if (found == FItems.end())
    return;
  if (FBackend && found->second.Added)
    FBackend->RemoveNamedItem(name);
  FItems.erase(found);
}

bool TScriptHost::HasItem(const std::string& name) const
{
  return std::ranges::find(FItems, name, &std::pair<std::string, TItem>::first) != FItems.end();
}

void TScriptHost::AddToBackend(const std::string& name, TItem& item)
{
  FBackend->AddNamedItem(name, item.Disp, item.Global);
  item.Added = true;
}

void TScriptHost::AddNamedItemsToScript()
{
  // The registered items wait until the loop is done, because AddItem appends to FItems and would
  // disturb the iteration.
  for (auto& [name, item] : FItems)
    AddToBackend(name, item);
  AddRegisteredItems();
}

void TScriptHost::AddRegisteredItems()
{
  // Runs at each opening, also on a kept backend. The constants are built again when their
  // generation has moved on, say from 3 to 4, or when closing has emptied the items.
  if (const std::uint64_t generation = TDispatchWrapperData::ConstantsGeneration();
      generation != FConstantsGeneration || !HasItem("@@@")) {
    const IDispatchPtr constants = CreateConstantsWrapper();
    AddItem("@@@", constants, true);
    AddItem("QVConstants", constants, false);
    FConstantsGeneration = generation;
  }
  if (FOwner && !HasItem("@@@@"))
    AddItem("@@@@", CreateUserVarWrapper(*this), true);
  AddItem("@@@@@", GetClassDispatchWrapper(), true);
  // A name already taken keeps its object, so an item the caller added wins over a registered
  // wrapper, and a kept backend gets no second instance.
  for (const TClassMeta* cls : TDispatchWrapperData::GlobalWrappers())
    if (!HasItem(cls->Name()) && cls->CanCreate())
      AddItem(cls->Name(), TDispatchWrapperRegistry::GetDispatchWrapper3(cls->Create(), false), true);
  for (const auto& [name, object] : TDispatchWrapperData::GlobalObjects())
    if (!HasItem(name))
      AddItem(name, object, false);
}

// Opening and closing

const std::string& TScriptHost::ProcessedText()
{
  if (!FUsesProcessed) {
    FUnitLines.clear();
    FTheScript = AppendUsedUnits(FScript, FLanguage, FUnitFolders, &FUnitLines);
    FUsesProcessed = true;
  }
  return FTheScript;
}

void TScriptHost::SetActive(bool value)
{
  if (value && !GetActive())
    Open();
  else if (!value)
    Close();
}

void TScriptHost::Open()
{
  const std::string& text = ProcessedText();
  const bool made = !FBackend;
  if (made) {
    FBackend = TScriptBackends::Create(FLanguage);
    if (!FBackend)
      throw Exception("Can't create " + FLanguage + " script engine");
  }
  try {
    // A new backend needs the whole list; a kept one still holds its items and is given only
    // registered ones that are missing or changed.
    if (made)
      AddNamedItemsToScript();
    else
      AddRegisteredItems();
    FOpened = true;
    FOpenedWatched = Debugging();
    // A false answer does not raise: the host stays open and FRunFailed carries the failure. An
    // interrupt does raise, and the handler below closes the host.
    if (!FBackend->Open(text, *this))
      FRunFailed = true;
    if (FInterrupted)
      throw Exception(InterruptedText);
    HookEvents();
  } catch (...) {
    Close();
    throw;
  }
}

void TScriptHost::Close()
{
  // Without a backend the items stay, so those added before the first opening survive. With one
  // they are cleared and the caller must add its own again; the bindings in FEvents remain for the
  // next opening.
  if (!FBackend)
    return;
  FBackend->Close();
  FBackend.reset();
  FOpened = false;
  FItems.clear();
  ++FItemsEpoch;
  UnHookEvents();
}

void TScriptHost::Retire()
{
  if (!FOpened)
    return;
  UnHookEvents();
  FOpened = false;
  // What the script left behind (a finalizer, a destructor) runs as the
  // backend resets: a stop reaches it as it reaches the script.
  FInterrupted = false;
  bool reset = false;
  {
    const TRunWindow running(FRunning, FStopScope);
    reset = FBackend->Reset();
  }
  // A stop that hit the clean-up ends with it; left set, it could make a later Open raise.
  FInterrupted = false;
  if (!reset)
    Close();
}

// Event bindings

void TScriptHost::CreateEvent(const IInterfacePtr& instance, const std::string& eventName,
                              const std::string& scriptMethodName, bool callExisting)
{
  const TClassMeta* cls = instance ? ClassMetaOf(*instance) : nullptr;
  const TEventMeta* event = cls ? cls->FindEvent(eventName) : nullptr;
  if (!event)
    throw Exception("Event " + eventName + " is not published, there is no typeinfo for it!");
  const TScriptEventWrapperFactory makeBinding = TScriptEventWrappers::GetWrapperClass(event->Type);
  if (!makeBinding)
    throw Exception("No Wrapper class registered for : " + event->Name);
  FEvents.push_back(makeBinding(*this, instance, *event, scriptMethodName, callExisting));
  if (GetActive())
    Hook(*FEvents.back());
}

void TScriptHost::RemoveEvent(const IInterfacePtr& instance, const std::string& eventName)
{
  const TClassMeta* cls = instance ? ClassMetaOf(*instance) : nullptr;
  const TEventMeta* event = cls ? cls->FindEvent(eventName) : nullptr;
  const auto binds = [&](const TScriptEventBinding& binding) { return binding.Binds(instance, event); };
  // Latest hooked first, so the event's handler before the first is back.
  for (auto hooked = FHooked.rbegin(); hooked != FHooked.rend(); ++hooked)
    if (binds(**hooked))
      (*hooked)->UnHook();
  // The plain pointers leave FHooked before the next line destroys the bindings they point to.
  std::erase_if(FHooked, [&](const TScriptEventBinding* binding) { return binds(*binding); });
  std::erase_if(FEvents, [&](const std::unique_ptr<TScriptEventBinding>& binding) { return binds(*binding); });
}

void TScriptHost::RemoveAllEvents()
{
  UnHookEvents();
}

void TScriptHost::HookEvents()
{
  for (const auto& binding : FEvents)
    Hook(*binding);
}

void TScriptHost::Hook(TScriptEventBinding& binding)
{
  if (binding.Hooked())
    return;
  binding.Hook();
  if (binding.Hooked())
    FHooked.push_back(&binding);
}

void TScriptHost::UnHookEvents()
{
  // Latest hooked first, each event getting back the handlers it had in
  // turn (a binding unhooked before one hooked over it hands its kept
  // handler to that one).
  while (!FHooked.empty()) {
    TScriptEventBinding* const binding = FHooked.back();
    FHooked.pop_back();
    binding->UnHook();
  }
}

void TScriptHost::Reset()
{
  // Close returns early without a backend and would leave the items, so they are cleared here
  // first. Language, unit folders and event bindings outlive the reset.
  FItems.clear();
  ++FItemsEpoch;
  FUserVars.clear();
  Close();
  FUsesProcessed = false;
  FScript.clear();
}

void TScriptHost::Recycle()
{
  // Unlike Reset, the named items stay, and the backend too if it can reset itself.
  FUserVars.clear();
  Retire();
  FUsesProcessed = false;
  FScript.clear();
}

// Running

void TScriptHost::CallProcedure(const std::string& name, std::span<Variant> args, Variant& result)
{
  RunGuarded([&] { FBackend->Call(name, args, result); });
}

void TScriptHost::Run()
{
  RunGuarded([] {});
}

void TScriptHost::RunGuarded(const std::function<void()>& call)
{
  FRunFailed = false;
  // Cleared before the host is marked running: InterruptScript is ignored until then, and clearing
  // later could lose a stop that had just arrived.
  FInterrupted = false;
  try {
    const TRunWindow running(FRunning, FStopScope);
    ThrowIfInterrupted();
    SetActive(true);
    call();
  } catch (...) {
    FRunFailed = true;
    // The run window has closed by now. If a stop was flagged during the run, its text replaces
    // whatever the backend raised.
    ThrowIfInterrupted();
    throw;
  }
  if (FInterrupted) {
    FRunFailed = true;
    ThrowIfInterrupted();
  }
}

Variant TScriptHost::Evaluate(const std::string& expression)
{
  FRunFailed = false;
  FInterrupted = false;
  Variant result = Variant::Null();
  try {
    const TRunWindow running(FRunning, FStopScope);
    ThrowIfInterrupted();
    SetActive(true);
    FBackend->Evaluate(expression, result);
  } catch (...) {
    ThrowIfInterrupted();
    throw;
  }
  ThrowIfInterrupted();
  return result;
}

// Takes the stop by exchanging the flag, so one flagged stop raises once. The thread's scope is
// asked only while the host is running; after the window closes the flag alone decides.
void TScriptHost::ThrowIfInterrupted()
{
  // The running flag is set: a stop asked after this reads it interrupts.
  if (FInterrupted.exchange(false) || (FRunning && TScriptStopScope::StopRequested()))
    throw Exception(InterruptedText);
}

bool TScriptHost::CheckSyntax(const std::string& text, int& line, int& column, std::string& message)
{
  // An existing backend does the check; otherwise one is made for this call and dropped on return,
  // leaving the host unopened.
  std::unique_ptr<IScriptBackend> checker;
  IScriptBackend* backend = FBackend.get();
  if (!backend) {
    checker = TScriptBackends::Create(FLanguage);
    if (!checker)
      throw Exception("Can't create " + FLanguage + " script engine");
    backend = checker.get();
  }
  // ScriptError fills this in during the check; it is emptied first, so an error of an earlier run
  // is not reported. On success line, column and message stay as the caller set them.
  FLastError = {};
  if (backend->CheckSyntax(text, *this))
    return true;
  line = FLastError.Line;
  column = FLastError.Column;
  message = FLastError.Description;
  return false;
}

void TScriptHost::InterruptScript()
{
  // Only sets a flag, which the backend meets through InterruptRequested; with nothing running the
  // stop is dropped, so it cannot hit a later run.
  if (FRunning)
    FInterrupted = true;
}

// What the backend calls

void TScriptHost::ScriptError(const TScriptError& error)
{
  bool handled = false;
  if (FOwner)
    FOwner->ScriptError(error, handled);
  FRunFailed = true;
  FLastError = error;
}

// The scope's stop is copied into FInterrupted because RunGuarded tests that flag after the window
// has closed and the scope pointer is gone.
bool TScriptHost::InterruptRequested()
{
  // A stop of the running thread's scope interrupts as InterruptScript does.
  if (const TScriptStopScope* scope = FStopScope.load(); scope && !FInterrupted && scope->Requested())
    FInterrupted = true;
  return FInterrupted;
}

bool TScriptHost::Debugging()
{
  return TScriptDebugging::Watching(FDisableDebugger);
}

std::vector<int> TScriptHost::BreakPoints()
{
  if (FDisableDebugger || !FOwner)
    return {};
  return FOwner->GetBreakPoints();
}

void TScriptHost::DebugBreak(int line)
{
  TScriptBreak where = FOwner ? FOwner->BreakLocation(line) : TScriptBreak{{}, line, {}};
  where.Language = FLanguage;
  TScriptDebugging::Break(FDisableDebugger, where);
}

// Bare names

int TScriptHost::GetUserVarID(const std::string& name)
{
  // Ids are remembered as they are handed out, and GetUserVar and SetUserVar accept only those. If
  // a name resolves to 7, then 7 works until Reset or Recycle empties the map; after that reading
  // gives an empty value and writing DISP_E_MEMBERNOTFOUND until the name is looked up again.
  const int id = FOwner ? FOwner->GetUserVarID(name) : -1;
  if (id != -1)
    FUserVars[id] = name;
  return id;
}

Variant TScriptHost::GetUserVar(int id)
{
  const auto found = FUserVars.find(id);
  if (id < 0 || !FOwner || found == FUserVars.end())
    return {};
  return FOwner->GetUserVar(id);
}

HRESULT TScriptHost::SetUserVar(int id, const Variant& value)
{
  if (id < 0 || !FOwner || !FUserVars.contains(id))
    return DISP_E_MEMBERNOTFOUND;
  return FOwner->SetUserVar(id, value);
}

} // namespace Kavlo
