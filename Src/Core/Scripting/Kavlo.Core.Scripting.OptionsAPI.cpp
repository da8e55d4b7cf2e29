/*
 * Lets scripts fetch an options object by its script name. InitOptionsService passes the class
 * description to the scripting service, which has to be available by then; the description itself
 * is built and registered on the first call of ClassMeta and reused by the constructor.
 */
#include "Core/Scripting/Kavlo.Core.Scripting.OptionsAPI.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Kavlo.Core.ScriptingService.h"
#include "Core/Options/Kavlo.Core.Options.Def.h"
#include "Platform/Kavlo.Platform.Variant.h"

namespace Kavlo {

TOptionsAPIGlobalWrapper::TOptionsAPIGlobalWrapper() : TGlobalWrapper(ClassMeta()) {}

const TClassMeta& TOptionsAPIGlobalWrapper::ClassMeta()
{
  using T = TOptionsAPIGlobalWrapper;
  static const TClassMeta& meta = TClassBuilder<T>("TOptionsAPIGlobalWrapper", &TGlobalWrapper::ClassMeta())
                                    .Method("GetOptionsObject", &T::GetOptionsObject)
                                    .Register();
  return meta;
}

Platform::Variant TOptionsAPIGlobalWrapper::GetOptionsObject(const std::string& name)
{
  // Scripts get a dispatch wrapper, not the interface itself, and an unknown name is an ordinary
  // answer, not an error.
  if (const IZBOptionsObjectPtr options = OptionsService()->FindOptionsByScriptName(name))
    return CoreScriptingService()->GetDispatchWrapper(options);
  return Platform::Variant::Null();
}

void InitOptionsService()
{
  CoreScriptingService()->RegisterGlobalWrapper(TOptionsAPIGlobalWrapper::ClassMeta());
}

} // namespace Kavlo
