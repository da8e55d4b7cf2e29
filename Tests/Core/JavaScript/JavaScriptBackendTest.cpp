/*
 * Drives the JavaScript backend through its host interface: a text is opened with a site,
 * procedures are called or expressions evaluated, and results come back as Variants while errors
 * go to the site. TRecordingSite collects those errors and carries the interrupt flag. TBag plays
 * a host object, so the tests can follow reads, writes and calls from script into C++ and back.
 * Other tests cover what Close, Reset and item changes keep or release, and engines running side
 * by side on several threads.
 */
#include "Core/Scripting/JavaScript/Kavlo.Core.Scripting.JavaScript.Backend.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Backend.h"
#include "Fuzz/FuzzSupport.h"
#include "Platform/Kavlo.Platform.Dispatch.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

namespace Kavlo {
namespace {

using namespace Platform;

// Records what the backend reports; the interrupt flag may be set from
// another thread.
class TRecordingSite : public IScriptBackendSite
{
public:
  void ScriptError(const TScriptError& error) override { Errors.push_back(error); }
  bool InterruptRequested() override { return Interrupt; }
  std::vector<int> BreakPoints() override { return {}; }
  void DebugBreak(int) override {}

  std::vector<TScriptError> Errors;
  std::atomic<bool> Interrupt = false;
};

// A dispatch object with named properties and two methods: Join(a, b)
// answers a + b as text, Fail() fails with "object failure".
class TBag : public IDispatch
{
public:
  std::map<std::string, Variant> Properties;

  // Methods have the fixed ids 1 and 2, and properties start at 100 plus their position in the
  // sorted map. With "Child" and "Count" present, Count is 101. Adding or erasing a property
  // shifts the positions, so an id holds only while the map stays unchanged.
  HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<DISPID> ids) override
  {
    if (names[0] == "Join" || names[0] == "Fail") {
      ids[0] = names[0] == "Join" ? 1 : 2;
      return S_OK;
    }
    const auto found = Properties.find(names[0]);
    if (found == Properties.end()) {
      ids[0] = DISPID_UNKNOWN;
      return DISP_E_UNKNOWNNAME;
    }
    ids[0] = 100 + static_cast<DISPID>(std::distance(Properties.begin(), found));
    return S_OK;
  }
  TDispMemberKind GetMemberKind(DISPID member) override
  {
    if (member == 1 || member == 2)
      return TDispMemberKind::dmkMethod;
    return member >= 100 ? TDispMemberKind::dmkProperty : TDispMemberKind::dmkUnknown; // no default member
  }
  // Expects an id that GetIDsOfNames gave out; any id other than 1 and 2 is taken as a position in
  // the map.
  HRESULT Invoke(DISPID member, TDispatchFlags flags, TDispParams& params, Variant* result, TExcepInfo* excepInfo,
                 std::uint32_t*) override
  {
    // Arguments arrive last first, so Args[1] is a and Args[0] is b.
    if (member == 1) {
      *result = Variant(params.Args[1].AsString() + params.Args[0].AsString());
      return S_OK;
    }
    if (member == 2) {
      // The caller may pass no excepInfo; the return code alone still reports the failure.
      if (excepInfo)
        excepInfo->Description = "object failure";
      return DISP_E_EXCEPTION;
    }
    Variant& property = std::next(Properties.begin(), member - 100)->second;
    // A put stores its single argument; everything else is treated as a read.
    if (flags & DISPATCH_PROPERTYPUT)
      property = params.Args[0];
    else if (result)
      *result = property;
    return S_OK;
  }
};

struct TBackendFixture : testing::Test
{
  std::unique_ptr<IScriptBackend> Backend = CreateJavaScriptBackend();
  TRecordingSite Site;

