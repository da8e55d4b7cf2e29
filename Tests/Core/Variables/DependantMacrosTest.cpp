/*
 * Checks which macros are reported when a variable they read is set or appended to. Each test
 * builds a chain of five nested namespaces that post to a recorder, changes a variable from one of
 * them and compares the recorded messages: the variable first, then the macros that read it,
 * directly or through other macros. Further tests check that a set looks at no unrelated
 * variables, however many there are, and that macros reading each other can be reset from two
 * threads.
 */
#include "VariablesTestSupport.h"

#include "Core/Variables/Kavlo.Core.Variables.Namespace.h"
#include "Core/Variables/Kavlo.Core.Variables.Variable.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace Kavlo;
using namespace VariablesTest;
using Platform::Variant;

namespace {

// Environment, Application, Project, Parameters and Local, inner to outer,
// all posting on the recorder's channel.
struct TChain
{
  // The members below are initialised before this body runs, so the whole chain exists when its
  // outermost namespace gets the channel.
  explicit TChain(const IMessageChannelPtr& channel) { Environment->SetMessageChannel(channel); }

  // Members are built in the order of their declaration and each takes the one before it as its
  // parent, so reordering them would pass on a pointer that is not yet set.
  IVariableNameSpacePtr Environment = NewNamespace("Environment", TVariableScope::vtEnvironment);
  IVariableNameSpacePtr Application = NewNamespace("Application", TVariableScope::vtSystem, Environment);
  IVariableNameSpacePtr Project = NewNamespace("Project", TVariableScope::vtProject, Application);
  IVariableNameSpacePtr Parameters = NewNamespace("Parameters", TVariableScope::vtParameters, Project);
  IVariableNameSpacePtr Local = NewNamespace("Local", TVariableScope::vtLocal, Parameters);
};

// Keeps the order of posting and any repeats, so a comparison checks both the sequence and the
// number of messages.
std::vector<std::string> RecordedNames(TChangeRecorder& recorder)
{
  std::vector<std::string> names;
  for (const TCoreVariableChangeMessage& record : recorder.Records())
    names.push_back(record.Name);
  return names;
}

IVariablePtr Macro(const IVariableNameSpacePtr& nameSpace, const std::string& name, const std::string& reads)
{
  return Add(nameSpace, name, TVariableType::btString, reads, true);
}

// A variable that notes every variable whose definition or value a
// namespace looks at while the notes are on.
class TNotingVariable : public TVariable
{
public:
  // The notes are shared by all objects of the class, so a new round first drops what an earlier
  // one left. One lock guards the flag and the set together.
  static void StartNoting()
  {
    std::lock_guard lock(NotesLock);
    Noting = true;
    Noted.clear();
  }
  static std::set<std::string> StopNoting()
  {
    std::lock_guard lock(NotesLock);
    Noting = false;
    return Noted;
  }

  using TVariable::GetAsVariant;

  std::string GetName() override { return Note(TVariable::GetName()); }
  std::string GetDefaultValue() override { return Note(TVariable::GetDefaultValue()); }
  bool GetIsMacro() override { return Note(TVariable::GetIsMacro()); }
  TVariableScope GetVariableScope() override { return Note(TVariable::GetVariableScope()); }
  bool GetIsProxy() override { return Note(TVariable::GetIsProxy()); }
  // Overriding this form hides any other overloads of the base class, hence the using declaration
  // above.
  Variant GetAsVariant() override { return Note(TVariable::GetAsVariant()); }

private:
  // Receives a result that is already computed, so the base getter has finished before the lock is
  // taken. A macro's getter may read other noting variables, and holding the non-recursive mutex
  // meanwhile would block on itself.
  template <class T>
  T Note(T result)
  {
    std::lock_guard lock(NotesLock);
    // The qualified call bypasses the override, which would come back here and lock the mutex a
    // second time.
    if (Noting)
      Noted.insert(TVariable::GetName());
    return result;
  }

