/*
 * Tests the files kept beside a project: the information file with watches, persisted values and
 * build properties, and the breakpoint file, together with how breakpoints decide to stop. The
 * round-trip tests save with one object and load with a second one on the same project path, so
 * the values checked have really passed through the disk. Handwritten files cover content that the
 * writer would not produce, such as older formats, odd booleans and broken XML. The condition
 * evaluator for breakpoints is shared by the whole class, so a test that sets it must also clear
 * it.
 */
#include "ProjectTestSupport.h"

#include "Core/Actions/Kavlo.Core.Actions.BreakPoint.h"
#include "Core/Project/Kavlo.Core.Project.DebuggingInfo.h"
#include "Core/Project/Kavlo.Core.Project.Info.h"
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Crypto.h"
#include "Core/Utils/Xml/Kavlo.Core.Utils.Xml.XML.h"
#include "Platform/Kavlo.Platform.DateTime.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>

using namespace Kavlo;
using namespace ProjectTest;
using Platform::TStringList;

namespace {

// The text of the element the path selects in the file.
std::string ElementText(const std::string& fileName, const std::string& xpath)
{
  const TXmlDocumentPtr document = NewXMLDocument();
  // Problems come back as text instead of a failure here, so the caller's comparison prints the
  // parser's reason or "missing" in place of the value.
  if (!document->Load(fileName))
    return "unreadable: " + document->ParseError().Reason;
  const TXmlNode node = document->SelectSingleNode(xpath);
  return node ? node.Text() : "missing";
}

// Google Test builds a new fixture for each test, so each one has its own folder and files cannot
// leak between tests.
class SideFileTest : public testing::Test
{
protected:
  void SetUp() override
  {
    RegisterProjectTypes();
    // Breakpoint lists are not among the types RegisterProjectTypes covers, and loading a
    // breakpoint file depends on them.
    Kavlo::Testing::RegisterUnlessRegistered<IActionBreakPointList>(&TActionBreakPointList::RegisterTypes);
  }

  Testing::TTempFolder FFolder;
};

} // namespace

TEST_F(SideFileTest, ProjectInformationRoundTrips)
{
  const std::string projectFile = FFolder.File("build.qvp5");
  TZBProjectInfo info(projectFile);
  // The side file's name is the project's with the extension replaced, so both stay in the same
  // folder.
  EXPECT_EQ(info.GetProjectInfoFilename(), FFolder.File("build.qvpInf"));
  TStringList watches;
  // The percent signs, ampersand and angle brackets would break or change the XML if written
  // unescaped.
  watches.Add("%VERSION% & <1>");
  info.SetWatchesList(watches);
  TStringList collapsed;
  collapsed.Add("{A}");
  collapsed.Add("{B}");
  info.SetCollapsedNodeStates(collapsed);
  // The second call differs from the first only in case and overwrites it, so Count ends as "2"
  // and not as two entries. "Other" shows that a further name under the same action is kept apart.
  info.ActionPersistValue("{ACTION}", "Count", "1");
  info.ActionPersistValue("{action}", "count", "2");
  info.ActionPersistValue("{ACTION}", "Other", "x");
  info.PropertySetPersistValue("Versions", "Major", "5");
  // The characters "]]>" would end a CDATA section early, so the writer has to treat them
  // specially for the text to come back whole.
  info.SetPersistentVariableValue("Notes", "a \"quoted\" ]]> text");
  // Dates are counted in days: adding 0.5 means noon on that date, and 0.25 is a quarter of a day,
  // which the file shows as 06:00:00.
  info.ApplyProjectProperties("Ann", "line 1\r\nline <2>", Platform::EncodeDate(2024, 3, 5) + 0.5, 0.25, false, "{B}");
  info.Save();
  EXPECT_FALSE(info.GetModified());
  EXPECT_EQ(ElementText(info.GetProjectInfoFilename(), "project/properties/LastBuildRun"), "06:00:00");

  // A fresh object on the same path; nothing it returns can be left over from memory.
  TZBProjectInfo read(projectFile);
  read.Load(false);
  TStringList list;
  read.GetWatchesList(list);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Strings(0), "%VERSION% & <1>");
  read.GetCollapsedNodeStates(list);
  EXPECT_EQ(list.CommaText(), "{A},{B}");
  // Lookups ignore case for the action ID and the value name alike, and return the value written
  // last.
  EXPECT_EQ(read.ActionRetrieveValue("{Action}", "COUNT"), "2");
  EXPECT_EQ(read.ActionRetrieveValue("{ACTION}", "Other"), "x");
  EXPECT_EQ(read.PropertySetRetrieveValue("versions", "Major"), "5");
  EXPECT_TRUE(read.PropertySetSectionExists("Versions"));
  EXPECT_EQ(read.GetPersistentVariableValue("notes"), "a \"quoted\" ]]> text");
  EXPECT_EQ(read.GetProjectAuthor(), "Ann");
  EXPECT_EQ(read.GetProjectNotes(), "line 1\r\nline <2>");
  EXPECT_DOUBLE_EQ(read.GetLastBuildRun(), 0.25);
  EXPECT_DOUBLE_EQ(read.GetLastBuildStart(), Platform::EncodeDate(2024, 3, 5) + 0.5);
  EXPECT_FALSE(read.GetLastBuildState());
  // Filling the object from disk must not count as a change, or each load would call for another
  // save.
  EXPECT_FALSE(read.GetModified());
}

