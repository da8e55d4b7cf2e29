// Cases of the example host: the serialization registry and the project filers.
#include "HostCases.h"

namespace HostExample {

std::vector<THostCase> SerializationCases()
{
  return {};
}

} // namespace HostExample
