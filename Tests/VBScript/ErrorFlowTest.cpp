// Where scripts go on after errors (On Error Resume Next through the flow of
// control), the numbers of the errors the language raises itself and of
// those host objects report, and array elements passed to procedures.
#include "Platform/Kavlo.Platform.Dispatch.h"
#include "Support/VBScriptPrograms.h"
#include "VBScript/Kavlo.VBScript.Errors.h"
#include "VBScript/Kavlo.VBScript.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

using namespace Kavlo::Platform;
using Kavlo::Testing::ErrorCaseName;
using Kavlo::Testing::ErrorTest;
using Kavlo::Testing::ProgramCaseName;
using Kavlo::Testing::ProgramTest;
using Kavlo::Testing::RunProgram;
using Kavlo::Testing::TErrorCase;
using Kavlo::Testing::TProgramCase;
using Kavlo::VBScript::EScriptError;
using Kavlo::VBScript::ScriptErrorNumber;
using Kavlo::VBScript::TEngine;

namespace {

// Each row has a name, a program and the text its result must give. A variable never assigned
// joins as empty text, so "|11" means no branch ran, and 1 / 0 raises error 11. In
// ExitDoEndsTheForLoopsInside the first round has i = 1, appends "1" and leaves by Exit Do. In the
// second, 2 / 0 fails, so i keeps its 1, the body runs once and appends another "1", and Next
// raises 92: "11|92". With the old limit still in force, the loop would have gone on.
const TProgramCase ResumeNextPrograms[] = {
  // A failing last statement of a branch goes on after the whole statement.
  {"ThenBranchSkipsElse",
   "On Error Resume Next\nIf True Then\n r = \"then\"\n x = 1 / 0\nElse\n r = r & \"+else\"\nEnd If\n"
   "result = r & Err.Number",
   "then11"},
  {"ElseIfBranchSkipsElse",
   "On Error Resume Next\nx = 2\nIf x = 1 Then\n r = 1\nElseIf x = 2 Then\n r = \"elseif\" : y = 1 / 0\nElse\n"
   " r = r & \"+else\"\nEnd If\nresult = r",
   "elseif"},
  {"SingleLineIfSkipsElse",
   "On Error Resume Next\nIf True Then r = \"then\" : x = 1 / 0 Else r = r & \"+else\"\nresult = r", "then"},
  {"CaseBranchSkipsTheNextCase",
   "On Error Resume Next\nSelect Case 1\nCase 1\n r = \"one\" : x = 1 / 0\nCase 2\n r = r & \"+two\"\nCase Else\n"
   " r = r & \"+else\"\nEnd Select\nresult = r",
   "one"},
  {"NestedBranchSkipsOuterElse",
   "On Error Resume Next\nIf True Then\n If True Then x = 1 / 0\n r = \"after inner\"\nElse\n r = \"else\"\nEnd "
   "If\nresult = r",
   "after inner"},
  // Failing conditions.
  {"FailingIfConditionEntersTheBranch",
   "On Error Resume Next\nIf 1 / 0 Then\n r = \"then\"\nElse\n r = \"else\"\nEnd If\nresult = r & Err.Number",
   "then11"},
  {"FailingElseIfConditionEntersTheBranch",
   "On Error Resume Next\nIf False Then\n r = 1\nElseIf 1 / 0 Then\n r = \"elseif\"\nElse\n r = \"else\"\nEnd "
   "If\nresult = r",
   "elseif"},
  {"FailingCallInConditionEntersTheBranch",
   "Function F() : F = 1 / 0 : End Function\nOn Error Resume Next\nIf F() Then r = \"then\" Else r = \"else\"\nresult "
   "= r",
   "then"},
  {"FailingDoWhileEntersTheBody",
   "On Error Resume Next\nDo While 1 / 0\n n = n + 1\n If n = 3 Then Exit Do\nLoop\nresult = n", "3"},
  {"FailingDoUntilEntersTheBody",
   "On Error Resume Next\nDo Until 1 / 0\n n = n + 1\n If n = 2 Then Exit Do\nLoop\nresult = n", "2"},
  {"FailingLoopWhileLeaves", "On Error Resume Next\nDo\n n = n + 1\nLoop While 1 / 0\nresult = n & \"|\" & Err.Number",
   "1|11"},
  {"FailingLoopUntilLeaves", "On Error Resume Next\nDo\n n = n + 1\nLoop Until 1 / 0\nresult = n & \"|\" & Err.Number",
   "1|11"},
  {"WhileBodyErrorKeepsLooping", "On Error Resume Next\nWhile n < 3\n x = 1 / 0\n n = n + 1\nWend\nresult = n", "3"},
  // A loop whose start fails runs its body once and then fails at "Next".
  {"ForEachOverFailingCollection",
   "On Error Resume Next\nv = \"old\"\nFor Each v In 1 / 0\n n = n + 1 : seen = v\nNext\nresult = n & seen & "
   "Err.Number",
   "1old451"},
  {"ForEachOverEmpty", "On Error Resume Next\nFor Each v In Empty\n n = n + 1\nNext\nresult = n & \"|\" & Err.Number",
   "1|451"},
  {"ForWithFailingStart",
   "On Error Resume Next\ni = \"old\"\nFor i = 1 / 0 To 3\n n = n + 1 : seen = i\nNext\nresult = n & seen & Err.Number",
   "1old92"},
  {"ForWithFailingEnd", "On Error Resume Next\nFor i = 1 To \"x\"\n n = n + 1\nNext\nresult = n & \"|\" & Err.Number",
   "1|92"},
  {"ForWithFailingStep",
   "On Error Resume Next\nFor i = 1 To 3 Step 1 / 0\n n = n + 1\nNext\nresult = n & \"|\" & Err.Number", "1|92"},
  {"ExitForAfterFailedStart",
   "On Error Resume Next\nFor Each v In Empty\n Exit For\nNext\nFor Each v In Array(1, 2)\n n = n + v\nNext\n"
   "result = n & \"|\" & Err.Number",
   "3|451"},
  // "Exit Do" out of a For loop ends it: its next start that fails does not
  // go on with the limit and step of the last one.
  {"ExitDoEndsTheForLoopsInside",
   "On Error Resume Next\nFor k = 1 To 2\n Do\n  For i = k / (2 - k) To 3\n   n = n & i\n   If k = 1 Then Exit Do\n  "
   "Next\n"
   "  Exit Do\n Loop\nNext\nresult = n & \"|\" & Err.Number",
   "11|92"},
  // Select Case.
  {"FailingSelectValueRunsNoBranch",
   "On Error Resume Next\nSelect Case 1 / 0\nCase Empty\n r = \"empty\"\nCase Else\n r = \"else\"\nEnd Select\n"
   "result = r & \"|\" & Err.Number",
   "|11"},
  {"FailingCaseRunsItsBranch",
   "On Error Resume Next\nSelect Case 5\nCase 1 / 0\n r = \"failed case\"\nCase 5\n r = \"five\"\nEnd Select\nresult = "
   "r",
   "failed case"},
  {"FailingLaterCaseValueRunsItsBranch",
   "On Error Resume Next\nSelect Case 5\nCase 1\n r = \"one\"\nCase 2, 1 / 0, 5\n r = \"second\"\nCase 5\n r = "
   "\"five\"\n"
   "End Select\nresult = r",
   "second"},
  // Assignments and calls.
  {"FailingAssignmentIsSkipped",
   "Function F() : n = n + 1 : F = 1 : End Function\nOn Error Resume Next\nx = 7\nx = 1 / 0 + F()\n"
   "result = x & \"|\" & n",
   "7|"},
  {"CalleeWithoutHandlerReturnsToTheCallers",
   "Dim trace\nSub Inner\n x = 1 / 0\n trace = \"inner went on\"\nEnd Sub\nOn Error Resume Next\nInner\n"
   "result = trace & Err.Number",
   "11"},
  {"OnErrorGoto0ClearsErr", "On Error Resume Next\nErr.Raise 7\nOn Error GoTo 0\nresult = Err.Number & Err.Description",
   "0"},
  {"ErrorInWithObjectEntersTheBlock", "On Error Resume Next\nWith 5\n n = 1\nEnd With\nresult = n & \"|\" & Err.Number",
   "1|424"},
  // A call of a function nobody defined names it.
  {"UnknownFunctionInExpression", "On Error Resume Next\nx = Sign(-3)\nresult = Err.Number & \"|\" & Err.Description",
   "13|Type mismatch: 'Sign'"},
  {"UnknownFunctionCalled",
   "Sub S\n Call Missing(1, 2)\nEnd Sub\nOn Error Resume Next\nS\nresult = Err.Number & \"|\" & Err.Description",
   "13|Type mismatch: 'Missing'"},
};

// Googletest needs test names that are unique within a table and made of letters, digits and
// underscores, so a new row's name has to keep to that.
INSTANTIATE_TEST_SUITE_P(ResumeNext, ProgramTest, testing::ValuesIn(ResumeNextPrograms), ProgramCaseName);

const TErrorCase RaisedErrors[] = {
  {"UnqualifiedMemberOutsideWith", "x = 1\ny = .Name", 505, 2},
  {"UnqualifiedAssignmentOutsideWith", "x = 1\n.Name = 2", 505, 2},
  {"MemberCallOnNothing", "Set o = Nothing\no.Run", 424, 2},
  {"MemberReadOnNothing", "Set o = Nothing\nx = o.Value", 424, 2},
  {"MemberAssignmentOnNothing", "Set o = Nothing\no.Value = 1", 424, 2},
  {"MemberSetOnNothing", "Set o = Nothing\nSet o.Value = Nothing", 424, 2},
  {"ElementAssignmentOnNothing", "Set o = Nothing\no(0) = 5", 13, 2},
  {"IsWithANumber", "Set o = Nothing\nx = 1 Is o", 424, 2},
  {"WithANumber", "x = 1\nWith 5\nEnd With", 424, 2},
  {"WithAString", "With \"text\"\nEnd With", 424, 1},
  {"WithEmpty", "With Empty\nEnd With", 424, 1},
  {"WithNull", "With Null\nEnd With", 424, 1},
  {"WithABoolean", "With True\nEnd With", 424, 1},
  {"WithNothingMemberUsed", "With Nothing\n x = 1\n y = .Value\nEnd With", 424, 3},
  {"WithMissingMember", "Class C\nEnd Class\nWith New C\n .Missing\nEnd With", 438, 4},
  {"ForEachOverEmpty", "For Each v In Empty\nNext", 451, 1},
  {"UBoundOfDynamicArrayNeverSized", "Dim a()\nx = UBound(a)", 9, 2},
  {"LBoundOfErasedArray", "ReDim a(2)\nErase a\nx = LBound(a)", 9, 3},
  {"ElementOfDynamicArrayNeverSized", "Dim a()\nx = a(0)", 9, 2},
};

INSTANTIATE_TEST_SUITE_P(Raised, ErrorTest, testing::ValuesIn(RaisedErrors), ErrorCaseName);

// These rows check when a changed parameter reaches the array element it came from. In
// IndexesAreEvaluatedOnce the index function runs once, so a(0) and n are both 1 and give "11";
// working the index out again to write back would give "12". In CalleeShrinkingTheArray element 5
// is gone by the time x is set, so the 9 must not turn up in a(0), which stays empty: "0|".
// Parentheses around an argument make it an expression, so nothing is written back.
const TProgramCase ArrayPrograms[] = {
  {"ElementByRefIsWrittenBack", "Sub Inc(x) : x = x + 1 : End Sub\nDim a(2)\na(1) = 5\nInc a(1)\nresult = a(1)", "6"},
  {"ElementOfTwoDimensionsInAFunctionCall",
   "Function Twice(x) : x = x * 2 : Twice = x : End Function\nDim m(1, 1)\nm(1, 0) = 3\ny = Twice(m(1, 0)) + 1\n"
   "result = m(1, 0) & \" \" & y",
   "6 7"},
  {"ElementByValStaysAsItWas", "Sub Inc(ByVal x) : x = x + 1 : End Sub\nDim a(0)\na(0) = 1\nInc a(0)\nresult = a(0)",
   "1"},
  {"ParenthesizedElementPassesByValue", "Sub Inc(x) : x = x + 1 : End Sub\na = Array(1)\nInc (a(0))\nresult = a(0)",
   "1"},
  {"ElementToAClassMethod",
   "Class C\n Sub Inc(x) : x = x + 1 : End Sub\nEnd Class\nSet o = New C\na = Array(1, 2)\no.Inc a(1)\nresult = a(1)",
   "3"},
  {"ElementOfALocalArray",
   "Sub Inc(x) : x = x & \"!\" : End Sub\nFunction F() : Dim a(1) : a(0) = \"hi\" : Inc a(0) : F = a(0) : End "
   "Function\n"
   "result = F()",
   "hi!"},
  {"IndexesAreEvaluatedOnce",
   "Dim n\nFunction NextIndex() : n = n + 1 : NextIndex = 0 : End Function\nSub Inc(x) : x = x + 1 : End Sub\nDim "
   "a(0)\n"
   "Inc a(NextIndex())\nresult = a(0) & n",
   "11"},
  {"CalleeShrinkingTheArray",
   "Dim a\nSub S(x) : ReDim a(0) : x = 9 : End Sub\nReDim a(5)\nS a(5)\nresult = UBound(a) & \"|\" & a(0)", "0|"},
  {"DefaultMemberOfAnObjectIsNotWrittenBack",
   "Class C\n Public Default Property Get Item(i) : Item = i * 10 : End Property\nEnd Class\n"
   "Sub Inc(x) : x = x + 1 : End Sub\nSet o = New C\nInc o(2)\nresult = o(2)",
   "20"},
  {"ReDimPreserveOfDynamicArrayNeverSized", "Dim a()\nReDim Preserve a(1, 2)\nresult = UBound(a, 2)", "2"},
  {"ForEachOverDynamicArrayNeverSized", "Dim a()\nFor Each v In a : n = n + 1 : Next\nresult = n & IsArray(a)", "True"},
  {"EmptyArrayHasBounds", "a = Array()\nresult = UBound(a) & LBound(a)", "-10"},
};

// ProgramTest runs this table as well as the one above, so the first argument has to differ from
// ResumeNext to keep the two sets of tests apart.
INSTANTIATE_TEST_SUITE_P(ArrayArguments, ProgramTest, testing::ValuesIn(ArrayPrograms), ProgramCaseName);

// A host object whose method "Fail(code)" answers the status code given and
// "Throw" an exception record with every detail.
class TFailing : public IDispatch
{
public:
  HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<DISPID> ids) override
  {
    // Names are compared exactly, so a script has to write Fail and Throw just like this. Any
    // other spelling gets DISPID_UNKNOWN and the status for an unknown name.
    ids[0] = names[0] == "Fail" ? 1 : names[0] == "Throw" ? 2 : DISPID_UNKNOWN;
    return ids[0] == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
  }
  TDispMemberKind GetMemberKind(DISPID) override { return TDispMemberKind::dmkMethod; }
  HRESULT Invoke(DISPID member, TDispatchFlags, TDispParams& params, Variant*, TExcepInfo* info,
                 std::uint32_t*) override
  {
    // The script's number becomes the status of the call itself, and the exception record stays
    // untouched. Both methods read the first argument, so a script must pass one.
    if (member == 1)
      return static_cast<HRESULT>(params.Args[0].AsInteger());
    // The script's number goes into the record this time, next to fixed texts that the tests look
    // for again in Err.
    info->SCode = static_cast<HRESULT>(params.Args[0].AsInteger());
    info->Description = "the host's text";
    info->Source = "Host.Source";
    info->HelpFile = "host.chm";
    info->HelpContext = 42;
    // This status tells the caller to take the error from the record. With another status the
    // details filled in above would not count.
    return DISP_E_EXCEPTION;
  }
};