// The file keeps each value under an element of its name: a name that
// cannot be one fails the save, naming it, and every other value is saved.
TEST_F(SideFileTest, ANameThatCannotBeAnElementFailsTheSaveAndTheRestIsSaved)
{
  const std::string projectFile = FFolder.File("names.qvp5");
  TZBProjectInfo info(projectFile);
  info.SetPersistentVariableValue("KEPT", "one");
  // An XML element name may not begin with a digit or contain a space, so "1KEPT", "bad name" and
  // "2nd" cannot be written, while "KEPT" and "Count" can.
  info.SetPersistentVariableValue("1KEPT", "lost");
  info.SetPersistentVariableValue("bad name", "lost");
  info.ActionPersistValue("{ACTION}", "Count", "2");
  info.ActionPersistValue("{ACTION}", "2nd", "lost");
  try {
    info.Save();
    FAIL() << "the save left values out without a word";
  } catch (const Exception& e) {
    // One exception gathers all the rejected names instead of stopping at the first, with the
    // action's value ahead of the persistent variables.
    EXPECT_EQ(e.Message(),
              "Error saving project info file : " + FFolder.File("names.qvpInf") +
                "\r\nValue \"2nd\" was not saved: its name cannot be an XML element name"
                "\r\nPersistent variable \"1KEPT\" was not saved: its name cannot be an XML element name"
                "\r\nPersistent variable \"bad name\" was not saved: its name cannot be an XML element name");
  }
  // Save has thrown, yet the file is there: the error is raised after the good values have been
  // written, so a caller must not take the exception to mean that nothing was saved.
  TZBProjectInfo read(projectFile);
  read.Load(false);
  EXPECT_EQ(read.GetPersistentVariableValue("KEPT"), "one");
  EXPECT_EQ(read.ActionRetrieveValue("{ACTION}", "Count"), "2");
  EXPECT_FALSE(read.PersistentVariableExists("1KEPT"));
}

// Longer than libxml2's own limit of a text node.
TEST_F(SideFileTest, ATenMebibyteValueSavesAndLoadsBack)
{
  const std::string projectFile = FFolder.File("big.qvp5");
  // 10 << 20 is 10485760 characters before the two ends are added. The "]]>" near the end combines
  // the size with the CDATA edge case.
  const std::string value = "start " + std::string(10 << 20, 'x') + " ]]> end";
  TZBProjectInfo info(projectFile);
  info.SetPersistentVariableValue("Notes", value);
  info.Save();
  TZBProjectInfo read(projectFile);
  read.Load(false);
  // A plain truth check is used, because EXPECT_EQ would print both values of ten mebibytes on a
  // mismatch.
  EXPECT_TRUE(read.GetPersistentVariableValue("Notes") == value);
}

