/*
 * Drives TScriptHost directly: its text, named items and errors, and above all the bindings that
 * put a script procedure into an object's event and later restore the handler that was there. A
 * host test sets a language and text, binds events of a TButton or TControl, opens the host,
 * raises the event, and reads the outcome from the owner, the object or the fake backend's log.
 * Handlers form a chain, each binding calling the one before it if asked to, so much of the code
 * ends bindings in awkward orders and looks for leftovers. The last tests cover USEUNIT expansion
 * and project variables used as bare names. Class, language and event registries and the log are
 * process-wide, which is why fixtures reset them.
 */
#include "ScriptHostTestSupport.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Options/Kavlo.Core.Options.Def.h"
#include "Core/Options/Kavlo.Core.Options.General.h"
#include "Core/Options/Kavlo.Core.Options.Store.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Registry.h"
#include "Core/Scripting/Kavlo.Core.Scripting.EventBindings.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Host.h"
#include "Core/Scripting/Kavlo.Core.Scripting.UseUnits.h"
#include "Platform/Kavlo.Platform.Utf8.h"
#include "Support/ScopedEnvironment.h"
#include "Support/TempFolder.h"
#include "Support/VariableNamespaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Kavlo;
using namespace Kavlo::Testing;

namespace {

// An owner that names one bare variable, "Counter", and records what
// scripts assign to it.
class TRecordingOwner : public IScriptHostOwner
{
public:
  // Keeps the description for the test to compare and tells the host that the error has been dealt
  // with.
  void ScriptError(const TScriptError& error, bool& handled) override
  {
    Errors.push_back(error.Description);
    handled = true;
  }
  std::vector<int> GetBreakPoints() override { return {}; }
  // Any id other than -1 would do for the known name; -1 makes the host report the variable as
  // undefined. The match here is case-sensitive.
  int GetUserVarID(const std::string& name) override { return name == "Counter" ? 7 : -1; }
  // The id is ignored because only one variable has one.
  Platform::Variant GetUserVar(int) override { return Counter; }
  Platform::HRESULT SetUserVar(int, const Platform::Variant& value) override
  {
    Counter = value;
    return Platform::S_OK;
  }

  std::vector<std::string> Errors;
  Platform::Variant Counter{0};
};

// A component with click events and an event of a type no binding serves.
class TButton : public TWeakReferencedObject
{
public:
  static const TClassMeta& ClassMeta()
  {
    // Registration happens once, on the first call, so tests call ClassMeta before they bind an
    // event by name.
    static const TClassMeta& meta = TClassBuilder<TButton>("TButton", nullptr)
                                      .Event("OnClick", &TButton::OnClick)
                                      .Event("OnDoubleClick", &TButton::OnDoubleClick)
                                      .Event("OnCloseQuery", &TButton::OnCloseQuery, "TCloseQueryEvent")
                                      .Register();
    return meta;
  }

  // An empty handler is skipped. The sender comes from shared_from_this, so the button must be
  // owned by a shared_ptr.
  void Click()
  {
    if (OnClick)
      OnClick(shared_from_this());
  }
  void DoubleClick()
  {
    if (OnDoubleClick)
      OnDoubleClick(shared_from_this());
  }

  TNotifyEvent OnClick;
  TNotifyEvent OnDoubleClick;
  // Holds a plain notify handler but is registered under the type name TCloseQueryEvent, for which
  // there is no binding.
  TNotifyEvent OnCloseQuery;
};

struct THostFixture
{
  // Declared before the host, which keeps a pointer to it, so the owner is built first and
  // destroyed last.
  TRecordingOwner Owner;
  TScriptHost Host{&Owner};

