#include "HttpClient/Kavlo.HttpClient.Headers.h"

#include "Platform/Kavlo.Platform.NameCompare.h"

#include <vector>

namespace Kavlo::Http {

namespace {

// Items separated by ";" or blanks outside double quotes; the quotes are removed.
std::vector<std::string> SplitItems(std::string_view value)
{
  std::vector<std::string> items;
  std::string item;
  bool inItem = false;
  bool quoted = false;
  for (const char c : value) {
    if (c == '"') {
      quoted = !quoted;
      inItem = true;
    } else if (!quoted && (c == ';' || static_cast<unsigned char>(c) <= ' ')) {
      if (inItem)
        items.push_back(std::move(item));
      item.clear();
      inItem = false;
    } else {
      item += c;
      inItem = true;
    }
  }
  if (inItem)
    items.push_back(std::move(item));
  return items;
}

std::string BaseName(std::string_view name)
{
  const std::size_t separator = name.find_last_of("/\\");
  if (separator != std::string_view::npos)
    name.remove_prefix(separator + 1);
  if (name == "." || name == "..")
    return {};
  return std::string(name);
}

} // namespace

TContentDisposition::TContentDisposition(std::string_view value)
{
  const std::vector<std::string> items = SplitItems(value);
  if (items.empty())
    return;
  FDispositionType = items.front();
  for (const std::string& item : items) {
    const std::size_t equals = item.find('=');
    if (equals != std::string::npos && Platform::SameName(std::string_view(item).substr(0, equals), "filename")) {
      FFileName = BaseName(std::string_view(item).substr(equals + 1));
      break;
    }
  }
}

} // namespace Kavlo::Http
