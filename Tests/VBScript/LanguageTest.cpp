// Small programs through the whole interpreter: their results and errors.
#include "Support/VBScriptPrograms.h"
#include "VBScript/Kavlo.VBScript.h"

#include <gtest/gtest.h>

using Kavlo::Platform::Variant;
using Kavlo::Testing::ErrorCaseName;
using Kavlo::Testing::ErrorTest;
using Kavlo::Testing::ProgramCaseName;
using Kavlo::Testing::ProgramTest;
using Kavlo::Testing::RunProgram;
using Kavlo::Testing::TErrorCase;
using Kavlo::Testing::TProgramCase;
using Kavlo::VBScript::EScriptError;
using Kavlo::VBScript::TEngine;

namespace {

// Runs once per row of Programs. The expected side is written as text, so a row expects True for a
// Boolean and 5 for a number. To check a type as well as a value, a row joins TypeName to the
// result: Long32768 is the type Long followed by 32768.
TEST_P(ProgramTest, GivesItsResult)
{
  // The script itself is printed with a mismatch, since the row's name alone does not show which
  // statement gave the wrong value.
  EXPECT_EQ(RunProgram(GetParam().Program), GetParam().Result) << GetParam().Program;
}

// Each row holds a test name, a script and the text expected in result. Several rows join values:
// 10741 is 10, 7, 4, 1 from Step -3, and 810 is Twice of 4 followed by P2 of 5. &hFFFF is the
// 16-bit value -1, so HexAndOctal gives 255 + 8 - 1 = 262. Dates count days from 30 December 1899.
// In ResumeNextTwoFramesUp the failing call leaves y Empty, hence [], then come 11 and B(1) = 1 +
// 100. AppendChainReadsItsTarget needs Len(s) and the last s to see the text from before the
// append.
const TProgramCase Programs[] = {
  {"Arithmetic", "result = 1 + 2 * 3 - 4 / 2", "5"},
  {"NegationBindsBeforePower", "result = -2 ^ 2", "4"},
  {"IntegerGrowsToLong", "x = 32767 : x = x + 1 : result = TypeName(x) & x", "Long32768"},
  {"LongGrowsToDouble", "x = 2147483647 : x = x + 1 : result = TypeName(x)", "Double"},
  {"Concat", "result = \"a\" & 1 & Null & True", "a1True"},
  {"NullPropagates", "result = IsNull(1 + Null)", "True"},
  {"EmptyIsZero", "result = Empty + 1", "1"},
  {"StringCompare", "result = (\"a\" < \"b\") And (\"B\" < \"a\")", "True"},
  {"NotPrecedence", "result = Not 1 > 2", "True"},
  {"HexAndOctal", "result = &HFF + &O10 + &hFFFF", "262"},
  {"IntDivMod", "result = 7 \\ 2 & \" \" & 7 Mod 3", "3 1"},
  {"FunctionRecursion",
   "Function F(n)\n If n < 2 Then F = n Else F = F(n - 1) + F(n - 2)\nEnd Function\nresult = F(15)", "610"},
  {"ByRefDefault", "Sub Inc(x)\n x = x + 1\nEnd Sub\na = 1 : Inc a : result = a", "2"},
  {"ByValParam", "Sub Inc(ByVal x)\n x = x + 1\nEnd Sub\na = 1 : Inc a : result = a", "1"},
  {"ParenthesesPassByValue", "Sub Inc(x)\n x = x + 1\nEnd Sub\na = 1 : Inc (a) : result = a", "1"},
  {"CallStatement", "Sub Inc(x)\n x = x + 1\nEnd Sub\na = 1 : Call Inc(a) : result = a", "2"},
  {"ForStep", "For i = 10 To 1 Step -3 : result = result & i : Next", "10741"},
  {"ForEachArray", "For Each x In Array(1, 2, 3) : result = result + x : Next", "6"},
  {"DoUntil", "Do Until i >= 5 : i = i + 1 : Loop : result = i", "5"},
  {"DoLoopWhile", "Do : i = i + 1 : Loop While i < 3 : result = i", "3"},
  {"WhileWend", "While i < 4\n i = i + 1\nWend\nresult = i", "4"},
  {"ExitFor", "For i = 1 To 10\n If i = 3 Then Exit For\nNext\nresult = i", "3"},
  {"SelectCase",
   "x = 3\nSelect Case x\nCase 1, 2\n result = \"low\"\nCase 3\n result = \"three\"\nCase Else\n result = "
   "\"else\"\nEnd Select",
   "three"},
  {"ElseIf", "x = 2\nIf x = 1 Then\n result = 1\nElseIf x = 2 Then\n result = 2\nElse\n result = 3\nEnd If", "2"},
  {"SingleLineIfElse", "If False Then result = 1 Else result = 2", "2"},
  {"Arrays", "Dim a(2, 3)\na(1, 2) = 5\nresult = a(1, 2) & UBound(a, 2)", "53"},
  {"ReDimPreserve", "ReDim a(1)\na(1) = 7\nReDim Preserve a(5)\nresult = a(1) & UBound(a)", "75"},
  {"Const", "Const k = 5\nresult = k * 2", "10"},
  {"LineContinuation", "result = 1 + _\n  2", "3"},
  {"OnErrorResumeNext", "On Error Resume Next\nx = 1 / 0\nresult = Err.Number", "11"},
  {"ErrRaise",
   "On Error Resume Next\nErr.Raise 1000, \"src\", \"text\"\nresult = Err.Number & Err.Source & Err.Description",
   "1000srctext"},
  // An error in the last statement of a loop body resumes at the loop's end
  // and goes round again.
  {"ResumeNextInDoLoop", "On Error Resume Next\nDo While n < 3\n n = n + 1\n x = 1 / 0\nLoop\nresult = n", "3"},
  {"ResumeNextInWhile", "On Error Resume Next\nWhile n < 3\n n = n + 1\n x = 1 / 0\nWend\nresult = n", "3"},
  {"ResumeNextInForEach",
   "On Error Resume Next\nFor Each v In Array(1, 2, 3)\n n = n + v\n x = 1 / 0\nNext\nresult = n", "6"},
  {"ResumeNextInFor", "On Error Resume Next\nFor i = 1 To 3\n n = n + i\n x = 1 / 0\nNext\nresult = n", "6"},
  {"OnErrorGoto0Clears", "On Error Resume Next\nx = 1 / 0\nOn Error GoTo 0\nresult = Err.Number", "0"},
  {"ClassMembers",
   "Class C\n Public V\n Private p\n Property Get P2 : P2 = p * 2 : End Property\n Property Let P2(x) : p = x : End "
   "Property\n Function Twice() : Twice = V * 2 : End Function\nEnd Class\nSet o = New C\no.V = 4 : o.P2 = 5\nresult = "
   "o.Twice() & o.P2",
   "810"},
  {"ClassInitTerminate",
   "Dim log\nClass C\n Sub Class_Initialize : log = log & \"i\" : End Sub\n Sub Class_Terminate : log = log & \"t\" : "
   "End Sub\nEnd Class\nSet o = New C\nSet o = Nothing\nresult = log",
   "it"},
  {"DefaultMember",
   "Class C\n Public Default Function Item(i) : Item = i * 10 : End Function\nEnd Class\nSet o = New C\nresult = o(3)",
   "30"},
  {"With", "Class C\n Public A, B\nEnd Class\nSet o = New C\nWith o\n .A = 1 : .B = 2\n result = .A + .B\nEnd With",
   "3"},
  {"IsNothing", "Set o = Nothing\nresult = o Is Nothing", "True"},
  {"ExecuteGlobal", "ExecuteGlobal \"Function G() : G = 42 : End Function\"\nresult = G()", "42"},
  {"Eval", "x = 5\nresult = Eval(\"x * 2\")", "10"},
  {"DateLiteral", "result = CDbl(#1/15/2024#)", "45306"},
  // A text compared with a number: a literal number reads the text as a
  // number, a literal text makes the number a text, two variables put the
  // text after the number.
  {"TextAgainstLiteralNumber", "x = \"10\" : result = (x > 9)", "True"},
  {"LiteralTextAgainstNumber", "n = 10 : result = (\"010\" = n)", "False"},
  {"TextVariableAfterNumber", "a = \"5\" : b = 50 : result = (a > b)", "True"},
  {"LogicalEmptyIsLong", "result = TypeName(Empty And Empty) & TypeName(Not Empty)", "LongLong"},
  {"ByteImpNull", "result = (CByte(170) Imp Null) & TypeName(CByte(0) Imp Null)", "85Byte"},
  {"NullAndFalse", "result = (Null And False) & IsNull(Null And True)", "FalseTrue"},
  {"EvalSeesLocals", "Function F(x) : F = Eval(\"x * 2\") : End Function\nx = 100 : result = F(7)", "14"},
  {"ExecuteSeesLocals", "Sub S : Dim v : Execute \"v = 5\" : result = v : End Sub\nDim result : S", "5"},
  {"ConstUsedBeforeItsLine", "result = k : Const k = 3", "3"},
  {"DimAfterUseIsLocal", "Sub S : x = 1 : Dim x : End Sub\nx = 2 : S : result = x", "2"},
  {"NestedElementAssignment", "x = Array(Array(1, 2)) : x(0)(1) = 5 : result = x(0)(1)", "5"},
  {"ForEachLeavesEmpty", "For Each v In Array(1, 2) : Next : result = IsEmpty(v)", "True"},
  // Errors across calls: the first caller under On Error Resume Next goes on
  // after its call, the frames between it and the error ended; a callee's
  // own Resume Next stays its own.
  {"ResumeNextAfterFailedCall",
   "Function F(n) : F = 1 / n : End Function\nOn Error Resume Next\nx = 5\nx = F(0)\n"
   "result = x & \" \" & Err.Number",
   "5 11"},
  {"ResumeNextTwoFramesUp",
   "Function C(n) : C = 1 / n : End Function\nFunction B(n) : B = C(n) + 100 : End Function\n"
   "On Error Resume Next\ny = B(0)\nresult = \"[\" & y & \"]\" & Err.Number & \" \" & B(1)",
   "[]11 101"},
  {"ResumeNextInsideCallee",
   "Function G() : On Error Resume Next : G = 1 / 0 : G = 7 : End Function\nresult = G() + G()", "14"},
  {"CallerWithoutResumeNextAfterCallee",
   "Function G() : On Error Resume Next : x = 1 / 0 : G = 1 : End Function\nresult = G() & \"-\" & G()", "1-1"},
  // A local object ends when its procedure returns, before the caller goes on.
  {"LocalObjectEndsAtReturn",
   "Dim log\nClass T\n Sub Class_Terminate : log = log & \"t\" : End Sub\nEnd Class\n"
   "Sub S : Dim o : Set o = New T : log = log & \"s\" : End Sub\nS : log = log & \"r\" : result = log",
   "str"},
  // Calls reached through members, names and default members, nested.
  {"MemberCallsInCalls",
   "Class C\n Private m\n Property Let V(x) : m = x : End Property\n Property Get V : V = Twice(m) : End Property\n"
   " Function Twice(n) : Twice = n * 2 : End Function\n Public Default Function Item(i) : Item = V + i : End Function\n"
   "End Class\nFunction Make() : Set Make = New C : End Function\n"
   "Set o = Make() : o.V = 20 : result = o(2) & \" \" & o.V",
   "42 40"},
  {"ByRefThroughNestedCalls",
   "Sub Inc(v) : v = v + 1 : End Sub\nSub Twice(v) : Inc v : Inc v : End Sub\nn = 1 : Twice n : result = n", "3"},
  // "s = s & a & b" appends to s in place; the result is that of the chain.
  {"AppendChain", "s = \"a\"\nFor i = 1 To 3 : s = s & i & \",\" : Next\nresult = s", "a1,2,3,"},
  {"AppendChainOfNulls", "s = Null : s = s & Null & Null : result = IsNull(s)", "True"},
  {"AppendChainToANumber", "s = 5 : s = (s & 6) & Null & True : result = TypeName(s) & s", "String56True"},
  {"AppendChainReadsItsTarget", "s = \"ab\" : s = s & Len(s) & s : result = s", "ab2ab"},
  {"AppendChainToAField",
   "Class C\n Public T\n Sub Add(x) : T = T & x & \";\" : End Sub\nEnd Class\n"
   "Set o = New C : o.Add 1 : o.Add 2 : result = o.T",
   "1;2;"},
  {"AppendChainThatFailsLeavesTheTarget", "On Error Resume Next\ns = \"a\" : s = s & \"b\" & (1 / 0) : result = s",
   "a"},
  {"DeepRecursionInTheLoop",
   "Function Depth(n) : If n = 0 Then Depth = 0 Else Depth = 1 + Depth(n - 1)\nEnd Function\n"
   "result = Depth(5000)",
   "5000"},
};

// Makes one test of each row, named through ProgramCaseName. GoogleTest wants names unique within
// the suite and built of letters, digits and underscores. The table is read whole, so a new row
// needs no other change. Without this line the TEST_P body above would run for no row.
INSTANTIATE_TEST_SUITE_P(Language, ProgramTest, testing::ValuesIn(Programs), ProgramCaseName);

// Passes when Execute throws an EScriptError with both the number and the line of the row. A
// script that finishes reaches FAIL, which records the failure and returns from the test. An
// exception of another type is not caught here, so GoogleTest reports it as a failure of that row.
TEST_P(ErrorTest, RaisesTheNumberAtTheLine)
{
  // A new engine for each row keeps the variables, Option Explicit and Err of one script away from
  // the next. It is declared before the try block, so it still exists while the handler reads the
  // error.
  TEngine engine;
  try {
    // Errors in reading the script and errors in running it come out of this one call: CutShort
    // expects 1002 for text that ends too early, DivisionByZero expects 11 for a statement that
    // parsed and then failed.
    engine.Execute(GetParam().Program);
    FAIL() << "no error";
  } catch (const EScriptError& error) {
    // The description is printed beside a wrong number to tell which error came instead.
    EXPECT_EQ(error.Number(), GetParam().Number) << error.Description();
    EXPECT_EQ(error.Line(), GetParam().Line);
  }
}

const TErrorCase Errors[] = {
  {"DivisionByZero", "x = 1\nx = x / 0", 11, 2},
  {"TypeMismatch", "x = \"a\" * 2", 13, 1},
  {"SubscriptOutOfRange", "Dim a(2)\nx = a(3)", 9, 2},
  {"UndefinedVariable", "Option Explicit\nDim a\nb = 1", 500, 3},
  {"ObjectRequired", "Dim a\nSet a = 5", 424, 2},
  {"WrongArgumentCount", "Sub S(a)\nEnd Sub\nS 1, 2", 450, 3},
  {"FixedArray", "Dim a(2)\nReDim a(3)", 10, 2},
  {"NoSuchMember", "Class C\nEnd Class\nSet o = New C\no.Missing", 438, 4},
  {"CutShort", "x = (1 +\n", 1002, 1},
  {"ExpectedExpression", "x = (1 + )", 1023, 1},
  {"ExpectedEnd", "If x Then\nx = 1\n", 1014, 3},
  {"UnterminatedString", "x = \"abc", 1033, 1},
  {"ErrRaiseUncaught", "x = 1\nErr.Raise 5", 5, 2},
  {"TextAgainstLiteralNumber", "x = (\"abc\" = 5)", 13, 1},
  {"VariableAsStatement", "x = 42\nx", 13, 2},
  {"ForNotInitialized", "On Error Resume Next\nFor i = 1 / 0 To 2 : Next\nn = Err.Number\nOn Error GoTo 0\nErr.Raise n",
   92, 5},
  {"OutOfStackSpace", "Sub R : R : End Sub\nR", 28, 1},
  // An uncaught error keeps the line where it happened, frames deep.
  {"ErrorInNestedCall", "Sub A\nx = 1 / 0\nEnd Sub\nSub B\nA\nEnd Sub\nB", 11, 2},
  {"OutOfStackSpaceUnderResumeNext", "Sub R : On Error Resume Next : R : End Sub\nR\nR : Err.Raise Err.Number", 28, 3},
};

// The prefix Language is shared with the instantiation of ProgramTest. The fixtures differ, so the
// full test names stay apart even where both tables use the same row name, as with
// TextAgainstLiteralNumber.
INSTANTIATE_TEST_SUITE_P(Language, ErrorTest, testing::ValuesIn(Errors), ErrorCaseName);

} // namespace
