// Input deep or large enough to exhaust the thread's stack or the memory:
// long flat expressions run, nesting past what the stack holds raises "Out
// of stack space", long chains of objects and arrays go without recursion,
// and memory that runs out raises "Out of memory".
#include "Platform/Kavlo.Platform.Dispatch.h"
#include "Support/VBScriptPrograms.h"
#include "VBScript/Kavlo.VBScript.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>

using namespace Kavlo::Platform;
using Kavlo::Testing::RunProgram;
using Kavlo::Testing::TDictionaryHost;
using Kavlo::VBScript::EScriptError;
using Kavlo::VBScript::TEngine;

namespace {

// The whole size is reserved first, so a million appends don't move the text again and again. The
// count must not be negative: cast to size_t it would become a huge number and reserve would
// throw. A count of 0 gives an empty string.
std::string Repeat(const std::string& text, int count)
{
  std::string result;
  result.reserve(text.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    result += text;
  return result;
}

// "(((1)))" with depth pairs of parentheses.
std::string Nested(int depth)
{
  return std::string(static_cast<std::size_t>(depth), '(') + "1" + std::string(static_cast<std::size_t>(depth), ')');
}

constexpr int Million = 1'000'000;
// The programs below that build their text inside the script spell this number out as
// String(100000, ...), so a change here has to be made there too.
constexpr int Deep = 100'000;

// An expression with the text its value must give. ThroughEval chooses the path: the expression
// goes straight to Evaluate, or becomes the right side of an assignment in a whole script.
struct TFlatCase
{
  bool ThroughEval;
  std::string Expression;
  std::string Value;
};

TEST(DeepInputTest, FlatExpressionsOfAMillionTermsRunInScriptsAndEval)
{
  // Each value depends on every term being counted. In the third case the twenty factors of 2 give
  // 1,048,576 and the remaining 999,999 ones are subtracted from the left, which leaves 48,577;
  // grouping from the right would give another number. A million minus signs or Nots cancel out
  // because the count is even, while 999,999 minus signs leave -1.
  const TFlatCase cases[] = {
    {false, Repeat("1+", Million - 1) + "1", "1000000"},
    {true, "Len(" + Repeat("\"a\" & ", Million - 1) + "\"a\")", "1000000"},
    {false, Repeat("2*", 20) + Repeat("1-", Million - 1) + "1", "48577"},
    {true, Repeat("-", Million) + "1", "1"},
    {false, Repeat("- ", Million - 1) + "1", "-1"},
    {true, Repeat("Not ", Million) + "True", "True"},
  };
  for (const TFlatCase& flat : cases) {
    TEngine engine;
    const std::string value =
      flat.ThroughEval ? engine.Evaluate(flat.Expression).AsString() : RunProgram("result = " + flat.Expression);
    // The expressions run to millions of characters, so a failure prints just the first 40.
    EXPECT_EQ(value, flat.Value) << flat.Expression.substr(0, 40);
  }
}

// The counterpart of the next test: the limit on nesting must not reject depths of 1,000. In the
// last program each of the 1,000 nested calls adds one to the 0 in the middle, which gives 1000.
TEST(DeepInputTest, ModerateNestingStillRuns)
{
  EXPECT_EQ(RunProgram("result = " + Nested(1000)), "1");
  EXPECT_EQ(RunProgram(Repeat("If True Then\n", 1000) + "result = 2\n" + Repeat("End If\n", 1000)), "2");
  EXPECT_EQ(RunProgram("Function F(n) : F = n + 1 : End Function\nresult = " + Repeat("F(", 1000) + "0" +
                       std::string(1000, ')')),
            "1000");
}

// Nesting 100,000 deep, through a script's text, Eval and Execute.
TEST(DeepInputTest, DeepNestingRaisesOutOfStackSpace)
{
  // The first five programs are deep in their own text and have no error handler. The last three
  // are short and build the deep text while they run, so On Error Resume Next can trap the error
  // and leave its number in result. String repeats a single character, so Replace then widens each
  // one to "F(" or to a whole line.
  const std::string programs[] = {
    "result = " + Nested(Deep),
    "result = " + Repeat("Not 1 = ", Deep) + "1",
    "x = " + Repeat("F(", Deep) + "1" + std::string(Deep, ')'),
    Repeat("If True Then\n", Deep) + Repeat("End If\n", Deep),
    Repeat("If True Then ", Deep) + "x = 1",
    "Function F(n) : F = n : End Function\n"
    "On Error Resume Next\nx = Eval(String(100000, \"(\") & 1 & String(100000, \")\"))\nresult = Err.Number",
    "Function F(n) : F = n : End Function\n"
    "On Error Resume Next\nExecute \"x = \" & Replace(String(100000, \"F\"), \"F\", \"F(\") & 1 & "
    "String(100000, \")\")\nresult = Err.Number",
    "On Error Resume Next\nExecute Replace(String(100000, \"I\"), \"I\", \"If 1 Then\" & vbLf) & "
    "Replace(String(100000, \"E\"), \"E\", \"End If\" & vbLf)\nresult = Err.Number",
  };
  for (const std::string& program : programs) {
    TEngine engine;
    // Either way out is accepted, as long as the number is 28: an untrapped error arrives in the
    // catch block, a trapped one is read from result. A program that ran through without an error
    // would leave something other than 28 there and fail.
    try {
      engine.Execute(program);
      EXPECT_EQ(engine.Evaluate("result").AsString(), "28") << program.substr(0, 60);
    } catch (const EScriptError& error) {
      EXPECT_EQ(error.Number(), 28) << program.substr(0, 60) << ": " << error.Description();
    }
  }
  // The syntax check hands the error back as a value instead of throwing it. ASSERT stops the test
  // here if there is none, before the next line reads through it.
  const auto syntax = TEngine::CheckSyntax("x = " + Nested(Deep));
  ASSERT_TRUE(syntax.has_value());
  EXPECT_EQ(syntax->Number, 28);
}

TEST(DeepInputTest, LongChainsOfObjectsAndArraysGoWithoutRecursion)
{
  // Each node holds the one made before it, so head alone keeps the whole chain alive. The loop
  // leaves n on the newest node as well, and it has to be cleared, or setting head to Nothing
  // would release nothing.
  const char* const list = "Class Node : Public Link : End Class\n"
                           "Set head = Nothing\n"
                           "For i = 1 To 1000000 : Set n = New Node : Set n.Link = head : Set head = n : Next\n"
                           "Set n = Nothing\n";
  EXPECT_EQ(RunProgram(std::string(list) + "Set head = Nothing : result = TypeName(head)"), "Nothing");
  // What the engine's end lets go of.
  EXPECT_EQ(RunProgram(std::string(list) + "result = TypeName(head.Link.Link)"), "Node");
  // The same chain through a host's objects: each dictionary holds the previous one under "next".
  // Both d and head refer to the last one, so the chain goes when the second of them is cleared.
  EXPECT_EQ(RunProgram("Set head = Nothing\n"
                       "For i = 1 To 1000000\n"
                       " Set d = CreateObject(\"Scripting.Dictionary\") : d.Add \"next\", head : Set head = d\n"
                       "Next\nSet d = Nothing : Set head = Nothing : result = TypeName(head)",
                       std::make_shared<TDictionaryHost>()),
            "Nothing");
  EXPECT_EQ(RunProgram("For i = 1 To 1000000 : a = Array(a) : Next\nb = a : a = Empty : b = 0 : result = b"), "0");
  // The last round stores 1000000 in a(0) and the array of the round before in a(1), so a(1)(0) is
  // 999999.
  EXPECT_EQ(RunProgram("For i = 1 To 1000000 : a = Array(i, a) : Next\nresult = a(1)(0)"), "999999");
  // Each object of a chain still ends with its Class_Terminate, outermost first.
  EXPECT_EQ(
    RunProgram(
      "Dim count, order\n"
      "Class Node\n Public Link, Id\n"
      " Sub Class_Terminate : count = count + 1 : If count <= 3 Then order = order & Id\n End Sub\n"
      "End Class\n"
      "Set head = Nothing\nFor i = 1 To 10000 : Set n = New Node : n.Id = i : Set n.Link = head : Set head = n : Next\n"
      "Set n = Nothing : Set head = Nothing : result = count & \" \" & order"),
    "10000 1000099999998");
}

// A host object whose method runs out of memory.
class TGreedy : public IDispatch
{
public:
  // Every name gets the number 1, so whatever method a script calls on this object ends in Invoke.
  HRESULT GetIDsOfNames(std::span<const std::string>, std::span<DISPID> ids) override
  {
    ids[0] = 1;
    return S_OK;
  }
  TDispMemberKind GetMemberKind(DISPID) override { return TDispMemberKind::dmkMethod; }
  HRESULT Invoke(DISPID, TDispatchFlags, TDispParams&, Variant*, TExcepInfo*, std::uint32_t*) override
  {
    // The exception passes through the call itself instead of coming back as a status code, so the
    // engine has to catch it and turn it into a script error.
    throw std::bad_alloc();
  }
};

TEST(DeepInputTest, MemoryThatRunsOutRaisesOutOfMemory)
{
  TEngine engine;
  engine.AddNamedItem("Greedy", std::make_shared<TGreedy>(), false);
  // The first error is copied into result before Err.Clear. Without the clear, the second 7 could
  // be left over from the first error and would prove nothing about the ReDim.
  engine.Execute("On Error Resume Next\nx = Greedy.Take()\nresult = Err.Number & \" \" & Err.Description\n"
                 "Err.Clear\nReDim a(2000000000)\nresult = result & \" \" & Err.Number");
  EXPECT_EQ(engine.Evaluate("result").AsString(), "7 Out of memory 7");
  try {
    // Without an error handler the same failure leaves Execute, and it must still carry the line
    // of the call, here the second.
    engine.Execute("x = 1\nx = Greedy.Take()");
    FAIL() << "no error";
  } catch (const EScriptError& error) {
    EXPECT_EQ(error.Number(), 7);
    EXPECT_EQ(error.Line(), 2);
  }
}

} // namespace
