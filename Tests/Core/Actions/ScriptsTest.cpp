/*
 * Checks action scripts at three levels: the text, breakpoints and parameters of one script, the
 * list of scripts an action keeps, and the running of a script through an action context. The
 * tests change scripts by name and then compare names, positions, parameters or messages.
 * TScriptedAction is registered during static initialisation, so the tests that write and read it
 * as an object record can rely on the registry. Running has an order to keep: the action needs its
 * context from StartAction before ExecuteScript can do anything.
 */
#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Actions/Kavlo.Core.Actions.Scripts.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Support/FakeActionContext.h"
#include "Support/ObjectTree.h"

#include <gtest/gtest.h>

#include <array>

using namespace Kavlo;
using Kavlo::Testing::ReadObjectTree;
using Kavlo::Testing::TObjectRecord;
using Kavlo::Testing::WriteObjectTree;

namespace {

// Copies the breakpoints out through the count and the index, so that one assertion compares the
// whole list with its order and duplicates.
std::vector<int> Lines(IZBActionScript& script)
{
  std::vector<int> lines;
  for (int i = 0; i < script.GetBreakPointCount(); ++i)
    lines.push_back(script.GetBreakPoint(i));
  return lines;
}

// Gives the names in list order, because the tests below depend on positions as well as on names.
std::vector<std::string> ScriptNames(IZBAction& action)
{
  std::vector<std::string> names;
  for (int i = 0; i < action.GetScriptCount(); ++i)
    names.push_back(action.GetScript(i)->GetName());
  return names;
}

// An action type with an event script of its own.
class TScriptedAction : public TZBAction
{
public:
  // The function-local static runs the builder once, at the first call. Passing the base's meta as
  // an argument makes sure that the base's exists before this one is registered.
  static const TClassMeta& ClassMeta()
  {
    static const TClassMeta& meta = TClassBuilder<TScriptedAction>("TScriptedAction", &TZBAction::ClassMeta())
                                      .SerializeAs("test.scripted")
                                      .Register();
    return meta;
  }
  // Declares a parameter for OnIteration and does not call the base version. AfterAction still
  // gets its ActionResult parameter on this type when read from a file, as a test below expects,
  // so the standard parameters must not come to depend on this override.
  void InitialiseScriptParams(const IZBActionScriptPtr& script) override
  {
    if (script->GetName() == "OnIteration")
      script->GetParams()->AddParam("Index", TScriptParamType::ptConst);
  }
};

// The constant exists for its initialiser, which registers the class before the tests run. Reading
// a record back needs the registration to get from "test.scripted" to the class.
const bool ScriptedActionRegistered = [] {
  TSerializationRegistry::RegisterClass<TScriptedAction>();
  return true;
}();

// What is dropped is one CR LF pair at the very end. Of "a\r\n\r\n" the first pair stays, and a
// lone LF as in "a\n" is not touched.
TEST(BuildScript, SetScriptDropsOneTrailingLineBreak)
{
  const struct
  {
    const char* In;
    const char* Out;
  } cases[] = {{"a\r\n\r\n", "a\r\n"}, {"a\r\n", "a"}, {"a\n", "a\n"}, {"\r\n", ""}, {"", ""}};
  TBuildScript script;
  for (const auto& c : cases) {
    // The same script object serves each case, so a text must replace the one before it.
    script.SetScript(c.In);
    EXPECT_EQ(script.GetScript(), c.Out) << c.In;
  }
}

// Reading a store and adding breakpoints treat duplicates differently: "7,7" is read as two
// entries, while AddBreakPoint ignores a line that is already there. Pieces that are not numbers
// are skipped, so "3,x,5," gives 3 and 5, with both the x and the empty piece after the last comma
// left out.
TEST(BuildScript, BreakPointStoreKeepsNumericPiecesInOrder)
{
  const struct
  {
    const char* Store;
    std::vector<int> Lines;
  } cases[] = {{"3,x,5,", {3, 5}}, {"7,7", {7, 7}}, {"", {}}, {"12", {12}}, {",,-4", {-4}}};
  TBuildScript script;
  // The 99 must be gone after the first SetBreakPointsStore, which shows that a store replaces the
  // list and does not add to it.
  script.AddBreakPoint(99);
  for (const auto& c : cases) {
    script.SetBreakPointsStore(c.Store);
    EXPECT_EQ(Lines(script), c.Lines) << c.Store;
  }

  script.ClearBreakPoints();
  script.AddBreakPoint(3);
  script.AddBreakPoint(5);
  // The second 3 changes neither the count nor the order, hence "3,5" below.
  script.AddBreakPoint(3);
  EXPECT_EQ(script.GetBreakPointsStore(), "3,5");
  script.RemoveBreakPoint(3);
  // Removing a line without a breakpoint is allowed and changes nothing.
  script.RemoveBreakPoint(42);
  EXPECT_EQ(script.GetBreakPointsStore(), "5");
}

TEST(BuildScript, ParametersAreFoundByPositionAndNameWithoutCase)
{
  TScriptParams params;
  EXPECT_EQ(params.GetScriptType(), TScriptType::stProcedure);
  const IZBActionScriptParameterPtr first = params.AddParam("Action", TScriptParamType::ptConst);
  const IZBActionScriptParameterPtr second = params.AddParam("AllowRetry", TScriptParamType::ptVar);
  EXPECT_EQ(params.GetParam(1), second);
  // Positions outside the list, on either side, give nullptr and do not throw.
  EXPECT_EQ(params.GetParam(2), nullptr);
  EXPECT_EQ(params.GetParam(-1), nullptr);
  EXPECT_EQ(params.GetParamByName("allowretry"), second);
  EXPECT_EQ(params.GetParamByName("Missing"), nullptr);
  // The value is set through the pointer AddParam returned and read through a lookup by name, so
  // both must lead to the same parameter object.
  second->SetValue(Platform::Variant(true));
  EXPECT_TRUE(params.GetParamByName("AllowRetry")->GetValue().AsBoolean());
  // Deleting closes the gap: AllowRetry moves from position 1 to 0. The pointer held in first
  // keeps the deleted parameter alive, so its name can still be read.
  params.Delete(0);
  EXPECT_EQ(params.GetParam(0), second);
  EXPECT_EQ(first->GetName(), "Action");
}

// The order of the names is part of the contract, since other tests here reach the standard
// scripts by index, such as 2 for AfterAction.
TEST(ActionScripts, NewActionHasTheFiveStandardScriptsInJavaScript)
{
  const IZBActionPtr action = std::make_shared<TZBAction>();
  EXPECT_EQ(ScriptNames(*action),
            (std::vector<std::string>{"Condition", "BeforeAction", "AfterAction", "OnStatusMessage", "OnRetry"}));
  for (int i = 0; i < action->GetScriptCount(); ++i)
    EXPECT_EQ(action->GetScript(i)->GetScriptLanguage(), "JavaScript");
  // With five scripts, index 5 is one past the end and gives nullptr. It is also where the next
  // added script goes.
  EXPECT_EQ(action->GetScript(5), nullptr);
  EXPECT_EQ(action->GetCondition(), action->GetScript(0));

  // The lower-case name finds AfterAction, because lookup by name ignores case.
  const IZBActionScriptParamsPtr after = action->GetScriptByName("afteraction")->GetParams();
  // The fatal assertion stops the test here if a parameter is missing, before the lines below
  // dereference positions 0 to 2.
  ASSERT_EQ(after->GetCount(), 3);
  EXPECT_EQ(after->GetParam(0)->GetParamType(), TScriptParamType::ptConst);
  EXPECT_EQ(after->GetParam(1)->GetName(), "ActionResult");
  EXPECT_EQ(after->GetParam(1)->GetParamType(), TScriptParamType::ptVar);
  EXPECT_EQ(after->GetParam(1)->GetParamTypeInfo(), Platform::varEmpty);
  EXPECT_EQ(after->GetParam(2)->GetParamTypeInfo(), Platform::varBoolean);
  EXPECT_EQ(action->GetScriptByName("OnStatusMessage")->GetParams()->GetParam(1)->GetParamTypeName(),
            StatusMessageTypeName);
  EXPECT_EQ(action->GetCondition()->GetParams()->GetCount(), 0);
}

TEST(ActionScripts, AddScriptReusesByNameAndClearScriptsRestoresTheStandardOnes)
{
  const auto action = std::make_shared<TZBAction>();
  // Adding a name that is already there, in whatever case, hands back the existing script and adds
  // no second one.
  EXPECT_EQ(action->AddScript("onretry"), action->GetScriptByName("OnRetry"));
  const IZBActionScriptPtr custom = action->AddScript("OnIteration");
  EXPECT_EQ(action->GetScript(5), custom);
  EXPECT_EQ(custom->GetScriptLanguage(), "JavaScript");

  // The new default also reaches scripts that already exist, such as the one at position 2.
  action->SetDefaultScriptLang("VBScript");
  EXPECT_EQ(action->GetScript(2)->GetScriptLanguage(), "VBScript");
  // Clearing removes OnIteration and builds the standard scripts anew. They are in JavaScript
  // again, so the VBScript default does not outlive the call.
  action->ClearScripts();
  EXPECT_EQ(action->GetScriptCount(), 5);
  EXPECT_EQ(action->GetScript(2)->GetScriptLanguage(), "JavaScript");
}

// Text in Condition counts as a condition and not as a script, so "x > 1" gives false and true.
// Spaces, tabs and line breaks alone count as no text in either question.
TEST(ActionScripts, ScriptAndConditionPresenceIgnoreBlankText)
{
  const struct
  {
    const char* Name;
    const char* Text;
    bool HasScript;
    bool HasCondition;
  } cases[] = {{"Condition", "x > 1", false, true},
               {"condition", " \t", false, false},
               {"BeforeAction", " \r\n ", false, false},
               {"OnRetry", "AllowRetry = false;", true, false}};
  for (const auto& c : cases) {
    const IZBActionPtr action = std::make_shared<TZBAction>();
    action->GetScriptByName(c.Name)->SetScript(c.Text);
    EXPECT_EQ(action->ActionHasScript(), c.HasScript) << c.Name;
    EXPECT_EQ(action->ActionHasCondition(), c.HasCondition) << c.Name;
  }
}

TEST(ActionScripts, AStepFindsItsScriptsByNameInAnyCaseAndOnlyThose)
{
  // Each case renames one standard script; the step's three scripts are
  // then the standard ones at 0, 1 and 2, or none where the name is gone.
  const struct
  {
    const char* From;
    const char* To;
    std::array<bool, 3> Found;
  } cases[] = {{"OnRetry", "OnRetry", {true, true, true}},
               {"BeforeAction", "BEFOREACTION", {true, true, true}},
               {"Condition", "condition", {true, true, true}},
               {"AfterAction", "AfterActions", {true, true, false}},
               {"Condition", "OnCondition", {false, true, true}}};
  for (const auto& c : cases) {
    const auto action = std::make_shared<TZBAction>();
    // Renaming the script in place keeps its position, so the expected scripts can still be
    // fetched by index afterwards. "AfterActions" shows that a longer name that merely starts with
    // the right one does not match.
    action->GetScriptByName(c.From)->SetName(c.To);
    const TZBStepScripts scripts = action->StepScripts();
    const IZBActionScriptPtr found[] = {scripts.Condition, scripts.BeforeAction, scripts.AfterAction};
    for (int index = 0; index < 3; ++index)
      EXPECT_EQ(found[index], c.Found[index] ? action->GetScript(index) : nullptr) << c.To << " " << index;
  }
}

TEST(ActionScripts, ScriptsReadFromAFileReplaceByExactNameAndDeclareTheirParameters)
{
  const auto action = std::make_shared<TScriptedAction>();
  const IZBActionScriptPtr standard = action->GetScriptByName("BeforeAction");
  // Imitates loading a script from a file. The name has to be set before AddChildObject, because
  // it decides whether the script replaces another and which parameters it gets.
  const auto read = [&](const std::string& name, const std::string& text) {
    IZBActionScriptPtr script = CreateScriptObject();
    script->SetName(name);
    script->SetScript(text);
    action->AddChildObject(script);
    return script;
  };
  // The name differs from the standard one in case alone, so the script neither takes the standard
  // one's place nor is appended: the old pointer is still found and the count stays at five.
  read("beforeaction", "dropped");
  EXPECT_EQ(action->GetScriptByName("BeforeAction"), standard);
  EXPECT_EQ(action->GetScriptCount(), 5);

  // An exact match takes over the old script's position, 2. Its parameters are declared on adding,
  // here with varBoolean for ActionResult, where a new action's own script has varEmpty.
  const IZBActionScriptPtr after = read("AfterAction", "ActionResult = true;");
  EXPECT_EQ(action->GetScript(2), after);
  EXPECT_EQ(after->GetParams()->GetParamByName("ActionResult")->GetParamTypeInfo(), Platform::varBoolean);

  // A name not in the list is appended, and its Index parameter comes from the override in
  // TScriptedAction.
  const IZBActionScriptPtr own = read("OnIteration", "log(Index);");
  EXPECT_EQ(action->GetScript(5), own);
  ASSERT_EQ(own->GetParams()->GetCount(), 1);
  EXPECT_EQ(own->GetParams()->GetParam(0)->GetName(), "Index");
}

TEST(ActionScripts, OnlyScriptsWithTextAreWrittenAndTheRestComeBackOnReading)
{
  const auto action = std::make_shared<TScriptedAction>();
  action->GetCondition()->SetScript("Enabled");
  // Breakpoints without text are not enough for a script to be written. OnRetry therefore comes
  // back as a new standard script with no breakpoints, as the last check shows.
  action->GetScriptByName("OnRetry")->SetBreakPointsStore("2,4");
  const TObjectRecord record = WriteObjectTree(action);
  ASSERT_EQ(record.Children.size(), 1u);
  EXPECT_EQ(record.Children[0].SerializeName, "action.script");
  EXPECT_EQ(*record.Children[0].Find("Name"), "Condition");

  const IZBActionPtr copy = Supports<IZBAction>(ReadObjectTree(record, nullptr));
  EXPECT_EQ(ScriptNames(*copy),
            (std::vector<std::string>{"Condition", "BeforeAction", "AfterAction", "OnStatusMessage", "OnRetry"}));
  EXPECT_EQ(copy->GetCondition()->GetScript(), "Enabled");
  EXPECT_EQ(copy->GetScriptByName("OnRetry")->GetBreakPointCount(), 0);
}

} // namespace

