#pragma once

#include "Core/Logging/Kavlo.Core.Logging.Interfaces.h"

// Bringing a log file of an older layout to the latest one.
namespace Kavlo {

class TLogDatabase;
struct TLogTableNames;

// Runs the upgrade steps for the stored version, then rebuilds every table
// whose columns differ from the latest layout (columns kept by name) and
// writes the latest version. Everything runs in one transaction: a failure
// leaves the file as it was and raises, its message naming the version.
// progress (may be empty) hears "Upgrading Log File..." with the share of
// tables rebuilt.
void UpgradeDatabase(TLogDatabase& database, const TLogTableNames& names, int version,
                     const TDBProgressCallback& progress);

} // namespace Kavlo
