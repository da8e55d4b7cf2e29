/*
 * Turns a runtime type's mangled name into a short readable one by demangling it and then cutting
 * the qualifiers, also inside template arguments.
 */
#include "Platform/Kavlo.Platform.Interface.h"

#include <cctype>
#include <cstdlib>
#include <cxxabi.h>
#include <string_view>

namespace Kavlo::Platform {

namespace {

// Drops every "name::" and "(anonymous namespace)::" qualifier from a
// demangled type name.
std::string StripQualifiers(std::string name)
{
  // Removed first, since its parentheses and blank would end an identifier below and leave the
  // marker in the result.
  static constexpr std::string_view anonymous = "(anonymous namespace)::";
  for (std::size_t found; (found = name.find(anonymous)) != std::string::npos;)
    name.erase(found, anonymous.size());
  std::string result;
  result.reserve(name.size());
  std::size_t identifierStart = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == ':' && i + 1 < name.size() && name[i + 1] == ':') {
      // Drops the identifier just copied: "A::B<C::D>" becomes "B<D>".
      result.resize(identifierStart);
      ++i;
      continue;
    }
    result.push_back(c);
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
      identifierStart = result.size();
  }
  return result;
}

} // namespace

std::string TypeShortName(const std::type_info& type)
{
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  // Falls back to the mangled name; the copy is made before the buffer is freed.
  std::string name = status == 0 && demangled ? demangled : type.name();
  std::free(demangled);
  return StripQualifiers(name);
}

} // namespace Kavlo::Platform