  static inline std::mutex NotesLock;
  static inline bool Noting = false;
  static inline std::set<std::string> Noted;
};

IVariablePtr AddNoting(const IVariableNameSpacePtr& nameSpace, const std::string& name, const std::string& value,
                       bool isMacro = false)
{
  // The variable is set up completely before it joins the namespace, so its name, definition and
  // macro flag are in place when AddVariable receives it.
  auto variable = std::make_shared<TNotingVariable>();
  variable->SetName(name);
  variable->SetVariableType(TVariableType::btString);
  variable->SetDefaultValue(value);
  variable->SetIsMacro(isMacro);
  variable->SetAsString(value);
  nameSpace->AddVariable(variable);
  return variable;
}

} // namespace

TEST(DependantMacros, ASetReportsTheMacrosThatReadTheVariableThroughTheChain)
{
  struct TCase
  {
    const char* Name;
    std::function<void(TChain&)> Arrange;
    std::function<void(TChain&)> Act;
    std::vector<std::string> Reported;
  };
  // The chain does not exist yet when the cases are built, so a pointer to member names the
  // namespace that will do the set. That one may differ from the owner: a set from Local also
  // changes an X that lives further out.
  const auto setX = [](IVariableNameSpacePtr TChain::*from) {
    return [from](TChain& chain) { (chain.*from)->SetVariableValue("X", Variant("changed")); };
  };
  // The recorder already listens while a case is arranged, so the expected lists also show that
  // adding variables posts nothing.
  const std::vector<TCase> cases = {
    {"a project macro reads a local variable",
     [](TChain& c) {
       // Project cannot see into Local, yet its macro is reported: references are resolved from
       // the namespace that does the set.
       Add(c.Local, "X", TVariableType::btString, "x");
       Macro(c.Project, "READS", "[%X%]");
       Macro(c.Project, "OTHER", "[%Y%]");
     },
     setX(&TChain::Local),
     {"X", "READS"}},
    {"a project macro reads a parameter set from the local namespace",
     [](TChain& c) {
       // The reference is written %x% and the variable is X, so names match without regard to
       // case.
       Add(c.Parameters, "X", TVariableType::btString, "x");
       Macro(c.Project, "READS", "%x%/bin");
     },
     setX(&TChain::Local),
     {"X", "READS"}},
    {"macros that read it through other macros, inner namespaces first, each by name",
     [](TChain& c) {
       // A reads X only through B but is reported before it: the order goes by namespace and then
       // by name, not by dependency. C is two steps further on, and %B2% must not be taken for B.
       Add(c.Project, "X", TVariableType::btString, "x");
       Macro(c.Project, "B", "%X%");
       Macro(c.Local, "A", "%B%");
       Macro(c.Project, "C", "%A%");
       Macro(c.Project, "AA", "$(X)");
       Macro(c.Parameters, "UNRELATED", "%B2%");
     },
     setX(&TChain::Local),
     {"X", "A", "AA", "B", "C"}},
    {"every form of reference",
     [](TChain& c) {
       // X counts as read when it is the whole name in a reference, even one nested in a
       // function's parameter. Neither the longer name XY nor a bare X in the text is a reference
       // to it.
       Add(c.Project, "X", TVariableType::btString, "x");
       Macro(c.Project, "DOLLAR", "$(X)");
       Macro(c.Project, "NOT_EXPANDED", "%!X%");
       Macro(c.Project, "NAMESPACED", "%Project.X%");
       Macro(c.Project, "MEMBER", "%X.Length%");
       Macro(c.Project, "PARAMETER", "$(T.dummy(%X%))");
       Macro(c.Project, "LONGER_NAME", "%XY%");
       Macro(c.Project, "PLAIN_TEXT", "X");
     },
     setX(&TChain::Project),
     {"X", "DOLLAR", "MEMBER", "NAMESPACED", "NOT_EXPANDED", "PARAMETER"}},
    {"a macro the setter cannot see",
     [](TChain& c) {
       // A set from Project looks outward only, so the macro in Local stays unreported although it
       // reads X.
       Add(c.Project, "X", TVariableType::btString, "x");
       Macro(c.Local, "INNER", "%X%");
     },
     setX(&TChain::Project),
     {"X"}},
    {"a macro hidden by a variable of its name nearer the setter",
     [](TChain& c) {
       // Seen from Local, the name HIDDEN leads to the plain variable, so the macro behind it is
       // not reported.
       Add(c.Project, "X", TVariableType::btString, "x");
       Macro(c.Project, "HIDDEN", "%X%");
       Add(c.Local, "HIDDEN", TVariableType::btString, "");
     },
     setX(&TChain::Local),
     {"X"}},
    {"an application macro",
     [](TChain& c) {
       // SYSTEM is visible from Project and reads X, but a macro in this vtSystem namespace is not
       // reported.
       Add(c.Project, "X", TVariableType::btString, "x");
       Macro(c.Application, "SYSTEM", "%X%");
     },
     setX(&TChain::Project),
     {"X"}},
    {"macros that read each other",
     [](TChain& c) {
       // The search for readers has to end in spite of the loop, and it reports each of the two
       // macros once.
       Add(c.Project, "X", TVariableType::btString, "x");
       Macro(c.Project, "M1", "%X%%M2%");
       Macro(c.Project, "M2", "%M1%");
     },
     setX(&TChain::Project),
     {"X", "M1", "M2"}},
    {"a macro defined after the variable was set",
     [](TChain& c) { Add(c.Project, "X", TVariableType::btString, "x"); },
     [&](TChain& c) {
       // The first set finds no readers. Whatever is remembered from it must be renewed when LATER
       // is added, or the second set would miss the macro.
       setX (&TChain::Project)(c);
       Macro(c.Project, "LATER", "%X%");
       setX (&TChain::Project)(c);
     },
     {"X", "X", "LATER"}},
    {"a plain variable made a macro",
     [](TChain& c) {
       Add(c.Project, "X", TVariableType::btString, "x");
       Add(c.Project, "TURNED", TVariableType::btString, "%X%");
     },
     [&](TChain& c) {
       // In a plain variable %X% is mere text, so the first set reports X alone. Turning on the
       // flag makes the same text a reference without any new definition.
       setX (&TChain::Project)(c);
       c.Project->GetVariable("TURNED")->SetIsMacro(true);
       setX (&TChain::Project)(c);
     },
     {"X", "X", "TURNED"}},
    {"a macro that reads something else once redefined",
     [](TChain& c) {
       Add(c.Project, "X", TVariableType::btString, "x");
       Macro(c.Project, "REDEFINED", "%X%");
     },
     [&](TChain& c) {
       // The new definition must also undo the old link, so the second set reports X alone.
       setX (&TChain::Project)(c);
       c.Project->GetVariable("REDEFINED")->SetDefaultValue("%Y%");
       setX (&TChain::Project)(c);
     },
     {"X", "REDEFINED", "X"}},
    {"a macro made a plain variable",
     [](TChain& c) {
       Add(c.Project, "X", TVariableType::btString, "x");
       Macro(c.Project, "TURNED", "%X%");
     },
     [&](TChain& c) {
       setX (&TChain::Project)(c);
       c.Project->GetVariable("TURNED")->SetIsMacro(false);
       setX (&TChain::Project)(c);
     },
     {"X", "TURNED", "X"}},
    {"a removed macro and a replaced one",
     [](TChain& c) {
       Add(c.Project, "X", TVariableType::btString, "x");
       Macro(c.Project, "REMOVED", "%X%");
       Macro(c.Project, "REPLACED", "%X%");
     },
     [&](TChain& c) {
       setX (&TChain::Project)(c);
       // Both names are given in lower case and still match. The replacement holds the same text
       // but is no macro, so the second set reports neither.
       c.Project->RemoveVariable("removed");
       Add(c.Project, "replaced", TVariableType::btString, "%X%");
       setX (&TChain::Project)(c);
     },
     {"X", "REMOVED", "REPLACED", "X"}},
    {"a proxy of a macro from another chain",
     [](TChain& c) { Add(c.Project, "X", TVariableType::btString, "x"); },
     [&](TChain& c) {
       // This namespace has no parent and lies outside the chain. Its macro enters Project as a
       // proxy, and from then on a set of the chain's X reports it.
       const IVariableNameSpacePtr caller = NewNamespace("Caller", TVariableScope::vtProject);
       c.Project->InsertProxyOf(Macro(caller, "PROXIED", "%X%"), TVariableScope::vtProject);
       setX (&TChain::Local)(c);
     },
     {"X", "PROXIED"}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    // The recorder is declared before the chain and so outlives it. Both are new for each case,
    // which keeps messages from leaking into the next.
    TChangeRecorder recorder;
    TChain chain(recorder.Channel());
    test.Arrange(chain);
    test.Act(chain);
    EXPECT_EQ(RecordedNames(recorder), test.Reported);
  }
}

TEST(DependantMacros, AnAppendReportsTheMacrosThatReadTheVariable)
{
  TChangeRecorder recorder;
  TChain chain(recorder.Channel());
  Add(chain.Project, "LOG", TVariableType::btString, "a");
  Macro(chain.Project, "SHOWN", "<%LOG%>");
  Macro(chain.Project, "OTHER", "<%Y%>");
  chain.Local->AppendToVariable("LOG", ",", Variant("b"));
  const std::vector<TCoreVariableChangeMessage> records = recorder.Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].Name, "SHOWN");
  // The macro's message carries its recomputed value: "a", the separator and "b" make "a,b", which
  // SHOWN wraps in brackets. The scope is that of Project, where the macro lives, not that of
  // Local, which did the append.
  EXPECT_EQ(Platform::VarToStr(records[1].Value), "<a,b>");
  EXPECT_FALSE(records[1].IsReset);
  EXPECT_EQ(records[1].VariableScope, TVariableScope::vtProject);
}

