// The built-in functions through the interpreter: their results with the
// kind of value they give, and the errors they raise.
#include "Support/VBScriptPrograms.h"
#include "VBScript/Kavlo.VBScript.Dictionary.h"
#include "VBScript/Kavlo.VBScript.HostObjects.h"
#include "VBScript/Kavlo.VBScript.h"

#include <gtest/gtest.h>

using Kavlo::Platform::IDispatchPtr;
using Kavlo::Testing::ProgramCaseName;
using Kavlo::Testing::RunProgram;
using Kavlo::Testing::TDictionaryHost;
using Kavlo::Testing::TProgramCase;
using Kavlo::VBScript::EScriptError;
using Kavlo::VBScript::TEngine;

namespace {

// The value of an expression as "<TypeName> <text>".
std::string Describe(TEngine& engine, const std::string& expression)
{
  // Storing the value first means the expression is evaluated once, though its type and its text
  // are both read. The assignment has no Set, so this is for plain values, not objects.
  engine.Execute("Dim value_ : value_ = " + expression);
  return engine.Evaluate("TypeName(value_) & \" \" & value_").AsString();
}

// Expression is VBScript source; Result is what Describe makes of it, so "Long 3" checks the type
// as well as the value.
struct TValueCase
{
  const char* Expression;
  const char* Result;
};

class BuiltinValueTest : public testing::TestWithParam<TValueCase>
{};

TEST_P(BuiltinValueTest, GivesItsValue)
{
  TEngine engine;
  // Each case has a new engine, so no variable or locale setting leaks into the next. The
  // expression is printed because the instances are only numbered.
  EXPECT_EQ(Describe(engine, GetParam().Expression), GetParam().Result) << GetParam().Expression;
}

// Some literals are split, or spell a letter as \x45, because a C++ hex escape swallows every hex
// digit after it: "\xAC" followed directly by "ba" would be one escape. In the Replace case the
// result begins at the start position: from 3 on the text is "bXcX", and one replacement gives
// "b-cX". Split with limit 3 leaves the rest unsplit, hence ",c" as the last part.
const TValueCase Texts[] = {
  // Lengths and positions count UTF-16 code units.
  {"Len(\"a\" & ChrW(&H20AC) & \"b\")", "Long 3"},
  {"Mid(\"h\" & ChrW(&HE9) & \"llo\", 2, 3)", "String \xC3\xA9ll"},
  {"InStr(1, \"STRA\xC3\x9F\x45\", \"\xC3\x9F\x65\", 1)", "Long 5"},
  {"InStr(1, \"\xC3\x89T\xC3\x89\", \"\xC3\xa9t\", vbTextCompare)", "Long 1"},
  {"InStrRev(\"a-b-c\", \"-\")", "Long 4"},
  {"InStrRev(\"a-b-c\", \"-\", 3)", "Long 2"},
  {"Replace(\"aXbXcX\", \"x\", \"-\", 3, 1, vbTextCompare)", "String b-cX"},
  {"Join(Split(\"a,b,,c\", \",\", 3), \"|\")", "String a|b|,c"},
  {"UBound(Split(\"\"))", "Long -1"},
  {"Join(Filter(Array(\"one\", \"two\", \"three\"), \"T\", False, vbTextCompare))", "String one"},
  {"StrReverse(\"ab\" & ChrW(&H20AC))",
   "String \xE2\x82\xAC"
   "ba"},
  {"StrComp(\"abc\", \"ABD\", vbTextCompare)", "Integer -1"},
  {"String(3, 65) & String(2, \"xy\")", "String AAAxx"},
  {"Escape(\"a b\" & ChrW(&HE9) & ChrW(&H20AC))", "String a%20b%E9%u20AC"},
  {"Unescape(\"%u20AC%41%zz\")",
   "String \xE2\x82\xAC"
   "A%zz"},
  {"AscW(ChrW(&H20AC))", "Integer 8364"},
  {"Trim(\"  a b  \") & \"|\"", "String a b|"},
  {"IsNull(Left(Null, 2))", "Boolean True"},
};

// Halves round to the even neighbour: 2.5 and 3.5 give 2 and 4, sum 6, where rounding up would
// give 7. Hex shows the width of the type: -1 fits an Integer and gives four digits, -32769 needs
// a Long and gives eight. RGB caps a component at 255: 1 + 2 * 256 + 255 * 65536 = 16712193. Int
// goes down to -3 where Fix cuts to -2.
const TValueCase Numbers[] = {
  {"Hex(-1) & \" \" & Hex(-32769) & \" \" & Oct(8)", "String FFFF FFFF7FFF 10"},
  {"Round(2.5) + Round(3.5)", "Double 6"},
  {"Round(0.125, 2)", "Double 0.12"},
  {"CInt(2.5) + CInt(3.5)", "Integer 6"},
  {"CLng(\"&HFF\")", "Long 255"},
  {"Int(-2.5) & \" \" & Fix(-2.5)", "String -3 -2"},
  {"Abs(CCur(-2.5))", "Currency 2.5"},
  {"Sgn(-0.1)", "Integer -1"},
  {"Sqr(16)", "Double 4"},
  {"Exp(0) + Log(1)", "Double 1"},
  {"Atn(1) * 4 > 3.14159", "Boolean True"},
  {"RGB(1, 2, 300)", "Long 16712193"},
  {"FormatNumber(-1234567.891)", "String -1,234,567.89"},
  {"FormatNumber(0.5, 0)", "String 0"},
  {"FormatNumber(0.25, , 0)", "String .25"},
  {"FormatNumber(-5, 1, , -1, 0)", "String (5.0)"},
  {"FormatCurrency(-1234.5)", "String ($1,234.50)"},
  {"FormatPercent(0.1234, 1)", "String 12.3%"},
  {"IsNumeric(\" 12e3 \") And Not IsNumeric(\"12a\")", "Boolean True"},
  {"VarType(Array(1)) = vbArray + vbVariant", "Boolean True"},
};

// Parts out of range carry over: month 14 of 2000 is February 2001, and its day 0 is January 31.
// DateAdd instead clamps to the month's last day. DateDiff counts boundaries crossed, not time
// elapsed, so two hours across midnight are 1 day. In the last case 10 PM on 12/28/1899 is stored
// as about -2.917; one hour later is -2.958, further from zero, so simply adding 1/24 would go
// back to 9 PM. The expected texts depend on a new engine starting in locale 1033, with the month
// first.
const TValueCase Dates[] = {
  {"DateSerial(2000, 14, 0)", "Date 1/31/2001"},
  {"DateSerial(49, 1, 1)", "Date 1/1/1949"},
  {"DateAdd(\"m\", 1, #1/31/2000#)", "Date 2/29/2000"},
  {"DateAdd(\"yyyy\", -1, #2/29/2000#)", "Date 2/28/1999"},
  {"DateAdd(\"h\", 30, #1/1/2000#)", "Date 1/2/2000 6:00:00 AM"},
  {"DateDiff(\"d\", #12/31/1999 11:00:00 PM#, #1/1/2000 1:00:00 AM#)", "Long 1"},
  {"DateDiff(\"m\", #1/31/2000#, #2/1/2000#)", "Long 1"},
  {"DateDiff(\"ww\", #1/1/2000#, #1/3/2000#, vbMonday)", "Long 1"},
  {"DatePart(\"ww\", #12/31/2000#, vbMonday, vbFirstFourDays)", "Integer 52"},
  {"DatePart(\"ww\", #1/1/2021#, vbMonday, vbFirstFourDays)", "Integer 53"},
  {"DatePart(\"y\", #3/1/2000#)", "Integer 61"},
  {"Weekday(#1/1/2000#, vbMonday)", "Integer 6"},
  {"WeekdayName(1, True, vbMonday) & MonthName(2)", "String MonFebruary"},
  {"TimeSerial(25, -1, 0)", "Date 12/31/1899 12:59:00 AM"},
  {"Hour(#6:30:00 PM#) & \":\" & Minute(0.5 + 1 / 1440)", "String 18:1"},
  {"Year(DateValue(\"2026-03-30 14:30\")) & TimeValue(\"2026-03-30 14:30\")", "String 20262:30:00 PM"},
  // English month names, long and abbreviated, a weekday before them ignored.
  {"DateValue(\"March 5, 2024\")", "Date 3/5/2024"},
  {"CDate(\"Mar 5, 2024\")", "Date 3/5/2024"},
  {"DateValue(\"5 March 2024\")", "Date 3/5/2024"},
  {"CDate(\"Tuesday, March 5, 2024\")", "Date 3/5/2024"},
  {"DateValue(\"tue, 5-mar-24\")", "Date 3/5/2024"},
  {"CDate(\"Mar. 5, 2024 2:30 PM\")", "Date 3/5/2024 2:30:00 PM"},
  {"#December 31, 1999#", "Date 12/31/1999"},
  {"Year(DateValue(\"March 5\")) = Year(Date)", "Boolean True"},
  {"IsDate(\"March 32, 2024\") & IsDate(\"Smarch 5, 2024\") & IsDate(\"Tuesday\")", "String FalseFalseFalse"},
  {"FormatDateTime(#3/15/2026 2:05:09 PM#, vbLongDate)", "String Sunday, March 15, 2026"},
  {"FormatDateTime(#3/15/2026 2:05:09 PM#, vbShortTime)", "String 14:05"},
  {"FormatDateTime(#3/15/2026 2:05:09 PM#)", "String 3/15/2026 2:05:09 PM"},
  // Before 30 December 1899 the time still counts forward from midnight.
  {"DateAdd(\"h\", 1, #12/28/1899 10:00:00 PM#)", "Date 12/28/1899 11:00:00 PM"},
};

// The first argument prefixes the test names and must differ between tables of one fixture.
// Instances are numbered from 0 by row, so a row inserted in the middle renames those after it.
INSTANTIATE_TEST_SUITE_P(Texts, BuiltinValueTest, testing::ValuesIn(Texts));
INSTANTIATE_TEST_SUITE_P(Numbers, BuiltinValueTest, testing::ValuesIn(Numbers));
INSTANTIATE_TEST_SUITE_P(Dates, BuiltinValueTest, testing::ValuesIn(Dates));

// Number is the VBScript error number, the one a script would see in Err.Number.
struct TBuiltinErrorCase
{
  const char* Statement;
  int Number;
};

class BuiltinErrorTest : public testing::TestWithParam<TBuiltinErrorCase>
{};

TEST_P(BuiltinErrorTest, RaisesItsError)
{
  TEngine engine;
  try {
    engine.Execute(GetParam().Statement);
    // FAIL records the failure and returns from the test; it does not land in the catch below. An
    // exception of another type is left to gtest, which fails the test.
    FAIL() << "no error from " << GetParam().Statement;
  } catch (const EScriptError& error) {
    EXPECT_EQ(error.Number(), GetParam().Number) << GetParam().Statement << ": " << error.Description();
  }
}

// The numbers are VBScript's own: 5 invalid procedure call or argument, 6 overflow, 13 type
// mismatch, 94 invalid use of Null, 429 object cannot be created, 450 wrong number of arguments.
// CInt(32767.5) overflows because it rounds to 32768, one above the largest Integer. CreateObject
// fails even for the dictionary, as this engine was given no object factory; DictionaryTest
// supplies one.
const TBuiltinErrorCase BuiltinErrors[] = {
  {"x = Mid(\"abc\", 0)", 5},
  {"x = Left(\"abc\", -1)", 5},
  {"x = InStr(1, \"a\", \"b\", 2)", 5},
  {"x = Replace(\"a\", Null, \"b\")", 94},
  {"x = Split(\"a\", \",\", -2)", 5},
  {"x = Join(\"text\")", 13},
  {"x = ChrW(65536)", 5},
  {"x = Asc(\"\")", 5},
  {"x = CInt(32767.5)", 6},
  {"x = CByte(\"-1\")", 6},
  {"x = CDbl(\"True\")", 13},
  {"x = Sqr(-1)", 5},
  {"x = Log(0)", 5},
  {"x = UBound(1)", 13},
  {"x = DateSerial(10000, 1, 1)", 5},
  {"x = DateAdd(\"x\", 1, Now)", 5},
  {"x = DatePart(\"ww\", Now, 8)", 5},
  {"x = DateValue(44000)", 13},
  {"x = DateValue(\"February 30, 2024\")", 13},
  {"x = FormatDateTime(Now, 5)", 5},
  {"x = FormatNumber(Null)", 13},
  {"x = SetLocale(99999)", 447},
  {"x = CreateObject(\"Scripting.Dictionary\")", 429},
  {"x = Len()", 450},
};

INSTANTIATE_TEST_SUITE_P(Builtins, BuiltinErrorTest, testing::ValuesIn(BuiltinErrors));

TEST(BuiltinTypeTest, TypeNameOfAHostsValueMatchesItsVarType)
{
  TEngine engine;
  // Kind reports on its parameter, so the value under test comes from C++ through Call and not
  // from a VBScript literal.
  engine.Execute("Function Kind(v) : Kind = TypeName(v) & \" \" & VarType(v) : End Function");
  // The C++ width decides the type: 64 bits give LongLong, while VBScript's Long has 32.
  const std::vector<std::pair<Kavlo::Platform::Variant, std::string>> cases{
    {Kavlo::Platform::Variant(std::int64_t{7}), "LongLong 20"},
    {Kavlo::Platform::Variant(std::int32_t{7}), "Long 3"},
  };
  // The binding copies each pair, so &value points to a Variant that is not const. The pointer and
  // the count 1 form an argument list of one.
  for (auto [value, kind] : cases)
    EXPECT_EQ(engine.Call("Kind", {&value, 1}).AsString(), kind);
}

TEST(BuiltinStateTest, RndRepeatsItsSequenceAfterTheSameNegativeSeed)
{
  TEngine engine;
  // A negative argument reseeds the generator, so each run starts from the same state. Rnd(0)
  // repeats the latest number without advancing.
  const std::string sequence = "x = Rnd(-3) : s = Rnd() & \" \" & Rnd() & \" \" & Rnd(0)";
  engine.Execute(sequence + " : first = s");
  // By now the generator has moved on, so only the reseeding can bring the same numbers back. The
  // first run's text survives in the global "first", while s is overwritten.
  engine.Execute(sequence);
  EXPECT_EQ(engine.Evaluate("s").AsString(), engine.Evaluate("first").AsString());
  EXPECT_EQ(engine.Evaluate("TypeName(Rnd)").AsString(), "Single");
  // Randomize mixes the number into the state the generator is in.
  engine.Execute("x = Rnd(-1) : Randomize 7 : a = Rnd() : x = Rnd(-1) : Randomize 8 : b = Rnd()");
  // Rnd(-1) before each Randomize gives both the same starting state, so a difference can come
  // only from 7 against 8.
  EXPECT_NE(engine.Evaluate("a").AsString(), engine.Evaluate("b").AsString());
}

// SetLocale returns the locale it replaces, which is why the first call gives 1033, although it
// switches to German, 1031. Called without an argument it goes back to the default. The checks
// build on each other and must keep their order.
TEST(BuiltinStateTest, EachEngineKeepsItsOwnLocale)
{
  TEngine first;
  TEngine second;
  EXPECT_EQ(first.Evaluate("SetLocale(\"de-de\")").AsInteger(), 1033);
  EXPECT_EQ(first.Evaluate("GetLocale()").AsInteger(), 1031);
  // Asked while the first engine is still German; a locale shared between engines would show up
  // here as 1031.
  EXPECT_EQ(second.Evaluate("GetLocale()").AsInteger(), 1033);
  EXPECT_EQ(first.Evaluate("SetLocale()").AsInteger(), 1031);
  EXPECT_EQ(first.Evaluate("GetLocale()").AsInteger(), 1033);
}

class DictionaryTest : public testing::TestWithParam<TProgramCase>
{};

TEST_P(DictionaryTest, GivesItsResult)
{
  // The host factory serves both CreateObject and New Bag. A script error that the program does
  // not handle leaves RunProgram as an exception and fails the test, so programs that expect an
  // error begin with On Error Resume Next.
  EXPECT_EQ(RunProgram(GetParam().Program, std::make_shared<TDictionaryHost>()), GetParam().Result)
    << GetParam().Program;
}

// Results are often several values run together: "50" is error 5 followed by CompareMode 0, "b0"
// the remaining key b and then the count after RemoveAll, "IntegerxStringy" two keys with their
// types and items. That last case also shows that 1 and "1" are different keys, whereas 1, 1.0 and
// CLng(1) are the same one. Assigning to a missing key adds it, as d("c") = 3 does, and a rejected
// duplicate leaves the old item in place.
const TProgramCase DictionaryPrograms[] = {
  {"KeepsTheOrderOfAdding",
   "Set d = CreateObject(\"Scripting.Dictionary\")\nd.Add \"b\", 1 : d.Add \"a\", 2 : d(\"c\") = 3\n"
   "result = Join(d.Keys, \",\") & \"=\" & Join(d.Items, \",\") & \" \" & d.Count",
   "b,a,c=1,2,3 3"},
  {"ForEachWalksTheKeys",
   "Set d = CreateObject(\"Scripting.Dictionary\")\nd.Add 1, \"x\" : d.Add \"1\", \"y\"\n"
   "For Each k In d : result = result & TypeName(k) & d(k) : Next",
   "IntegerxStringy"},
  {"NumbersOfAnyKindAreOneKey",
   "Set d = CreateObject(\"Scripting.Dictionary\")\nd.Add 1, \"int\"\nresult = d.Exists(1.0) & d.Exists(CLng(1)) & "
   "d.Exists(\"1\")",
   "TrueTrueFalse"},
  {"ReadingAMissingKeyAddsIt",
   "Set d = CreateObject(\"Scripting.Dictionary\")\nx = d(\"k\")\nresult = d.Count & IsEmpty(d(\"k\"))", "1True"},
  {"TextCompareIgnoresCase",
   "Set d = CreateObject(\"Scripting.Dictionary\")\nd.CompareMode = vbTextCompare\nd.Add \"Key\", 1\n"
   "result = d.Exists(\"KEY\") & d(\"kEy\")",
   "True1"},
  {"KeyRenames",
   "Set d = CreateObject(\"Scripting.Dictionary\")\nd.Add \"a\", 1\nd.Key(\"a\") = \"z\"\n"
   "result = d.Exists(\"a\") & d(\"z\")",
   "False1"},
  {"RemoveAndRemoveAll",
   "Set d = CreateObject(\"Scripting.Dictionary\")\nd.Add \"a\", 1 : d.Add \"b\", 2\nd.Remove \"a\"\n"
   "result = Join(d.Keys) : d.RemoveAll : result = result & d.Count",
   "b0"},
  {"ObjectsAreKeysByIdentity",
   "Set d = CreateObject(\"Scripting.Dictionary\")\nSet o = New Bag : Set p = New Bag\nd.Add o, 1\n"
   "result = d.Exists(o) & d.Exists(p) & TypeName(o)",
   "TrueFalseDictionary"},
  {"DuplicateKeyIs457",
   "On Error Resume Next\nSet d = CreateObject(\"Scripting.Dictionary\")\nd.Add \"a\", 1 : d.Add \"a\", 2\n"
   "result = Err.Number & \" \" & d(\"a\")",
   "457 1"},
  {"RemovingAMissingKeyIs32811",
   "On Error Resume Next\nSet d = CreateObject(\"Scripting.Dictionary\")\nd.Remove \"a\"\nresult = Err.Number",
   "32811"},
  {"CompareModeOnlyWhileEmpty",
   "On Error Resume Next\nSet d = CreateObject(\"Scripting.Dictionary\")\nd.Add \"a\", 1\nd.CompareMode = 1\n"
   "result = Err.Number & d.CompareMode",
   "50"},
  {"OtherNamesCannotBeCreated",
   "On Error Resume Next\nSet x = CreateObject(\"Excel.Application\")\nresult = Err.Number & \" \" & Err.Description",
   "429 ActiveX component can't create object"},
};

// ProgramCaseName makes Name part of the test's name, so names must be unique within the table and
// use only letters, digits and underscores. Rows can be moved without renaming tests.
INSTANTIATE_TEST_SUITE_P(Dictionary, DictionaryTest, testing::ValuesIn(DictionaryPrograms), ProgramCaseName);

} // namespace
