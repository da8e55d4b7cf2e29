#pragma once

#include "Core/Kavlo.Core.InstanceLog.h"

namespace Kavlo {

// Registers the log archive and the build history as transient services,
// installs the log services of application instances (a log archive with
// its receiver and build history per stand-alone instance) and makes the
// Export Log action export through the instance it runs in.
void RegisterInstanceLogServices();

// The log services of application instances, over the log archive,
// receiver and build history.
IZBInstanceLogServicesPtr NewInstanceLogServices();

} // namespace Kavlo
