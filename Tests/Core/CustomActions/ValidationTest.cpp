#include "Core/CustomActions/Kavlo.Core.CustomActions.ActionDef.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.PackageDef.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.PropertyPageDef.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.PropertySetDef.h"
#include "CustomActionTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Kavlo;
using CustomActionTest::Lines;
using CustomActionTest::TStandInLanguages;
using Strings = std::vector<std::string>;

namespace {

class ValidationTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Runs before every test, so registering has to bear being repeated in one process.
    CustomActionTest::RegisterDefinitionTypes();
    TStandInLanguages::Install(Languages);
  }
  // What Install sets is not tied to the fixture object, so it is cleared to keep one test's
  // languages out of the next.
  void TearDown() override { TStandInLanguages::Install(nullptr); }

  // Starts with an empty list on each call, so validating a definition twice shows what the second
  // run alone reports. Pages that take a language argument are validated directly instead.
  template <class Definition>
  static Strings MessagesOf(Definition& definition)
  {
    Platform::TStringList messages;
    definition.Validate(messages);
    return Lines(messages);
  }

  std::shared_ptr<TStandInLanguages> Languages = std::make_shared<TStandInLanguages>();
};

TEST_F(ValidationTest, PackageReportsItsOwnProblemsThenEachActionsUnderItsName)
{
  // No name is set, which alone gives the first expected message.
  auto package = std::make_shared<TZBUserActionPackageDef>();
  const IZBUserOptionsDefPtr options = package->GetOptions();
  options->NewOptionPage("Main");
  // SetName accepts a name already in use; the clash comes out at validation, as with the
  // properties and shared pages below.
  options->NewOptionPage("Other")->SetName("Main");
  options->NewProperty("Opt", TZBUserActionPropertyType::ptString, false);
  options->NewProperty("Other", TZBUserActionPropertyType::ptString, false)->SetName("Opt");
  options->NewProperty("Bad Name", TZBUserActionPropertyType::ptString, false);
  // Blanks alone count as blank. Category and key name were left unset, and are reported because
  // the options have pages.
  options->SetTitle("  ");
  package->NewPropertyPage("Shared");
  package->NewPropertyPage("Other")->SetName("Shared");
  package->NewPropertyPage("Blank")->SetName(" ");
  package->NewAction("Copy")->NewProperty("", TZBUserActionPropertyType::ptString, false);
  package->NewAction("Move")->SetSerializeAs("x.Move");
  package->NewAction("Again")->SetSerializeAs("X.MOVE");

  // The package's own messages have no prefix, those of an action start with its name. "x.Move"
  // and "X.MOVE" clash without regard to case, and the later action, Again, gets the message with
  // its own spelling; Move is not mentioned.
  EXPECT_EQ(MessagesOf(*package),
            (Strings{"Package name is blank", "Duplicate option page name: Main", "Duplicate option property name: Opt",
                     "Property names cannot contain spaces", "Options title is blank", "Options category is blank",
                     "Options Key Name is blank", "Duplicate shared property page name: Shared",
                     "Property Page name is blank", "Copy: Serialize A cannot be empty", "Copy: Property name is blank",
                     "Again: Serialize as is not unique : X.MOVE"}));
  EXPECT_FALSE(package->IsValid());
}

TEST_F(ValidationTest, ACleanPackageIsValid)
{
  auto package = std::make_shared<TZBUserActionPackageDef>();
  package->SetName("Tools");
  package->NewAction("Copy")->SetSerializeAs("tools.copy");
  package->NewPropertySet("Set");
  // The action passes without being given an ID here, while one made directly, outside a package,
  // is reported for a blank ID in the next test.
  EXPECT_TRUE(package->IsValid());
  // Options without pages need no title, category or key name.
  package->GetOptions()->SetTitle("");
  EXPECT_TRUE(package->IsValid());
}

TEST_F(ValidationTest, ActionReportsEveryProblemInOrder)
{
  // Made without a package and without NewActionID, so its ID is blank.
  auto action = std::make_shared<TZBUserActionDef>();
  action->SetActionName("  ");
  action->NewProperty("P", TZBUserActionPropertyType::ptString, false);
  action->NewProperty("Q", TZBUserActionPropertyType::ptString, false)->SetName("P");
  action->NewProperty("R", TZBUserActionPropertyType::ptString, false)->SetName("");
  action->NewProperty("Has Space", TZBUserActionPropertyType::ptString, false);
  action->NewEvent("E");
  action->NewEvent("F")->SetName("E");
  action->NewEvent("G")->SetName("");
  action->NewEvent("On It");
  // Conflicts with the pages added below: an action takes its pages from a factory or from its own
  // definitions, not both. Two pages still give one message.
  action->SetPropertyPageFactory("Factory");
  action->NewPropertyPage("Page");
  action->NewPropertyPage("Other")->SetName("Page");
  // Of these, {?Skip} and {action name} pass, and {p} finds property P in spite of its case.
  // {Missing} matches no property, and {Dir has no closing brace, so the rest of the text is
  // reported as unterminated.
  action->SetDescriptionFormat("{?Skip} {action name} {p} {Missing} {Dir");

  // The format string is checked after the factory conflict but before the page names, so the
  // duplicate page comes last although it was added earlier.
  EXPECT_EQ(MessagesOf(*action),
            (Strings{"Action name is blank", "Action ID is blank", "Duplicate property name: P",
                     "Property name is blank", "Property names cannot contain spaces", "Duplicate event name: E",
                     "Event name is blank", "Event names cannot contain spaces",
                     "Property pages cannot be loaded from both a Property Page Factory Class and also from "
                     "ActionForge.",
                     "Property not found from format string : Missing",
                     "Unterminated property name in Format string : Dir", "Duplicate property page name: Page"}));
}

