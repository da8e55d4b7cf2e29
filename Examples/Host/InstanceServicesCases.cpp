// Cases of the example host: messages between instances, the logger, timers, unit-test results and the version model.
#include "HostCases.h"

namespace HostExample {

std::vector<THostCase> InstanceServicesCases()
{
  return {};
}

} // namespace HostExample
