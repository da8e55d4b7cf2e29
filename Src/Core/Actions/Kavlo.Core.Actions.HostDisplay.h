#pragma once

#include "Core/Classes/Kavlo.Core.Classes.HostHook.h"
#include "Core/Kavlo.Core.Color.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <cstdint>
#include <functional>
#include <string>

// Hooks of the host application's run display, which scripts and actions
// call when the host has set them.
namespace Kavlo {

using TSetEstimatedProgressTotalMethod = std::function<void(std::int32_t total)>;
using TSetBuildStatusMethodEx =
  std::function<void(const std::string& text, bool setColour, TColor colour, bool setBold, bool bold)>;

// The new total of the host's progress display; unset without a host.
KAVLO_API THostHook<TSetEstimatedProgressTotalMethod>& SetEstimatedProgressTotalMethod();
// The host's run status line; unset without a host.
KAVLO_API THostHook<TSetBuildStatusMethodEx>& SetBuildStatusMethodEx();

} // namespace Kavlo