TEST_F(SideFileTest, ProjectInformationDefaultsAndErrors)
{
  const std::string projectFile = FFolder.File("p.qvp5");
  // The variable is plain text and not CDATA, and the loader ignores such elements. The properties
  // are absent, so the defaults below apply: last build successful, start time 0.
  FFolder.Write("p.qvpInf", "<project><variables><Plain>text</Plain></variables></project>");
  TZBProjectInfo info(projectFile);
  info.Load(false);
  EXPECT_FALSE(info.PersistentVariableExists("Plain"));
  EXPECT_TRUE(info.GetLastBuildState());
  EXPECT_EQ(info.GetLastBuildStart(), 0);

  // The root element is never closed, so parsing fails.
  FFolder.Write("p.qvpInf", "<project>");
  try {
    info.Load(false);
    FAIL();
  } catch (const Exception& e) {
    // With a start position of 0, rfind can match only at the beginning. The prefix is checked and
    // the rest, the parser's own wording, is left open.
    EXPECT_EQ(e.Message().rfind("Error loading project information file (" + FFolder.File("p.qvpInf") + "): ", 0), 0u);
  }

  // An object without a file name accepts both calls quietly instead of throwing.
  TZBProjectInfo unnamed;
  unnamed.Save(); // no file name: nothing written
  unnamed.Load(true);
  EXPECT_FALSE(unnamed.GetModified());
}

TEST_F(SideFileTest, OlderSideFilesAreImported)
{
  // Variables come from the .zbv file, where only the CDATA value is taken. The .zbd file holds
  // INI sections: the one named by an action ID is read back as action values, the other as a
  // property set.
  FFolder.Write("old.zbv", "<vars><Version><![CDATA[1.2]]></Version><Skip>plain</Skip></vars>");
  FFolder.Write("old.zbd", "[{0000-ACTION}]\r\nLast=7\r\n[Versions]\r\nMajor=3\r\n");
  TZBProjectInfo info(FFolder.File("old.qvp4"));
  info.Load(false);
  // Load(false) leaves the older files alone; only Load(true) imports them.
  EXPECT_FALSE(info.PersistentVariableExists("Version"));
  info.Load(true);
  EXPECT_EQ(info.GetPersistentVariableValue("Version"), "1.2");
  EXPECT_FALSE(info.PersistentVariableExists("Skip"));
  EXPECT_EQ(info.ActionRetrieveValue("{0000-ACTION}", "Last"), "7");
  EXPECT_EQ(info.PropertySetRetrieveValue("Versions", "Major"), "3");
}

TEST_F(SideFileTest, PersistentPasswordsAreStoredEncrypted)
{
  const auto project = TZBProject::New();
  project->SetCryptoAlgorithm(TCryptoAlgorithm::AES256);
  const IVariableNameSpacePtr variables = project->GetVariables();
  // The two variables differ in type alone apart from their names, so the type decides which value
  // is encrypted.
  variables->AddVariable("Secret", "", TVariableType::btPassword, "", "", false, false, true, "", "");
  variables->AddVariable("Plain", "", TVariableType::btString, "", "", false, false, true, "", "");
  variables->GetVariable("Secret")->SetAsString("pa55");
  variables->GetVariable("Plain")->SetAsString("open");

  project->ProjectInfoUpdatePersistentVariables(variables);
  TZBProjectInfo& info = project->ProjectInfo();
  // The value is encrypted with the project's algorithm, so loading must use that same algorithm
  // to read it back.
  EXPECT_EQ(info.GetPersistentVariableValue("Secret"), TCryptoUtils::EncryptString(TCryptoAlgorithm::AES256, "pa55"));
  EXPECT_EQ(info.GetPersistentVariableValue("Plain"), "open");

  // Changes the value in memory only, so "pa55" can return only by decrypting the stored value.
  variables->GetVariable("Secret")->SetAsString("changed");
  project->ProjectInfoLoadPersistentVariables(variables);
  EXPECT_EQ(variables->GetVariable("Secret")->GetAsString(nullptr, false), "pa55");
}

