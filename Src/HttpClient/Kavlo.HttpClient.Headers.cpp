#include "HttpClient/Kavlo.HttpClient.Headers.h"

#include "HttpClient/Kavlo.HttpClient.Errors.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

#include <vector>

namespace Kavlo::Http {

namespace {

bool BreaksHeaderLine(std::string_view text)
{
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The text with CR, LF and NUL written as \r, \n and \0, for a message.
std::string Visible(std::string_view text)
{
  std::string visible;
  for (const char c : text) {
    switch (c) {
    case '\r':
      visible += "\\r";
      break;
    case '\n':
      visible += "\\n";
      break;
    case '\0':
      visible += "\\0";
      break;
    default:
      visible += c;
    }
  }
  return visible;
}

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

void CheckRequestHeader(std::string_view name, std::string_view value)
{
  if (BreaksHeaderLine(name))
    throw EArgumentException("The header name \"" + Visible(name) + "\" holds a CR, LF or NUL character");
  if (BreaksHeaderLine(value))
    throw EArgumentException("The value of the header \"" + std::string(name) + "\" holds a CR, LF or NUL character");
}

} // namespace Kavlo::Http
