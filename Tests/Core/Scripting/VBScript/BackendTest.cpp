/*
 * Drives the VBScript backend through its public interface and judges it from outside. A test
 * creates a backend by its registered name, opens a text with a site, then calls procedures or
 * evaluates expressions in what that text left behind. Results come back as Variants and success
 * flags, while errors and debugger stops arrive through the site's callbacks, which record them
 * for the assertions. Open runs the text's top-level code on the calling thread, so an endless
 * script has to be stopped from another thread through the site's flag.
 */
#include "Core/Scripting/Kavlo.Core.Scripting.Backend.h"
#include "Core/Scripting/VBScript/Kavlo.Core.Scripting.VBScript.Backend.h"
#include "Platform/Kavlo.Platform.Dispatch.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Kavlo;
using Platform::Variant;

// A site that records the errors it is told and answers an interrupt flag
// any thread may raise.
class TRecordingSite : public IScriptBackendSite
{
public:
  void ScriptError(const TScriptError& error) override { Errors.push_back(error); }
  bool InterruptRequested() override { return Interrupt; }
  std::vector<int> BreakPoints() override { return {}; }
  void DebugBreak(int) override {}

  std::vector<TScriptError> Errors;
  // Atomic because the interrupting thread writes it while the thread that runs the script reads
  // it through InterruptRequested.
  std::atomic<bool> Interrupt{false};
};

// Registers before each creation, so no test relies on another having run first. Registration is
// therefore repeated within one process, and happens on four threads at once in
// SeparateBackendsRunOnThreadsAtOnce.
std::unique_ptr<IScriptBackend> NewBackend()
{
  RegisterVBScriptBackend();
  std::unique_ptr<IScriptBackend> backend = TScriptBackends::Create("vbscript");
  EXPECT_NE(backend, nullptr);
  return backend;
}

TEST(VBScriptBackendTest, CallsProceduresWithInOutParametersAndEvaluatesInTheOpenedText)
{
  TRecordingSite site;
  const auto backend = NewBackend();
  ASSERT_TRUE(backend->Open("Dim calls\n"
                            "Sub Bump(counter, ByVal copy)\n"
                            "  counter = counter + 1 : copy = 0 : calls = calls + 1\n"
                            "End Sub\n"
                            "Function Greet(name)\n"
                            "  Greet = \"Hello \" & name\n"
                            "End Function\n",
                            site));
  // A parameter without ByVal is passed by reference: counter goes from 41 to 42 in the caller's
  // vector. copy is ByVal, so the procedure's assignment of 0 leaves the 7 alone.
  std::vector<Variant> args{Variant(41), Variant(7)};
  Variant result;
  // The lower-case name must find Bump, as VBScript names ignore case.
  ASSERT_TRUE(backend->Call("bump", args, result));
  EXPECT_EQ(args[0], Variant(42));
  EXPECT_EQ(args[1], Variant(7));
  std::vector<Variant> name{Variant(std::string("world"))};
  ASSERT_TRUE(backend->Call("Greet", name, result));
  EXPECT_EQ(result, Variant(std::string("Hello world")));
  // An unknown procedure is told by the false result alone; the empty error list checked below
  // shows that the site hears nothing of it.
  EXPECT_FALSE(backend->Call("Missing", {}, result));

  Variant value;
  // Bump ran once, so calls is 1 and the expression gives 10: Evaluate sees the globals of the
  // opened text as the calls left them.
  backend->Evaluate("calls * 10", value);
  EXPECT_EQ(value, Variant(10));
  EXPECT_TRUE(site.Errors.empty());

  // Close forgets the text: nothing is left to call.
  backend->Close();
  ASSERT_TRUE(backend->Open("", site));
  EXPECT_FALSE(backend->Call("Greet", name, result));
}

// A named item whose one member, Value, reads 7.
class TSevenItem : public Platform::IDispatch
{
public:
  // Answers number 1 whatever the name, and fills just the first slot, so it serves lookups of a
  // single name.
  Platform::HRESULT GetIDsOfNames(std::span<const std::string>, std::span<Platform::DISPID> ids) override
  {
    ids[0] = 1;
    return Platform::S_OK;
  }
  Platform::TDispMemberKind GetMemberKind(Platform::DISPID) override { return Platform::TDispMemberKind::dmkProperty; }
  Platform::HRESULT Invoke(Platform::DISPID, Platform::TDispatchFlags, Platform::TDispParams&, Variant* result,
                           Platform::TExcepInfo*, std::uint32_t*) override
  {
    // A caller that wants no value may pass null for the result.
    if (result)
      *result = Variant(7);
    return Platform::S_OK;
  }
};

