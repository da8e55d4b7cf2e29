#pragma once

#include <cstdlib>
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
  ~TScopedEnvironment()
  {
    for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it)
      it->second ? ::setenv(it->first.c_str(), it->second->c_str(), 1) : ::unsetenv(it->first.c_str());
  }
  TScopedEnvironment(const TScopedEnvironment&) = delete;
  TScopedEnvironment& operator=(const TScopedEnvironment&) = delete;

  void Set(const std::string& name, const std::string& value)
  {
    Remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  void Unset(const std::string& name)
  {
    Remember(name);
    ::unsetenv(name.c_str());
  }

private:
  void Remember(const std::string& name)
  {
    const char* value = std::getenv(name.c_str());
    FSaved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

} // namespace Kavlo::Testing
