#pragma once

#include <string>

namespace Kavlo {

// The engine's version, as the build sets it.
struct TCoreVersion
{
  int Major;
  int Minor;
  int Release;
  int Build;
};

const TCoreVersion& CoreVersion();

// "major.minor.release.build".
std::string CoreVersionText();

} // namespace Kavlo
