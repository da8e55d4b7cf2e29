#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Platform/Kavlo.Platform.Dispatch.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Kavlo {

class IZBAction;
class IVariableNameSpace;

// The variables a script sees: those its engine's action resolves.
class IVariablesScriptObject : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{E27248FB-F81C-4D82-9945-5802D937B3DA}");

  // Binds the object to the action and its namespace (nullptr unbinds) and
  // forgets every member number handed out before.
  virtual void SetAction(const std::shared_ptr<IZBAction>& action) = 0;
};

using IVariablesScriptObjectPtr = std::shared_ptr<IVariablesScriptObject>;

// The script object of the variables (published to scripts as ZBVariables,
// QVVariables, ZBVars and QVVars): the methods GetVariable(name),
// GetVariableByIndex(index) and GetCount over the local, parameter and
// project variables, and every variable the namespace resolves as a
// property of its own name (any case) that scripts read and assign. Each
// engine owns one and uses it on the engine's thread: it takes no lock of
// its own; the namespace guards the values.
class TZBVariablesScriptObject : public Platform::IDispatch, public IVariablesScriptObject
{
public:
  // Registers the class as the transient implementation of
  // IVariablesScriptObject.
  static void RegisterTypes();

  void SetAction(const std::shared_ptr<IZBAction>& action) override;

  Platform::HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<Platform::DISPID> ids) override;
  Platform::TDispMemberKind GetMemberKind(Platform::DISPID member) override;
  Platform::HRESULT Invoke(Platform::DISPID member, Platform::TDispatchFlags flags, Platform::TDispParams& params,
                           Platform::Variant* result, Platform::TExcepInfo* excepInfo, std::uint32_t* argErr) override;

protected:
  // The namespace of the bound action; nullptr unbound.
  const std::shared_ptr<IVariableNameSpace>& NameSpace() const { return FNamespace; }

private:
  Platform::DISPID IDOfName(const std::string& name);
  // The names of the local, parameter and project variables, in the
  // namespace's order.
  void RefreshNames();
  // A read or write fails with an error result, never an exception: what
  // the engine raised (a macro's expansion, a value its variable refuses,
  // an index out of range) as DISP_E_EXCEPTION with its message.
  Platform::HRESULT Read(Platform::DISPID member, const Platform::Variant* firstArg, Platform::Variant& result,
                         Platform::TExcepInfo* excepInfo);
  Platform::HRESULT Write(Platform::DISPID member, const Platform::Variant& value, Platform::TExcepInfo* excepInfo);
  // The variable's name behind a member number; empty for none.
  std::string NameOfID(Platform::DISPID member) const;

  std::shared_ptr<IZBAction> FAction;
  std::shared_ptr<IVariableNameSpace> FNamespace;
  // Folded variable name to member number, and back.
  std::unordered_map<std::string, Platform::DISPID> FIDs;
  std::unordered_map<Platform::DISPID, std::string> FNames;
  Platform::DISPID FNextID = 0;
  std::vector<std::string> FIndexedNames;
};

} // namespace Kavlo
