/*
 * Empties the calling thread's return bin, and does nothing when it has none.
 */
#include "Core/Messaging/Kavlo.Core.Messaging.RecordPool.h"

#include "Core/Messaging/Kavlo.Core.Messaging.ReturnBin.h"

namespace Kavlo {

void CollectReturnedMessages()
{
  if (TMessageReturnBin* const bin = TMessageReturnBin::OfThisThread())
    bin->Collect();
}

} // namespace Kavlo
