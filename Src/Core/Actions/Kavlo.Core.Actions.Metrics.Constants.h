#pragma once

#include "Core/Actions/Kavlo.Core.Actions.Metrics.Interfaces.h"
#include "Platform/Kavlo.Platform.Api.h"

namespace Kavlo {

// Fills the registry with the standard categories and metrics; the host
// calls it once with the process-wide registry.
KAVLO_API void RegisterMetrics(IZBMetricsRegistry& registry);
KAVLO_API void RegisterMetrics();

} // namespace Kavlo
