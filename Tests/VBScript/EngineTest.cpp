// The interpreter as an embedder drives it: named items, calls by name with
// ByRef write-back, expressions, syntax checks, interrupts and threads.
#include "Platform/Kavlo.Platform.Dispatch.h"
#include "VBScript/Kavlo.VBScript.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

using namespace Kavlo::Platform;
using Kavlo::VBScript::EScriptError;
using Kavlo::VBScript::EScriptInterrupted;
using Kavlo::VBScript::TEngine;

namespace {

// A host object with a property "Value" (also its default member) and a
// method "Twice(n)".
class TCounter : public IDispatch
{
public:
  int Value = 0;
  int Calls = 0;

  HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<DISPID> ids) override
  {
    // The comparison is exact, so these two spellings are the ones the object knows; "VALUE" would
    // be an unknown name, although the language itself ignores case.
    if (names[0] == "Value" || names[0] == "value") {
      ids[0] = 1;
      return S_OK;
    }
    if (names[0] == "Twice" || names[0] == "twice") {
      ids[0] = 2;
      return S_OK;
    }
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  TDispMemberKind GetMemberKind(DISPID member) override
  {
    // Anything but Twice counts as a property, and that includes DISPID_VALUE, the number of the
    // default member.
    return member == 2 ? TDispMemberKind::dmkMethod : TDispMemberKind::dmkProperty;
  }
  HRESULT Invoke(DISPID member, TDispatchFlags flags, TDispParams& params, Variant* result, TExcepInfo*,
                 std::uint32_t*) override
  {
    ++Calls;
    // DISPID_VALUE arrives when a script uses the object itself as a value, so both numbers lead
    // to the same field.
    if (member == 1 || member == DISPID_VALUE) {
      // A put takes the new value from the first argument. For a read, result may be null when the
      // caller wants no value, so it is tested before it is written.
      if (flags & DISPATCH_PROPERTYPUT)
        Value = params.Args[0].AsInteger();
      else if (result)
        *result = Variant(Value);
      return S_OK;
    }
    // A call of Twice with any other number of arguments falls through to the "member not found"
    // status.
    if (member == 2 && params.Args.size() == 1) {
      if (result)
        *result = Variant(2 * params.Args[0].AsInteger());
      return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
  }
};

TEST(EngineTest, NamedItemsReachObjectsByNameAndThroughGlobalMembers)
{
  auto counter = std::make_shared<TCounter>();
  auto globals = std::make_shared<TCounter>();
  TEngine engine;
  // The last argument decides how scripts reach the members: with false they need "Counter." in
  // front, with true they can be used bare, as Value and Twice are below.
  engine.AddNamedItem("Counter", counter, false);
  engine.AddNamedItem("Host", globals, true);
  // Counter.Value becomes 5, the bare Twice goes to the other object and gives 10, and Counter on
  // its own adds its default member, 5. The bare Value on the left then stores 15 in the global
  // object and leaves counter at 5.
  engine.Execute("Counter.Value = 5\nValue = Twice(Counter.Value) + Counter\n");
  EXPECT_EQ(counter->Value, 5);
  EXPECT_EQ(globals->Value, 15);
  // A script global hides a global member of the same name.
  engine.Execute("Dim Twice : Twice = 1");
  EXPECT_EQ(engine.Evaluate("Twice").AsInteger(), 1);
}

TEST(EngineTest, CallsWriteByRefParametersBack)
{
  TEngine engine;
  // With "x" and "y" passed in, c takes "x", a takes "y" and the result joins them to "yx". The 0
  // given to b must not come back, since b is ByVal.
  engine.Execute("Function Swap(a, ByVal b, c)\n  c = a : a = b : b = 0\n  Swap = a & c\nEnd Function\n");
  Variant args[] = {Variant("x"), Variant("y"), Variant()};
  const Variant result = engine.Call("swap", args);
  EXPECT_EQ(result.AsString(), "yx");
  EXPECT_EQ(args[0].AsString(), "y");
  EXPECT_EQ(args[1].AsString(), "y"); // ByVal: unchanged
  EXPECT_EQ(args[2].AsString(), "x");
  // Procedure names ignore case, here and in the call of "swap" above.
  EXPECT_TRUE(engine.HasProcedure("SWAP"));
  EXPECT_FALSE(engine.HasProcedure("Missing"));
  // Calling a procedure that doesn't exist is a script error with number 35, not an empty result.
  try {
    engine.Call("Missing");
    FAIL() << "no error";
  } catch (const EScriptError& error) {
    EXPECT_EQ(error.Number(), 35);
  }
}

// A host object whose "Name" has a number of its own, so a call that used
// another object's number fails.
class TLabel : public IDispatch
{
public:
  TLabel(std::string text, DISPID nameID) : FText(std::move(text)), FNameID(nameID) {}

  HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<DISPID> ids) override
  {
    // The number belongs to the object and not to the name: two labels can answer "Name" with
    // different numbers, so a caller has to ask each one.
    ids[0] = names[0] == "Name" ? FNameID : DISPID_UNKNOWN;
    return ids[0] == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
  }
  TDispMemberKind GetMemberKind(DISPID) override { return TDispMemberKind::dmkProperty; }
  HRESULT Invoke(DISPID member, TDispatchFlags, TDispParams&, Variant* result, TExcepInfo*, std::uint32_t*) override
  {
    // This check makes a mix-up visible. A call to B with A's number 1 would fail here, because B
    // answers to 7.
    if (member != FNameID)
      return DISP_E_MEMBERNOTFOUND;
    *result = Variant(FText);
    return S_OK;
  }

private:
  std::string FText;
  DISPID FNameID;
};

TEST(EngineTest, OneCallSiteReachesEachObjectsOwnMember)
{
  TEngine engine;
  engine.AddNamedItem("A", std::make_shared<TLabel>("a", 1), false);
  engine.AddNamedItem("B", std::make_shared<TLabel>("b", 7), false);
  // Each function has a single place that reads o.Name. The loop in Names sends A and B through it
  // in turn, so a number remembered from the last object would be wrong at every step.
  engine.Execute("Function Names(items)\n For Each o In items : Names = Names & o.Name : Next\nEnd Function\n"
                 "Function NameOf(o) : NameOf = o.Name : End Function\n");
  EXPECT_EQ(engine.Evaluate("Names(Array(A, B, A, B))").AsString(), "abab");
  // An object that goes and a new one (likely at the same address) in its
  // place, with another member number.
  for (int round = 0; round < 3; ++round) {
    const std::string text = "c" + std::to_string(round);
    // Adding C again puts the new object in place of the old one, and its number goes from 20 to
    // 21 to 22. A number remembered by the object's address alone could be out of date.
    engine.AddNamedItem("C", std::shared_ptr<TLabel>(new TLabel(text, 20 + round)), false);
    EXPECT_EQ(engine.Evaluate("NameOf(C)").AsString(), text);
  }
}

TEST(EngineTest, ProceduresSeeNamesBoundAfterTheyRan)
{
  // Value names the host's global member when Read is compiled, and a
  // script global once one is declared.
  auto host = std::make_shared<TCounter>();
  host->Value = 15;
  TEngine engine;
  engine.AddNamedItem("Host", host, true);
  engine.Execute("Function Read : Read = Value : End Function");
  EXPECT_EQ(engine.Call("Read").AsInteger(), 15);
  // The second value shows that Read asks the host at each call and doesn't keep the 15 it got the
  // first time.
  host->Value = 16;
  EXPECT_EQ(engine.Call("Read").AsInteger(), 16);
  // Read is not compiled again, yet its Value must now mean the script's own variable: the call
  // gives 1, while the host still holds 16.
  engine.Execute("Dim Value : Value = 1");
  EXPECT_EQ(engine.Call("Read").AsInteger(), 1);
}

TEST(EngineTest, EvaluatesConditionsOverTheGlobals)
{
  TEngine engine;
  engine.Execute("Dim limit : limit = 10");
  EXPECT_TRUE(engine.Evaluate("limit > 5 And Len(\"abc\") = 3").AsBoolean());
  EXPECT_EQ(engine.Evaluate("limit * 2").AsInteger(), 20);
  EXPECT_THROW(engine.Evaluate("limit >"), EScriptError);
}

TEST(EngineTest, SyntaxCheckGivesLineAndColumn)
{
  EXPECT_FALSE(TEngine::CheckSyntax("x = 1\nIf x Then y = 2\n"));
  // Lines count from 1 and columns from 0: in "z = (3 + * 4)" the star is the tenth character,
  // which makes it column 9.
  const auto error = TEngine::CheckSyntax("x = 1\ny = 2\nz = (3 + * 4)\n");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Number, 1023);
  EXPECT_EQ(error->Line, 3);
  EXPECT_EQ(error->Column, 9);
  // Checking runs nothing.
  EXPECT_FALSE(TEngine::CheckSyntax("Err.Raise 5"));
}