TEST_F(SideFileTest, BreakpointsRoundTrip)
{
  const std::string projectFile = FFolder.File("build.qvp5");
  TProjectDebuggingInfo info(projectFile);
  const auto list = std::make_shared<TActionBreakPointList>();
  // The breakpoints are made without an action, so their action IDs are set by hand.
  const IActionBreakPointPtr first = list->AddNewBreakPoint(nullptr);
  first->SetActionID("{ONE}");
  // The condition holds the characters that XML reserves, both kinds of quote included, and must
  // come back unchanged.
  first->SetCondition("a < 2 && b == \"x\" || c > 'y'");
  first->SetPassCount(3);
  const IActionBreakPointPtr second = list->AddNewBreakPoint(nullptr);
  second->SetActionID("{TWO}");
  second->SetEnabled(false);
  info.SetBreakpoints(list);
  EXPECT_TRUE(info.GetModified());
  info.Save();
  EXPECT_FALSE(info.GetModified());
  // True is written as -1 and false as 0, so a reader that takes only 1 for true would disable
  // breakpoints.
  EXPECT_EQ(ElementText(FFolder.File("build.qvpbrk"), "project/breakpoints/breakpoint[1]/enabled"), "-1");
  EXPECT_EQ(ElementText(FFolder.File("build.qvpbrk"), "project/breakpoints/breakpoint[2]/enabled"), "0");

  TProjectDebuggingInfo read(projectFile);
  read.Load();
  const IActionBreakPointListPtr breakPoints = read.GetBreakpoints();
  ASSERT_EQ(breakPoints->GetCount(), 2);
  EXPECT_EQ(breakPoints->GetByIndex(0)->GetActionID(), "{ONE}");
  EXPECT_EQ(breakPoints->GetByIndex(0)->GetCondition(), "a < 2 && b == \"x\" || c > 'y'");
  // No language was set, so this is the default.
  EXPECT_EQ(breakPoints->GetByIndex(0)->GetConditionLang(), "JavaScript");
  EXPECT_EQ(breakPoints->GetByIndex(0)->GetPassCount(), 3);
  EXPECT_TRUE(breakPoints->GetByIndex(0)->GetEnabled());
  EXPECT_FALSE(breakPoints->GetByIndex(1)->GetEnabled());
}

TEST_F(SideFileTest, BreakpointFileReadsBooleansAndSkipsIncompleteElements)
{
  // The pass count is deliberately not a number; it must read as 0 and not make the element fail.
  const char* const element = "<breakpoint><actionid>{%s}</actionid><enabled>%s</enabled><condition/>"
                              "<language>JavaScript</language><passcount>x</passcount></breakpoint>";
  std::string body;
  // "True" and "1" enable, "0" and "False" disable, and an unknown word such as "maybe" leaves the
  // breakpoint enabled.
  const std::pair<const char*, const char*> cases[] = {
    {"A", "True"}, {"B", "1"}, {"C", "0"}, {"D", "False"}, {"E", "maybe"}};
  for (const auto& [id, enabled] : cases) {
    // snprintf cuts off what does not fit. The longest element here takes 140 characters; a much
    // longer template would need a larger buffer, or the XML would be cut short.
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, element, id, enabled);
    body += buffer;
  }
  // This element lacks everything but the action ID and is skipped, so five of the six elements
  // load.
  body += "<breakpoint><actionid>{F}</actionid></breakpoint>";
  FFolder.Write("hand.qvpbrk", "<project><breakpoints>" + body + "</breakpoints></project>");
  TProjectDebuggingInfo info(FFolder.File("hand.qvp5"));
  info.Load();
  const IActionBreakPointListPtr list = info.GetBreakpoints();
  ASSERT_EQ(list->GetCount(), 5);
  const bool expected[] = {true, true, false, false, true};
  for (int index = 0; index < 5; ++index) {
    EXPECT_EQ(list->GetByIndex(index)->GetEnabled(), expected[index]) << index;
    EXPECT_EQ(list->GetByIndex(index)->GetPassCount(), 0);
  }
}

