/*
 * Adds two methods for Python, setvariable and getvariablelist, to the variables object scripts
 * share. GetIDsOfNames turns a name into a number, which GetMemberKind and Invoke then take; all
 * three ask PythonMemberTable first and pass what it does not know to TZBVariablesScriptObject.
 * Both methods work through the object's namespace, which may be null. NewPythonVariablesObject
 * sets the action before it hands the object out.
 */
#include "Core/Scripting/Python/Kavlo.Core.Scripting.Python.Variables.h"

#include "Core/Kavlo.Core.DispatchBase.h"
#include "Core/Scripting/Kavlo.Core.Scripting.VariablesObject.h"
#include "Core/Variables/Kavlo.Core.Variables.Interfaces.h"
#include "Platform/Kavlo.Platform.ScriptObject.h"
#include "Platform/Kavlo.Platform.Variant.h"

namespace Kavlo {

using namespace Platform;

namespace {

// The members Python scripts have beyond those of the shared object.
enum class TPythonMember : DISPID { SetVariable = 10, GetVariableList };

constexpr TScriptMember PythonMembers[] = {
  ScriptMethod("setvariable", TPythonMember::SetVariable),
  ScriptMethod("getvariablelist", TPythonMember::GetVariableList),
};
const TScriptMemberTable PythonMemberTable("Python variables object", PythonMembers);

// The shared variables object with the two methods of Python scripts.
// Used on the thread of its engine; takes no lock of its own.
class TZBPythonVariablesObject : public TZBVariablesScriptObject
{
public:
  HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<DISPID> ids) override
  {
    // Only a request for a single name can find the two methods; one with several names goes to
    // the base class whole.
    if (names.size() == 1)
      if (const DISPID own = PythonMemberTable.NumberOf(names[0]); own != DISPID_UNKNOWN) {
        ids[0] = own;
        return S_OK;
      }
    return TZBVariablesScriptObject::GetIDsOfNames(names, ids);
  }

  TDispMemberKind GetMemberKind(DISPID member) override
  {
    if (const TDispMemberKind kind = PythonMemberTable.KindOf(member); kind != TDispMemberKind::dmkUnknown)
      return kind;
    return TZBVariablesScriptObject::GetMemberKind(member);
  }

  HRESULT Invoke(DISPID member, TDispatchFlags flags, TDispParams& params, Variant* result, TExcepInfo* excepInfo,
                 std::uint32_t* argErr) override
  {
    // The table here is asked first, so numbers 10 and 11 reach the two methods below even if the
    // base class has members of those numbers.
    if (PythonMemberTable.KindOf(member) == TDispMemberKind::dmkUnknown)
      return TZBVariablesScriptObject::Invoke(member, flags, params, result, excepInfo, argErr);
    try {
      // Whatever is not SetVariable counts as GetVariableList, so a third member needs a branch of
      // its own here.
      const Variant value = static_cast<TPythonMember>(member) == TPythonMember::SetVariable
        ? SetVariable(params.Args)
        : Variant(GetVariableList());
      // The method has already run; a null result only drops its value.
      if (result)
        *result = value;
      return S_OK;
    } catch (...) {
      return ReportRaisedException(excepInfo);
    }
  }

private:
  // The arguments come last first.
  Variant SetVariable(std::span<const Variant> args)
  {
    if (args.size() != 2)
      throw Exception("SetVariable takes a variable's name and its value");
    // SetVariable("x", 5) arrives as {5, "x"}, so the name is args[1] and the value args[0].
    const std::string name = args[1].AsString();
    IVariablePtr variable;
    // A missing namespace gives the same error as an unknown name.
    if (!NameSpace() || !NameSpace()->TryResolveVariable(name, variable))
      throw Exception("Variable not found : " + name);
    NameSpace()->SetVariableValue(variable->GetName(), args[0]);
    return {};
  }

  std::string GetVariableList()
  {
    std::string list;
    // Without a namespace the list is empty text, where SetVariable raises an error.
    if (!NameSpace())
      return list;
    // Every scope; an inner variable hides an outer one of its name.
    for (const IVariablePtr& variable : NameSpace()->AllVariables({}))
      list += variable->GetName() + "\r\n";
    return list;
  }
};

} // namespace

std::shared_ptr<IDispatch> NewPythonVariablesObject(const std::shared_ptr<IZBAction>& action)
{
  const auto variables = std::make_shared<TZBPythonVariablesObject>();
  variables->SetAction(action);
  return variables;
}

} // namespace Kavlo