TEST(DependantMacros, ASetLooksOnlyAtTheVariableAndTheMacrosThatReadIt)
{
  // The same notes are expected at both sizes, the larger having 2 * 10000 + 4 variables, so the
  // work of a set must not grow with the namespaces.
  for (const int count : {100, 10000}) {
    SCOPED_TRACE(count);
    TChangeRecorder recorder;
    TChain chain(recorder.Channel());
    for (int index = 0; index < count; ++index) {
      AddNoting(chain.Project, "P" + std::to_string(index), "value");
      AddNoting(chain.Local, "L" + std::to_string(index), "value");
    }
    AddNoting(chain.Project, "X", "x");
    AddNoting(chain.Project, "READS", "[%X%]", true);
    AddNoting(chain.Local, "READS_TOO", "(%READS%)", true);
    AddNoting(chain.Project, "OTHER", "[%P1%]", true);
    chain.Local->SetVariableValue("X", Variant("first")); // macros filed by what they read

    // Noting covers the second set alone, because the first may look at more variables while it
    // files the macros.
    TNotingVariable::StartNoting();
    chain.Local->SetVariableValue("X", Variant("second"));
    EXPECT_EQ(TNotingVariable::StopNoting(), (std::set<std::string>{"X", "READS", "READS_TOO"}));
    // Two sets, each reporting X, READS and READS_TOO.
    EXPECT_EQ(RecordedNames(recorder).size(), 6u);
  }
}

