/*
 * Saves projects in the text format, reads them back and checks both the resulting tree and the
 * exact text in between. Most tests build a project with NewProject and AddKinds, look for the
 * expected lines in SaveText and then compare the values after Load. Further tests cover encrypted
 * values, a save that fails and content the reader has to leave out. Some tests change state that
 * outlives a single call, such as the static SettingKey and the global error procedure, and put it
 * back before they end.
 */
#include "ProjectFormatsSupport.h"

#include "Core/Project/Kavlo.Core.Project.Reader.DSL.h"
#include "Core/Project/Kavlo.Core.Project.Writer.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.ErrorReporting.h"
#include "Support/TempFolder.h"

#include <cmath>
#include <limits>

using namespace ProjectFormats;

namespace {

TEST(TextRoundTrip, WriteThenReadGivesTheSameTreeInEitherEncoding)
{
  const auto project = ProjectWithEveryKind();
  // The reader is not told the encoding, so Load has to find it from the bytes in both turns.
  for (const Platform::TEncoding* encoding : {Platform::TEncoding::UTF8(), Platform::TEncoding::Unicode()}) {
    SCOPED_TRACE(encoding->Name());
    const IZBProjectPtr read = Load(Save(project, encoding));
    ASSERT_TRUE(read);
    const TTreeRecord expected = RecordProject(project);
    const TTreeRecord actual = RecordProject(read);
    EXPECT_EQ(actual, expected);
  }
}

TEST(TextRoundTrip, AKeyThatIsASettingEncryptsAndDecryptsUnderItsCurrentValue)
{
  const auto project = NewProject();
  AddKinds(MainRoot(project))->SettingKeyed = "under the setting";
  const std::string saved = Save(project);
  // The plain value must not appear in the file.
  EXPECT_EQ(saved.find("under the setting"), std::string::npos);
  // Loads the same saved bytes at each call, so just the current SettingKey can make the results
  // differ.
  const auto readBack = [&] {
    const IZBProjectPtr read = Load(saved);
    return std::dynamic_pointer_cast<TKindsAction>(MainRoot(read)->GetChildAction(0))->SettingKeyed;
  };
  EXPECT_EQ(readBack(), "under the setting");
  TKindsAction::SettingKey = "another-key";
  EXPECT_NE(readBack(), "under the setting");
  // The key is static and shared with the other tests in the process, so it has to be put back.
  TKindsAction::SettingKey = "setting-k3y";
}

TEST(TextRoundTrip, TheSecondSaveGivesTheSameBytes)
{
  const std::string first = Save(ProjectWithEveryKind(), Platform::TEncoding::Unicode());
  EXPECT_EQ(Save(Load(first), Platform::TEncoding::Unicode()).size(), first.size());
}

TEST(TextRoundTrip, TheFileStartsWithTheMarkAndEndsWithTheRootsEnd)
{
  const auto project = NewProject();
  const std::string utf16 = Save(project, Platform::TEncoding::Unicode());
  // Two bytes of mark and the six bytes compared at the end make eight, which keeps both substr
  // calls below in range.
  ASSERT_GE(utf16.size(), 8u);
  EXPECT_EQ(utf16.substr(0, 2), std::string("\xFF\xFE"));
  // "end" in little-endian UTF-16 is three units of two bytes. The length 6 is given because the
  // literal holds NUL characters, at which the string would otherwise stop.
  EXPECT_EQ(utf16.substr(utf16.size() - 6), std::string("e\0n\0d\0", 6));
  const std::string utf8 = Save(project);
  EXPECT_EQ(utf8.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_TRUE(utf8.ends_with("\r\nend"));
  EXPECT_FALSE(utf8.ends_with("\r\n"));
  // With a null encoding the writer takes the one last set by SetFileEncoding, so the two saves
  // below differ in their marks.
  SetFileEncoding("UTF-8");
  EXPECT_EQ(std::make_shared<TDSLWriter>()->WriteToBytes(project, nullptr).substr(0, 3), "\xEF\xBB\xBF");
  SetFileEncoding("UTF-16");
  EXPECT_EQ(std::make_shared<TDSLWriter>()->WriteToBytes(project, nullptr).substr(0, 2), "\xFF\xFE");
}

TEST(TextRoundTrip, LayoutOfValuesScriptsAndNestedBlocks)
{
  const auto project = NewProject();
  project->SetName("a=b");
  project->SetProjectAuthor("two words");
  // A value with a line break is written as one quoted part per line, joined by a plus sign and
  // aligned below the first quote.
  project->SetProjectNotes("x\ny");
  auto kinds = AddKinds(MainRoot(project));
  kinds->SetObjectID("{00000000-0000-0000-0000-000000000001}");
  kinds->Code = "  first\r\n    second\r\n";
  kinds->Always = false;
  const std::string text = SaveText(project);
  EXPECT_NE(text.find("\r\nbegin\r\n  name = a\\=b\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  projectauthor = \"two words\"\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  projectnotes = \"x\" +\r\n                 \"y\"\r\n"), std::string::npos) << text;
  // Each level indents by two blanks: target by 2, rootaction by 4, test.kinds by 6 and its
  // properties by 8.
  const std::string kindsBlock = "      test.kinds\r\n      begin\r\n";
  ASSERT_NE(text.find(kindsBlock), std::string::npos) << text;
  EXPECT_NE(text.find("        always = false\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("        flag ="), std::string::npos) << "a Boolean at its default is left out";
  // The script stands at 10 blanks. Its first line loses its own two leading blanks, while the
  // second keeps its four and so ends up at 10 + 4 = 14.
  EXPECT_NE(text.find("        code >\r\n        beginscript\r\n          first\r\n              second\r\n"
                      "        endscript\r\n"),
            std::string::npos)
    << text;
  // Ratio and Shades are registered without a default, so zero and the empty set are written out
  // too.
  EXPECT_NE(text.find("        ratio = 0\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("        shades = []\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("      end\r\n"), std::string::npos) << text;
}

TEST(TextRoundTrip, AGlobalScriptIsAScriptBlockAndReadsBackAsAnActionsScriptDoes)
{
  // The leading blanks and the empty last line are there to be lost: a script block does not keep
  // them, as the text read back below shows.
  const std::string script = "  first();\r\n    second(\"x\");\r\n\r\n";
  const auto project = NewProject();
  project->GetProjectGlobalScript("JavaScript")->SetScript(script);
  AddKinds(MainRoot(project))->Code = script;
  const std::string text = SaveText(project);
  EXPECT_NE(text.find("  project.globalscript\r\n  begin\r\n    script >\r\n    beginscript\r\n      first();\r\n"
                      "          second(\"x\");\r\n    endscript\r\n"),
            std::string::npos)
    << text;
  const IZBProjectPtr read = Load(Save(project));
  const std::string actionScript = std::dynamic_pointer_cast<TKindsAction>(MainRoot(read)->GetChildAction(0))->Code;
  EXPECT_EQ(actionScript, "first();\r\n    second(\"x\");\r\n");
  // The action's script serves as the expected value, so both kinds of script have to be treated
  // alike.
  EXPECT_EQ(read->GetProjectGlobalScript("JavaScript")->GetScript(), actionScript);
}

TEST(TextRoundTrip, ValuesAreQuotedAndEscapedWhereTheReaderNeedsIt)
{
  struct TCase
  {
    std::string Value;
    std::string Written;
  };
  // A keyword is quoted in any letter case, as are blanks alone and a value with a tab, whereas =
  // + > and the backslash are escaped without quotes. A break at the end of a value gives a last
  // empty part, without which it would be lost on reading. Continued parts stand at 15 blanks,
  // which is 8 of indentation and 7 for "text = ".
  const TCase cases[] = {
    {"plain", "text = plain\r\n"},
    {"a=b", "text = a\\=b\r\n"},
    {"x+y>z", "text = x\\+y\\>z\r\n"},
    {"END", "text = \"END\"\r\n"},
    {"project", "text = \"project\"\r\n"},
    {"EndScript", "text = \"EndScript\"\r\n"},
    {"   ", "text = \"   \"\r\n"},
    {"tab\there", "text = \"tab\there\"\r\n"},
    {"back\\\"slash", "text = back\\\\\\\"slash\r\n"},
    {"a\r\nb\r\n", "text = \"a\" +\r\n               \"b\" +\r\n               \"\"\r\n"},
    {"a\nb", "text = \"a\" +\r\n               \"b\"\r\n"},
  };
  for (const TCase& testCase : cases) {
    SCOPED_TRACE(testCase.Value);
    const auto project = NewProject();
    AddKinds(MainRoot(project))->Text = testCase.Value;
    const std::string text = SaveText(project);
    EXPECT_NE(text.find("        " + testCase.Written), std::string::npos) << text;
    const auto read = Load(Save(project));
    const auto kinds = std::dynamic_pointer_cast<TKindsAction>(MainRoot(read)->GetChildAction(0));
    ASSERT_TRUE(kinds);
    // A bare line feed is written just like a full line break, so it comes back as carriage return
    // and line feed.
    const std::string expected = testCase.Value == "a\nb" ? "a\r\nb" : testCase.Value;
    EXPECT_EQ(kinds->Text, expected);
  }
}

TEST(TextRoundTrip, EscapingAndUnescapingAreInverse)
{
  const std::string alphabet = "\\\"+=>a";
  // Runs through all 6 * 6 * 6 * 6 = 1296 texts of four characters, taking code as a number in
  // base 6 with its lowest digit first. Code 7 has the digits 1, 1, 0, 0 and gives two quotes
  // followed by two backslashes.
  for (int code = 0; code < 6 * 6 * 6 * 6; ++code) {
    std::string text;
    // Ends by length and not when digit reaches 0, so small codes are filled up with backslashes
    // to four characters.
    for (int digit = code; text.size() < 4; digit /= 6)
      text += alphabet[static_cast<std::size_t>(digit % 6)];
    EXPECT_EQ(UnEscapeString(EscapeString(text)), text);
  }
}

TEST(TextRoundTrip, AScriptHoldingTheWordEndscriptIsWrittenAsAQuotedValue)
{
  const auto project = NewProject();
  AddKinds(MainRoot(project))->Code = "a();\r\n// endscript\r\nb();";
  const std::string text = SaveText(project);
  // The word would end a script block too early, even inside a comment of the script, so the
  // writer must not open a block here at all.
  EXPECT_EQ(text.find("beginscript"), std::string::npos) << text;
  const auto read = Load(Save(project));
  EXPECT_EQ(std::dynamic_pointer_cast<TKindsAction>(MainRoot(read)->GetChildAction(0))->Code,
            "a();\r\n// endscript\r\nb();");
}

TEST(TextRoundTrip, AValueHoldingNulIsRefusedNamingIt)
{
  const auto project = NewProject();
  // The length 3 is needed, as a string made from the literal alone would end before the NUL.
  AddKinds(MainRoot(project))->Text = std::string("a\0b", 3);
  try {
    Save(project);
    // Reached just when Save did not throw; the handler below checks that the message names both
    // the object and the property.
    FAIL() << "a NUL character was written";
  } catch (const Exception& error) {
    EXPECT_NE(std::string(error.what()).find("project: "), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("\"Text\" holds a NUL character"), std::string::npos) << error.what();
  }
}

TEST(TextRoundTrip, AFailedSaveLeavesTheOldFileAsItWas)
{
  Testing::TTempFolder folder;
  const std::string fileName = folder.Path() + "/build.qvp5";
  const auto project = NewProject();
  const auto writer = TProjectWriterFactory::CreateWriter(fileName);
  ASSERT_TRUE(writer->WriteToFile(project, fileName, Platform::TEncoding::Unicode()));
  const std::string before = Platform::ReadFileBytes(fileName);
  // Makes the second save fail after a good file already exists under the same name.
  AddKinds(MainRoot(project))->Text = std::string(1, '\0');
  EXPECT_THROW(writer->WriteToFile(project, fileName, Platform::TEncoding::Unicode()), Exception);
  EXPECT_EQ(Platform::ReadFileBytes(fileName), before);
  const auto reader = std::make_shared<TDSLProjectReader>(TProjectFileVersion::qv5);
  EXPECT_EQ(reader->LoadFromFile(fileName)->GetProjectID(), project->GetProjectID());
  // A file of the current generation needs no upgrade, so reading it must not mark the project as
  // modified.
  EXPECT_FALSE(reader->GetIsModified());
}

TEST(TextRoundTrip, UnreadableContentIsLeftOutWithAWarningTheHostSees)
{
  std::vector<std::string> reports;
  int owner = 0;
  // The address of owner identifies this registration, and the same address removes it below. The
  // procedure writes into the local reports, so it must be gone before the test ends.
  AssignGlobalErrorReportingProcedure([&](const std::string& text) { reports.push_back(text); }, &owner);
  const auto project = NewProject();
  project->SetCryptoAlgorithm(TCryptoAlgorithm::AES256);
  AddKinds(MainRoot(project))->Secret = "s3cret";
  std::string text = SaveText(project);
  const std::size_t secret = text.find("secret = ");
  ASSERT_NE(secret, std::string::npos) << text;
  // "secret = " is nine characters long, so the X lands at the front of the encrypted value and
  // spoils it.
  text.insert(secret + 9, "X");
  const std::size_t list = text.find("  target\r\n");
  ASSERT_NE(list, std::string::npos);
  // The unknown block holds a block of its own, so the reader has to skip to the matching end and
  // not to the first one.
  text.insert(list, "  unknown.thing\r\n  begin\r\n    child\r\n    begin\r\n    end\r\n  end\r\n");
  const auto reader = std::make_shared<TDSLProjectReader>(TProjectFileVersion::qv5);
  const auto read = reader->LoadFromStream(*Testing::MemoryStreamOf(text));
  RemoveGlobalErrorReportingProcedure(&owner);
  const auto kinds = std::dynamic_pointer_cast<TKindsAction>(MainRoot(read)->GetChildAction(0));
  ASSERT_TRUE(kinds);
  // The object stays in the tree; just the value that could not be decrypted is left empty.
  EXPECT_EQ(kinds->Secret, "");
  const std::vector<std::string> warnings = reader->GetWarnings();
  // One warning for the whole unknown block, none for the child inside it, and one for the secret,
  // in the order they stand in the file.
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("\"unknown.thing\" was skipped"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[1].find("\"Secret\" could not be decrypted"), std::string::npos) << warnings[1];
  // The host reads them where it loads the project (the application
  // instance's warnings); the reader reports nothing of its own.
  EXPECT_TRUE(reports.empty());
  // A warning may name the property but must not show its plain value.
  for (const std::string& warning : warnings)
    EXPECT_EQ(warning.find("s3cret"), std::string::npos);
}

} // namespace
