/*
 * Builds custom action packages, actions, events, pages, options and property sets in memory and
 * checks their names, defaults, scripts and XML. The fixture registers the definition types first,
 * because several tests resolve definitions from the IoC container, and it clears the installed
 * script languages around each test. Many tests change one definition step by step, so later
 * expectations build on earlier calls. XML goes in through Parsed and ReadFromXML and comes out
 * through Written or GetXML, where whole strings are compared, down to attribute order and the
 * final line break.
 */
#include "Core/CustomActions/Kavlo.Core.CustomActions.ActionDef.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.EventDef.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.OptionsDef.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.PackageDef.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.PropertyPageDef.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.PropertySetDef.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Utils.h"
#include "CustomActionTestSupport.h"
#include "Platform/Kavlo.Platform.Guid.h"
#include "Platform/Services/Kavlo.Platform.Services.Xml.h"

#include <gtest/gtest.h>

using namespace Kavlo;
using CustomActionTest::TStandInLanguages;

namespace {

class DefinitionTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Runs before each test of the process, while a second direct call of
    // TCustomActionTypes::RegisterTypes raises, so this helper has to tolerate being called again.
    CustomActionTest::RegisterDefinitionTypes();
    // The installed languages are shared by the whole process. Starting and ending with none keeps
    // a language that one test installs from changing the default script texts another test
    // expects.
    TStandInLanguages::Install(nullptr);
  }
  void TearDown() override { TStandInLanguages::Install(nullptr); }

  // The element the definition writes as a document of its own.
  template <class Definition>
  static Platform::TXmlNode Written(Definition& definition)
  {
    const TXmlDocumentPtr document = Platform::TXmlDocument::Create();
    // The empty second argument names no parent node, so the definition's element becomes the root
    // of the new document. Callers go on using that element after the local document pointer is
    // gone.
    definition.WriteToXML(document, {});
    return document->DocumentElement();
  }
  static Platform::TXmlNode Parsed(const std::string& xml)
  {
    const TXmlDocumentPtr document = Platform::TXmlDocument::Create();
    // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and this function
    // has to return a node. The XML text is added to the failure message.
    EXPECT_TRUE(document->LoadXML(xml)) << xml;
    return document->DocumentElement();
  }
  static std::vector<std::string> ScriptNames(IZBUserActionDef& action)
  {
    std::vector<std::string> names;
    for (int index = 0; index < action.GetScriptCount(); ++index)
      names.push_back(action.GetScript(index)->GetName());
    return names;
  }
  // Lists a script's parameters as one string so that names, order and direction are compared at
  // once. A star marks an in-out parameter: Context passed in and HideWindow passed in and out
  // give "Context,HideWindow*".
  static std::string Params(const IZBUserScriptDefPtr& script)
  {
    std::string text;
    const IZBUserActionScriptParamsDefPtr params = script->GetParams();
    for (int index = 0; index < params->GetCount(); ++index)
      text += (index ? "," : "") + params->GetParam(index)->GetName() +
        (params->GetParam(index)->GetParamType() == TZBEventParamType::ptInOut ? "*" : "");
    return text;
  }
};