  THostFixture()
  {
    // Clears what earlier tests left in the shared log.
    TScriptHostEnvironment::Get().Reset();
    Host.SetLanguage("VBScript");
  }
};

// The assignment before the failing one stays in force: Counter is 42 although the run is marked
// as failed.
TEST(ScriptHost, AssignmentsToABareNameReachTheOwner)
{
  THostFixture f;
  f.Host.SetScriptText("Sub Run()\nsetvar Counter 42\nsetvar Unknown 1\nEnd Sub");
  Platform::Variant result;
  // Nothing opened the host beforehand; the call does so itself.
  f.Host.CallProcedure("Run", {}, result);
  EXPECT_EQ(f.Owner.Counter.AsString(), "42");
  EXPECT_EQ(f.Owner.Errors, (std::vector<std::string>{"Variable is undefined: 'Unknown'"}));
  EXPECT_TRUE(f.Host.GetRunFailed());
}

// A missing procedure is not an error: the result stays empty and the run does not count as
// failed.
TEST(ScriptHost, AProcedureTheTextLacksCallsNothing)
{
  THostFixture f;
  f.Host.SetScriptText("Sub Run()\nreturn x\nEnd Sub");
  Platform::Variant result;
  f.Host.CallProcedure("Missing", {}, result);
  EXPECT_TRUE(result.IsEmpty());
  EXPECT_FALSE(f.Host.GetRunFailed());
}

TEST(ScriptHost, ItemsAreForgottenWhenTheTextChangesAndAddedAtOnceWhileOpen)
{
  THostFixture f;
  const std::shared_ptr<Platform::IDispatch> object = CreateConstantsWrapper();
  // Added while the host is closed and before it has any text. It survives the first SetScriptText
  // and is handed over when the host opens.
  f.Host.AddItem("Early", object, false);
  f.Host.SetScriptText("Sub Run()\nEnd Sub");
  f.Host.SetActive(true);
  EXPECT_TRUE(f.Host.HasItem("Early"));
  f.Host.AddItem("Late", object, false);
  {
    TBackendLog& log = TScriptHostEnvironment::Get().Log;
    // The item reached the backend without the host being opened again.
    EXPECT_EQ(log.Items.back(), (std::pair<std::string, bool>{"Late", false}));
  }
  f.Host.SetScriptText("Sub Run()\nEnd Sub"); // the same text keeps the host open
  EXPECT_TRUE(f.Host.GetActive());
  // A different text closes an open host and drops its items, so a caller has to add them again.
  f.Host.SetScriptText("Sub Other()\nEnd Sub");
  EXPECT_FALSE(f.Host.GetActive());
  EXPECT_FALSE(f.Host.HasItem("Early"));
}

TEST(ScriptHost, AnItemAddedAgainReachesTheBackendOnlyWhenItChanged)
{
  THostFixture f;
  const std::shared_ptr<Platform::IDispatch> object = CreateConstantsWrapper();
  const std::shared_ptr<Platform::IDispatch> other = CreateConstantsWrapper();
  f.Host.SetScriptText("Sub Run()\nEnd Sub");
  f.Host.SetActive(true);
  std::vector<std::pair<std::string, bool>>& items = TScriptHostEnvironment::Get().Log.Items;
  // Opening may log items of its own, so later counts are taken relative to this number.
  const std::size_t opened = items.size();
  f.Host.AddItem("Late", object, false);
  // Same name, object and flag as the line above, so nothing is sent to the backend.
  f.Host.AddItem("Late", object, false);
  EXPECT_EQ(items.size(), opened + 1);
  // First the flag changes, then the object; each counts as a change and is sent, which makes
  // three new entries in all.
  f.Host.AddItem("Late", object, true);
  f.Host.AddItem("Late", other, true);
  EXPECT_EQ(items.size(), opened + 3);
}

// A declared object a host hands its scripts.
class TNote : public TWeakReferencedObject
{
public:
  static const TClassMeta& ClassMeta()
  {
    static const TClassMeta& meta = TClassBuilder<TNote>("TNote", nullptr).Field("Title", &TNote::Title).Register();
    return meta;
  }
  std::string Title;
};

TEST(ScriptHost, AnObjectAddedToTheScriptIsItsScriptObjectUnderAPrefix)
{
  THostFixture f;
  const auto note = std::make_shared<TNote>();
  (void)TNote::ClassMeta();
  // The fake statement copies the item Note into argument 0, which the test then reads back from
  // seen.
  f.Host.SetScriptText("Sub Run()\ngetvar Note 0\nEnd Sub");
  f.Host.AddObjectToScript(note, "Note");
  Platform::Variant seen[1];
  Platform::Variant result;
  f.Host.CallProcedure("Run", seen, result);
  EXPECT_EQ(TScriptHostEnvironment::Get().Log.Items.front(), (std::pair<std::string, bool>{"Note", false}));
  EXPECT_EQ(TDispatchWrapperRegistry::ObjectFromVar(seen[0]), note) << "the script holds a wrapper of the object";
  // A null object is refused before its name is registered, as the next check shows.
  EXPECT_THROW(f.Host.AddObjectToScript(nullptr, "Nothing"), Exception);
  EXPECT_FALSE(f.Host.HasItem("Nothing"));
}

// The text has a valid procedure followed by a faulty line. The host counts as open and as failed
// at the same time, and the second Run neither opens it nor reports the error again.
TEST(ScriptHost, RunOpensOnceAndReportsTheTextsErrors)
{
  THostFixture f;
  f.Host.SetScriptText("Sub Run()\nEnd Sub\nsyntax-error");
  f.Host.Run();
  EXPECT_TRUE(f.Host.GetActive());
  EXPECT_TRUE(f.Host.GetRunFailed());
  EXPECT_EQ(f.Owner.Errors, (std::vector<std::string>{"Syntax error"}));
  f.Host.Run();
  EXPECT_EQ(TScriptHostEnvironment::Get().Log.Opened.size(), 1u) << "an open host runs its global code only once";
}

// Setting an unknown language is accepted; the failure comes when the host is opened, and leaves
// it closed.
TEST(ScriptHost, UnknownLanguagesCannotOpen)
{
  THostFixture f;
  f.Host.SetLanguage("Cobol");
  try {
    f.Host.SetActive(true);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Can't create Cobol script engine");
  }
  EXPECT_FALSE(f.Host.GetActive());
}

TEST(ScriptHost, BoundEventsCallTheScriptWhileTheHostIsOpen)
{
  (void)TButton::ClassMeta();
  // An event bound twice: each binding calls the handler it found, and
  // closing puts them back latest first, so the button's own is back.
  for (const int bindings : {1, 2}) {
    THostFixture f;
    const auto button = std::make_shared<TButton>();
    int ownClicks = 0;
    button->OnClick = [&](const IInterfacePtr&) { ++ownClicks; };
    f.Host.SetScriptText("Sub Clicked(Sender)\nsetvar Counter clicked\nEnd Sub");
    // The event is found without regard to case. With two bindings the chain is second, first, own
    // handler.
    for (int binding = 0; binding < bindings; ++binding)
      f.Host.CreateEvent(button, "onclick", "Clicked", true);
    f.Host.SetActive(true);
    button->Click();
    EXPECT_EQ(f.Owner.Counter.AsString(), "clicked") << bindings;
    // One click reaches the button's own handler once however many bindings lie in front of it.
    EXPECT_EQ(ownClicks, 1) << bindings;
    f.Host.SetActive(false);
    // Put back to 0 so that a script call after closing would show.
    f.Owner.Counter = Platform::Variant(0);
    button->Click();
    EXPECT_EQ(f.Owner.Counter.AsInteger(), 0) << bindings;
    EXPECT_EQ(ownClicks, 2) << bindings;
    EXPECT_FALSE(f.Host.GetActive()) << bindings << ": no binding opened the host again";
  }
  THostFixture f;
  try {
    // An event the class does not declare is refused when the binding is made, not when the host
    // opens.
    f.Host.CreateEvent(std::make_shared<TButton>(), "OnKeyPress", "Pressed", false);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Event OnKeyPress is not published, there is no typeinfo for it!");
  }
}

TEST(ScriptHost, EventBindingsComeFromTheRegistryOfEventTypes)
{
  THostFixture f;
  const auto button = std::make_shared<TButton>();
  (void)TButton::ClassMeta();
  try {
    // Found in spite of its odd spelling; the message gives the name as declared. The event
    // exists, but its type has no factory.
    f.Host.CreateEvent(button, "oncloseQUERY", "Closing", false);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "No Wrapper class registered for : OnCloseQuery");
  }

