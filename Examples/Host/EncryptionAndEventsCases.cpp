// Cases of the example host: encryption under a password, the events of the
// host's own components bound to a script, and the HTTP client's
// serialisation.
#include "HostCases.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Host.h"
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.CNGCrypt.h"
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Crypto.h"
#include "HttpClient/Kavlo.HttpClient.h"
#include "Platform/Kavlo.Platform.Exception.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace HostExample {
namespace {

// A file encrypted under a password and decrypted again; a wrong password
// raises and writes nothing; a text comes back through its stored form.
void AFileIsEncryptedAndDecryptedUnderAPassword(const std::string& projects, TFindings& findings)
{
  // Everything the case writes goes into the scratch folder; the project file is only read.
  TScratchFolder scratch;
  const std::filesystem::path plain = projects + "/Globals.qvp5";
  const std::filesystem::path sealed = scratch.Path / "Globals.kvae";
  const std::filesystem::path opened = scratch.Path / "Globals.qvp5";
  TCNGCrypt::EncryptFile(plain.string(), sealed.string(), "host password");
  findings.Expect("the sealed file differs", ReadWhole(sealed) != ReadWhole(plain));
  try {
    TCNGCrypt::DecryptFile(sealed.string(), opened.string(), "wrong password");
    // Reached only when DecryptFile returned normally, which counts as a failure. An exception of
    // a type other than ECryptoError or its descendants is not caught here and leaves the case.
    findings.Expect("a wrong password raised", false);
  } catch (const ECryptoError&) {
    // This has to be checked before the decryption below, which writes to the same path.
    findings.Expect("nothing written for a wrong password", !std::filesystem::exists(opened));
  }
  TCNGCrypt::DecryptFile(sealed.string(), opened.string(), "host password");
  findings.Expect("the file decrypted", ReadWhole(opened) == ReadWhole(plain));

  // The bytes C3 A9 are one accented letter in UTF-8, so the round trip covers text beyond ASCII.
  // The escape ends at the following s because that is no hexadecimal digit; a letter from a to f
  // there would be read as part of it.
  const std::string secret = TCNGCrypt::Encrypt("s\xC3\xA9same", "host password");
  findings.Expect("the text decrypted", TCNGCrypt::Decrypt(secret, "host password"), std::string("s\xC3\xA9same"));
}

// A control of the host that raises an event of every kind a script can
// be bound to.
class TControl : public TWeakReferencedObject
{
public:
  static const TClassMeta& ClassMeta()
  {
    // The static is initialised on the first call only, so the class is registered once and later
    // calls return the same metadata. The cases call this before they bind, so that the event
    // names are known by then.
    static const TClassMeta& meta = TClassBuilder<TControl>("THostControl", nullptr)
                                      .Event("OnClick", &TControl::OnClick)
                                      .Event("OnKeyPress", &TControl::OnKeyPress)
                                      .Event("OnKeyDown", &TControl::OnKeyDown)
                                      .Event("OnStateChange", &TControl::OnStateChange)
                                      .Event("OnStateChanging", &TControl::OnStateChanging)
                                      .Event("OnMouseDown", &TControl::OnMouseDown)
                                      .Event("OnMouseMove", &TControl::OnMouseMove)
                                      .Event("OnMouseActivate", &TControl::OnMouseActivate)
                                      .Register();
    return meta;
  }

  // An event without a handler is empty and must not be called. Handlers that take the key, the
  // permission or the activation by reference can change it for whoever raised the event.
  TNotifyEvent OnClick;
  TKeyPressEvent OnKeyPress;
  TKeyEvent OnKeyDown;
  TStateChangeEvent OnStateChange;
  TStateChangingEvent OnStateChanging;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseActivateEvent OnMouseActivate;
};

// Each procedure notes its arguments in Seen and changes what it may.
constexpr const char* ControlScript = R"(Dim Seen
Sub Note(Text)
  Seen = Seen & Text & ";"
End Sub
Sub Clicked(Sender)
  Note "click"
End Sub
Sub Pressed(Sender, Key)
  Note "press " & Key
  Key = "a"
End Sub
Sub KeyDown(Sender, Key, Shift)
  Note "down " & Key & " " & Shift
  Key = 65
End Sub
Sub StateChange(Sender, Index, NewState)
  Note "state " & Index & " " & NewState
End Sub
Sub StateChanging(Sender, Index, NewState, AllowChange)
  Note "changing " & Index & " " & NewState & " " & AllowChange
  AllowChange = False
End Sub
Sub MouseDown(Sender, Button, Shift, X, Y)
  Note "mouse " & Button & " " & Shift & " " & X & " " & Y
End Sub
Sub MouseMove(Sender, Shift, X, Y)
  Note "move " & Shift & " " & X & " " & Y
End Sub
Sub MouseActivate(Sender, Button, Shift, X, Y, HitTest, Activate)
  Note "activate " & Button & " " & HitTest & " " & Activate
  Activate = 3
End Sub
)";