// Each macro's reset reads the other's, so one thread locks them in the
// order the other unlocks them: neither may wait on the other.
TEST(DependantMacros, MacrosThatReadEachOtherResetFromTwoThreadsAtOnce)
{
  TChangeRecorder recorder;
  TChain chain(recorder.Channel());
  Add(chain.Project, "X", TVariableType::btString, "x");
  const std::vector<IVariablePtr> macros = {Macro(chain.Project, "M1", "%X%%M2%"), Macro(chain.Project, "M2", "%M1%")};
  constexpr int rounds = 200;
  // Sized before the threads start, and each thread counts in its own element, so the counters
  // need no lock.
  std::vector<int> raised(macros.size(), 0);
  std::vector<std::thread> workers;
  for (std::size_t t = 0; t < macros.size(); ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < rounds; ++i) {
        try {
          macros[t]->Reset(ExpandReferences, nullptr, true);
        } catch (const EVariableResetException&) {
          ++raised[t];
        }
      }
    });
  // Should the two threads block each other, these joins would not return.
  for (std::thread& worker : workers)
    worker.join();
  // Each reset runs into the loop between M1 and M2 and must raise, however the threads
  // interleave.
  EXPECT_EQ(raised, (std::vector<int>{rounds, rounds}));

  // Once the loop is broken each read recomputes the value.
  macros[1]->SetDefaultValue("%X%");
  // M1 is %X%%M2%, and M2 now reads X directly, so both halves give "x".
  EXPECT_EQ(macros[0]->GetAsString(), "xx");
  chain.Project->SetVariableValue("X", Variant("y"));
  EXPECT_EQ(macros[0]->GetAsString(), "yy");
}
