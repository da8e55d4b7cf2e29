/*
 * Declares the service through which other code wraps objects for scripts and registers what
 * scripts can use. RegisterTypes must run before the container can give the service out. Since an
 * instance holds no data, the calls add no locking of their own and rely on the registry for it.
 */
#pragma once

#include "Core/Kavlo.Core.ScriptingService.h"

namespace Kavlo {

// The scripting service over the bridge's registry; it keeps no state of
// its own.
class TCoreScriptingService : public ICoreScriptingService
{
public:
  // Registers the service (a singleton) with the service container.
  static void RegisterTypes();

  Platform::Variant GetDispatchWrapper(const IInterfacePtr& object) override;
  Platform::Variant GetDispatchWrapper2(const IInterfacePtr& object) override;
  Platform::Variant GetDispatchWrapper3(const IInterfacePtr& object) override;
  IInterfacePtr ObjectFromVar(const Platform::Variant& value) override;
  void RegisterConstant(const std::string& name, const Platform::Variant& value) override;
  // Numbers follow the order of ValueNames, so a name inserted in the middle changes the values
  // scripts see for the later ones.
  void RegisterEnumConstants(const TEnumMeta& enumeration) override;
  void RegisterSetConstants(const TEnumMeta& elements) override;
  void RegisterMethod(const TClassMeta& cls, const std::string& methodName, const std::string& scriptName) override;
  void RegisterScriptProc(const TClassMeta& cls, const std::string& methodName, const std::string& scriptName) override;
  void RegisterScriptFunction(const TClassMeta& cls, const std::string& methodName,
                              const std::string& scriptName) override;
  void RegisterGlobalWrapper(const TClassMeta& cls) override;
  void RegisterGlobalObject(const std::string& name, const std::shared_ptr<Platform::IDispatch>& object) override;
  // The factory receives the object as IInterface and has to query or cast it to the interface it
  // needs.
  void RegisterWrapper(const TClassMeta& cls, TWrapperClassFactory factory) override;
  void RegisterIndexedPropertyAccessor(const TClassMeta& cls, const std::string& name,
                                       TIndexedPropertyAccessorPtr accessor) override;
  void RegisterClass(const TClassMeta& cls) override;
};

} // namespace Kavlo
