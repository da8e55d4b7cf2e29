/*
 * Takes the mutex by trying, then spinning briefly, then blocking.
 */
#include "Core/Messaging/Kavlo.Core.Messaging.Spin.h"

namespace Kavlo {

void TSpinningMutex::lock()
{
  if (!FMutex.try_lock() && !TSpin::Until(LockSpin, [this] { return FMutex.try_lock(); }))
    FMutex.lock();
}

} // namespace Kavlo
