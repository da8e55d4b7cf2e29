#pragma once

#include <set>
#include <string>

// Which names a JavaScript text may use without an object before them, so
// that the backend binds only those to global-member items.
namespace Kavlo::JavaScript {

// Every identifier outside comments and string literals that does not
// follow a '.' (extra names, as in a regular expression literal, cost only
// a lookup).
std::set<std::string> BareNamesOf(const std::string& text);

} // namespace Kavlo::JavaScript