  // A later registration for a type replaces the earlier one.
  const TScriptEventWrapperFactory notify = TScriptEventWrappers::GetWrapperClass("TNotifyEvent");
  ASSERT_TRUE(notify);
  int made = 0;
  TScriptEventWrappers::RegisterWrapperClass("TNotifyEvent",
                                             [&](TScriptHost& host, const IInterfacePtr& instance,
                                                 const TEventMeta& event, const std::string& method,
                                                 bool callExisting) {
                                               ++made;
                                               return notify(host, instance, event, method, callExisting);
                                             });
  f.Host.CreateEvent(button, "OnClick", "Clicked", false);
  // Needed before the test ends: the registry is shared, and the replacement refers to local
  // variables of this test.
  TScriptEventWrappers::RegisterWrapperClass("TNotifyEvent", notify);
  EXPECT_EQ(made, 1);
}

// Bindings are told apart by instance and event name together. The two other bindings each share
// one of these with the removed one and must survive.
TEST(ScriptHost, RemoveEventDropsOnlyThatBinding)
{
  THostFixture f;
  const auto button = std::make_shared<TButton>();
  const auto other = std::make_shared<TButton>();
  (void)TButton::ClassMeta();
  f.Host.SetScriptText("Sub Clicked(Sender)\nsetvar Counter clicked\nEnd Sub\n"
                       "Sub Doubled(Sender)\nsetvar Counter doubled\nEnd Sub");
  f.Host.CreateEvent(button, "OnClick", "Clicked", false);
  f.Host.CreateEvent(button, "OnDoubleClick", "Doubled", false);
  f.Host.CreateEvent(other, "OnClick", "Clicked", false);
  f.Host.SetActive(true);
  f.Host.RemoveEvent(button, "ONCLICK");
  EXPECT_FALSE(button->OnClick) << "the button's own (empty) handler is back";
  button->Click();
  EXPECT_EQ(f.Owner.Counter.AsInteger(), 0);
  button->DoubleClick();
  EXPECT_EQ(f.Owner.Counter.AsString(), "doubled");
  other->Click();
  EXPECT_EQ(f.Owner.Counter.AsString(), "clicked") << "the same event of another instance stays bound";
  // Closing and opening hooks the bindings the host still knows, so this shows that the removed
  // one was dropped and not merely unhooked.
  f.Host.SetActive(false);
  f.Host.SetActive(true);
  f.Owner.Counter = Platform::Variant(0);
  button->Click();
  EXPECT_EQ(f.Owner.Counter.AsInteger(), 0) << "a removed binding does not come back at the next opening";
}

TEST(ScriptHost, ABindingTakesEffectWhenTheHostIsOpenOrHooked)
{
  const struct
  {
    const char* What;
    // Applied to a closed host with text but no bindings; the button is clicked afterwards.
    std::function<void(TScriptHost& host, const std::shared_ptr<TButton>& button)> Steps;
    const char* Expected; // Counter after a click
  } cases[] = {
    {"bound on an open host",
     [](TScriptHost& host, const std::shared_ptr<TButton>& button) {
       host.SetActive(true);
       host.CreateEvent(button, "OnClick", "Clicked", false);
     },
     "clicked"},
    {"bound on an open host after RemoveAllEvents",
     [](TScriptHost& host, const std::shared_ptr<TButton>& button) {
       // After RemoveAllEvents the host is still open, so a new binding is hooked at once, without
       // a call to HookEvents.
       host.SetActive(true);
       host.CreateEvent(button, "OnDoubleClick", "Doubled", false);
       host.RemoveAllEvents();
       host.CreateEvent(button, "OnClick", "Clicked", false);
     },
     "clicked"},
    {"unhooked by RemoveAllEvents",
     [](TScriptHost& host, const std::shared_ptr<TButton>& button) {
       host.CreateEvent(button, "OnClick", "Clicked", false);
       host.SetActive(true);
       host.RemoveAllEvents();
     },
     "0"},
    {"hooked again by HookEvents",
     [](TScriptHost& host, const std::shared_ptr<TButton>& button) {
       host.CreateEvent(button, "OnClick", "Clicked", false);
       host.SetActive(true);
       // Unhooks the binding but does not forget it, which is what lets HookEvents put it back.
       // RemoveEvent, by contrast, drops it for good.
       host.RemoveAllEvents();
       host.HookEvents();
     },
     "clicked"},
    {"hooked on a closed host, which the click opens",
     [](TScriptHost& host, const std::shared_ptr<TButton>& button) {
       host.CreateEvent(button, "OnClick", "Clicked", false);
       // Hooking does not open the host. The click reaches the binding, and calling the procedure
       // then opens it.
       host.HookEvents();
     },
     "clicked"},
    {"bound on a closed host",
     [](TScriptHost& host, const std::shared_ptr<TButton>& button) {
       // Neither opened nor hooked, so the binding is only noted and the click does nothing.
       host.CreateEvent(button, "OnClick", "Clicked", false);
     },
     "0"},
  };
  (void)TButton::ClassMeta();
  for (const auto& c : cases) {
    THostFixture f;
    const auto button = std::make_shared<TButton>();
    f.Host.SetScriptText("Sub Clicked(Sender)\nsetvar Counter clicked\nEnd Sub\n"
                         "Sub Doubled(Sender)\nsetvar Counter doubled\nEnd Sub");
    f.Owner.Counter = Platform::Variant(0);
    c.Steps(f.Host, button);
    button->Click();
    EXPECT_EQ(f.Owner.Counter.AsString(), c.Expected) << c.What;
  }
}

// The button's own click handler, told apart from a binding's by its type.
struct TOwnClick
{
  // Points at the counter of the test, which must still exist whenever the button is clicked.
  int* Clicks;
  void operator()(const IInterfacePtr&) const { ++*Clicks; }
};

