/*
 * Keeps one process-wide pointer to the log services, atomic so that threads can swap and read it.
 */
#include "Core/Kavlo.Core.InstanceLog.h"

#include <atomic>

namespace Kavlo {

namespace {

std::atomic<std::shared_ptr<IZBInstanceLogServices>>& InstalledLogServices()
{
  static std::atomic<std::shared_ptr<IZBInstanceLogServices>> services;
  return services;
}

} // namespace

void SetInstanceLogServices(IZBInstanceLogServicesPtr services)
{
  InstalledLogServices().store(std::move(services));
}

IZBInstanceLogServicesPtr GetInstanceLogServices()
{
  // The caller's copy shares ownership and outlives a replacement.
  return InstalledLogServices().load();
}

} // namespace Kavlo