TEST_F(ValidationTest, PropertySetsNameTheirBlankTypeNameAndID)
{
  // A new property set already has a type name and an ID that pass; the second one has to blank
  // them to get the messages.
  TZBUserPropertySetDef fresh;
  EXPECT_EQ(MessagesOf(fresh), Strings{});
  TZBUserPropertySetDef propertySet;
  propertySet.SetTypeName(" ");
  propertySet.SetID("");
  propertySet.NewProperty("L", TZBUserActionPropertyType::ptString, false);
  propertySet.NewProperty("M", TZBUserActionPropertyType::ptString, false)->SetName("L");
  EXPECT_EQ(MessagesOf(propertySet),
            (Strings{"PropertySet type name is blank", "PropertySet ID is blank", "Duplicate property name: L"}));
}

// The real languages' checks are in UserActions/DefinitionCheckTest.cpp.
TEST_F(ValidationTest, ScriptsAreCheckedInTheirLanguageWithTheirNamesAndParameters)
{
  // The action never chooses a language, so the checks arriving here show that it uses JavaScript
  // unless told otherwise.
  const auto javaScript = Languages->Add("JavaScript");
  auto action = std::make_shared<TZBUserActionDef>();
  action->SetActionName("Copy");
  action->NewActionID();
  action->SetActionImplType(TZBUserActionImplType::atScript);
  action->ResetScripts();
  action->FindScript("OnExecute", false)->SetScript("x = 1;\r\ny = BAD;");
  action->FindScript("OnLoaded", false)->SetScript("BAD");

  EXPECT_EQ(MessagesOf(*action),
            (Strings{"OnExecute script error at line 2, char 5: unexpected BAD",
                     "OnLoaded script error at line 1, char 1: unexpected BAD"}));
  // The language receives each script's name, parameter list and text. Index 0 is OnExecute and
  // index 2 OnLoaded, with one other script checked between them.
  EXPECT_EQ(javaScript->CheckedTexts[0], "OnExecute(Context) x = 1;\r\ny = BAD;");
  EXPECT_EQ(javaScript->CheckedTexts[2], "OnLoaded(Context) BAD");
  // CommonScript is checked last, without parameters, even though its text was not edited here.
  EXPECT_EQ(javaScript->CheckedTexts.back(),
            "CommonScript() JavaScript'Any script in here is available to the other script events for this action");

  // Scripts that passed are not checked again until their text changes.
  const std::size_t checks = javaScript->CheckedTexts.size();
  // Setting the text a script already has does not count as a change, so OnValidate is not checked
  // again.
  action->FindScript("OnValidate", false)->SetScript(action->FindScript("OnValidate", false)->GetScript());
  action->FindScript("OnExecute", false)->SetScript("x = 1;");
  action->FindScript("OnLoaded", false)->SetScript("fixed();");
  EXPECT_EQ(MessagesOf(*action), Strings{});
  // The two new checks are OnExecute and OnLoaded, whose texts changed.
  EXPECT_EQ(javaScript->CheckedTexts.size(), checks + 2);
}

TEST_F(ValidationTest, ScriptsWithoutAnEngineCountAsValid)
{
  auto action = std::make_shared<TZBUserActionDef>();
  action->SetActionName("Copy");
  action->NewActionID();
  action->FindScript("CommonScript", false)->SetScript("BAD");
  action->SetScriptLanguage("Perl"); // no engine serves it
  EXPECT_EQ(MessagesOf(*action), Strings{});

  // The language is now known but its engine cannot be had, which is reported, unlike a language
  // nobody serves.
  Languages->Add("Perl")->Unavailable = true;
  // The text has to change, or the script would still count as checked from the run above.
  action->FindScript("CommonScript", false)->SetScript("still BAD");
  EXPECT_EQ(MessagesOf(*action), Strings{"No script engine available for language : Perl"});
  // The missing engine is reported once; after that the unchanged script counts as valid.
  EXPECT_EQ(MessagesOf(*action), Strings{});
}

TEST_F(ValidationTest, PagesCheckTheirScriptsAndControlEvents)
{
  const auto vbScript = Languages->Add("VBScript");
  const auto powerShell = Languages->Add("PowerShell");
  TZBUserActionPropertyPageWithScriptDef page;
  page.SetName("Main");
  page.SetScriptLanguage("VBScript");
  page.GetValidateScript()->SetScript("BAD");
  // The event is reported under control and event name joined, "Edit1OnChange", and "Sender"
  // becomes its parameter list.
  page.AddControlEvent("Edit1", "OnChange", "Sender")->SetScript("BAD");
  Platform::TStringList messages;
  page.Validate(messages, "JavaScript"); // a page with its own language keeps it
  EXPECT_EQ(Lines(messages),
            (Strings{"Validate script error at line 1, char 1: unexpected BAD",
                     "Edit1OnChange script error at line 1, char 1: unexpected BAD"}));
  EXPECT_EQ(vbScript->CheckedTexts.back(), "Edit1OnChange(Sender) BAD");

  TZBUserActionPropertyPageDef ownPage;
  ownPage.SetName("Own");
  ownPage.AddControlEvent("Edit1", "OnChange", "Sender")->SetScript("BAD");
  Platform::TStringList powerShellMessages;
  // This kind of page takes its language from the caller. Its control event is not checked, so BAD
  // gives no message.
  ownPage.Validate(powerShellMessages, "PowerShell");
  EXPECT_EQ(Lines(powerShellMessages), Strings{});
  // An empty message list could also mean a dropped error, so the texts handed over are searched
  // as well.
  EXPECT_TRUE(std::none_of(powerShell->CheckedTexts.begin(), powerShell->CheckedTexts.end(),
                           [](const std::string& text) { return text.find("BAD") != std::string::npos; }));
}

} // namespace