namespace {

TEST(ActionScripts, ScriptsRunThroughTheContextAndLeaveTheirParameters)
{
  const auto context = std::make_shared<Kavlo::Testing::TFakeActionContext>();
  const auto action = std::make_shared<TZBAction>();
  Platform::Variant result;
  // The text matters here because it is not blank. The fake context does the calculation in the
  // handler set below.
  action->GetScriptByName("OnRetry")->SetScript("AllowRetry = CurrentRetry < 2;");
  EXPECT_FALSE(action->ExecuteScript("OnRetry", result)); // no context: nothing runs

  action->StartAction(context);
  const IZBActionScriptParamsPtr params = action->GetScriptByName("OnRetry")->GetParams();
  params->GetParamByName("CurrentRetry")->SetValue(Platform::Variant(std::int32_t{3}));
  // Plays the script's part in C++: it reads CurrentRetry and leaves the answer in AllowRetry.
  // With CurrentRetry at 3 the comparison 3 < 2 is false.
  context->Scripts.On("OnRetry", [](IZBActionScript& script, Platform::Variant&) {
    const IZBActionScriptParamsPtr p = script.GetParams();
    const bool allow = p->GetParamByName("CurrentRetry")->GetValue().AsInt64() < 2;
    p->GetParamByName("AllowRetry")->SetValue(Platform::Variant(allow));
  });
  // The result says that the script ran, not what it decided. The decision is read from the
  // parameters fetched before the run, which the handler shares.
  EXPECT_TRUE(action->ExecuteScript("OnRetry", result));
  EXPECT_FALSE(params->GetParamByName("AllowRetry")->GetValue().AsBoolean());

  EXPECT_TRUE(action->ExecuteScript("BeforeAction", result)); // blank: true, nothing runs
  action->GetScriptByName("AfterAction")->SetScript("syntax error(");
  EXPECT_FALSE(action->ExecuteScript("AfterAction", result));
  // The call without a context and the blank BeforeAction leave no entry, whereas the failed
  // AfterAction does.
  EXPECT_EQ(context->Scripts.Runs, (std::vector<std::string>{"OnRetry", "AfterAction"}));
  EXPECT_EQ(context->Texts(), (std::vector<std::string>{"Script AfterAction failed"}));
}

} // namespace
