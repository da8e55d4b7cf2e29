/*
 * Keeps one process-wide hook object for each host display callback, built on the first call and
 * handed out by reference.
 */
#include "Core/Actions/Kavlo.Core.Actions.HostDisplay.h"

namespace Kavlo {

THostHook<TSetEstimatedProgressTotalMethod>& SetEstimatedProgressTotalMethod()
{
  static THostHook<TSetEstimatedProgressTotalMethod> hook;
  return hook;
}

THostHook<TSetBuildStatusMethodEx>& SetBuildStatusMethodEx()
{
  static THostHook<TSetBuildStatusMethodEx> hook;
  return hook;
}

} // namespace Kavlo
