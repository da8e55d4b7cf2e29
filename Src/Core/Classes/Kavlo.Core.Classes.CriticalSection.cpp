/*
 * Forwards to a recursive mutex, so each successful entry needs its own release.
 */
#include "Core/Classes/Kavlo.Core.Classes.CriticalSection.h"

namespace Kavlo {

void TCriticalSection::Acquire()
{
  FSection.lock();
}

void TCriticalSection::Release()
{
  FSection.unlock();
}

bool TCriticalSection::TryEnter()
{
  return FSection.try_lock();
}

} // namespace Kavlo
