// The objects the engine's VBScript offers scripts: RegExp,
// FileSystemObject with its text streams, and WScript.Shell.
#include "Core/Scripting/VBScript/Kavlo.Core.Scripting.VBScript.Objects.h"
#include "Support/CoreEnvironment.h"
#include "Support/TempFolder.h"
#include "Support/VBScriptPrograms.h"

#include <gtest/gtest.h>

#include <cstdlib>

using Kavlo::Testing::ProgramCaseName;
using Kavlo::Testing::TProgramCase;
using Kavlo::Testing::TTempFolder;

namespace {

// Runs a program with the host objects and gives its global "result" as
// text; "%DIR%" in the program stands for the folder.
std::string RunProgram(const std::string& program, const std::string& folder = {})
{
  std::string text = program;
  // Each turn searches from the start again, so the loop ends only if the folder's path does not
  // itself contain the placeholder. The 5 is the placeholder's length; with the default empty
  // folder it is simply removed.
  for (std::size_t pos; (pos = text.find("%DIR%")) != std::string::npos;)
    text.replace(pos, 5, folder);
  // The qualified name selects the shared helper, which takes the host objects as its second
  // argument, rather than this wrapper.
  return Kavlo::Testing::RunProgram(text, Kavlo::VBScriptHostObjects());
}

class RegExpTest : public testing::TestWithParam<TProgramCase>
{};

// Runs without a folder, so these programs must not use the placeholder. The program is printed on
// a mismatch, since the result alone does not tell which part went wrong.
TEST_P(RegExpTest, GivesItsResult)
{
  EXPECT_EQ(RunProgram(GetParam().Program), GetParam().Result) << GetParam().Program;
}

// Results are joined without separators. "42bTrue" is a match at index 4, of length 2, with group
// "b" and an unmatched second group that reads as Empty. "320True-a-b-" is 3 matches in "ab", the
// last at 2 with length 0, then the test of the empty text and the replacement at each position.
// The euro sign and the accented e take five bytes in UTF-8 but two UTF-16 units, hence FirstIndex
// 2. The last pattern backtracks without end in sight, which must give error 16 and not 5017, the
// number for a bad pattern.
const TProgramCase RegExpPrograms[] = {
  {"TestFindsAMatch", "Set r = New RegExp : r.Pattern = \"b+\" : result = r.Test(\"abbc\") & r.Test(\"ac\")",
   "TrueFalse"},
  {"ExecuteWithoutGlobalGivesTheFirst",
   "Set r = New RegExp : r.Pattern = \"\\d+\"\nSet m = r.Execute(\"a1 b22 c333\")\nresult = m.Count & m(0)", "11"},
  {"MatchesAndSubMatches",
   "Set r = New RegExp : r.Pattern = \"(\\w)(\\d)?=\" : r.Global = True\n"
   "For Each m In r.Execute(\"a1= b= c3=\")\n result = result & m.FirstIndex & m.Length & m.SubMatches(0) & "
   "IsEmpty(m.SubMatches(1)) & \";\"\nNext",
   "03aFalse;42bTrue;73cFalse;"},
  {"FirstIndexCountsUtf16Units",
   "Set r = New RegExp : r.Pattern = \"x\"\nresult = r.Execute(ChrW(&H20AC) & ChrW(&HE9) & \"x\")(0).FirstIndex", "2"},
  {"ReplaceExpandsGroupsAndTheMatch",
   "Set r = New RegExp : r.Pattern = \"(\\w+)@(\\w+)\" : r.Global = True\n"
   "result = r.Replace(\"ann@home bob@work\", \"$2:$1($&)$$\")",
   "home:ann(ann@home)$ work:bob(bob@work)$"},
  {"ReplaceWithoutGlobalReplacesOnce", "Set r = New RegExp : r.Pattern = \"o\"\nresult = r.Replace(\"foo\", \"0\")",
   "f0o"},
  {"ReplaceBeforeAndAfter", "Set r = New RegExp : r.Pattern = \"-\"\nresult = r.Replace(\"ab-cd\", \"[$`|$']\")",
   "ab[ab|cd]cd"},
  {"IgnoreCaseAndMultiline",
   "Set r = New RegExp : r.Pattern = \"^B\" : r.IgnoreCase = True : r.Global = True\n"
   "a = r.Execute(\"a\" & vbLf & \"b\").Count : r.Multiline = True\nresult = a & r.Execute(\"a\" & vbLf & \"b\").Count",
   "01"},
  {"ABadPatternIs5017",
   "On Error Resume Next\nSet r = New RegExp : r.Pattern = \"(\"\nx = r.Test(\"a\")\nresult = Err.Number", "5017"},
  {"TypeNames", "Set r = New RegExp : r.Pattern = \".\"\nresult = TypeName(r) & TypeName(r.Execute(\"a\"))",
   "IRegExp2IMatchCollection2"},
  // The empty pattern (the default) matches the empty text at every position.
  {"EmptyPatternMatchesEverywhere",
   "Set r = New RegExp : r.Global = True\nSet m = r.Execute(\"ab\")\n"
   "result = m.Count & m(2).FirstIndex & m(2).Length & r.Test(\"\") & r.Replace(\"ab\", \"-\")",
   "320True-a-b-"},
  {"EmptyPatternReplacesOnce", "Set r = New RegExp\nresult = r.Replace(\"ab\", \"-\") & r.Execute(\"ab\").Count",
   "-ab1"},
  {"ReplacementConvertedAsANumber",
   "Set r = New RegExp : r.Pattern = \"x\"\nresult = r.Replace(\"axb\", True) & r.Replace(\"x\", False) & "
   "r.Replace(\"x\", 12)",
   "a-1b012"},
  {"CreateObjectMakesOne",
   "Set r = CreateObject(\"VBScript.RegExp\") : r.Pattern = \"b\"\nresult = TypeName(r) & r.Test(\"abc\")",
   "IRegExp2True"},
  {"MatchLimitIsNoSyntaxError",
   "On Error Resume Next\nSet r = New RegExp : r.Pattern = \"(a+)+$\"\nx = r.Test(String(40, \"a\") & \"!\")\n"
   "result = Err.Number & \" \" & (InStr(Err.Description, \"limit\") > 0)",
   "16 True"},
};

// gtest requires the names that the last argument returns to be unique within the suite and made
// of letters, digits and underscores, which matters when a case is added.
INSTANTIATE_TEST_SUITE_P(RegExp, RegExpTest, testing::ValuesIn(RegExpPrograms), ProgramCaseName);

class FileSystemTest : public testing::TestWithParam<TProgramCase>
{};

TEST_P(FileSystemTest, GivesItsResult)
{
  // Each case gets a folder of its own, so programs may rename, move or delete the files without
  // touching another case.
  const TTempFolder folder;
  // Holds a CR LF, a bare LF and a last line without an ending, 7 + 7 + 5 = 19 bytes. The cases
  // below expect that 19, so a change to this text changes them too.
  folder.Write("a.txt", "first\r\nsecond\nthird");
  // Empty, so the first ReadLine is already past the end; its extension also keeps it out of the
  // *.txt wildcard.
  folder.Write("b.log", "");
  // The common first line puts the FileSystemObject in fs, which every case uses without creating
  // it.
  EXPECT_EQ(RunProgram(std::string("Set fs = CreateObject(\"Scripting.FileSystemObject\")\n") + GetParam().Program,
                       folder.Path()),
            GetParam().Result)
    << GetParam().Program;
}

// "68364" is the size 6, two bytes of byte order mark and two for each of two characters, followed
// by 8364, the code &H20AC. "21TrueFalse19True" is 2 files, 1 subfolder, a folder that exists but
// is no file, the 19 bytes of a.txt and the name found. In the wildcard case a.txt is copied and
// b.log moved, giving 2 files, and *.* then removes both. "5819" is error 58 and the unchanged
// size 19: the refused creation must not empty the file. In the append case, mode 8 continues
// directly after "two".
const TProgramCase FileSystemPrograms[] = {
  {"PathParts",
   "p = \"/x/y/name.tar.gz\"\nresult = fs.GetFileName(p) & \"|\" & fs.GetBaseName(p) & \"|\" & "
   "fs.GetExtensionName(p) & \"|\" & fs.GetParentFolderName(p) & \"|\" & fs.BuildPath(\"/x\", \"y\") & \"|\" & "
   "fs.GetDriveName(p)",
   "name.tar.gz|name.tar|gz|/x/y|/x/y|/"},
  {"ReadsLinesWithAnyEnding",
   "Set t = fs.OpenTextFile(\"%DIR%/a.txt\")\nDo Until t.AtEndOfStream\n result = result & t.Line & t.ReadLine & "
   "\";\"\n"
   "Loop\nt.Close",
   "1first;2second;3third;"},
  {"WritesAndAppends",
   "Set t = fs.CreateTextFile(\"%DIR%/new.txt\")\nt.WriteLine \"one\" : t.Write \"two\" : t.Close\n"
   "Set t = fs.OpenTextFile(\"%DIR%/new.txt\", 8) : t.WriteLine : t.WriteBlankLines 1 : t.Write 3 : t.Close\n"
   "result = Replace(fs.OpenTextFile(\"%DIR%/new.txt\").ReadAll, vbLf, \"/\")",
   "one/two//3"},
  {"UnicodeTextRoundTrips",
   "Set t = fs.CreateTextFile(\"%DIR%/u.txt\", True, True)\nt.Write \"x\" & ChrW(&H20AC) : t.Close\n"
   "result = fs.GetFile(\"%DIR%/u.txt\").Size & AscW(Mid(fs.OpenTextFile(\"%DIR%/u.txt\", 1, False, -1).ReadAll, 2))",
   "68364"},
  {"FilesAndFolders",
   "fs.CreateFolder \"%DIR%/sub\"\nSet f = fs.GetFolder(\"%DIR%\")\n"
   "For Each file In f.Files : names = names & file.Name & \" \" : Next\n"
   "result = f.Files.Count & f.SubFolders.Count & fs.FolderExists(\"%DIR%/sub\") & fs.FileExists(\"%DIR%/sub\") & "
   "f.Files(\"a.txt\").Size & (InStr(names, \"b.log\") > 0)",
   "21TrueFalse19True"},
  {"CopyMoveAndDeleteWithWildcards",
   "fs.CreateFolder \"%DIR%/to\"\nfs.CopyFile \"%DIR%/*.txt\", \"%DIR%/to/\"\nfs.MoveFile \"%DIR%/b.log\", "
   "\"%DIR%/to/c.log\"\n"
   "a = fs.GetFolder(\"%DIR%/to\").Files.Count & fs.FileExists(\"%DIR%/b.log\")\nfs.DeleteFile \"%DIR%/to/*.*\"\n"
   "result = a & fs.GetFolder(\"%DIR%/to\").Files.Count",
   "2False0"},
  {"FileItemMembers",
   "Set f = fs.GetFile(\"%DIR%/a.txt\")\nf.Name = \"z.txt\"\nresult = f.Name & fs.FileExists(\"%DIR%/z.txt\") & "
   "(f.ParentFolder.Path = \"%DIR%\") & TypeName(f.DateLastModified) & f.Type",
   "z.txtTrueTrueDateTXT File"},
  {"DrivesAreTheRootFileSystem",
   "result = fs.DriveExists(\"C:\") & fs.GetDrive(\"C:\").Path & fs.Drives.Count & "
   "fs.GetDrive(\"/\").RootFolder.IsRootFolder",
   "True/1True"},
  {"MissingFileIs53", "On Error Resume Next\nSet t = fs.OpenTextFile(\"%DIR%/none.txt\")\nresult = Err.Number", "53"},
  {"MissingFolderIs76", "On Error Resume Next\nSet f = fs.GetFolder(\"%DIR%/none\")\nresult = Err.Number", "76"},
  {"ExistingFileIs58",
   "On Error Resume Next\nSet t = fs.CreateTextFile(\"%DIR%/a.txt\", False)\nresult = Err.Number & "
   "fs.GetFile(\"%DIR%/a.txt\").Size",
   "5819"},
  {"ReadingPastTheEndIs62",
   "On Error Resume Next\nSet t = fs.OpenTextFile(\"%DIR%/b.log\")\nx = t.ReadLine\nresult = Err.Number", "62"},
  {"WritingAReadStreamIs54",
   "On Error Resume Next\nSet t = fs.OpenTextFile(\"%DIR%/a.txt\")\nt.Write \"x\"\nresult = Err.Number", "54"},
};

INSTANTIATE_TEST_SUITE_P(FileSystem, FileSystemTest, testing::ValuesIn(FileSystemPrograms), ProgramCaseName);

class ShellTest : public testing::TestWithParam<TProgramCase>
{};

// The variable is set again, with overwriting on, before each program, because
// EnvironmentReadsAndWrites changes it to "other" and later cases in the same process expect
// "value".
TEST_P(ShellTest, GivesItsResult)
{
  ::setenv("KAVLO_SHELL_TEST", "value", 1);
  // The common first line puts the shell object in sh for every case.
  EXPECT_EQ(RunProgram(std::string("Set sh = CreateObject(\"WScript.Shell\")\n") + GetParam().Program),
            GetParam().Result)
    << GetParam().Program;
}

// "10$HOME ; a b|True" is Status 1, ExitCode 0, the echoed words with the quotes taken off, and
// the end of the output. For the long line, yes writes "x" and a line break, so 140000 bytes hold
// 70000 of each, and tr drops the breaks. "523" is a length of 5 with CR at position 2 and the
// first LF at 3. Doubled quotes inside a program are VBScript's way to write one. An unknown
// environment name keeps its percent signs. Err.Clear between the two missing programs makes the
// second 53 come from Exec itself.
const TProgramCase ShellPrograms[] = {
  {"RunWaitsForTheExitCode", "result = sh.Run(\"sh -c 'exit 3'\", 0, True)", "3"},
  // The command's words go to the program as they are: no shell expands
  // variables or runs a second command.
  {"ExecPassesWordsWithoutAShell",
   "Set e = sh.Exec(\"echo $HOME ; 'a b'\")\nresult = e.Status & e.ExitCode & e.StdOut.ReadLine & \"|\" & "
   "e.StdOut.AtEndOfStream",
   "10$HOME ; a b|True"},
  {"ExecReadsStandardError",
   "Set e = sh.Exec(\"sh -c 'echo oops >&2; exit 2'\")\nresult = e.ExitCode & e.StdErr.ReadAll", "2oops\n"},
  // The output is what the program wrote, byte for byte: no line break it
  // never wrote, none inside a long line, CR LF kept.
  {"ExecAddsNoLineBreak", "Set e = sh.Exec(\"printf abc\")\nresult = e.StdOut.ReadAll & \"|\"", "abc|"},
  {"ExecKeepsALongLineWhole",
   "Set e = sh.Exec(\"sh -c 'yes x | head -c 140000 | tr -d \"\"\\n\"\"'\")\ns = e.StdOut.ReadAll\n"
   "result = Len(s) & \"/\" & InStr(s, vbLf)",
   "70000/0"},
  {"ExecKeepsLineEndsAsWritten",
   "Set e = sh.Exec(\"sh -c 'printf \"\"a\\r\\nb\\n\"\" >&2'\")\ns = e.StdErr.ReadAll\n"
   "result = Len(s) & InStr(s, vbCr) & InStr(s, vbLf)",
   "523"},
  {"ExpandsEnvironmentStrings", "result = sh.ExpandEnvironmentStrings(\"%KAVLO_SHELL_TEST%-%NO_SUCH_NAME_X%\")",
   "value-%NO_SUCH_NAME_X%"},
  {"EnvironmentReadsAndWrites",
   "Set env = sh.Environment(\"PROCESS\")\nenv(\"KAVLO_SHELL_TEST\") = \"other\"\n"
   "result = env(\"KAVLO_SHELL_TEST\") & sh.ExpandEnvironmentStrings(\"%KAVLO_SHELL_TEST%\")",
   "otherother"},
  {"EnvironmentWalksNameValuePairs",
   "For Each e In sh.Environment(\"Process\")\n If e = \"KAVLO_SHELL_TEST=value\" Then result = \"found\"\nNext",
   "found"},
  {"AMissingProgramIs53",
   "On Error Resume Next\nx = sh.Run(\"/no/such/program\", 0, True)\nresult = Err.Number\nErr.Clear\n"
   "Set e = sh.Exec(\"/no/such/program\")\nresult = result & Err.Number",
   "5353"},
  {"AnOpenQuoteIs5", "On Error Resume Next\nx = sh.Run(\"echo 'open\", 0, True)\nresult = Err.Number", "5"},
};

// ValuesIn takes its cases from the array above, so a new entry there becomes a test with no
// further registration.
INSTANTIATE_TEST_SUITE_P(Shell, ShellTest, testing::ValuesIn(ShellPrograms), ProgramCaseName);

} // namespace
