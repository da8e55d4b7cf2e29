/*
 * Throws the two construction errors outside the template, so that its instantiations share one
 * copy of the messages.
 */
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"

namespace Kavlo {

void RaiseWeakReferenceNil(const std::string& interfaceName)
{
  throw Exception("[" + interfaceName + "] passed to TWeakReference was nil");
}

void RaiseWeakReferenceNotSupported()
{
  throw Exception("TWeakReference can only be used with objects derived from TWeakReferencedObject");
}

} // namespace Kavlo