// Every kind of event reaches its VBScript procedure with its arguments in
// order; what the procedure gives Key, AllowChange and MouseActivate is what
// the control's own handler, called after it, sees.
void EachEventKindReachesItsScriptProcedure(const std::string&, TFindings& findings)
{
  const auto control = std::make_shared<TControl>();
  (void)TControl::ClassMeta();
  // Collects what the control's own handlers receive, apart from what the script notes in Seen, so
  // the two can be compared.
  std::string previous;
  // The own handlers are set before the host binds, so that each binding finds one to pass the
  // event on to.
  control->OnKeyPress = [&previous](const IInterfacePtr&, char32_t& key) {
    previous += "key " + std::to_string(static_cast<std::uint32_t>(key)) + ";";
  };
  control->OnKeyDown = [&previous](const IInterfacePtr&, std::uint16_t& key, TShiftState) {
    previous += "code " + std::to_string(key) + ";";
  };
  control->OnStateChanging = [&previous](const IInterfacePtr&, std::int32_t, std::int32_t, bool& allow) {
    previous += std::string(allow ? "allowed" : "refused") + ";";
  };
  control->OnMouseActivate = [&previous](const IInterfacePtr&, TMouseButton, TShiftState, std::int32_t, std::int32_t,
                                         std::int32_t, TMouseActivate& activate) {
    previous += "activate " + std::to_string(static_cast<int>(activate)) + ";";
  };

  TScriptHost host(nullptr);
  host.SetLanguage("VBScript");
  host.SetScriptText(ControlScript);
  // The first name is the one the class registered, the second a procedure in the script. Four of
  // these events also have a handler of the control's own; the others reach the script alone.
  const std::pair<const char*, const char*> bindings[] = {
    {"OnClick", "Clicked"},
    {"OnKeyPress", "Pressed"},
    {"OnKeyDown", "KeyDown"},
    {"OnStateChange", "StateChange"},
    {"OnStateChanging", "StateChanging"},
    {"OnMouseDown", "MouseDown"},
    {"OnMouseMove", "MouseMove"},
    {"OnMouseActivate", "MouseActivate"},
  };
  // The last argument asks a binding to call the handler it found as well. With false, the own
  // handlers would not be called and their notes would be missing.
  for (const auto& [event, procedure] : bindings)
    host.CreateEvent(control, event, procedure, true);
  // The bindings were made while the host was closed; the events are raised only once it is open.
  host.SetActive(true);

  control->OnClick(control);
  // The character goes in as x and the script replaces it with a, so the control's handler notes
  // 97.
  char32_t key = U'x';
  control->OnKeyPress(control, key);
  std::uint16_t code = 13;
  // The shift state reaches the script as a sum of bits: Shift is 1 and Ctrl 4, which gives the 5
  // in "down 13 5". In the same way Alt arrives as 2 and the left button as 8.
  control->OnKeyDown(control, code, TShiftState{TShiftStateValue::ssShift, TShiftStateValue::ssCtrl});
  control->OnStateChange(control, 2, 1);
  // The script sees True and answers False; the control's handler then notes "refused" and this
  // variable ends up false.
  bool allow = true;
  control->OnStateChanging(control, 3, 2, allow);
  // The right button arrives as 1, and the negative coordinate checks that the sign survives the
  // way into the script.
  control->OnMouseDown(control, TMouseButton::mbRight, TShiftState{TShiftStateValue::ssLeft}, 10, -20);
  control->OnMouseMove(control, TShiftState{TShiftStateValue::ssAlt}, 5, 6);
  // The default arrives as 0 and the script sets 3, which comes back as maNoActivate. The script
  // leaves the coordinates 1 and 2 out of its note, so only button 2, hit test 7 and activation 0
  // appear.
  TMouseActivate activate = TMouseActivate::maDefault;
  control->OnMouseActivate(control, TMouseButton::mbMiddle, {}, 1, 2, 7, activate);

  // Seen is a global of the script and is read before the host is closed below.
  findings.Expect("what the script saw", host.Evaluate("Seen").AsString(),
                  std::string("click;press x;down 13 5;state 2 1;changing 3 2 True;mouse 1 8 10 -20;move 2 5 6;"
                              "activate 2 7 0;"));
  findings.Expect("what the control's handlers saw", previous, std::string("key 97;code 65;refused;activate 3;"));
  // From here on the caller's own variables are checked: the script's changes must come back
  // through the references and not only reach the next handler.
  findings.Expect("the key", static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(U'a'));
  findings.Expect("the key code", static_cast<int>(code), 65);
  findings.Expect("the change refused", !allow);
  findings.Expect("the activation", static_cast<int>(activate), static_cast<int>(TMouseActivate::maNoActivate));
  host.SetActive(false);
}