// Runs a program in a fresh engine that knows the object as Host, so no error is left over from an
// earlier program. CStr turns a numeric result into text, which lets all callers compare strings.
// The program must trap its own errors, or the exception leaves this function before result is
// read.
std::string RunWithFailingHost(const std::string& program)
{
  TEngine engine;
  engine.AddNamedItem("Host", std::make_shared<TFailing>(), false);
  engine.Execute(program);
  return engine.Evaluate("CStr(result)").AsString();
}

TEST(HostErrorTest, KeepsEveryDetailOfTheExceptionRecord)
{
  // &H800A0035& has the language's own facility, so the error number is its low word, hexadecimal
  // 35, which is 53. The ampersand at the end marks the literal as a Long.
  EXPECT_EQ(RunWithFailingHost("On Error Resume Next\nHost.Throw &H800A0035&\n"
                               "result = Err.Number & \"|\" & Err.Description & \"|\" & Err.Source & \"|\" & "
                               "Err.HelpFile & \"|\" & Err.HelpContext"),
            "53|the host's text|Host.Source|host.chm|42");
  // A status code of its own stays as it is.
  EXPECT_EQ(RunWithFailingHost("On Error Resume Next\nHost.Throw &H80004005&\nresult = Hex(Err.Number)"), "80004005");
}