TEST_F(DefinitionTest, EnumerationTextsReadInAnyCase)
{
  EXPECT_EQ(ZBUserActionStringToType("powershell"), TZBUserActionImplType::atRuntimeScript);
  EXPECT_EQ(ZBUserActionStringToType("RuntimeScript"), TZBUserActionImplType::atRuntimeScript);
  EXPECT_EQ(ZBUserActionStringToType("comOBJECT"), TZBUserActionImplType::atComObject);
  EXPECT_EQ(ZBUserActionStringToBaseType("Standard action"), TZBUserActionBaseType::StandardAction);
  EXPECT_EQ(ZBUserActionStringToBaseType("DECISION action"), TZBUserActionBaseType::DecisionAction);
  EXPECT_EQ(ZBUserPropertyStringToType("DateTime"), TZBUserActionPropertyType::ptDateTime);
  EXPECT_EQ(ZBUserEventStringToType("InOut"), TZBEventParamType::ptInOut);
  // Two texts, PowerShell and RuntimeScript, read as this type, but the reverse table holds one
  // text per type. A definition read with the second spelling therefore comes back as PowerShell.
  EXPECT_EQ(ZBUserActionTypeToString[TZBUserActionImplType::atRuntimeScript], "PowerShell");

  // The error repeats the rejected text unchanged after the colon, so an empty text leaves a
  // message ending in a blank. Letter case is forgiven but punctuation is not: "Standard action"
  // reads, "Standard-Action" raises.
  const struct
  {
    std::function<void()> Parse;
    const char* Message;
  } failures[] = {
    {[] { ZBUserActionStringToType(""); }, "Unknown ZBUserActionType : "},
    {[] { ZBUserActionStringToBaseType("Standard-Action"); }, "Unknown ZBUserActionBaseType : Standard-Action"},
    {[] { ZBUserPropertyStringToType(""); }, "Unknown ZBUserActionPropertyType : "},
    {[] { ZBUserEventStringToType("out"); }, "Unknown ZBEventParamType : out"},
  };
  for (const auto& failure : failures) {
    try {
      failure.Parse();
      // Reached when the parse returned normally. Without it a parser that stopped raising would
      // pass, since the message check sits in the catch block.
      ADD_FAILURE() << "no error: " << failure.Message;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), failure.Message);
    }
  }
}

TEST_F(DefinitionTest, NewItemsGetUniqueNames)
{
  auto package = std::make_shared<TZBUserActionPackageDef>();
  package->NewAction("action");
  package->NewAction("Action1");
  // Names are compared without regard to case, so "action" already takes "Action" and "Action1"
  // takes the first numbered try. The next free number gives Action2, spelled as this call asked
  // for it.
  const IZBUserActionDefPtr action = package->NewAction("Action");
  EXPECT_EQ(action->GetActionName(), "Action2");
  EXPECT_TRUE(Platform::TGUID::TryParse(action->GetActionID())) << action->GetActionID();
  EXPECT_NE(package->GetAction(0)->GetActionID(), action->GetActionID());

  // Calls make three times with the same requested name and joins the names received. The first
  // call gets the plain name if it is free, and each later one has to step past those made before
  // it.
  const auto names = [](auto make) {
    std::string text = make()->GetName();
    for (int i = 0; i < 2; ++i)
      text += "," + make()->GetName();
    return text;
  };
  EXPECT_EQ(names([&] { return action->NewProperty("P", TZBUserActionPropertyType::ptString, false); }), "P,P1,P2");
  EXPECT_EQ(names([&] { return action->NewEvent("E"); }), "E,E1,E2");
  EXPECT_EQ(names([&] { return action->NewPropertyPage("Page"); }), "Page,Page1,Page2");
  // Shared page proxies draw on the same names as the action's own pages. Page, Page1 and Page2
  // are taken by the line above, so the first proxy is Page3.
  EXPECT_EQ(names([&] { return action->NewSharedPageProxy("Page"); }), "Page3,Page4,Page5");
  EXPECT_EQ(names([&] { return package->NewPropertyPage("Shared"); }), "Shared,Shared1,Shared2");
  EXPECT_EQ(names([&] { return package->GetOptions()->NewOptionPage("O"); }), "O,O1,O2");
  // Option properties are numbered apart from option pages: O is free here although a page called
  // O was just made.
  EXPECT_EQ(names([&] { return package->GetOptions()->NewProperty("O", TZBUserActionPropertyType::ptString, false); }),
            "O,O1,O2");
  package->NewPropertySet("Set");
  // The number is added to the spelling asked for, not to the one that is taken: "SET" collides
  // with "Set" and becomes SET1.
  EXPECT_EQ(package->NewPropertySet("SET")->GetTypeName(), "SET1");
}

