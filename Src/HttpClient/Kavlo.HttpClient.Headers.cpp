/*
 * Takes a Content-Disposition value apart and vets header names and values before a request keeps
 * them. The parser first cuts the value into items with their quotes removed, then takes the first
 * item as the type and the first filename item, cut down to a base name, as the file. The vetting
 * raises EArgumentException at the first rule broken, and one control-character search serves both
 * it and the plain yes-or-no test of a value.
 */
#include "HttpClient/Kavlo.HttpClient.Headers.h"

#include "HttpClient/Kavlo.HttpClient.Errors.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

#include <algorithm>
#include <vector>

namespace Kavlo::Http {

namespace {

bool BreaksHeaderLine(std::string_view text)
{
  // The length 3 is given because a view made from the literal alone would end at its NUL and
  // search for CR and LF only.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool IsControl(char c)
{
  // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass as below 0x20
  // without this cast.
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// A token character of HTTP: a letter, a digit or one of !#$%&'*+-.^_`|~.
bool IsTokenChar(char c)
{
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
    std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The text with control characters written as \r, \n, \t, \0 or \xHH, for a message.
std::string Visible(std::string_view text)
{
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string visible;
  for (const char c : text) {
    switch (c) {
    case '\r':
      visible += "\\r";
      break;
    case '\n':
      visible += "\\n";
      break;
    case '\t':
      visible += "\\t";
      break;
    case '\0':
      visible += "\\0";
      break;
    default:
      if (IsControl(c)) {
        visible += "\\x";
        // The high half of the byte comes first: 0x1B gives 1 and then 11, written as \x1B.
        visible += Hex[static_cast<unsigned char>(c) >> 4];
        visible += Hex[c & 0x0F];
      } else {
        visible += c;
      }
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
      // Set by the quote itself, so that "" counts as an item although it adds no text.
      inItem = true;
    } else if (!quoted && (c == ';' || static_cast<unsigned char>(c) <= ' ')) {
      if (inItem)
        items.push_back(std::move(item));
      // A moved-from string has no specified content, so it is cleared before the next item is
      // gathered.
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
  // Either kind of slash ends a folder, whatever the platform: both "a/b.pdf" and "a\b.pdf" give
  // "b.pdf".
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

namespace {

// Where the first control character other than a tab stands; npos when none.
std::size_t FindControl(std::string_view text)
{
  const auto found = std::find_if(text.begin(), text.end(), [](char c) { return c != '\t' && IsControl(c); });
  return found == text.end() ? std::string_view::npos : static_cast<std::size_t>(found - text.begin());
}

} // namespace

bool IsFieldValueText(std::string_view text)
{
  return FindControl(text) == std::string_view::npos;
}

void CheckRequestHeader(std::string_view name, std::string_view value)
{
  if (BreaksHeaderLine(name))
    throw EArgumentException("The header name \"" + Visible(name) + "\" holds a CR, LF or NUL character");
  // The empty name needs its own test, since all_of is true for an empty range. Past this point
  // the name is plain ASCII and can stand in messages unescaped.
  if (name.empty() || !std::all_of(name.begin(), name.end(), IsTokenChar))
    throw EArgumentException("The header name \"" + Visible(name) + "\" is not an HTTP token");
  if (BreaksHeaderLine(value))
    throw EArgumentException("The value of the header \"" + std::string(name) + "\" holds a CR, LF or NUL character");
  if (const std::size_t control = FindControl(value); control != std::string_view::npos)
    throw EArgumentException("The value of the header \"" + std::string(name) + "\" holds the control character " +
                             Visible(value.substr(control, 1)));
}

} // namespace Kavlo::Http