TEST_F(SideFileTest, PassCountDecidesFromTheThirdHit)
{
  const auto action = std::make_shared<TZBAction>();
  TActionBreakPoint breakPoint;
  // With a pass count of 3, hits 1 and 2 give false, and hits 3 and 4 give true: the count is a
  // threshold, not an exact match.
  breakPoint.SetPassCount(3);
  std::vector<bool> results;
  for (int hit = 0; hit < 4; ++hit)
    results.push_back(breakPoint.Evaluate(action));
  EXPECT_EQ(results, (std::vector<bool>{false, false, true, true}));
  // Reset starts the counting again, so the next hit is the first and gives false.
  breakPoint.Reset();
  EXPECT_FALSE(breakPoint.Evaluate(action));

  TActionBreakPoint plain;
  EXPECT_TRUE(plain.Evaluate(action));

  // With a condition, the pass count still decides; the condition still runs.
  int conditions = 0;
  // The evaluator is static and captures a local counter by reference, so it must be cleared
  // before the test returns. This one always answers false, so any true result comes from the pass
  // count.
  TActionBreakPoint::SetConditionEvaluator(
    [&](const IZBActionPtr&, const std::string& name, const std::string&, const std::string&) {
      EXPECT_EQ(name, "breakpoint");
      ++conditions;
      return false;
    });
  TActionBreakPoint conditional;
  conditional.SetCondition("x == 1");
  // Without a pass count the condition decides, and it says false.
  EXPECT_FALSE(conditional.Evaluate(action));
  // The earlier evaluation already counted as hit 1, so the next one is hit 2 and reaches the new
  // limit. The result is true although the condition, which still runs, answers false.
  conditional.SetPassCount(2);
  EXPECT_TRUE(conditional.Evaluate(action));
  EXPECT_EQ(conditions, 2);
  TActionBreakPoint::SetConditionEvaluator(nullptr);
  // A breakpoint with a condition throws when no evaluator is set, instead of stopping or passing
  // silently.
  EXPECT_THROW(conditional.Evaluate(action), Exception);
}

TEST_F(SideFileTest, BreakpointListAndClone)
{
  const auto action = std::make_shared<TZBAction>();
  TActionBreakPointList list;
  const IActionBreakPointPtr breakPoint = list.AddNewBreakPoint(action);
  EXPECT_EQ(list.GetByAction(action), breakPoint);
  std::string lower = action->GetObjectID();
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Guards the next check: an ID without capital letters would be unchanged, and the lookup would
  // prove nothing.
  ASSERT_NE(lower, action->GetObjectID());
  breakPoint->SetActionID(lower);
  // Action IDs are compared exactly here, unlike the information file's lookups, which ignore
  // case.
  EXPECT_EQ(list.GetByAction(action), nullptr);
  const IActionBreakPointPtr clone = breakPoint->Clone();
  EXPECT_EQ(clone->GetActionID(), "");
  // A clone belongs to no list until it is inserted. IndexOf reports that as -1, whereas
  // GetByIndex throws for a bad index.
  EXPECT_EQ(list.IndexOf(clone), -1);
  list.Insert(0, clone);
  EXPECT_EQ(list.IndexOf(clone), 0);
  list.Remove(clone);
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_THROW(list.GetByIndex(1), Exception);
}
