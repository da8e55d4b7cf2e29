#pragma once

#include "Core/Actions/Kavlo.Core.Actions.Metrics.Interfaces.h"

namespace Kavlo {

// Fills the registry with the standard categories and metrics; the host
// calls it once with the process-wide registry.
void RegisterMetrics(IZBMetricsRegistry& registry);
void RegisterMetrics();

} // namespace Kavlo
