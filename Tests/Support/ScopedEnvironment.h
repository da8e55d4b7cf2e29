#pragma once

#include "Platform/Kavlo.Platform.Environment.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Kavlo::Testing {

// Sets and clears environment variables for one test and puts every
// variable it touched back as it was at the end.
class TScopedEnvironment
{
public:
  TScopedEnvironment() = default;
  ~TScopedEnvironment() { Restore(); }
  TScopedEnvironment(const TScopedEnvironment&) = delete;
  TScopedEnvironment& operator=(const TScopedEnvironment&) = delete;

  void Set(const std::string& name, const std::string& value)
  {
    Remember(name);
    Platform::TEnvironment::SetVariable(name, value);
  }
  void Unset(const std::string& name)
  {
    Remember(name);
    Platform::TEnvironment::DeleteVariable(name);
  }

  // Puts every variable touched so far back as it was.
  void Restore()
  {
    for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it)
      it->second ? Platform::TEnvironment::SetVariable(it->first, *it->second)
                 : Platform::TEnvironment::DeleteVariable(it->first);
    FSaved.clear();
  }

private:
  void Remember(const std::string& name)
  {
    std::string value;
    const bool isSet = Platform::TEnvironment::TryGetVariable(name, value);
    FSaved.emplace_back(name, isSet ? std::optional<std::string>(std::move(value)) : std::nullopt);
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

} // namespace Kavlo::Testing
