/*
 * Refuses an empty procedure up front, so Send and Post call it unchecked.
 */
#include "Core/Messaging/Kavlo.Core.Messaging.Interfaces.h"

namespace Kavlo {

TChannelHelper::TChannelHelper(TPostMessageProc proc) : FPostMessageProc(std::move(proc))
{
  if (!FPostMessageProc)
    throw Exception("proc cannot be nil!");
}

} // namespace Kavlo