// A binding made while the host is open takes effect at once, also after
// RemoveAllEvents unhooked the others, which HookEvents hooks again.
void ABindingOnAnOpenHostTakesEffectAtOnce(const std::string&, TFindings& findings)
{
  const auto control = std::make_shared<TControl>();
  (void)TControl::ClassMeta();
  TScriptHost host(nullptr);
  host.SetLanguage("VBScript");
  host.SetScriptText(ControlScript);
  // The host is opened first and bound afterwards, the reverse of the order in the case above.
  host.Run();
  host.CreateEvent(control, "OnClick", "Clicked", false);
  control->OnClick(control);
  findings.Expect("a click after binding", host.Evaluate("Seen").AsString(), std::string("click;"));

  // Takes the handlers off the control but does not forget the bindings, since HookEvents can
  // bring the click back. The control had no handler of its own, so the event becomes empty.
  host.RemoveAllEvents();
  findings.Expect("no handler after RemoveAllEvents", !control->OnClick);
  // Only the new binding is hooked here; the click stays unhooked until HookEvents.
  host.CreateEvent(control, "OnStateChange", "StateChange", false);
  control->OnStateChange(control, 1, 2);
  // The earlier "click;" is still there because unhooking does not restart the script or clear its
  // variables.
  findings.Expect("a state change bound after RemoveAllEvents", host.Evaluate("Seen").AsString(),
                  std::string("click;state 1 2;"));
  host.HookEvents();
  control->OnClick(control);
  findings.Expect("a click hooked again", host.Evaluate("Seen").AsString(), std::string("click;state 1 2;click;"));
  host.SetActive(false);
  // Covers both ways a handler got there: the click through HookEvents and the state change
  // through CreateEvent on an open host.
  findings.Expect("no handlers once closed", !control->OnClick && !control->OnStateChange);
}

// The control's own click handler, told apart from a binding's by its type.
struct TOwnClick
{
  // A pointer, because a function object is copied when it is stored in an event: every copy then
  // counts in the same variable, which has to outlive the control's use of it.
  int* Clicks;
  void operator()(const IInterfacePtr&) const { ++*Clicks; }
};

// However the host's bindings end (removed, closed after being hooked
// again, or gone with a host that never opened), the control gets its own
// handler back and keeps none of a binding's.
void AnEndedBindingLeavesNoHandlerBehind(const std::string&, TFindings& findings)
{
  const auto control = std::make_shared<TControl>();
  (void)TControl::ClassMeta();
  int ownClicks = 0;
  control->OnClick = TOwnClick{&ownClicks};
  const auto ownHandlerBack = [&](const std::string& after) {
    // target gives null unless the stored handler is exactly a TOwnClick. A binding's handler that
    // merely calls the own one therefore fails this check, though a click would still be counted.
    findings.Expect("the control's own handler back after " + after, control->OnClick.target<TOwnClick>() != nullptr);
  };
  {
    TScriptHost host(nullptr);
    host.SetLanguage("VBScript");
    host.SetScriptText(ControlScript);
    host.CreateEvent(control, "OnClick", "Clicked", true);
    // The same binding is made a second time on purpose. One click then runs the procedure twice
    // but the control's own handler once.
    host.CreateEvent(control, "OnClick", "Clicked", true);
    host.SetActive(true);
    control->OnClick(control);
    findings.Expect("a click bound twice", host.Evaluate("Seen").AsString(), std::string("click;click;"));
    // A single call has to end both bindings, or the own handler would not be back in the event.
    host.RemoveEvent(control, "OnClick");
    ownHandlerBack("RemoveEvent");

    host.CreateEvent(control, "OnClick", "Clicked", true);
    // The first binding is unhooked but kept, a second is hooked on the own handler, and
    // HookEvents then puts the first back. Closing has to undo both, although they were hooked in
    // another order than they were made.
    host.RemoveAllEvents();
    host.CreateEvent(control, "OnClick", "Clicked", true);
    host.HookEvents();
    host.SetActive(false);
    ownHandlerBack("closing");
  }
  {
    TScriptHost host(nullptr);
    host.SetLanguage("VBScript");
    host.SetScriptText(ControlScript);
    host.CreateEvent(control, "OnClick", "Clicked", true);
    // The host is never made active, so no closing step ends the binding; the end of this block
    // destroys the host while the control lives on.
    host.HookEvents();
  }
  ownHandlerBack("the host that never opened went");
  // Without this test a failed restoration would go on to call an event that is empty or still
  // holds a binding's handler.
  if (control->OnClick.target<TOwnClick>()) {
    control->OnClick(control);
    // One click came from the doubled binding and one from the call just above; the doubled
    // binding counts once, so the sum is 2.
    findings.Expect("clicks the control's own handler saw", ownClicks, 2);
  }
}

