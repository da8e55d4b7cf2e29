#include "Core/Scripting/Python/Kavlo.Core.Scripting.Python.Variables.h"

#include "Core/Scripting/Kavlo.Core.Scripting.VariablesObject.h"
#include "Core/Variables/Kavlo.Core.Variables.Interfaces.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.Variant.h"

namespace Kavlo {

using namespace Platform;

namespace {

constexpr DISPID SetVariableID = 10;
constexpr DISPID GetVariableListID = 11;

// The shared variables object with the two methods of Python scripts.
// Used on the thread of its engine; takes no lock of its own.
class TZBPythonVariablesObject : public TZBVariablesScriptObject
{
public:
  HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<DISPID> ids) override
  {
    if (names.size() == 1 && SameName(names[0], "SetVariable")) {
      ids[0] = SetVariableID;
      return S_OK;
    }
    if (names.size() == 1 && SameName(names[0], "GetVariableList")) {
      ids[0] = GetVariableListID;
      return S_OK;
    }
    return TZBVariablesScriptObject::GetIDsOfNames(names, ids);
  }

  TDispMemberKind GetMemberKind(DISPID member) override
  {
    if (member == SetVariableID || member == GetVariableListID)
      return TDispMemberKind::dmkMethod;
    return TZBVariablesScriptObject::GetMemberKind(member);
  }

  HRESULT Invoke(DISPID member, TDispatchFlags flags, TDispParams& params, Variant* result, TExcepInfo* excepInfo,
                 std::uint32_t* argErr) override
  {
    if (member != SetVariableID && member != GetVariableListID)
      return TZBVariablesScriptObject::Invoke(member, flags, params, result, excepInfo, argErr);
    try {
      const Variant value = member == SetVariableID ? SetVariable(params.Args) : Variant(GetVariableList());
      if (result)
        *result = value;
      return S_OK;
    } catch (const std::exception& error) {
      if (excepInfo)
        excepInfo->Description = error.what();
      return DISP_E_EXCEPTION;
    }
  }

private:
  // The arguments come last first.
  Variant SetVariable(std::span<const Variant> args)
  {
    if (args.size() != 2)
      throw Exception("SetVariable takes a variable's name and its value");
    const std::string name = args[1].AsString();
    IVariablePtr variable;
    if (!NameSpace() || !NameSpace()->TryResolveVariable(name, variable))
      throw Exception("Variable not found : " + name);
    NameSpace()->SetVariableValue(variable->GetName(), args[0]);
    return {};
  }

  std::string GetVariableList()
  {
    std::string list;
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