TEST(EngineTest, RuntimeErrorsCarryTheirLine)
{
  TEngine engine;
  try {
    engine.Execute("Sub Fail()\n  Dim a(1)\n  a(5) = 1\nEnd Sub\nFail\n");
    FAIL() << "no error";
  } catch (const EScriptError& error) {
    EXPECT_EQ(error.Number(), 9);
    EXPECT_EQ(error.Description(), "Subscript out of range");
    EXPECT_EQ(error.Line(), 3);
  }
}

TEST(EngineTest, InterruptStopsAnEndlessLoop)
{
  // The third loop matters most: On Error Resume Next traps script errors, but an interrupt must
  // still get through it.
  for (const char* loop : {"Do : x = x + 1 : Loop", "Sub S() : S : End Sub : While True : S2 : Wend\nSub S2 : End Sub",
                           "On Error Resume Next\nDo : Loop"}) {
    TEngine engine;
    // The thread holds the engine by reference, so it has to be joined before the engine goes out
    // of scope at the end of the round. The short sleep gives Execute time to get into the loop.
    std::thread stopper([&engine] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      engine.Interrupt();
    });
    EXPECT_THROW(engine.Execute(loop), EScriptInterrupted) << loop;
    stopper.join();
    // The engine runs again afterwards.
    EXPECT_EQ(engine.Evaluate("1 + 1").AsInteger(), 2);
  }
}