TEST(VBScriptBackendTest, ResetForgetsWhatTheTextDefinedAndDidButKeepsTheItems)
{
  TRecordingSite site;
  const auto backend = NewBackend();
  // The item is added before the first Open and never again, so reading 7 from it after Reset
  // proves that Reset kept it.
  backend->AddNamedItem("Item", std::make_shared<TSevenItem>(), false);
  // Leaves one trace of each kind: a global, a function, a class, a changed locale and a pending
  // error 13. On Error Resume Next keeps that error from failing Open.
  ASSERT_TRUE(backend->Open("Dim kept : kept = 5\n"
                            "Function Twice(n) : Twice = 2 * n : End Function\n"
                            "Class TThing : End Class\n"
                            "SetLocale 1031\n"
                            "On Error Resume Next : Err.Raise 13\n",
                            site));
  ASSERT_TRUE(backend->Reset());

  // Opening an empty text defines nothing new, so whatever the checks below still find must have
  // survived Reset.
  ASSERT_TRUE(backend->Open("", site));
  Variant result;
  std::vector<Variant> args{Variant(2)};
  EXPECT_FALSE(backend->Call("Twice", args, result));
  // kept was 5 and must be Empty again, Err.Number was 13 and must be 0, and the locale was 1031
  // and must be back at 1033.
  const struct
  {
    const char* Expression;
    Variant Value;
  } cases[] = {
    {"IsEmpty(kept)", Variant(true)},
    {"Item.Value", Variant(7)},
    {"Err.Number", Variant(0)},
    {"GetLocale()", Variant(1033)},
  };
  for (const auto& c : cases) {
    Variant value;
    backend->Evaluate(c.Expression, value);
    EXPECT_EQ(value, c.Value) << c.Expression;
  }
  EXPECT_FALSE(backend->Open("Set thing = New TThing", site));
  // The site has collected since the start of the test, so a count of one also shows that the
  // failed call to Twice and the evaluations reported nothing.
  EXPECT_EQ(site.Errors.size(), 1u); // the class went with the text
}