TEST(HostErrorTest, AnUncaughtHostErrorKeepsItsDetails)
{
  TEngine engine;
  engine.AddNamedItem("Host", std::make_shared<TFailing>(), false);
  try {
    // With no handler the record's details have to travel in the C++ exception. The status for
    // lack of memory is turned into 7 here too, and the line is that of the host call.
    engine.Execute("x = 1\nHost.Throw &H8007000E&");
    FAIL() << "no error";
  } catch (const EScriptError& error) {
    EXPECT_EQ(error.Number(), 7);
    EXPECT_EQ(error.Line(), 2);
    EXPECT_EQ(error.HelpFile(), "host.chm");
    EXPECT_EQ(error.HelpContext(), 42);
  }
}

// A status code and the error number that a script must see for it.
struct TStatusCase
{
  // Kept unsigned so that the table can use the usual hexadecimal form; codes with the top bit set
  // don't fit a signed 32-bit value without a cast.
  std::uint32_t Status;
  // Signed, because a code that is passed on unchanged shows up in Err.Number as a negative
  // number: 0x80004005 becomes -2147467259.
  int Number;
};

class StatusCodeTest : public testing::TestWithParam<TStatusCase>
{};

// Checks one code along three ways that must agree: the conversion function called directly, a
// status returned by a host method, and a status inside an exception record.
TEST_P(StatusCodeTest, BecomesTheLanguagesErrorNumber)
{
  const auto status = static_cast<HRESULT>(GetParam().Status);
  // HRESULT is signed, so std::to_string writes these codes into the scripts below as negative
  // decimal numbers, not in hexadecimal.
  EXPECT_EQ(ScriptErrorNumber(status), GetParam().Number);
  // The same through a host call's status and through an exception record.
  EXPECT_EQ(RunWithFailingHost("On Error Resume Next\nHost.Fail " + std::to_string(status) + "\nresult = Err.Number"),
            std::to_string(GetParam().Number));
  // Throw also fills in a description and a source, and these must not change the number.
  EXPECT_EQ(RunWithFailingHost("On Error Resume Next\nHost.Throw " + std::to_string(status) + "\nresult = Err.Number"),
            std::to_string(GetParam().Number));
}

