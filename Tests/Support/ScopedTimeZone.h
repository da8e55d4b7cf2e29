#pragma once

#include "Support/ScopedEnvironment.h"

#include <ctime>
#include <string>

namespace Kavlo::Testing {

// Sets the process's time zone (TZ) for one scope and restores the previous one afterwards.
class TScopedTimeZone
{
public:
  explicit TScopedTimeZone(const std::string& zone)
  {
    FEnvironment.Set("TZ", zone);
    ::tzset();
  }
  ~TScopedTimeZone()
  {
    FEnvironment.Restore();
    ::tzset();
  }
  TScopedTimeZone(const TScopedTimeZone&) = delete;
  TScopedTimeZone& operator=(const TScopedTimeZone&) = delete;

private:
  TScopedEnvironment FEnvironment;
};

} // namespace Kavlo::Testing