// Binds the click on an open host, unhooks it with RemoveAllEvents, binds
// it again (hooked at once) and hooks the first again over the second.
void BindAgainAndHook(TScriptHost& host, const std::shared_ptr<TButton>& button)
{
  host.CreateEvent(button, "OnClick", "Clicked", true);
  host.SetActive(true);
  // The first binding is now out of the button but still known to the host.
  host.RemoveAllEvents();
  host.CreateEvent(button, "OnClick", "Clicked", true);
  // The chain is now first, second, own handler, the reverse of the order in which they were made.
  // Restoring saved handlers by order of creation would put the second binding's handler back last
  // and leave it there.
  host.HookEvents();
}

// However bindings are made, removed, hooked and unhooked, none leaves its
// handler in the button once it is unhooked or gone: the button's own is
// back, and a click neither reaches the script nor opens the host.
TEST(ScriptHost, NoBindingLeavesItsHandlerBehind)
{
  const struct
  {
    const char* What;
    // Receives the owning pointer, not just the host, so that a row can destroy the host.
    std::function<void(std::unique_ptr<TScriptHost>& host, const std::shared_ptr<TButton>& button)> Steps;
  } cases[] = {
    {"an event bound twice and removed",
     [](std::unique_ptr<TScriptHost>& host, const std::shared_ptr<TButton>& button) {
       host->CreateEvent(button, "OnClick", "Clicked", true);
       host->CreateEvent(button, "OnClick", "Clicked", true);
       host->SetActive(true);
       // One call removes both bindings of the event, not just the latest.
       host->RemoveEvent(button, "OnClick");
     }},
    {"an event bound twice on an open host and removed",
     [](std::unique_ptr<TScriptHost>& host, const std::shared_ptr<TButton>& button) {
       host->SetActive(true);
       host->CreateEvent(button, "OnClick", "Clicked", false);
       host->CreateEvent(button, "OnClick", "Clicked", false);
       host->RemoveEvent(button, "OnClick");
     }},
    {"hooked on a host that never opened, which goes",
     [](std::unique_ptr<TScriptHost>& host, const std::shared_ptr<TButton>& button) {
       host->CreateEvent(button, "OnClick", "Clicked", true);
       host->HookEvents();
       // Destroying the host must unhook too, even though it was never opened and so never gets
       // closed.
       host.reset();
     }},
    {"bound again after RemoveAllEvents, hooked, and the host closed",
     [](std::unique_ptr<TScriptHost>& host, const std::shared_ptr<TButton>& button) {
       BindAgainAndHook(*host, button);
       host->SetActive(false);
     }},
    {"bound again after RemoveAllEvents, hooked, and the host gone",
     [](std::unique_ptr<TScriptHost>& host, const std::shared_ptr<TButton>& button) {
       BindAgainAndHook(*host, button);
       host.reset();
     }},
  };
  (void)TButton::ClassMeta();
  for (const auto& c : cases) {
    TScriptHostEnvironment::Get().Reset();
    // Outlives the host, which holds a pointer to it.
    TRecordingOwner owner;
    auto host = std::make_unique<TScriptHost>(&owner);
    host->SetLanguage("VBScript");
    host->SetScriptText("Sub Clicked(Sender)\nsetvar Counter clicked\nEnd Sub");
    const auto button = std::make_shared<TButton>();
    int ownClicks = 0;
    button->OnClick = TOwnClick{&ownClicks};
    c.Steps(host, button);
    // target gives null unless the stored handler is exactly a TOwnClick, so both an empty event
    // and a binding's handler are caught.
    if (!button->OnClick.target<TOwnClick>()) {
      ADD_FAILURE() << c.What << ": a binding's handler is left in the button";
      continue; // clicking would call into a binding that may be gone
    }
    // Remembered before the click, because in some rows the host is rightly still open. A host
    // that is gone counts as not open.
    const bool open = host && host->GetActive();
    button->Click();
    EXPECT_EQ(ownClicks, 1) << c.What;
    EXPECT_EQ(owner.Counter.AsInteger(), 0) << c.What;
    EXPECT_EQ(host && host->GetActive(), open) << c.What << ": the click opened the host";
  }
}

namespace {

// Three click procedures, told apart by the names the fake backend logs.
constexpr const char* ThreeClickProcedures = "Sub A(Sender)\nEnd Sub\nSub B(Sender)\nEnd Sub\nSub C(Sender)\nEnd Sub";

// Gives an open host, so bindings made on it are hooked at once. The owner must outlive it.
std::unique_ptr<TScriptHost> OpenClickHost(IScriptHostOwner& owner)
{
  (void)TScriptHostEnvironment::Get(); // registers the fake languages
  auto host = std::make_unique<TScriptHost>(&owner);
  host->SetLanguage("VBScript");
  host->SetScriptText(ThreeClickProcedures);
  host->SetActive(true);
  return host;
}

// Clicks the button: the procedures the click called, in order, then "own"
// when the button's own handler ran.
std::string WhatAClickRuns(TButton& button, const int& ownClicks)
{
  // Drops the calls of earlier clicks, so the log holds those of this click alone.
  TScriptHostEnvironment::Get().Reset();
  // The count is passed by reference, so the value before the click has to be saved to see the
  // difference.
  const int before = ownClicks;
  button.Click();
  std::string runs;
  for (const std::string& call : TScriptHostEnvironment::Get().Log.Calls)
    runs += call + " ";
  // Each procedure name is followed by a blank: B and then the own handler give "B own", and "-"
  // stands for an own handler that did not run.
  return runs + (ownClicks == before ? "-" : ownClicks == before + 1 ? "own" : "own more than once");
}

} // namespace

