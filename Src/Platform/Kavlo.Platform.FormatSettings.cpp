/*
 * Builds one constant default settings object on first use and shares it.
 */
#include "Platform/Kavlo.Platform.FormatSettings.h"

namespace Kavlo::Platform {

const TFormatSettings& FormatSettings()
{
  static const TFormatSettings settings;
  return settings;
}

} // namespace Kavlo::Platform
