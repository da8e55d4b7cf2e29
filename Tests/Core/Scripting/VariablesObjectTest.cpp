/*
 * Checks the object through which scripts reach an action's variables, both by its methods and as
 * properties named after the variables. The fixture builds a chain of namespaces, from local
 * through parameters and project to system, and binds the object to an action that starts at the
 * local end. Tests then go through the dispatch interface as a script would: a name is turned into
 * a number, and the number is invoked. Numbers belong to the current binding, and a variable
 * removed later makes its number fail.
 */
#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Scripting/Kavlo.Core.Scripting.VariablesObject.h"
#include "ScriptingTestSupport.h"
#include "Support/FakeProject.h"

#include <gtest/gtest.h>

using namespace Kavlo;
using namespace Kavlo::Platform;
using namespace Kavlo::Testing;
using namespace ScriptingTest;

namespace {

// An action that runs inside a group's local namespace, below an action
// list's parameters, the project's variables and the system variables.
class TScopedAction : public TZBAction
{
public:
  IVariableNameSpacePtr GetVariableNameSpace() override { return Local; }
  IVariableNameSpacePtr Local;
};

class VariablesObjectTest : public ::testing::Test
{
protected:
  VariablesObjectTest()
  {
    // The project becomes the action's root, and the system namespace is hung above the project's
    // variables to complete the chain.
    Action->SetRootObject(Project);
    Project->Variables->SetParentNamespace(System);
    Add(System, "SYSV", TVariableType::btString, "system");
    Add(Project->Variables, "PROJV", TVariableType::btString, "project");
    Add(Parameters, "PARAMV", TVariableType::btInteger, "7");
    Add(Local, "LocalV", TVariableType::btString, "local");
    // Set before SetAction, so the object is bound to an action that already has its namespace.
    Action->Local = Local;
    Variables.SetAction(Action);
  }

  // The order of these members matters: Parameters takes the project's variables as its parent and
  // Local takes Parameters, so each must be constructed after the one it names. Variables comes
  // last and is therefore destroyed first, while the action still exists.
  std::shared_ptr<TFakeProject> Project = std::make_shared<TFakeProject>();
  IVariableNameSpacePtr System = NewNamespace("Application", TVariableScope::vtSystem);
  IVariableNameSpacePtr Parameters = NewNamespace("Params", TVariableScope::vtParameters, Project->Variables);
  IVariableNameSpacePtr Local = NewNamespace("Local", TVariableScope::vtLocal, Parameters);
  std::shared_ptr<TScopedAction> Action = std::make_shared<TScopedAction>();
  TZBVariablesScriptObject Variables;
};

} // namespace

TEST_F(VariablesObjectTest, GetVariableReadsAnyVisibleVariable)
{
  EXPECT_EQ(CallMethod(Variables, "GetVariable", {Variant("PARAMV")}).Result.AsInteger(), 7);
  // Both the method's and the variable's name are in the wrong case, and the variable sits at the
  // far end of the chain.
  EXPECT_EQ(CallMethod(Variables, "getvariable", {Variant("sysv")}).Result, Variant("system"));
  const TCall missing = CallMethod(Variables, "GetVariable", {Variant("NOPE")});
  EXPECT_EQ(missing.Code, E_INVALIDARG);
  EXPECT_TRUE(missing.Result.IsNull());
}

TEST_F(VariablesObjectTest, CountAndIndexListTheLocalParameterAndProjectVariables)
{
  const int count = CallMethod(Variables, "GetCount").Result.AsInteger();
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i)
    names.push_back(CallMethod(Variables, "GetVariableByIndex", {Variant(i)}).Result.AsString());
  // Sorted because the test promises nothing about the order of the indexes. SYSV is absent:
  // GetVariable reads it, but the list stops at the project.
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"LocalV", "PARAMV", "PROJV"}));
  // An index out of range fails naming the member, the index and the count.
  for (const int index : {count, -1}) {
    // Valid indexes are 0 to 2, so 3 and -1 are the nearest ones outside on either side.
    const TCall outside = CallMethod(Variables, "GetVariableByIndex", {Variant(index)});
    EXPECT_EQ(outside.Code, DISP_E_EXCEPTION);
    EXPECT_EQ(outside.Excep.Description,
              "GetVariableByIndex : the index " + std::to_string(index) + " is out of range, the count is 3");
  }

  Add(Local, "Later", TVariableType::btString, "");
  EXPECT_EQ(CallMethod(Variables, "GetCount").Result, Variant(4)) << "the list is taken at each lookup";
}