TEST(VBScriptBackendTest, ReportsErrorsWithTheirLineAndColumn)
{
  struct TCase
  {
    const char* Text;
    const char* Source;
    int Line;   // 1-based
    int Column; // 0-based
  };
  const TCase cases[] = {
    {"Dim a\nIf a Then\n  a = 1\n", "VBScript compilation error", 4, 0},
    {"Dim a\na = (1 + \n", "VBScript compilation error", 2, 9},
    {"Dim a\n  a = 1 / 0\n", "VBScript runtime error", 2, 2},
    {"Option Explicit\nDim a\nb = 1\n", "VBScript runtime error", 3, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TRecordingSite site;
    const auto backend = NewBackend();
    EXPECT_FALSE(backend->Open(c.Text, site));
    // Stops here unless there is exactly one error, because the lines below index the first.
    ASSERT_EQ(site.Errors.size(), 1u);
    EXPECT_EQ(site.Errors[0].Source, c.Source);
    EXPECT_FALSE(site.Errors[0].Description.empty());
    EXPECT_EQ(site.Errors[0].Line, c.Line);
    EXPECT_EQ(site.Errors[0].Column, c.Column);
  }
}

TEST(VBScriptBackendTest, ChecksSyntaxWithoutRunningOrDisturbingTheOpenedText)
{
  TRecordingSite site;
  const auto backend = NewBackend();
  ASSERT_TRUE(backend->Open("Function Answer()\n  Answer = 42\nEnd Function\n", site));
  // Run for real, this line would raise error 5; the single error counted below belongs to the
  // next check, so it was only parsed.
  EXPECT_TRUE(backend->CheckSyntax("Err.Raise 5\n", site));
  EXPECT_FALSE(backend->CheckSyntax("x = 1\nFor i = 1 To\nNext\n", site));
  ASSERT_EQ(site.Errors.size(), 1u);
  EXPECT_EQ(site.Errors[0].Source, "VBScript compilation error");
  EXPECT_EQ(site.Errors[0].Line, 2);
  // "For i = 1 To" is twelve characters long, so column 12 is the end of the line, where the upper
  // bound is missing.
  EXPECT_EQ(site.Errors[0].Column, 12);
  Variant result;
  ASSERT_TRUE(backend->Call("Answer", {}, result));
  EXPECT_EQ(result, Variant(42));
}

TEST(VBScriptBackendTest, AnInterruptStopsAnEndlessLoop)
{
  struct TCase
  {
    const char* Name;
    const char* Text;
  };
  // The last case fails on purpose in each turn: Resume Next must swallow the division by zero but
  // not the interrupt.
  const TCase cases[] = {
    {"loop", "Do\nLoop\n"},
    {"recursion in a loop", "Sub Spin()\n  While True : Wend\nEnd Sub\nSpin\n"},
    {"under On Error Resume Next", "On Error Resume Next\nDo While True\n  x = 1 / 0\n  x = 2\nLoop\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRecordingSite site;
    const auto backend = NewBackend();
    // The pause gives Open time to enter the loop. If the flag rises sooner the script still
    // stops, since nothing lowers it again.
    std::thread interrupter([&site] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      site.Interrupt = true;
    });
    EXPECT_FALSE(backend->Open(c.Text, site));
    // The thread holds a reference to site, so it has to end before site leaves scope.
    interrupter.join();
    // An interrupt shows as a false result from Open and is not reported as a script error.
    EXPECT_TRUE(site.Errors.empty());
  }
}

TEST(VBScriptBackendTest, SeparateBackendsRunOnThreadsAtOnce)
{
  constexpr int Threads = 4;
  // Sized before the threads start, so each thread writes its own element without a lock and no
  // element moves.
  std::vector<Variant> results(Threads);
  std::vector<std::size_t> errors(Threads);
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t)
    threads.emplace_back([t, &results, &errors] {
      TRecordingSite site;
      const auto backend = NewBackend();
      backend->Open("Function Sum(n)\n"
                    "  Dim i, s : s = \"\"\n"
                    "  For i = 1 To n : s = s & Chr(65 + i Mod 26) : Next\n"
                    "  Sum = Len(s) + n\n"
                    "End Function\n",
                    site);
      std::vector<Variant> args{Variant(20000 + t)};
      backend->Call("Sum", args, results[t]);
      errors[t] = site.Errors.size();
    });
  // The results may be read only after every thread has ended.
  for (std::thread& thread : threads)
    thread.join();
  for (int t = 0; t < Threads; ++t) {
    // Sum builds a string of n characters and returns its length plus n: for t = 1 that is 20001 +
    // 20001 = 40002.
    EXPECT_EQ(results[t], Variant(2 * (20000 + t))) << t;
    EXPECT_EQ(errors[t], 0u) << t;
  }
}

// A site with a debugger that records where the script stopped.
class TDebuggingSite : public TRecordingSite
{
public:
  bool Debugging() override { return Listening; }
  std::vector<int> BreakPoints() override { return Lines; }
  void DebugBreak(int line) override { Breaks.push_back(line); }

  bool Listening = false;
  std::vector<int> Lines;
  std::vector<int> Breaks;
};

TEST(VBScriptBackendTest, StopsAtBreakpointLinesAndStopOnlyWhileADebuggerListens)
{
  const char* const text = "Dim total\n"
                           "For i = 1 To 2\n"
                           "  total = total + i\n"
                           "Next\n"
                           "Stop\n"
                           "Sub Reset\n"
                           "  total = 0\n"
                           "End Sub\n";
  for (const bool listening : {true, false}) {
    SCOPED_TRACE(listening);
    TDebuggingSite site;
    site.Listening = listening;
    site.Lines = {3, 7};
    const auto backend = NewBackend();
    ASSERT_TRUE(backend->Open(text, site));
    Variant result;
    ASSERT_TRUE(backend->Call("Reset", {}, result));
    // Each turn of the loop comes back to line 3; the procedure's line
    // breaks when it is called.
    EXPECT_EQ(site.Breaks, listening ? (std::vector<int>{3, 3, 5, 7}) : std::vector<int>{});
    EXPECT_TRUE(site.Errors.empty());
  }
}

} // namespace
