#include "Core/Kavlo.Core.Version.h"

namespace Kavlo {

const TCoreVersion& CoreVersion()
{
  static constexpr TCoreVersion version{KAVLO_VERSION_MAJOR, KAVLO_VERSION_MINOR, KAVLO_VERSION_RELEASE,
                                        KAVLO_VERSION_BUILD};
  return version;
}

std::string CoreVersionText()
{
  const TCoreVersion& version = CoreVersion();
  return std::to_string(version.Major) + "." + std::to_string(version.Minor) + "." + std::to_string(version.Release) +
    "." + std::to_string(version.Build);
}

} // namespace Kavlo
