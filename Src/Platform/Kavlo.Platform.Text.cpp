#include "Platform/Kavlo.Platform.Text.h"

namespace Kavlo::Platform {

std::string Quoted(std::string_view text)
{
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '"';
  quoted += text;
  quoted += '"';
  return quoted;
}

} // namespace Kavlo::Platform
