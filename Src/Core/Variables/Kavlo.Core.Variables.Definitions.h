#pragma once

#include <cstdint>

namespace Kavlo {

// Counts the changes to what a variable's name resolves to and to how its
// value is read: a namespace's variables, name or outer link, its end, and a
// variable's type, format, scope, macro or environment flag. Each change is
// counted after it is made, so a resolution made after reading the count
// holds for as long as the count reads the same.
class TVariableDefinitions
{
public:
  TVariableDefinitions() = delete;

  static std::uint64_t Generation();
  static void Changed();
};

} // namespace Kavlo