  // Opens the text, calls one procedure and leaves the backend open for further checks. EXPECT is
  // used because ASSERT can't stand in a function that returns a value.
  Variant Run(const std::string& text, const std::string& procedure, std::vector<Variant> args = {})
  {
    Variant result;
    EXPECT_TRUE(Backend->Open(text, Site)) << text;
    EXPECT_TRUE(Backend->Call(procedure, args, result));
    return result;
  }
};

TEST_F(TBackendFixture, ProceduresAndExpressionsGiveHostValues)
{
  struct TCase
  {
    const char* Text;
    std::vector<Variant> Args;
    Variant Expected;
  };
  // JavaScript null and undefined stay apart: one gives a Null variant, the other an empty one.
  // The last text holds five bytes of UTF-8 but four characters, and length counts characters.
  const TCase cases[] = {
    {"function f(a, b) { return a + b; }", {Variant(2), Variant(3)}, Variant(5)},
    {"function f(a, b) { return a + b; }", {Variant("x"), Variant(1)}, Variant("x1")},
    {"function f(a) { return a / 4; }", {Variant(1)}, Variant(0.25)},
    {"function f(a) { return !a; }", {Variant(true)}, Variant(false)},
    {"function f() { return null; }", {}, Variant::Null()},
    {"function f() { }", {}, Variant()},
    {"var g = 40; function f() { return g + 2; }", {}, Variant(42)},
    {"function f(a) { return a.length; }", {Variant::Array(0, {Variant(1), Variant(2), Variant(3)})}, Variant(3)},
    {"function f() { return [1, 'a'].join('-'); }", {}, Variant("1-a")},
    {"function f() { return 'caf\xc3\xa9'.length; }", {}, Variant(4)},
  };
  for (const TCase& c : cases) {
    const Variant result = Run(c.Text, "f", c.Args);
    // The type is compared as well, since the number 5 and the text "5" would read the same as
    // strings.
    EXPECT_EQ(result.VarType(), c.Expected.VarType()) << c.Text;
    if (!c.Expected.IsNull()) {
      EXPECT_EQ(result.AsString(), c.Expected.AsString()) << c.Text;
    }
    Backend->Close();
  }
  EXPECT_TRUE(Site.Errors.empty());

  ASSERT_TRUE(Backend->Open("var limit = 3;", Site));
  Variant condition;
  // In JavaScript && yields its last operand, so the host gets "yes" and not true.
  Backend->Evaluate("limit > 2 && 'yes'", condition);
  EXPECT_EQ(condition.AsString(), "yes");
}

TEST_F(TBackendFixture, MissingProcedureCallsNothing)
{
  ASSERT_TRUE(Backend->Open("var notAFunction = 1;", Site));
  // The preset value shows whether a failed call writes to its result.
  Variant result("untouched");
  EXPECT_FALSE(Backend->Call("missing", {}, result));
  // The name exists but holds a number, which counts as no procedure and not as an error.
  EXPECT_FALSE(Backend->Call("notAFunction", {}, result));
  EXPECT_EQ(result.AsString(), "untouched");
  EXPECT_TRUE(Site.Errors.empty());
}

TEST_F(TBackendFixture, ErrorsReportTheirLine)
{
  struct TCase
  {
    const char* Text;
    const char* Source;
    int Line;
    const char* Description;
  };
  const TCase cases[] = {
    {"var a = 1;\nvar b = (;\n", "compilation error", 2, "SyntaxError"},
    {"function f() {\n  var x = 1;\n  undefinedThing();\n}\nf();\n", "runtime error", 3, "ReferenceError"},
    {"var a = 1;\n\nthrow new Error('custom text');\n", "runtime error", 3, "custom text"},
  };
  for (const TCase& c : cases) {
    Site.Errors.clear();
    EXPECT_FALSE(Backend->Open(c.Text, Site)) << c.Text;
    ASSERT_EQ(Site.Errors.size(), 1u) << c.Text;
    EXPECT_EQ(Site.Errors[0].Source, c.Source) << c.Text;
    EXPECT_EQ(Site.Errors[0].Line, c.Line) << c.Text;
    EXPECT_NE(Site.Errors[0].Description.find(c.Description), std::string::npos) << Site.Errors[0].Description;
    // The line number has its own field and must not be repeated in the description.
    EXPECT_EQ(Site.Errors[0].Description.find("(line"), std::string::npos) << Site.Errors[0].Description;
    Backend->Close();
  }
}

// The JavaScript fuzz target's oracle counts the lines the interpreter
// counts, so an error on the last line lies within the text.
TEST_F(TBackendFixture, ErrorLinesLieWithinTheLinesTheFuzzOracleCounts)
{
  const struct
  {
    std::string Text;
    int Line;
    int Lines;
  } cases[] = {
    {"var a = 1;\rthrow new Error('x');", 2, 2},
    {"var a = 1;\r\nthrow new Error('x');\r", 2, 3},
    {"var a = 1;\r\r\n\nthrow new Error('x');", 4, 4},
    {"var a = 1;\xE2\x80\xA8\xE2\x80\xA9throw new Error('x');", 3, 3},
    {"var a = 1;\r\rvar b = (;", 3, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    Site.Errors.clear();
    EXPECT_FALSE(Backend->Open(c.Text, Site));
    ASSERT_EQ(Site.Errors.size(), 1u);
    EXPECT_EQ(Site.Errors[0].Line, c.Line);
    EXPECT_EQ(Fuzzing::JavaScriptLineCount(c.Text), c.Lines);
    Backend->Close();
  }
}

TEST_F(TBackendFixture, CheckSyntaxLeavesTheOpenedTextAlone)
{
  ASSERT_TRUE(Backend->Open("function f() { return 7; }", Site));
  EXPECT_TRUE(Backend->CheckSyntax("function g() { return 1; }", Site));
  // The checked text fails on its own third line, whatever text is open at the time.
  EXPECT_FALSE(Backend->CheckSyntax("var ok = 1;\n\nfunction (", Site));
  ASSERT_EQ(Site.Errors.size(), 1u);
  EXPECT_EQ(Site.Errors[0].Line, 3);
  Variant result;
  EXPECT_TRUE(Backend->Call("f", {}, result));
  EXPECT_EQ(result.AsInteger(), 7);
  // A checked text is not run, so g never came into being.
  EXPECT_FALSE(Backend->Call("g", {}, result));
}

TEST_F(TBackendFixture, DispatchObjectsReadWriteAndCall)
{
  auto child = std::make_shared<TBag>();
  child->Properties["Name"] = Variant("child");
  auto bag = std::make_shared<TBag>();
  bag->Properties["Count"] = Variant(1);
  bag->Properties["Child"] = Variant(IDispatchPtr(child));
  Backend->AddNamedItem("Bag", bag, false);
  const Variant result = Run("function f() {\n"
                             "  Bag.Count = Bag.Count + 41;\n"
                             "  Bag.Extra = 'script side';\n"
                             "  return Bag.Join(Bag.Child.Name, ('Count' in Bag) + ':' + ('Nope' in Bag)) +\n"
                             "         ':' + Bag.Extra + ':' + (Bag.Missing === undefined);\n"
                             "}",
                             "f");
  // Join puts "child" and "true:false" together without a separator; the script adds the rest.
  EXPECT_EQ(result.AsString(), "childtrue:false:script side:true");
  EXPECT_EQ(bag->Properties["Count"].AsInteger(), 42);
  // The bag doesn't know the name Extra, so the value stayed on the script's side of the object.
  EXPECT_EQ(bag->Properties.count("Extra"), 0u);

  // A dispatch object given back to the host is the same object.
  Variant same;
  Backend->Evaluate("Bag.Child", same);
  EXPECT_EQ(same.AsDispatch(), child);

  // A failing member becomes a JavaScript error the script can catch.
  Variant caught;
  Backend->Evaluate("(function () { try { Bag.Fail(); } catch (e) { return 'caught ' + e.message; } })()", caught);
  EXPECT_EQ(caught.AsString(), "caught object failure");
  // Here nothing catches the failure. The single error in the site also shows that the one caught
  // above was not reported.
  Backend->Evaluate("1;\n\nBag.Fail()", caught);
  ASSERT_EQ(Site.Errors.size(), 1u);
  EXPECT_NE(Site.Errors[0].Description.find("object failure"), std::string::npos);
  EXPECT_EQ(Site.Errors[0].Line, 3);
}

TEST_F(TBackendFixture, NumberIndexesReachTheObjectsNames)
{
  auto bag = std::make_shared<TBag>();
  // Properties are looked up by text, so Bag[0] and Bag['0'] have to ask for the same name "0".
  bag->Properties["0"] = Variant("first");
  bag->Properties["12"] = Variant("twelfth");
  Backend->AddNamedItem("Bag", bag, false);
  const Variant result = Run("function f() {\n"
                             "  Bag[12] = Bag[12] + '!';\n"
                             "  return Bag[0] + ',' + Bag['0'] + ',' + Bag[12] + ',' + (0 in Bag) + ',' +\n"
                             "         (5 in Bag) + ',' + (Bag[5] === undefined);\n"
                             "}",
                             "f");
  // 5 is an unknown name: "in" answers false and reading it gives undefined, without an error.
  EXPECT_EQ(result.AsString(), "first,first,twelfth!,true,false,true");
  EXPECT_EQ(bag->Properties["12"].AsString(), "twelfth!");
  EXPECT_TRUE(Site.Errors.empty());
}

TEST_F(TBackendFixture, BareNamesGoThroughGlobalMemberItems)
{
  auto first = std::make_shared<TBag>();
  first->Properties["counter"] = Variant(1);
  first->Properties["shadowed"] = Variant("first");
  auto second = std::make_shared<TBag>();
  second->Properties["shadowed"] = Variant("second");
  second->Properties["other"] = Variant("other");
  // The third argument makes the item's members usable as bare names. Items are asked in the order
  // they were added, so "shadowed" comes from first, and "other", which first lacks, from second.
  Backend->AddNamedItem("@@first", first, true);
  Backend->AddNamedItem("@@second", second, true);
  const Variant result = Run("function Before(a, b_) {\n"
                             "  counter = counter + a;\n"
                             "  var local = 'local';\n"
                             "  return shadowed + ',' + other + ',' + local + ',' + Join('x', 'y');\n"
                             "};",
                             "Before", {Variant(9), Variant(0)});
  EXPECT_EQ(result.AsString(), "first,other,local,xy");
  // The bare assignment wrote through to the object: 1 + 9 is 10.
  EXPECT_EQ(first->Properties["counter"].AsInteger(), 10);

  // A name that an item no longer knows is an error, not a silent undefined.
  first->Properties.erase("counter");
  Variant ignored;
  Backend->Evaluate("counter", ignored);
  ASSERT_EQ(Site.Errors.size(), 1u);
  EXPECT_NE(Site.Errors[0].Description.find("ReferenceError"), std::string::npos);
}

TEST_F(TBackendFixture, ItemsAddedWhileOpenAreVisibleAndCloseForgetsThem)
{
  // The name is looked up when f runs, so an item added after the text was opened is still found.
  ASSERT_TRUE(Backend->Open("function f() { return typeof Late; }", Site));
  auto bag = std::make_shared<TBag>();
  Backend->AddNamedItem("Late", bag, false);
  Variant result;
  ASSERT_TRUE(Backend->Call("f", {}, result));
  EXPECT_EQ(result.AsString(), "object");
  Backend->Close();
  ASSERT_TRUE(Backend->Open("function f() { return typeof Late; }", Site));
  ASSERT_TRUE(Backend->Call("f", {}, result));
  EXPECT_EQ(result.AsString(), "undefined");
  // Closing released the interpreter's references.
  Backend->Close();
  // Only the test's own pointer is left.
  EXPECT_EQ(bag.use_count(), 1);
}

TEST_F(TBackendFixture, ResetForgetsWhatTheTextDefinedAndKeepsTheItems)
{
  auto bag = std::make_shared<TBag>();
  bag->Properties["Count"] = Variant(7);
  auto members = std::make_shared<TBag>();
  members->Properties["shared"] = Variant("member");
  Backend->AddNamedItem("Bag", bag, false);
  Backend->AddNamedItem("@@members", members, true);
  // The text creates globals in each way a script can here: a declaration, var, an undeclared
  // assignment and this inside a plain function. It also overwrites the item Bag.
  ASSERT_TRUE(Backend->Open("function declared() {}\n"
                            "var variable = 1;\n"
                            "implicit = 2;\n"
                            "Bag = null;\n"
                            "(function () { this.viaThis = 3; })();\n"
                            "var seen = shared;",
                            Site));
  // Unlike Close, Reset keeps the named items, so none is added again before the next Open.
  ASSERT_TRUE(Backend->Reset());
  ASSERT_TRUE(Backend->Open("", Site));
  for (const char* name : {"declared", "variable", "implicit", "viaThis", "seen"}) {
    Variant type;
    // typeof answers "undefined" for an unknown name where a plain read would throw.
    Backend->Evaluate(std::string("typeof ") + name, type);
    EXPECT_EQ(type.AsString(), "undefined") << name;
  }
  Variant seen;
  // Bag is the host object again although the text had set it to null, and the built-in Math is
  // still there.
  Backend->Evaluate("Bag.Count + ':' + shared + ':' + typeof Math.max", seen);
  EXPECT_EQ(seen.AsString(), "7:member:function");
  EXPECT_TRUE(Site.Errors.empty());
}

TEST_F(TBackendFixture, AGlobalObjectThatTakesNoNewGlobalsCannotBeReset)
{
  // The script locks the global object itself. Reset answers false, so the caller learns that the
  // old state could not be cleared.
  ASSERT_TRUE(Backend->Open("Object.preventExtensions(this);", Site));
  EXPECT_FALSE(Backend->Reset());
}

TEST_F(TBackendFixture, ItemsAreReplacedAndRemovedWhileOpen)
{
  auto first = std::make_shared<TBag>();
  first->Properties["Name"] = Variant("first");
  auto second = std::make_shared<TBag>();
  second->Properties["Name"] = Variant("second");
  Backend->AddNamedItem("Bag", first, false);
  ASSERT_TRUE(Backend->Open("function name() { return typeof Bag == 'object' ? Bag.Name : typeof Bag; }", Site));
  // Adding under a name already in use replaces the object, and the open text sees the new one at
  // its next call.
  Backend->AddNamedItem("Bag", second, false);
  Variant result;
  ASSERT_TRUE(Backend->Call("name", {}, result));
  EXPECT_EQ(result.AsString(), "second");
  EXPECT_TRUE(Backend->RemoveNamedItem("Bag"));
  ASSERT_TRUE(Backend->Call("name", {}, result));
  EXPECT_EQ(result.AsString(), "undefined");
  // The interpreter let go of both objects although it stays open.
  Backend->Evaluate("1", result);
  // A count of 1 means that only the test still holds the object.
  EXPECT_EQ(first.use_count(), 1);
  EXPECT_EQ(second.use_count(), 1);
}

TEST_F(TBackendFixture, InterruptFromAnotherThreadStopsAnEndlessLoop)
{
  // The script catches whatever is thrown inside the inner loop and starts over, so an error that
  // script code can catch would not end it.
  ASSERT_TRUE(Backend->Open("function spin() { while (true) { try { for (;;) {} } catch (e) {} } }", Site));
  std::thread interrupter([this] {
    // The pause gives the loop time to start before the flag is set.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Site.Interrupt = true;
  });
  Variant result;
  Backend->Call("spin", {}, result);
  interrupter.join();
  // An interrupt ends the call without being reported as a script error.
  EXPECT_TRUE(Site.Errors.empty());
}

TEST(JavaScriptBackend, EnginesRunOnSeveralThreadsAtOnce)
{
  // Each thread has its own backend, site and bag and writes only its own slot in sums, so the
  // threads share no data that needs a lock.
  std::vector<std::thread> threads;
  std::vector<int> sums(4, 0);
  for (std::size_t t = 0; t < sums.size(); ++t)
    threads.emplace_back([&sums, t] {
      auto bag = std::make_shared<TBag>();
      bag->Properties["total"] = Variant(0);
      std::unique_ptr<IScriptBackend> backend = CreateJavaScriptBackend();
      backend->AddNamedItem("@@vars", bag, true);
      TRecordingSite site;
      // A failed Open leaves the slot at 0, which the check after the joins turns into a test
      // failure.
      if (!backend->Open("function add(n) { for (var i = 1; i <= n; i++) total = total + i; }", site))
        return;
      // Each round adds 1 to 100, which is 5050. total lives in the bag, so it grows from call to
      // call, up to 101000 after 20 rounds.
      for (int round = 0; round < 20; ++round) {
        std::vector<Variant> args{Variant(100)};
        Variant ignored;
        backend->Call("add", args, ignored);
      }
      sums[t] = bag->Properties["total"].AsInteger();
    });
  for (std::thread& thread : threads)
    thread.join();
  for (int sum : sums)
    EXPECT_EQ(sum, 20 * 5050);
}

} // namespace
} // namespace Kavlo
