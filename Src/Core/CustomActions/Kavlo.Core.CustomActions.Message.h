#pragma once

#include "Core/Kavlo.Core.DispatchBase.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <memory>
#include <string>

// The messages actions exchange through an action mailbox.
namespace Kavlo {

// One message: a name that says what it is and a parameter text.
class KAVLO_API ICustomActionMessage : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{ACAE455D-07E0-49DF-A40C-DDFB54F36366}");

  // The name and the parameter text; setting one raises nothing.
  virtual std::string Get_Name() = 0;
  virtual void Set_Name(const std::string& value) = 0;
  virtual std::string Get_Params() = 0;
  virtual void Set_Params(const std::string& value) = 0;
};

using ICustomActionMessagePtr = std::shared_ptr<ICustomActionMessage>;

// A name and a parameter text. Scripts call the four members as methods by
// name, written in any case as every script object's names are (Get_Name,
// Set_Name(text), Get_Params, Set_Params(text); "get_name" names Get_Name);
// property writes are not offered. Takes no lock: a message is handed from
// one action to another, not shared.
class KAVLO_API TZBCustomActionMessageImpl : public TZBInterfacedDispatchWrapper, public virtual ICustomActionMessage
{
public:
  // A message named name with an empty parameter text.
  explicit TZBCustomActionMessageImpl(std::string name) : FName(std::move(name)) {}

  // ICustomActionMessage, documented there, and the late binding the class
  // comment describes; a script's Set_Name or Set_Params without its
  // argument raises Exception "Method expects 1 arguments, got 0".
  std::string Get_Name() override { return FName; }
  void Set_Name(const std::string& value) override { FName = value; }
  std::string Get_Params() override { return FParams; }
  void Set_Params(const std::string& value) override { FParams = value; }

  const Platform::TScriptMemberTable& MemberTable() const override;
  bool InvokeMethodOrGet(Platform::DISPID dispID, Platform::Variant& result,
                         std::span<const Platform::Variant> params) override;

private:
  std::string FName;
  std::string FParams;
};

} // namespace Kavlo