// Two hosts bind the button's click, the first to "A", the second to "B",
// each calling the handler before it: however either ends, or binds again,
// a click runs the bindings still hooked, latest first, and then the
// button's own handler; once both hosts are gone the button's own is back.
TEST(ScriptHost, TwoHostsBoundToOneEventEndInEitherOrder)
{
  using THostPtr = std::unique_ptr<TScriptHost>;
  const struct
  {
    const char* What;
    std::function<void(THostPtr& first, THostPtr& second, const std::shared_ptr<TButton>& button)> Steps;
    // What a click runs after the steps, in the form WhatAClickRuns gives it.
    const char* Runs;
  } cases[] = {
    {"the first host closes", [](THostPtr& first, THostPtr&, const auto&) { first->SetActive(false); }, "B own"},
    {"the first host goes", [](THostPtr& first, THostPtr&, const auto&) { first.reset(); }, "B own"},
    {"the second host goes", [](THostPtr&, THostPtr& second, const auto&) { second.reset(); }, "A own"},
    {"the first host closes and opens again",
     [](THostPtr& first, THostPtr&, const auto&) {
       // Closing takes A out from under B, and opening hooks it again on top. The chain becomes A,
       // B, own handler, which is why A now comes first.
       first->SetActive(false);
       first->SetActive(true);
     },
     "A B own"},
    {"the first host binds again and removes the event's bindings",
     [](THostPtr& first, THostPtr&, const std::shared_ptr<TButton>& button) {
       // C goes on top of B while A lies beneath it. Removing the event takes out A and C on
       // either side of the other host's B.
       first->CreateEvent(button, "OnClick", "C", true);
       first->RemoveEvent(button, "OnClick");
     },
     "B own"},
    {"the first host binds again and the second closes",
     [](THostPtr& first, THostPtr& second, const std::shared_ptr<TButton>& button) {
       // The chain is C, B, A, own handler. Closing the second host takes B from the middle, so C
       // must go on to A and not to the handler it found when it was hooked.
       first->CreateEvent(button, "OnClick", "C", true);
       second->SetActive(false);
     },
     "C A own"},
  };
  (void)TButton::ClassMeta();
  for (const auto& c : cases) {
    TRecordingOwner owner;
    const auto button = std::make_shared<TButton>();
    int ownClicks = 0;
    button->OnClick = TOwnClick{&ownClicks};
    THostPtr first = OpenClickHost(owner);
    THostPtr second = OpenClickHost(owner);
    // Both hosts are already open, so these two lines fix the starting chain: B, then A, then the
    // own handler.
    first->CreateEvent(button, "OnClick", "A", true);
    second->CreateEvent(button, "OnClick", "B", true);
    c.Steps(first, second, button);
    EXPECT_EQ(WhatAClickRuns(*button, ownClicks), c.Runs) << c.What;
    first.reset();
    second.reset();
    // Checked before the second click, since calling a handler that outlived its host would be
    // undefined.
    if (!button->OnClick.target<TOwnClick>()) {
      ADD_FAILURE() << c.What << ": a binding's handler is left in the button";
      continue; // clicking would call into a binding that is gone
    }
    EXPECT_EQ(WhatAClickRuns(*button, ownClicks), "own") << c.What;
  }
}