// Several codes may share a number: access denied, a write-protected disk and a lock violation all
// become 70. Codes in the language's own facility give their low word, so 0x800A01AD becomes
// hexadecimal 1AD, which is 429. A code with no number of its own is kept whole, as the last row
// shows, and so are E_ABORT and E_FAIL.
const TStatusCase StatusCodes[] = {
  {0x80004001u, 445},                           // E_NOTIMPL
  {0x80004002u, 430},                           // E_NOINTERFACE
  {0x80004004u, static_cast<int>(0x80004004u)}, // E_ABORT
  {0x80004005u, static_cast<int>(0x80004005u)}, // E_FAIL
  {0x8007000Eu, 7},                             // E_OUTOFMEMORY
  {0x80070057u, 5},                             // E_INVALIDARG
  {0x80070005u, 70},                            // E_ACCESSDENIED
  {0x80020001u, 438},                           // DISP_E_UNKNOWNINTERFACE
  {0x80020003u, 438},                           // DISP_E_MEMBERNOTFOUND
  {0x80020004u, 448},                           // DISP_E_PARAMNOTFOUND
  {0x80020005u, 13},                            // DISP_E_TYPEMISMATCH
  {0x80020006u, 438},                           // DISP_E_UNKNOWNNAME
  {0x8002000Au, 6},                             // DISP_E_OVERFLOW
  {0x8002000Bu, 9},                             // DISP_E_BADINDEX
  {0x8002000Du, 10},                            // DISP_E_ARRAYISLOCKED
  {0x8002000Eu, 450},                           // DISP_E_BADPARAMCOUNT
  {0x80020011u, 451},                           // DISP_E_NOTACOLLECTION
  {0x80020012u, 11},                            // DISP_E_DIVBYZERO
  {0x8002802Fu, 453},                           // TYPE_E_DLLFUNCTIONNOTFOUND
  {0x80028CA3u, 322},                           // TYPE_E_CANTCREATETMPFILE
  {0x80030002u, 432},                           // STG_E_FILENOTFOUND
  {0x80030003u, 76},                            // STG_E_PATHNOTFOUND
  {0x80030004u, 67},                            // STG_E_TOOMANYOPENFILES
  {0x80030005u, 70},                            // STG_E_ACCESSDENIED
  {0x80030008u, 7},                             // STG_E_INSUFFICIENTMEMORY
  {0x80030013u, 70},                            // STG_E_DISKISWRITEPROTECTED
  {0x80030020u, 75},                            // STG_E_SHAREVIOLATION
  {0x80030021u, 70},                            // STG_E_LOCKVIOLATION
  {0x80030050u, 58},                            // STG_E_FILEALREADYEXISTS
  {0x80030070u, 61},                            // STG_E_MEDIUMFULL
  {0x800300FCu, 53},                            // STG_E_INVALIDNAME
  {0x80030101u, 70},                            // STG_E_NOTCURRENT
  {0x80040154u, 429},                           // REGDB_E_CLASSNOTREG
  {0x80080005u, 429},                           // CO_E_SERVER_EXEC_FAILURE
  {0x800706BAu, 462},                           // RPC_S_SERVER_UNAVAILABLE
  {0x800A0035u, 53},                            // the language's own facility: its low word
  {0x800A01ADu, 429},
  {0x80001234u, static_cast<int>(0x80001234u)}, // unknown: kept
};

