#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Kavlo {

// What a text may refer to: the name after every "%" and "$(" (also those
// nested in function parameters), without a leading "!", up to the first
// character that ends a name. Text that merely follows a "%" gives entries
// too; they count only when they name a variable.
std::vector<std::string> ReferenceEntries(std::string_view text);

// The key a variable of the name is read under: the name up to its first
// "." or "(", folded. A reference to "NAME", "NAME.Member" or "NAME(x)y"
// has the key of NAME.
std::string ReferenceKey(std::string_view name);

// The keys of every variable the text may read: of each entry's first part
// and, for an entry such as "Project.NAME", of the part after its first dot.
// Without repeats.
std::vector<std::string> ReferencedKeys(std::string_view text);

} // namespace Kavlo
