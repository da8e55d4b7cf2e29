/*
 * Scans text for variable references without parsing its grammar, and turns what it finds into the
 * folded keys variables are filed under. ReferencedKeys runs ReferenceEntries over the text and
 * puts each entry through ReferenceKey, keeping the order of first appearance.
 */
#include "Core/Variables/Kavlo.Core.Variables.References.h"

#include "Platform/Kavlo.Platform.NameCompare.h"

#include <algorithm>

namespace Kavlo {

std::vector<std::string> ReferenceEntries(std::string_view text)
{
  constexpr std::string_view nameEnds = "%$()[],'\"\\! \t\r\n";
  std::vector<std::string> entries;
  // Moves on one character even after an entry, so nested names are met too: "$(Fn(%A%))" gives
  // "Fn" and "A", while the closing "%" stands before ")" and gives nothing.
  for (std::size_t position = 0; position < text.size(); ++position) {
    std::size_t start;
    if (text[position] == '%')
      start = position + 1;
    else if (text.substr(position, 2) == "$(")
      start = position + 2;
    else
      continue;
    if (start < text.size() && text[start] == '!')
      ++start;
    const std::size_t end = std::min(text.find_first_of(nameEnds, start), text.size());
    if (end > start)
      entries.emplace_back(text.substr(start, end - start));
  }
  return entries;
}

std::string ReferenceKey(std::string_view name)
{
  return Platform::FoldName(name.substr(0, name.find_first_of(".(")));
}

std::vector<std::string> ReferencedKeys(std::string_view text)
{
  std::vector<std::string> keys;
  const auto add = [&keys](std::string_view name) {
    std::string key = ReferenceKey(name);
    if (!key.empty() && std::ranges::find(keys, key) == keys.end())
      keys.push_back(std::move(key));
  };
  for (const std::string& entry : ReferenceEntries(text)) {
    const std::string_view name(entry);
    add(name);
    // "Project.NAME" adds the keys of both "Project" and "NAME", since the text alone does not
    // tell whether the first part is a namespace or a variable.
    if (const std::size_t dot = name.find('.'); dot != std::string_view::npos)
      add(name.substr(dot + 1));
  }
  return keys;
}

} // namespace Kavlo