TEST_F(DefinitionTest, InsertingATakenNameRaises)
{
  TZBUserActionDef action;
  const IZBUserActionPropertyDefPtr first = action.NewProperty("First", TZBUserActionPropertyType::ptString, false);
  // An insert goes in front of the given item, so Zero lands at index 0 and First moves to 1. A
  // null item means the end, which puts Last at index 2 below.
  const IZBUserActionPropertyDefPtr inserted =
    action.InsertProperty(first, "Zero", TZBUserActionPropertyType::ptInteger, true);
  EXPECT_EQ(action.IndexOfProperty(inserted), 0);
  const IZBUserActionPropertyDefPtr last =
    action.InsertProperty(nullptr, "Last", TZBUserActionPropertyType::ptString, false);
  EXPECT_EQ(action.IndexOfProperty(last), 2);
  const IZBUserActionEventDefPtr event = action.NewEvent("Done");
  // Unlike the New methods, which pick another name, inserting or adding under a taken name raises
  // and quotes the name as passed. The rows run in order: the third adds Name before its duplicate
  // fails, and the fourth relies on that Name being there.
  const struct
  {
    std::function<void()> Insert;
    const char* Message;
  } cases[] = {
    {[&] { action.InsertProperty(first, "FIRST", TZBUserActionPropertyType::ptString, false); },
     "Property : FIRST - already exists!"},
    {[&] { action.InsertEvent(event, "done"); }, "Event : done - already exists!"},
    {[&] {
       event->AddParameter("Name", TZBEventParamType::ptIn);
       event->AddParameter("NAME", TZBEventParamType::ptIn);
     },
     "Parameter : NAME - already exists!"},
    {[&] { event->InsertParameter(nullptr, "name", TZBEventParamType::ptIn); }, "Parameter : name - already exists!"},
  };
  for (const auto& c : cases) {
    try {
      c.Insert();
      ADD_FAILURE() << "no error: " << c.Message;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
  // The failed calls must leave nothing half added. Zero, First and Last make three properties,
  // and the one parameter is the Name added successfully in the third row.
  EXPECT_EQ(action.GetPropertyCount(), 3);
  EXPECT_EQ(action.GetEventCount(), 1);
  EXPECT_EQ(event->GetParameterCount(), 1);
}

TEST_F(DefinitionTest, MovingAParameterKeepsItWhateverTheIndex)
{
  TZBUserActionEventDef event;
  for (const char* name : {"A", "B", "C", "D"})
    event.AddParameter(name, TZBEventParamType::ptIn);
  // Reads the current order back as one string, such as "ABCD" for the four parameters just added.
  const auto order = [&] {
    std::string names;
    for (int i = 0; i < event.GetParameterCount(); ++i)
      names += event.GetParameter(i)->GetName();
    return names;
  };
  // The rows move parameters of one event in turn, so each order starts from the previous one:
  // ABCD, ACDB, BACD, BDAC. Index is the position the parameter has afterwards, so with four
  // parameters 0 to 3 are valid. Both 4, one past the end, and -1 raise and leave BDAC as it was.
  const struct
  {
    const char* Name;
    int Index;
    const char* Order;
    bool Raises;
  } cases[] = {
    {"B", 3, "ACDB", false}, {"B", 0, "BACD", false}, {"D", 1, "BDAC", false},
    {"A", 4, "BDAC", true},  {"A", -1, "BDAC", true},
  };
  for (const auto& c : cases) {
    const IZBUserActionScriptParamDefPtr param = event.FindParameter(c.Name);
    if (c.Raises)
      EXPECT_THROW(event.MoveParameter(param, c.Index), Platform::ERangeError) << c.Name << " to " << c.Index;
    else
      event.MoveParameter(param, c.Index);
    EXPECT_EQ(order(), c.Order) << c.Name << " to " << c.Index;
  }
  // A parameter that does not belong to the event is ignored, without an error and without being
  // added, even when the index is valid.
  event.MoveParameter(TCoreIoC::Resolve<IZBUserActionScriptParamDef>(), 0);
  EXPECT_EQ(order(), "BDAC");
}

TEST_F(DefinitionTest, ScriptParameterListsChangeTheDirectionOfANameTheyHave)
{
  const IZBUserScriptDefPtr script = TCoreIoC::Resolve<IZBUserScriptDef>();
  script->GetParams()->AddParam("Context", TZBEventParamType::ptIn);
  // Adding a taken name to a script's list does not raise as it does for an event. It updates the
  // direction of the existing entry and keeps its first spelling, giving "Context*" rather than
  // "context*".
  script->GetParams()->AddParam("context", TZBEventParamType::ptInOut);
  EXPECT_EQ(Params(script), "Context*");
  // The clone owns its own parameter list. If the list were shared, adding More to the copy would
  // show up in the original as well.
  const IZBUserScriptDefPtr copy = script->Clone();
  copy->GetParams()->AddParam("More", TZBEventParamType::ptIn);
  EXPECT_EQ(Params(script), "Context*");
  EXPECT_EQ(Params(copy), "Context*,More");
}

TEST_F(DefinitionTest, ANewActionIsADotNetStandardActionWithOnlyTheCommonScript)
{
  TZBUserActionDef action("pack.pkg");
  EXPECT_EQ(action.GetActionImplType(), TZBUserActionImplType::atDotNet);
  EXPECT_EQ(action.GetBaseType(), TZBUserActionBaseType::StandardAction);
  EXPECT_EQ(action.GetDescriptionFormat(), "{Action Name}");
  EXPECT_EQ(action.GetCodePage(), 1);
  EXPECT_TRUE(action.GetEnabled());
  EXPECT_EQ(action.GetScriptLanguage(), "JavaScript");
  EXPECT_EQ(action.GetFileName(), "pack.pkg");
  // ASSERT stops the test here when the list is wrong, because the next checks read script 0
  // without testing that it exists.
  ASSERT_EQ(ScriptNames(action), std::vector<std::string>{"CommonScript"});
  EXPECT_EQ(action.GetScript(0)->GetScriptType(), TZBScriptType::stStandalone);
  EXPECT_EQ(action.GetCommonScript(), "#Any script in here is available to the other script events for this action");

  action.SetActionImplType(TZBUserActionImplType::atScript);
  // StandardAction is the base type the action already has, so setting it again creates no event
  // scripts and the count stays 1. ResetScripts is what fills in the five events, with
  // CommonScript last.
  action.SetBaseType(TZBUserActionBaseType::StandardAction);
  EXPECT_EQ(action.GetScriptCount(), 1);
  action.ResetScripts();
  EXPECT_EQ(ScriptNames(action),
            (std::vector<std::string>{"OnExecute", "OnValidate", "OnLoaded", "OnPropertiesChanged", "OnRenameVariables",
                                      "CommonScript"}));
  EXPECT_EQ(action.FindScript("onexecute", false)->GetScript(), "return true;"); // the default text
  // Turning the action into a COM object empties the whole script list, CommonScript included.
  action.SetActionImplType(TZBUserActionImplType::atComObject);
  EXPECT_EQ(action.GetScriptCount(), 0);
}

TEST_F(DefinitionTest, EachBaseTypeGivesItsEventScripts)
{
  const auto languages = std::make_shared<TStandInLanguages>();
  languages->Add("PowerShell");
  // The language has to be installed before the action builds its scripts, because the default
  // texts checked at the end of this test depend on it.
  TStandInLanguages::Install(languages);
  TZBUserActionDef action;
  action.SetScriptLanguage("PowerShell");
  action.SetActionImplType(TZBUserActionImplType::atRuntimeScript);
  // One action passes through all rows, so the counts also show that the scripts of the previous
  // base type are replaced and not added to: 15 for a program, then 8 for an iterator, then back
  // to 6. Setting the program type twice in a row leaves the count at 15.
  const struct
  {
    TZBUserActionBaseType Base;
    int Count;
    const char* Script;
    const char* Params;
  } cases[] = {
    {TZBUserActionBaseType::DecisionAction, 6, "OnRenameVariables", "Properties,List"},
    {TZBUserActionBaseType::ExecuteProgramAction, 15, "BeforeExecute",
     "Context,CommandLine,RedirectStdOut*,RedirectStdErr*,LiveCapture*,HideWindow*,WaitForCompletion*"},
    {TZBUserActionBaseType::ExecuteProgramAction, 15, "OnStdErr", "Context,Data"},
    {TZBUserActionBaseType::IteratorAction, 8, "OnGetCurrentValue", "Context,IteratorList,CurrentIteration"},
    {TZBUserActionBaseType::StandardAction, 6, "CommonScript", ""},
  };
  for (const auto& c : cases) {
    action.SetBaseType(c.Base);
    EXPECT_EQ(action.GetScriptCount(), c.Count) << c.Script;
    EXPECT_EQ(Params(action.FindScript(c.Script, false)), c.Params) << c.Script;
  }
  EXPECT_EQ(action.GetCommonScript(),
            "PowerShell'Any script in here is available to the other script events for "
            "this action, however not the UI events!");
}

TEST_F(DefinitionTest, ReadScriptsReplaceTheirEventsByExactNameOnly)
{
  TZBUserActionDef action;
  // The base attribute supplies the standard events first, and the listed scripts are then merged
  // in. OnExecute matches exactly and is replaced in place at index 0. The lower case onexecute
  // matches nothing and is appended at index 6, followed by Helper at 7. Events the XML leaves out
  // stay in the list.
  action.ReadFromXML(Parsed(R"(<action type="script" base="Standard Action"><scripts>
      <script name="OnExecute" scripttype="0"><scriptcode><![CDATA[run();]]></scriptcode></script>
      <script name="onexecute" scripttype="0"/>
      <script name="Helper" scripttype="1"/>
    </scripts></action>)"));
  EXPECT_EQ(ScriptNames(action),
            (std::vector<std::string>{"OnExecute", "OnValidate", "OnLoaded", "OnPropertiesChanged", "OnRenameVariables",
                                      "CommonScript", "onexecute", "Helper"}));
  EXPECT_EQ(action.GetScript(0)->GetScript(), "run();");
  // The appended onexecute still receives a Context parameter although it is a separate script,
  // while Helper receives none.
  EXPECT_EQ(Params(action.GetScript(6)), "Context");
  EXPECT_EQ(Params(action.GetScript(7)), "");
  // The XML has no category, and a missing one reads as Custom.
  EXPECT_EQ(action.GetCategory(), "Custom");
}

TEST_F(DefinitionTest, PagesOfComAndDotNetActionsWriteTheirUILanguage)
{
  // The written language attribute and both language getters have to agree for every kind. An
  // empty UI language falls back to JavaScript, and for a script action setting the UI language
  // changes the language of its scripts too.
  const struct
  {
    TZBUserActionImplType Kind;
    const char* UILanguage;
    const char* Written;
  } cases[] = {
    {TZBUserActionImplType::atComObject, "VBScript", "VBScript"},
    {TZBUserActionImplType::atDotNet, "", "JavaScript"},
    {TZBUserActionImplType::atScript, "VBScript", "VBScript"}, // the script language itself
  };
  for (const auto& c : cases) {
    TZBUserActionDef action;
    action.SetActionImplType(c.Kind);
    action.SetUIScriptLanguage(c.UILanguage);
    EXPECT_EQ(Written(action).GetAttribute("language"), c.Written);
    EXPECT_EQ(action.GetScriptLanguage(), c.Written);
    EXPECT_EQ(action.GetUIScriptLanguage(), c.Written);
  }
}

TEST_F(DefinitionTest, TheDescriptionFormatIsFilledIn)
{
  // An empty format gives just the action name. Placeholders match in any letter case and are
  // replaced wherever they occur, a line break turns into one blank, and an unknown placeholder
  // stays as typed. Target has no value, so "to {TARGET}" ends in "to " with its blank kept.
  const struct
  {
    const char* Format;
    const char* Description;
  } cases[] = {
    {"", "Copy"},
    {"{action name}: {Source} to {TARGET}", "Copy: /tmp/a.txt to "},
    {"{Action Name} {Force} {Count} {Ratio} {When}", "Copy False 0 0.0 1899-12-30"},
    {"{Source}\r\nand {Source}", "/tmp/a.txt and /tmp/a.txt"},
    {"{Unknown}", "{Unknown}"},
  };
  TZBUserActionDef action;
  action.SetActionName("Copy");
  action.NewProperty("Source", TZBUserActionPropertyType::ptString, false)->SetDefaultValue("/tmp/a.txt");
  action.NewProperty("Target", TZBUserActionPropertyType::ptString, false);
  // These properties get no default value, so each shows the zero of its type: False, 0, 0.0 and,
  // for a date, day zero of the OLE calendar, 1899-12-30.
  action.NewProperty("Force", TZBUserActionPropertyType::ptBoolean, false);
  action.NewProperty("Count", TZBUserActionPropertyType::ptInteger, false);
  action.NewProperty("Ratio", TZBUserActionPropertyType::ptDouble, false);
  action.NewProperty("When", TZBUserActionPropertyType::ptDateTime, false);
  for (const auto& c : cases) {
    action.SetDescriptionFormat(c.Format);
    EXPECT_EQ(action.GetFormattedDescription(), c.Description) << c.Format;
  }
}

TEST_F(DefinitionTest, PropertiesWriteOnlyWhatTheyHold)
{
  TZBUserActionPropertyDef property;
  property.ReadFromXML(Parsed(R"(<property type="boolean" required="true"/>)"));
  EXPECT_EQ(property.GetPropertyType(), TZBUserActionPropertyType::ptBoolean);
  EXPECT_TRUE(property.GetRequired());
  // The name attribute is written even when empty, while an unset string subtype is left out.
  EXPECT_EQ(property.GetXML(), "<property name=\"\" type=\"boolean\" required=\"true\"/>\n");

  property.SetPropertyType(TZBUserActionPropertyType::ptString);
  property.SetStringPropertySubtype(TZBStringPropertySubtype::stFilePath);
  EXPECT_EQ(property.GetXML(), "<property name=\"\" type=\"string\" required=\"true\" stringsubtype=\"1\"/>\n");
  property.SetFileFilter("*.txt");
  // Subtype and file filter belong to the string type. After the change to strings neither is
  // written, though both were set before.
  property.SetPropertyType(TZBUserActionPropertyType::ptStrings);
  EXPECT_EQ(property.GetXML(), "<property name=\"\" type=\"strings\" required=\"true\"/>\n");

  TZBUserActionPropertyDef integer;
  integer.ReadFromXML(
    Parsed(R"(<property type="integer" stringsubtype="1"><filefilter><![CDATA[x]]></filefilter></property>)"));
  // The same rule holds on reading: a subtype and a filter given for an integer property are
  // dropped and the defaults remain.
  EXPECT_EQ(integer.GetStringPropertySubtype(), TZBStringPropertySubtype::stDefault);
  EXPECT_EQ(integer.GetFileFilter(), "");
}

TEST_F(DefinitionTest, PageScriptsTakeTheParametersOfTheirKindOfPage)
{
  auto package = std::make_shared<TZBUserActionPackageDef>();
  TZBUserActionDef action;
  TZBUserSharedPropertyPage shared;
  // A page made by an action passes that action to its ReadData script as the first parameter. A
  // page made by the package has no single owner and leaves Action out, and the validate script of
  // a shared page receives it last.
  EXPECT_EQ(Params(action.NewPropertyPage("Own")->GetReadDataScript()), "Action,Page,Properties");
  EXPECT_EQ(Params(package->NewPropertyPage("Own")->GetWriteDataScript()), "Page,Properties");
  EXPECT_EQ(Params(shared.GetValidateScript()), "Page,Properties,Action");
  EXPECT_EQ(shared.GetValidateScript()->GetScriptType(), TZBScriptType::stFunction);
  EXPECT_EQ(shared.GetReadDataScript()->GetScriptType(), TZBScriptType::stProcedure);

  TZBUserActionPropertyPageDef page;
  page.SetName("P");
  // An empty page still writes its controls element and all three scripts. The script types are
  // numbers here: 1 for ReadData and WriteData, 0 for Validate. Unlike a property's text, this one
  // starts with an XML declaration.
  EXPECT_EQ(page.GetXML(),
            "<?xml version=\"1.0\"?>\n"
            "<propertypage name=\"P\"><controls/><scripts><script name=\"ReadData\" scripttype=\"1\"/>"
            "<script name=\"WriteData\" scripttype=\"1\"/><script name=\"Validate\" scripttype=\"0\"/>"
            "</scripts></propertypage>\n");
}

TEST_F(DefinitionTest, PageControlsStayWellFormed)
{
  TZBUserActionPropertyPageWithScriptDef page;
  page.SetControlsXMLSource("<controls><edit name=\"A\"/></controls>");
  // Unclosed XML, a root other than controls and an empty text are all refused, and the controls
  // set before stay in place, as the check after the next read shows.
  for (const char* bad : {"<controls>", "<panel/>", ""})
    EXPECT_THROW(page.SetControlsXMLSource(bad), Platform::EArgumentException) << bad;
  // A page element without controls does not clear the ones the page holds.
  page.ReadFromXML(Parsed("<propertypage name=\"No controls\"/>"));
  EXPECT_EQ(page.GetControlsNode(page.GetXMLDocument()).Xml(), "<controls><edit name=\"A\"/></controls>");
  EXPECT_EQ(Written(page).GetAttribute("language"), "JavaScript");

  // Controls keep the namespaces they borrow from the package file.
  page.ReadFromXML(
    Parsed("<pages xmlns:x=\"urn:x\"><propertypage><controls><x:edit/></controls></propertypage></pages>")
      .FirstChild());
  // The prefix is declared on the outer pages element, which is not part of the page that was
  // read. The controls must declare it themselves or x:edit could not be resolved. This read also
  // replaces the earlier controls.
  EXPECT_EQ(page.GetControlsNode(page.GetXMLDocument()).Xml(), "<controls xmlns:x=\"urn:x\"><x:edit/></controls>");
}

TEST_F(DefinitionTest, ControlEventsFollowRenamedControls)
{
  TZBUserActionPropertyPageDef page;
  page.AddControlEvent("Edit1", "OnChange", "Sender, \"New Value\"");
  page.AddControlEvent("Edit2", "OnExit", "");
  page.AddControlEvent("Edit3", "OnEnter", "");
  // The renames run in list order, each over the result of the one before. Edit1 becomes Edit2 and
  // then Name, so the first two events both end on Name. Control names match by exact case, so
  // edit3 leaves Edit3 alone.
  Platform::TStringList renames;
  renames.Add("Edit1=Edit2");
  renames.Add("Edit2=Name");
  renames.Add("edit3=Other");
  page.RenameControls(renames);
  EXPECT_EQ(page.GetControlEvent(0)->GetControlName(), "Name");
  EXPECT_EQ(page.GetControlEvent(1)->GetControlName(), "Name");
  EXPECT_EQ(page.GetControlEvent(2)->GetControlName(), "Edit3");
  EXPECT_EQ(page.FindControlEvent("onexit"), page.GetControlEvent(1));
  const Platform::TXmlNode written = Written(page);
  // Parameters are kept as a list and not as the text passed in. Writing drops the blank after the
  // comma and quotes the item that contains one, and reading takes the quotes off again.
  EXPECT_EQ(written.SelectSingleNode("controlevents/controlevent").GetAttribute("parameters"), "Sender,\"New Value\"");

  TZBUserActionPropertyPageDef copy;
  copy.ReadFromXML(written);
  EXPECT_EQ(copy.GetControlEventCount(), 3);
  EXPECT_EQ(copy.GetControlEvent(0)->GetParameters().Strings(1), "New Value");
}

TEST_F(DefinitionTest, SharedPageReferencesResolveToThePackagesPages)
{
  auto package = std::make_shared<TZBUserActionPackageDef>();
  const IZBUserPropPageWithScriptDefPtr common = package->NewPropertyPage("Common");
  TZBUserActionDef action;
  action.NewSharedPageProxy("common");
  action.NewSharedPageProxy("Missing");
  // A proxy stores the name as given and a marker, with no controls or scripts, because its
  // content lives in the package.
  EXPECT_EQ(action.GetPropertyPage(0)->GetXML(), "<propertypage name=\"common\" sharedpageproxy=\"True\"/>\n");
  action.ResolveSharedPages(package);
  // The proxy is replaced at its own index by the package's page object itself, not by a copy, and
  // the name matches in any letter case. A name the package lacks keeps its proxy.
  EXPECT_EQ(action.GetPropertyPage(0), common);
  EXPECT_TRUE(action.GetPropertyPage(1)->GetIsProxy());
  EXPECT_EQ(action.GetPropertyPage(1)->GetName(), "Missing");
}

TEST_F(DefinitionTest, OptionsAndPropertySetsWriteTheirLists)
{
  TZBUserOptionsDef options;
  EXPECT_TRUE(Platform::TGUID::TryParse(options.GetGUID()));
  EXPECT_EQ(options.GetTitle(), "Options Title");
  const Platform::TXmlNode empty = Written(options);
  // Options leave empty lists out of the XML, while a property set further down writes its
  // properties element even when it has none.
  EXPECT_FALSE(empty.SelectSingleNode("properties"));
  EXPECT_FALSE(empty.SelectSingleNode("optionpages"));
  EXPECT_EQ(empty.GetAttribute("optionslocation"), "MACHINE");
  options.SetOptionsLocation(TZBOptionsSaveLocation::olUser);
  options.ReadFromXML(Parsed(R"(<options optionslocation="user"/>)"));
  // Reading does not keep the olUser set before. The lower case "user" is not recognised, and the
  // location falls back to the machine.
  EXPECT_EQ(options.GetOptionsLocation(), TZBOptionsSaveLocation::olMachine);

  TZBUserPropertySetDef propertySet("types.pkg");
  EXPECT_EQ(propertySet.GetTypeName(), "New Property Set - Rename Me!");
  EXPECT_TRUE(Platform::TGUID::TryParse(propertySet.GetID()));
  EXPECT_TRUE(Written(propertySet).SelectSingleNode("properties"));
  propertySet.SetTypeName("My Set.Two");
  // The serialized name is lower case with blanks and dots removed behind a fixed prefix: "My
  // Set.Two" becomes mysettwo.
  EXPECT_EQ(propertySet.GetSerializeName(), "propertyset.mysettwo");
  EXPECT_EQ(propertySet.GetFileName(), "types.pkg");
}

TEST_F(DefinitionTest, EveryResolutionMakesANewDefinitionAndRegistrationRunsOnce)
{
  // Each Resolve must hand out a fresh object, since definitions are changed in place and a shared
  // one would mix up unrelated packages.
  EXPECT_NE(TCoreIoC::Resolve<IZBUserScriptDef>(), TCoreIoC::Resolve<IZBUserScriptDef>());
  EXPECT_EQ(TCustomActionPackageDef::NewActionPackageDef("Named")->GetName(), "Named");
  // The fixture has registered the types already, so registering them again raises.
  EXPECT_THROW(TCustomActionTypes::RegisterTypes(), EIoCException);
}

} // namespace