TEST_F(VariablesObjectTest, EachVariableIsAPropertyScriptsReadAndAssign)
{
  const DISPID id = IDOf(Variables, "PROJV");
  // Variables are numbered from 1000 up, clear of the small numbers of the methods, such as the 1
  // used in UnknownNamesAndMembersFail.
  EXPECT_GE(id, 1000);
  EXPECT_EQ(IDOf(Variables, "projv"), id);
  EXPECT_NE(IDOf(Variables, "LocalV"), id);
  EXPECT_EQ(Variables.GetMemberKind(id), TDispMemberKind::dmkProperty);
  EXPECT_EQ(Get(Variables, "ProjV").Result, Variant("project"));

  EXPECT_EQ(Put(Variables, "PROJV", Variant("changed")).Code, S_OK);
  // Read from the project's own namespace, to show that the assignment reached the variable
  // itself.
  EXPECT_EQ(Project->Variables->GetVariableValue("PROJV"), Variant("changed"));
  // A put flag combined with the method flag must still count as an assignment.
  EXPECT_EQ(Invoke(Variables, id, DISPATCH_PROPERTYPUT | DISPATCH_METHOD, {Variant("again")}).Code, S_OK);
  EXPECT_EQ(Get(Variables, "PROJV").Result, Variant("again"));
}

TEST_F(VariablesObjectTest, AValueTheVariableRefusesFailsWithTheVariableAndTheReason)
{
  const auto refused = Put(Variables, "PARAMV", Variant("many"));
  EXPECT_EQ(refused.Code, DISP_E_EXCEPTION);
  EXPECT_EQ(refused.Excep.Description,
            "Variable PARAMV Is of Type Integer\r\nFailed to set the value : "
            "Could not convert variant of type (UnicodeString) into type (Int64)");
  EXPECT_EQ(Get(Variables, "PARAMV").Result, Variant(std::int64_t{7})) << "the value stays";
}

TEST_F(VariablesObjectTest, UnknownNamesAndMembersFail)
{
  const std::string names[] = {"LocalV", "NOPE"};
  // Starts as zeros, so finding DISPID_UNKNOWN in the second slot proves that the failed lookup
  // wrote it.
  DISPID ids[2] = {};
  EXPECT_EQ(Variables.GetIDsOfNames(names, ids), DISP_E_UNKNOWNNAME) << "an undefined name fails at lookup";
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);
  EXPECT_EQ(Variables.GetIDsOfNames({}, {}), DISP_E_UNKNOWNNAME);

  const DISPID id = IDOf(Variables, "LocalV");
  EXPECT_EQ(Invoke(Variables, DISPID_UNKNOWN, DISPATCH_PROPERTYGET).Code, DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(Invoke(Variables, 1, DISPATCH_PROPERTYPUT, {Variant("x")}).Code, E_FAIL) << "methods are not assigned";
  // 5000 lies in the variables' range but was never handed out.
  EXPECT_EQ(Invoke(Variables, 5000, DISPATCH_PROPERTYGET).Code, E_FAIL);
  // 0x10 contains none of the method, get, put and putref flags, which are 1, 2, 4 and 8.
  EXPECT_EQ(Invoke(Variables, id, 0x10).Code, DISP_E_MEMBERNOTFOUND);

  // After the removal a fresh lookup by name no longer finds the member, while the number obtained
  // earlier gets as far as Invoke and fails there with a different code.
  Local->RemoveVariable("LocalV");
  EXPECT_EQ(Get(Variables, "LocalV").Code, DISP_E_MEMBERNOTFOUND) << "no longer defined: unknown at lookup";
  EXPECT_EQ(Invoke(Variables, id, DISPATCH_PROPERTYGET).Code, E_FAIL) << "a number handed out before";
  EXPECT_EQ(Invoke(Variables, id, DISPATCH_PROPERTYPUT, {Variant("x")}).Code, E_FAIL);
}

TEST_F(VariablesObjectTest, BindingAnotherActionForgetsTheNumbers)
{
  const DISPID first = IDOf(Variables, "PARAMV");
  // Takes the second number, so that getting the first one below can only come from a restart.
  IDOf(Variables, "PROJV");
  Variables.SetAction(Action);
  EXPECT_EQ(IDOf(Variables, "PROJV"), first) << "numbering starts again";
  // Without an action there are no variables to look up, so even a name that was known a moment
  // ago is unknown.
  Variables.SetAction(nullptr);
  EXPECT_EQ(IDOf(Variables, "PROJV"), DISPID_UNKNOWN);
}
