#pragma once

#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.Dispatch.h"
#include "Platform/Kavlo.Platform.ScriptObject.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The seam for objects a host offers scripts: the factory New and
// CreateObject ask, and a base for dispatch objects written in C++ whose
// members raise the language's runtime errors.
namespace Kavlo::VBScript {

// The classes and objects a host offers beyond the script's own classes.
// Each call answers nullptr for a name the host does not know.
class KAVLO_API IObjectFactory
{
public:
  virtual ~IObjectFactory() = default;
  // New <className> for a class the script does not define.
  virtual Platform::IDispatchPtr NewObject(std::string_view className) = 0;
  // CreateObject(<progId>).
  virtual Platform::IDispatchPtr CreateObject(std::string_view progId) = 0;
};
using IObjectFactoryPtr = std::shared_ptr<IObjectFactory>;

// An object that tells TypeName its type's name; others are "Object".
class KAVLO_API ITypeNamedObject : public virtual Platform::IInterface
{
public:
  // Never raises.
  virtual std::string TypeName() const = 0;
};

// One member of an automation object.
using TAutomationMember = Platform::TScriptMember;

// A dispatch object over a member table, on the shared script-object base.
// A member gets its arguments first argument first, with the assigned value
// last for a property put; an EScriptError it raises reaches the script as
// that runtime error. A member that takes arguments is a method or an
// indexed property in the table: a property read with arguments indexes the
// value it gives. Used by one thread at a time, like the engine that calls
// it.
class KAVLO_API TAutomationObject : public Platform::TScriptObject, public ITypeNamedObject
{
protected:
  // The call of one member (raising EScriptError).
  virtual Platform::Variant CallMember(Platform::DISPID member, Platform::TDispatchFlags flags,
                                       std::span<Platform::Variant> args) = 0;

  // Platform::TScriptDispatch: a number the table lacks answers
  // DISP_E_MEMBERNOTFOUND.
  Platform::HRESULT CallMethodOrGet(Platform::DISPID member, std::span<Platform::Variant> args, bool namedArgs,
                                    Platform::Variant& result, bool& writeBack) override;
  Platform::HRESULT CallPut(Platform::DISPID member, const Platform::Variant& value,
                            std::span<const Platform::Variant> index) override;
  Platform::HRESULT ReportRaised(Platform::TExcepInfo* excepInfo) override;
};

// For Each over a copy of a collection's items taken when the walk began.
class KAVLO_API TSnapshotEnumerator : public Platform::IEnumVariant
{
public:
  // IEnumVariant over the items; never raises.
  explicit TSnapshotEnumerator(std::vector<Platform::Variant> items) : FItems(std::move(items)) {}
  bool Next(Platform::Variant& item) override;
  void Reset() override { FPosition = 0; }

private:
  std::vector<Platform::Variant> FItems;
  std::size_t FPosition = 0;
};

// Whether a call is a property put (Let or Set).
inline bool IsPut(Platform::TDispatchFlags flags)
{
  return (flags & (Platform::DISPATCH_PROPERTYPUT | Platform::DISPATCH_PROPERTYPUTREF)) != 0;
}

// Raises 450 unless the call has between min and max arguments.
KAVLO_API void CheckArgCount(std::span<Platform::Variant> args, std::size_t min, std::size_t max);

} // namespace Kavlo::VBScript