// Two hosts bind the control's click, each calling the handler before it;
// whichever goes first, a click still reaches the other's script and then
// the control's own handler, which is back once both are gone.
void BindingsOfTwoHostsEndInEitherOrder(const std::string&, TFindings& findings)
{
  (void)TControl::ClassMeta();
  // Each round starts with a new control and counter, so nothing left over from one order can
  // affect the other.
  for (const bool firstGoesFirst : {true, false}) {
    const std::string order = firstGoesFirst ? "the first host gone" : "the second host gone";
    const auto control = std::make_shared<TControl>();
    int ownClicks = 0;
    control->OnClick = TOwnClick{&ownClicks};
    const auto bindClick = [&control] {
      // The host is held by a unique_ptr so that the case can end it at a chosen moment with
      // reset.
      auto host = std::make_unique<TScriptHost>(nullptr);
      host->SetLanguage("VBScript");
      host->SetScriptText(ControlScript);
      host->Run();
      host->CreateEvent(control, "OnClick", "Clicked", true);
      return host;
    };
    std::unique_ptr<TScriptHost> first = bindClick();
    // Bound last, this host stands in front: a click goes to its script, then to the first host's,
    // then to the control's own handler.
    std::unique_ptr<TScriptHost> second = bindClick();
    // A reference to the pointer itself, so the later reset ends the remaining host without moving
    // its ownership.
    std::unique_ptr<TScriptHost>& stays = firstGoesFirst ? second : first;
    (firstGoesFirst ? first : second).reset();
    // When the first host is gone, the second's binding must pass the click on to the own handler,
    // past the one that vanished. One note in the script and one own click show that it was
    // neither lost nor doubled.
    control->OnClick(control);
    findings.Expect("the click the staying host's script saw, " + order, stays->Evaluate("Seen").AsString(),
                    std::string("click;"));
    findings.Expect("the clicks the control's own handler saw, " + order, ownClicks, 1);
    // The last host must go before the check below, as its binding would otherwise still occupy
    // the event.
    stays.reset();
    findings.Expect("the control's own handler back after " + order, control->OnClick.target<TOwnClick>() != nullptr);
  }
}

// The HTTP client declares body serialisation without building it: it
// refuses a serializer with its error.
void TheHttpClientRefusesASerializer(const std::string&, TFindings& findings)
{
  // The case sends no request, so nothing has to listen at this address.
  const Http::IHttpClientPtr client = Http::THttpClientFactory::CreateClient("http://localhost:1/");
  try {
    // The function would yield a null serializer, but the expected error comes from UseSerializer
    // itself.
    client->UseSerializer(Http::TUseSerializerFunc([] { return Http::IRestSerializerPtr(); }));
    findings.Expect("UseSerializer raised", false);
  } catch (const Platform::ENotImplemented& error) {
    findings.Expect("the error", error.Message(), std::string("Serialization not implemented yet"));
  }
}

} // namespace

std::vector<THostCase> EncryptionAndEventsCases()
{
  // The texts name the cases and the functions carry them out; each case builds its own controls
  // and hosts, so none relies on another having run before it.
  return {
    {"a file is encrypted and decrypted under a password", AFileIsEncryptedAndDecryptedUnderAPassword},
    {"each event kind reaches its script procedure", EachEventKindReachesItsScriptProcedure},
    {"a binding on an open host takes effect at once", ABindingOnAnOpenHostTakesEffectAtOnce},
    {"an ended binding leaves no handler behind", AnEndedBindingLeavesNoHandlerBehind},
    {"bindings of two hosts end in either order", BindingsOfTwoHostsEndInEitherOrder},
    {"the HTTP client refuses a serializer", TheHttpClientRefusesASerializer},
  };
}

} // namespace HostExample
