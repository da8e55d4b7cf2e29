#pragma once

#include <cstdint>

namespace Kavlo {

// Counts the changes to what a variable's name resolves to and to how its
// value is read: a namespace's variables, name or outer link, its end, and a
// variable's name, type, format, scope, macro or environment flag. Each change is
// counted after it is made, so a resolution made after reading the count
// holds for as long as the count reads the same.
//
// A second count covers what the macros of the namespaces read: a variable
// of a namespace made a macro or no longer one, or a macro's default
// changed. Namespaces file their macros by what they read until it moves.
//
// A third counts the renames of variables: what a namespace lists by name
// holds while its table and this count stay.
class TVariableDefinitions
{
public:
  TVariableDefinitions() = delete;

  static std::uint64_t Generation();
  static void Changed();

  static std::uint64_t MacroGeneration();
  static void MacroChanged();

  static std::uint64_t NameGeneration();
  static void NameChanged();
};

} // namespace Kavlo