// No naming function is given, so googletest numbers these tests by their row, from 0. A row put
// in the middle changes the names of all that follow.
INSTANTIATE_TEST_SUITE_P(ErrorFlow, StatusCodeTest, testing::ValuesIn(StatusCodes));

TEST(ErrRaiseTest, KeepsWhatTheCallLeavesOut)
{
  // The second Raise gives a number only. Err is not cleared in between, so source, description,
  // help file and help context stay from the first call; the 7 at the end is that help context and
  // not an error number.
  EXPECT_EQ(RunProgram("On Error Resume Next\nErr.Raise 1, \"src\", \"desc\", \"help.chm\", 7\nErr.Raise 5\n"
                       "result = Err.Number & \"|\" & Err.Source & \"|\" & Err.Description & \"|\" & Err.HelpFile & "
                       "\"|\" & Err.HelpContext"),
            "5|src|desc|help.chm|7");
  // Raise translates a status code just as a host error is translated. Nothing was in Err before,
  // so the description is the language's own text for error 7.
  EXPECT_EQ(RunProgram("On Error Resume Next\nErr.Raise &H8007000E&\nresult = Err.Number & \"|\" & Err.Description"),
            "7|Out of memory");
  // &H10000& is 65536, one more than 16 bits can hold. Raise refuses it, and the script sees error
  // 5 in place of the number it asked for.
  EXPECT_EQ(RunProgram("On Error Resume Next\nErr.Raise &H10000&\nresult = Err.Number"), "5");
}

} // namespace
