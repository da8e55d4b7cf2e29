#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <string>

namespace Kavlo {

// The engine's version, as the build sets it.
struct KAVLO_API TCoreVersion
{
  int Major;
  int Minor;
  int Release;
  int Build;
};

// The version of this library. Never raises.
KAVLO_API const TCoreVersion& CoreVersion();

// "major.minor.release.build".
KAVLO_API std::string CoreVersionText();

} // namespace Kavlo