// Three bindings hooked to the click in turn, "A" to "C", each calling the
// handler before it, end one by one in every order, unhooked or destroyed
// while hooked: after each, a click runs the others, latest hooked first,
// and then the button's own handler, which is back at the end.
TEST(ScriptHost, BindingsOfOneEventEndInAnyOrder)
{
  const struct
  {
    const char* How;
    // Takes the owning pointer so that an ending can either unhook the binding or destroy it.
    std::function<void(std::unique_ptr<TScriptEventBinding>& binding)> End;
  } endings[] = {
    {"unhooked", [](std::unique_ptr<TScriptEventBinding>& binding) { binding->UnHook(); }},
    {"destroyed", [](std::unique_ptr<TScriptEventBinding>& binding) { binding.reset(); }},
  };
  const TEventMeta& click = *TButton::ClassMeta().FindEvent("OnClick");
  // The bindings come straight from the factory, so the test and not the host owns them and can
  // end them one at a time.
  const TScriptEventWrapperFactory makeBinding = TScriptEventWrappers::GetWrapperClass("TNotifyEvent");
  const std::string names = "ABC";
  for (const auto& ending : endings) {
    std::string order = names;
    // next_permutation visits every order only if it starts from the sorted one, which "ABC" is:
    // six orders for each way of ending.
    do {
      const std::string what = std::string(ending.How) + " in the order " + order;
      TRecordingOwner owner;
      // Declared before the bindings, which use it, so it is destroyed after them.
      const auto host = OpenClickHost(owner);
      const auto button = std::make_shared<TButton>();
      int ownClicks = 0;
      button->OnClick = TOwnClick{&ownClicks};
      std::vector<std::unique_ptr<TScriptEventBinding>> bindings;
      for (const char name : names) {
        bindings.push_back(makeBinding(*host, button, click, std::string(1, name), true));
        // A binding made by the factory is not hooked yet; doing it here fixes the chain C, B, A,
        // own handler.
        bindings.back()->Hook();
      }
      std::string hooked = names;
      for (const char ended : order) {
        // The letter's place in names is also the index of its binding, so B ends bindings[1].
        ending.End(bindings[names.find(ended)]);
        hooked.erase(hooked.find(ended), 1);
        // Looked at only when the last binding has ended; before that, a binding's handler in the
        // button is what is expected.
        if (hooked.empty() && !button->OnClick.target<TOwnClick>()) {
          ADD_FAILURE() << what << ": a binding's handler is left in the button";
          break; // clicking would call into a binding that may be gone
        }
        std::string runs;
        // Walks from the latest hooked to the earliest. With B ended, hooked is "AC" and the
        // expected text is "C A own".
        for (auto name = hooked.rbegin(); name != hooked.rend(); ++name)
          runs += std::string(1, *name) + " ";
        EXPECT_EQ(WhatAClickRuns(*button, ownClicks), runs + "own") << what << ", after " << ended;
      }
      bindings.clear();
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

// Hosts on several threads at once hook and unhook bindings of their own
// buttons: each button ends with its own handler back.
TEST(ScriptHost, HostsOnSeveralThreadsHookAndUnhookAtOnce)
{
  (void)TButton::ClassMeta();
  (void)TScriptHostEnvironment::Get();
  // Atomic because the threads add to it at the same time.
  std::atomic<int> wrongEnds = 0;
  // Each thread has its own owner, hosts and buttons, so what they share is the process-wide state
  // behind hooking. Classes and languages were registered before the threads start.
  const auto bindAndEnd = [&wrongEnds] {
    TRecordingOwner owner;
    for (int round = 0; round < 50; ++round) {
      auto host = OpenClickHost(owner);
      const auto button = std::make_shared<TButton>();
      int ownClicks = 0;
      button->OnClick = TOwnClick{&ownClicks};
      host->CreateEvent(button, "OnClick", "A", true);
      host->CreateEvent(button, "OnClick", "B", true);
      button->Click();
      // Destroys the host with both bindings still hooked; their end must put the own handler
      // back.
      host.reset();
      // One click must have run the own handler exactly once, through B and A.
      if (!button->OnClick.target<TOwnClick>() || ownClicks != 1)
        ++wrongEnds;
    }
  };
  std::vector<std::thread> threads;
  for (int thread = 0; thread < 3; ++thread)
    threads.emplace_back(bindAndEnd);
  // Joining first makes the count final before it is compared.
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(wrongEnds, 0);
}

namespace {

// A control that raises an event of every kind a binding serves.
class TControl : public TWeakReferencedObject
{
public:
  static const TClassMeta& ClassMeta()
  {
    // Most events are registered without a type name. The last one names TKeyEvent although its
    // member takes a notify handler, which gives the mismatch that a later test needs.
    static const TClassMeta& meta = TClassBuilder<TControl>("TControl", nullptr)
                                      .Event("OnKeyPress", &TControl::OnKeyPress)
                                      .Event("OnKeyDown", &TControl::OnKeyDown)
                                      .Event("OnStateChange", &TControl::OnStateChange)
                                      .Event("OnStateChanging", &TControl::OnStateChanging)
                                      .Event("OnMouseDown", &TControl::OnMouseDown)
                                      .Event("OnMouseMove", &TControl::OnMouseMove)
                                      .Event("OnMouseActivate", &TControl::OnMouseActivate)
                                      .Event("OnClickAsKey", &TControl::OnClickAsKey, "TKeyEvent")
                                      .Register();
    return meta;
  }

  TKeyPressEvent OnKeyPress;
  TKeyEvent OnKeyDown;
  TStateChangeEvent OnStateChange;
  TStateChangingEvent OnStateChanging;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseActivateEvent OnMouseActivate;
  TNotifyEvent OnClickAsKey; // declared with the type name of another kind
};

// One kind of event: raising it with fixed arguments; a handler of the
// kind that writes the by-reference value it sees (or the arguments when
// there is none) into seen; and what the control's by-reference value is
// after raising (empty when there is none).
struct TEventKindCase
{
  const char* Event;
  std::function<std::string(TControl&)> Raise;
  // Null in a row that repeats the one before it, as is Raise; the test fills both in.
  std::function<void(TControl&, std::string& seen)> SetPrevious;
  const char* Arguments;  // what the script receives, as the fake language records it
  const char* Assignment; // the script's statement that changes the by-reference argument
  const char* Result;     // the by-reference value the control ends with
  const char* Seen;       // what the previous handler saw
};

// Adds nothing for the right sender. A wrong one puts extra words into seen, so the comparison
// with the expected text fails.
std::string IInterfacePtrText(const IInterfacePtr& sender, const std::shared_ptr<TControl>& control)
{
  return sender == IInterfacePtr(control) ? "" : "another sender ";
}

// The handlers the rows give the control hold it weakly: the control holds
// them.
std::vector<TEventKindCase> EventKindCases(const std::shared_ptr<TControl>& control)
{
  // Shift and Ctrl together have the bits 5, which appears both in the script's arguments and in
  // "shift 5" for the previous handler.
  const TShiftState shiftCtrl{TShiftStateValue::ssShift, TShiftStateValue::ssCtrl};
  return {
    {"OnKeyPress",
     [](TControl& c) {
       // The script assigns a text of three characters and the key becomes the first of them, a
       // whole character of two UTF-8 bytes and not a single byte. An empty text leaves x in
       // place.
       char32_t key = U'x';
       c.OnKeyPress(c.shared_from_this(), key);
       std::string text;
       Platform::AppendUtf8(text, key);
       return text;
     },
     [control](TControl& c, std::string& seen) {
       c.OnKeyPress = [&seen, weak = std::weak_ptr<TControl>(control)](const IInterfacePtr& sender, char32_t& key) {
         seen = IInterfacePtrText(sender, weak.lock());
         Platform::AppendUtf8(seen, key);
       };
     },
     "9:object 258:x", "set 1 \xC3\xA9t\xC3\xA9", "\xC3\xA9", "\xC3\xA9"},
    {"OnKeyPress", nullptr, nullptr, "9:object 258:x", "set 1", "x", "x"}, // an empty text keeps the key
    {"OnKeyDown",
     [shiftCtrl](TControl& c) {
       // The script's 65 replaces this value, but 70000 is beyond the 65535 that 16 bits can hold,
       // so the key stays 13.
       std::uint16_t key = 13;
       c.OnKeyDown(c.shared_from_this(), key, shiftCtrl);
       return std::to_string(key);
     },
     [control](TControl& c, std::string& seen) {
       c.OnKeyDown = [&seen, weak = std::weak_ptr<TControl>(control)](const IInterfacePtr& sender, std::uint16_t& key,
                                                                      TShiftState shift) {
         seen = IInterfacePtrText(sender, weak.lock()) + std::to_string(key) + " shift " + std::to_string(shift.Bits());
       };
     },
     "9:object 18:13 18:5", "set 1 65", "65", "65 shift 5"},
    {"OnKeyDown", nullptr, nullptr, "9:object 18:13 18:5", "set 1 70000", "13", "13 shift 5"}, // no key code: kept
    {"OnStateChange",
     [](TControl& c) {
       c.OnStateChange(c.shared_from_this(), 2, 1);
       // This kind has no by-reference argument, so there is nothing to report and the script
       // makes no assignment.
       return std::string();
     },
     [control](TControl& c, std::string& seen) {
       c.OnStateChange = [&seen, weak = std::weak_ptr<TControl>(control)](const IInterfacePtr& sender,
                                                                          std::int32_t index, std::int32_t newState) {
         seen = IInterfacePtrText(sender, weak.lock()) + std::to_string(index) + " " + std::to_string(newState);
       };
     },
     "9:object 3:2 3:1", "", "", "2 1"},
    {"OnStateChanging",
     [](TControl& c) {
       // Arguments count from 0 with the sender first, so allow is number 3, the one the script
       // sets to False.
       bool allow = true;
       c.OnStateChanging(c.shared_from_this(), 3, 2, allow);
       return std::string(allow ? "allowed" : "refused");
     },
     [control](TControl& c, std::string& seen) {
       c.OnStateChanging = [&seen, weak = std::weak_ptr<TControl>(control)](const IInterfacePtr& sender, std::int32_t,
                                                                            std::int32_t, bool& allow) {
         seen = IInterfacePtrText(sender, weak.lock()) + (allow ? "allowed" : "refused");
       };
     },
     "9:object 3:3 3:2 11:True", "set 3 False", "refused", "refused"},
    {"OnMouseDown",
     [](TControl& c) {
       // The negative coordinate shows that the sign survives the way to the script and to the
       // previous handler.
       c.OnMouseDown(c.shared_from_this(), TMouseButton::mbRight, TShiftState{TShiftStateValue::ssLeft}, 10, -20);
       return std::string();
     },
     [control](TControl& c, std::string& seen) {
       c.OnMouseDown = [&seen, weak = std::weak_ptr<TControl>(control)](const IInterfacePtr& sender,
                                                                        TMouseButton button, TShiftState shift,
                                                                        std::int32_t x, std::int32_t y) {
         seen = IInterfacePtrText(sender, weak.lock()) + std::to_string(static_cast<int>(button)) + " " +
           std::to_string(shift.Bits()) + " " + std::to_string(x) + " " + std::to_string(y);
       };
     },
     "9:object 3:1 18:8 3:10 3:-20", "", "", "1 8 10 -20"},
    {"OnMouseMove",
     [](TControl& c) {
       c.OnMouseMove(c.shared_from_this(), TShiftState{TShiftStateValue::ssAlt}, 5, 6);
       return std::string();
     },
     [control](TControl& c, std::string& seen) {
       c.OnMouseMove = [&seen, weak = std::weak_ptr<TControl>(control)](const IInterfacePtr& sender, TShiftState shift,
                                                                        std::int32_t x, std::int32_t y) {
         seen = IInterfacePtrText(sender, weak.lock()) + std::to_string(shift.Bits()) + " " + std::to_string(x) + " " +
           std::to_string(y);
       };
     },
     "9:object 18:2 3:5 3:6", "", "", "2 5 6"},
    {"OnMouseActivate",
     [](TControl& c) {
       // Starts at 0. The script's 3 is taken over, while 9 is not a value of the enumeration and
       // leaves it unchanged.
       TMouseActivate activate = TMouseActivate::maDefault;
       c.OnMouseActivate(c.shared_from_this(), TMouseButton::mbMiddle, {}, 1, 2, 7, activate);
       return std::to_string(static_cast<int>(activate));
     },
     [control](TControl& c, std::string& seen) {
       c.OnMouseActivate = [&seen, weak = std::weak_ptr<TControl>(control)](const IInterfacePtr& sender, TMouseButton,
                                                                            TShiftState, std::int32_t, std::int32_t,
                                                                            std::int32_t, TMouseActivate& activate) {
         seen = IInterfacePtrText(sender, weak.lock()) + std::to_string(static_cast<int>(activate));
       };
     },
     "9:object 3:2 18:0 3:1 3:2 3:7 17:0", "set 6 3", "3", "3"},
    {"OnMouseActivate", nullptr, nullptr, "9:object 3:2 18:0 3:1 3:2 3:7 17:0", "set 6 9", "0", "0"}, // no such value
  };
}

} // namespace

// Each kind of event reaches the script with its arguments in order; what
// the script gives a by-reference argument is the event's value for the
// control and for the handler the event had before.
TEST(ScriptHost, EveryKindOfEventReachesTheScriptAndTakesItsChanges)
{
  const auto control = std::make_shared<TControl>();
  (void)TControl::ClassMeta();
  std::vector<TEventKindCase> cases = EventKindCases(control);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // A row without its own raise and handler repeats the row before with another assignment.
    if (!cases[i].Raise) {
      // Rows are filled from front to back, so the row before is already complete. The first row
      // must therefore bring its own functions.
      cases[i].Raise = cases[i - 1].Raise;
      cases[i].SetPrevious = cases[i - 1].SetPrevious;
    }
  }
  for (const TEventKindCase& c : cases) {
    for (bool callExisting : {true, false}) {
      SCOPED_TRACE(std::string(c.Event) + " " + c.Assignment + (callExisting ? ", calling the previous" : ""));
      THostFixture f;
      std::string seen;
      // Installed anew in each round, because the handler writes into that round's local seen.
      c.SetPrevious(*control, seen);
      // "record" comes before the assignment, so the log holds the arguments as they arrived. It
      // logs the full list even though the procedure declares just Sender.
      f.Host.SetScriptText(std::string("Sub Handle(Sender)\nrecord\n") + c.Assignment + "\nEnd Sub");
      f.Host.CreateEvent(control, c.Event, "Handle", callExisting);
      f.Host.SetActive(true);
      const std::string after = c.Raise(*control);
      EXPECT_EQ(TScriptHostEnvironment::Get().Log.Arguments, std::vector<std::string>{c.Arguments});
      EXPECT_EQ(after, c.Result);
      // The previous handler runs after the script and sees the changed value, for example "65
      // shift 5" for a key that was raised as 13. Without callExisting it must not run at all.
      EXPECT_EQ(seen, callExisting ? c.Seen : "");
      // Closed, the host gives the event its own handler back.
      f.Host.SetActive(false);
      // Emptied so that only a call made after closing can fill it.
      seen.clear();
      c.Raise(*control);
      // Still the one entry from before: the closed host's script was not called.
      EXPECT_EQ(TScriptHostEnvironment::Get().Log.Arguments.size(), 1u);
      // The previous handler is back in both variants, also where the binding had kept it from
      // running.
      EXPECT_FALSE(seen.empty());
    }
  }
}

// A binding serves only events whose handlers are of its kind.
TEST(ScriptHost, ABindingRefusesAnEventOfAnotherKind)
{
  THostFixture f;
  const auto control = std::make_shared<TControl>();
  (void)TControl::ClassMeta();
  try {
    // The declared type name picks the factory for key events, which then finds a handler of
    // another type in the event and refuses it when the binding is made.
    f.Host.CreateEvent(control, "OnClickAsKey", "Handle", false);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Event OnClickAsKey takes a TNotifyEvent handler, not a TKeyEvent");
  }
}

// The marker must stand at the very start of a line, so the indented one is ignored, as is the
// marker of another language. An unquoted name ends at a blank or a semicolon, and an unclosed
// quote runs to the end of the line.
TEST(UseUnits, UnitNamesFollowTheMarkerOfTheLanguage)
{
  const struct
  {
    const char* Language;
    const char* Text;
    std::vector<std::string> Units;
  } cases[] = {
    {"VBScript", "'USEUNIT lib.vbs\n'USEUNIT \"my lib.vbs\"\n 'USEUNIT indented.vbs", {"lib.vbs", "my lib.vbs"}},
    {"vbscript", "'USEUNIT a b.vbs\n'USEUNIT \"open", {"a", "open"}},
    {"JavaScript", "//USEUNIT dir/x.js;\n'USEUNIT no.vbs", {"dir/x.js"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetUsedUnits(c.Text, c.Language), c.Units) << c.Text;
}

TEST(UseUnits, UnitsFollowTheTextSoItsLinesKeepTheirNumbers)
{
  TTempFolder project;
  TTempFolder program;
  // a.js exists in both folders with different contents, so the result shows which folder is
  // searched first.
  std::ofstream(project.Path() + "/a.js") << "project a\n";
  std::ofstream(program.Path() + "/a.js") << "program a\n";
  std::ofstream(program.Path() + "/b.js") << "program b\n";
  const std::string text = "//USEUNIT a.js\n//USEUNIT b.js\nbody";
  // The project folder comes first and wins for a.js; b.js is found only in the program folder.
  // Each unit follows a blank line and its own marker line, and nothing is inserted before or
  // inside the original text.
  EXPECT_EQ(AppendUsedUnits(text, "JavaScript", {project.Path(), program.Path()}),
            text + "\n\n//USEUNIT a.js\nproject a\n\n//USEUNIT b.js\nprogram b\n");
}

// Options under a temporary configuration folder, with variables in the
// scripts' global scope.
struct TGlobalVariablesFixture : TActionFixture
{
  // Declared before the environment, so it is removed only after the variables are set back.
  TTempFolder Folder;
  TScopedEnvironment Environment;

  TGlobalVariablesFixture()
  {
    // The variables have to point into the temporary folder before the options are reset and
    // registered below, or the test would work with the user's real option files.
    Environment.Set("XDG_CONFIG_HOME", Folder.File("user"));
    Environment.Set("XDG_CONFIG_DIRS", Folder.File("machine"));
    Environment.Set("QUENVALE_LOCK_DIR", Folder.File("locks"));
    std::filesystem::create_directories(Folder.File("locks"));
    ResetOptionFiles();
    ResetRegisteredOptionsList();
    // Registering is conditional because another test in the same process may already have done
    // it.
    RegisterUnlessRegistered<IOptionsService>(&RegisterOptionsService);
    RegisterGeneralOptions();
    // Puts the project's variables within reach of bare names in scripts, which the tests using
    // this fixture depend on.
    ScriptOptions()->SetAddVariablesToGlobalScope(true);
  }
  // Runs before the members are destroyed, so the options are dropped while the folder and the
  // variables that lead to it still exist.
  ~TGlobalVariablesFixture()
  {
    ResetRegisteredOptionsList();
    ResetOptionFiles();
  }
};

TEST(HostedEngineVariables, BareNamesReadAndWriteTheActionsVariables)
{
  TGlobalVariablesFixture run;
  Add(run.Project->Variables, "Greeting", TVariableType::btString, "hello");
  // The first statement copies the variable into argument 0, the parameter "seen". The second
  // writes it under another spelling, since names are matched without regard to case.
  const IZBActionScriptPtr script = run.Script("Before", "VBScript", "getvar Greeting 0\nsetvar GREETING changed");
  script->GetParams()->AddParam("seen", TScriptParamType::ptVar);
  const IZBActionScriptEnginePtr engine = TCoreScripting::Provider()->GetScriptEngine("VBScript", false);
  engine->SetAction(run.Action);
  Platform::Variant result;
  std::string errorText;
  EXPECT_TRUE(engine->ExecuteScript("Before", result, "", errorText)) << errorText;
  EXPECT_EQ(script->GetParams()->GetParam(0)->GetValue().AsString(), "hello");
  // The assignment changed the project's own variable and not a copy held by the engine.
  EXPECT_EQ(run.Project->Variables->GetVariableValue("Greeting").AsString(), "changed");
  // With the variables switched off the names are unknown.
  engine->SetDisableVariables(true);
  run.Script("After", "VBScript", "setvar Greeting again");
  EXPECT_FALSE(engine->ExecuteScript("After", result, "", errorText));
  EXPECT_EQ(errorText, "runtime error\nVariable is undefined: 'Greeting'");
  // The engine goes back to the shared pool, so it is first detached from an action that ends with
  // this test.
  engine->SetAction(nullptr);
  TCoreScripting::Provider()->ReleaseScriptEngine(engine, true);
}

} // namespace