TEST(EngineTest, SeparateEnginesRunOnTwoThreadsAtOnce)
{
  // Fib(16) is 987 and the string grows by one character 200 times, so the two join to 987200.
  const char* program =
    "Class Box\n Public Items\n Sub Class_Initialize : Items = Array() : End Sub\nEnd Class\n"
    "Function Fib(n)\n If n < 2 Then Fib = n Else Fib = Fib(n - 1) + Fib(n - 2)\nEnd Function\n"
    "Set b = New Box\ns = \"\"\nFor i = 1 To 200 : s = s & Chr(65 + i Mod 26) : Next\nresult = Fib(16) & Len(s)\n";
  std::string results[2];
  // Each thread makes its own engine and writes to its own string, so nothing that changes is
  // shared and no lock is needed. Running the program five times in one engine also defines the
  // class and the function again over the earlier ones.
  auto run = [program](std::string& result) {
    TEngine engine;
    for (int i = 0; i < 5; ++i)
      engine.Execute(program);
    result = engine.Evaluate("result").AsString();
  };
  // std::thread copies its arguments, so std::ref is needed for run to write into the array. The
  // results may be read once both threads are joined.
  std::thread first(run, std::ref(results[0]));
  std::thread second(run, std::ref(results[1]));
  first.join();
  second.join();
  EXPECT_EQ(results[0], "987200");
  EXPECT_EQ(results[1], "987200");
}

} // namespace
