/*
 * Maps registry-style calls onto one INI file per root, loading that file afresh on each access,
 * so no values stay in memory between calls. Setters and deletes go through Update, which holds
 * the file mutex over load, edit and write-back; reads parse the file without it. SplitPath turns
 * a path into section and value name, and data is stored as a type tag, a colon and escaped text:
 * setting "Tools\Editor\Size" to 16 puts Size=dword:16 into section Tools\Editor. Escaped and
 * Unescaped must stay inverses, and TypeTag serves both directions, so changing either breaks
 * files already written.
 */
#include "Core/Rtl/Kavlo.Core.Rtl.Registry.h"

#include "Core/Classes/Kavlo.Core.Classes.FileMutex.h"
#include "Core/Rtl/Kavlo.Core.Rtl.IniFiles.h"
#include "Core/Utils/Files/Kavlo.Core.Utils.Files.Paths.h"
#include "Platform/Kavlo.Platform.FileNames.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.SpecialFolders.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

namespace Kavlo {

namespace {

constexpr char KeyDelim = '\\';

struct TValuePath
{
  std::string Key;
  std::string Name;
};

// The path split at its last "\"; nothing for a path without one.
std::optional<TValuePath> SplitPath(std::string_view path)
{
  // Splitting at the last delimiter means a value name reached through a path holds no "\".
  // "A\B\C" gives key "A\B" and name "C"; "A\B\" gives key "A\B" and an empty name.
  const std::size_t delim = path.rfind(KeyDelim);
  if (delim == std::string_view::npos)
    return std::nullopt;
  return TValuePath{std::string(path.substr(0, delim)), std::string(path.substr(delim + 1))};
}

// Escapes what a line of an INI file cannot hold as it is: "\", control
// characters, "=", and blanks at either end or ";" and "[" at the start
// (which the parser would trim or read as a comment or a section).
std::string Escaped(std::string_view text)
{
  // Two digits are written per escaped byte, as Unescaped expects: "=" is 0x3D and becomes \x3D,
  // and the NUL between multi-string items becomes \x00.
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Blanks count only at the ends, so " a b " becomes \x20a b\x20 with the inner blank kept. A
    // one-character text is both start and end.
    const bool atEnd = i == 0 || i + 1 == text.size();
    if (c == '\\')
      result += "\\\\";
    else if (c < 0x20 || c == 0x7F || c == '=' || (atEnd && (c == ' ' || c == '\t')) ||
             (i == 0 && (c == ';' || c == '[')))
      result.append("\\x").append(1, Hex[c >> 4]).append(1, Hex[c & 0xF]);
    else
      result += static_cast<char>(c);
  }
  return result;
}

// Reverses Escaped. A "\" that starts no valid \xHH sequence is dropped and the character after it
// kept, which also turns "\\" into one "\"; a lone "\" at the very end stays.
std::string Unescaped(std::string_view text)
{
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      result += text[i];
      continue;
    }
    // Needs four characters from i on: the "\", the "x" and two digits. Text that originally read
    // \x41 was stored as \\x41, so its first "\" is followed by another "\" and does not get here.
    if (text[i + 1] == 'x' && i + 4 <= text.size()) {
      const char* first = text.data() + i + 2;
      unsigned value = 0;
      const auto [end, error] = std::from_chars(first, first + 2, value, 16);
      if (error == std::errc() && end == first + 2) {
        result += static_cast<char>(value);
        // With the loop's own increment this passes all four characters.
        i += 3;
        continue;
      }
    }
    result += text[++i];
  }
  return result;
}

std::string_view TypeTag(std::uint32_t type)
{
  switch (type) {
  case REG_SZ:
    return "sz";
  case REG_EXPAND_SZ:
    return "expand_sz";
  case REG_DWORD:
    return "dword";
  case REG_MULTI_SZ:
    return "multi_sz";
  default:
    return "none";
  }
}

struct TStoredValue
{
  std::uint32_t Type = REG_NONE;
  std::string Data;
};

TStoredValue Decoded(std::string_view stored)
{
  // The first colon ends the tag, so data may hold colons itself: "sz:C:\\Tools" gives REG_SZ and
  // C:\Tools. Without a colon the whole text is taken as the tag and the data stays empty.
  const std::size_t colon = stored.find(':');
  const std::string_view tag = stored.substr(0, colon);
  TStoredValue value;
  // A tag that matches none of these leaves the type at REG_NONE, so such a value still exists but
  // no typed getter returns it.
  for (const std::uint32_t type : {REG_SZ, REG_EXPAND_SZ, REG_DWORD, REG_MULTI_SZ})
    if (tag == TypeTag(type))
      value.Type = type;
  if (colon != std::string_view::npos)
    value.Data = Unescaped(stored.substr(colon + 1));
  return value;
}

// Every key that exists: the sections, and the keys above each of them.
bool KeyExists(TMemIniFile& file, std::string_view key)
{
  if (file.SectionExists(key))
    return true;
  // A key may have no section of its own: with just "A\B\C" stored, "A" and "A\B" exist too.
  // Recursing finds descendants at any depth, where direct children alone could miss "C" two
  // levels below "A".
  Platform::TStringList below;
  file.ReadSubSections(key, below, true);
  return below.Count() > 0;
}

// Gives the stored text, tag and escapes included. Existence is tested apart from reading, so an
// empty stored value is not mistaken for a missing one.
std::optional<std::string> ReadValue(TMemIniFile& file, const TValuePath& path)
{
  const std::string ident = Escaped(path.Name);
  if (!file.SectionExists(path.Key) || !file.ValueExists(path.Key, ident))
    return std::nullopt;
  return file.ReadString(path.Key, ident, {});
}

std::optional<TStoredValue> Lookup(TRegistryRoot root, std::string_view path)
{
  const std::optional<TValuePath> parts = SplitPath(path);
  if (!parts)
    return std::nullopt;
  TMemIniFile file(RegistryFileName(root));
  const std::optional<std::string> stored = ReadValue(file, *parts);
  if (!stored)
    return std::nullopt;
  return Decoded(*stored);
}

// Types must match exactly, with no conversion: an expand string is not returned by RegGetString.
// The caller's value is left untouched on failure.
bool GetTyped(TRegistryRoot root, std::string_view path, std::uint32_t type, std::string& value)
{
  const std::optional<TStoredValue> stored = Lookup(root, path);
  if (!stored || stored->Type != type)
    return false;
  value = stored->Data;
  return true;
}

// Loads the root's file under its file mutex, lets change edit it and
// writes it back when change says so. Failures give false.
template <typename TChange>
bool Update(TRegistryRoot root, TChange change)
{
  try {
    const std::string fileName = RegistryFileName(root);
    TFileMutex mutex;
    // The lock must come before the load. Otherwise two writers could both read the old file, and
    // the later write would drop the earlier one's change.
    mutex.Acquire(fileName);
    TMemIniFile file(fileName);
    // A refused change ends here, before any folder is created or the file written.
    if (!change(file))
      return false;
    // The folder may not exist before the first write to a root; 0700 gives access to its owner
    // alone.
    if (!TPathUtils::ForceDirectories(Platform::ExtractFilePath(fileName), 0700))
      return false;
    file.UpdateFile();
    return true;
  } catch (const Exception&) {
    return false;
  }
}

bool SetTyped(TRegistryRoot root, std::string_view path, std::uint32_t type, std::string_view data)
{
  const std::optional<TValuePath> parts = SplitPath(path);
  if (!parts)
    return false;
  return Update(root, [&](TMemIniFile& file) {
    // The tag is part of the value, so setting an existing name replaces its type together with
    // its data.
    file.WriteString(parts->Key, Escaped(parts->Name), std::string(TypeTag(type)) + ":" + Escaped(data));
    return true;
  });
}

std::string JoinedLines(const std::vector<std::string>& names)
{
  std::string result;
  for (const std::string& name : names) {
    if (!result.empty())
      result += "\r\n";
    result += name;
  }
  return result;
}

} // namespace

std::string RegistryFileName(TRegistryRoot root)
{
  return root == TRegistryRoot::CurrentUser
    ? Platform::TSpecialFolders::UserConfig() + "/Quenvale5/Registry.ini"
    : Platform::TSpecialFolders::MachineConfig() + "/Kavlo/Quenvale5/Registry.ini";
}

bool RegSetString(TRegistryRoot root, std::string_view path, std::string_view value)
{
  return SetTyped(root, path, REG_SZ, value);
}

// The text is stored as given; variables in it are expanded neither here nor in
// RegGetExpandString.
bool RegSetExpandString(TRegistryRoot root, std::string_view path, std::string_view value)
{
  return SetTyped(root, path, REG_EXPAND_SZ, value);
}

bool RegSetMultiString(TRegistryRoot root, std::string_view path, std::string_view value)
{
  return SetTyped(root, path, REG_MULTI_SZ, value);
}

bool RegSetDWORD(TRegistryRoot root, std::string_view path, std::uint32_t value)
{
  // Stored as unsigned decimal, the form RegGetDWORD parses back.
  return SetTyped(root, path, REG_DWORD, std::to_string(value));
}

bool RegGetString(TRegistryRoot root, std::string_view path, std::string& value)
{
  return GetTyped(root, path, REG_SZ, value);
}

bool RegGetExpandString(TRegistryRoot root, std::string_view path, std::string& value)
{
  return GetTyped(root, path, REG_EXPAND_SZ, value);
}

bool RegGetMultiString(TRegistryRoot root, std::string_view path, std::string& value)
{
  return GetTyped(root, path, REG_MULTI_SZ, value);
}

bool RegGetDWORD(TRegistryRoot root, std::string_view path, std::uint32_t& value)
{
  std::string text;
  if (!GetTyped(root, path, REG_DWORD, text))
    return false;
  std::uint32_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text must be a number that fits 32 bits: empty text, "12x" and "4294967296" all give
  // false, with the caller's value unchanged.
  if (error != std::errc() || end != text.data() + text.size())
    return false;
  value = number;
  return true;
}

// True for a value of whatever type, including one whose tag is not recognised.
bool RegValueExists(TRegistryRoot root, std::string_view path)
{
  return Lookup(root, path).has_value();
}

bool RegGetValueType(TRegistryRoot root, std::string_view path, std::uint32_t& type)
{
  const std::optional<TStoredValue> stored = Lookup(root, path);
  if (!stored)
    return false;
  type = stored->Type;
  return true;
}

bool RegKeyExists(TRegistryRoot root, std::string_view path)
{
  // The last part is cut off and not checked: "A\B\C" asks about key "A\B", and so does "A\B\".
  const std::optional<TValuePath> parts = SplitPath(path);
  if (!parts)
    return false;
  TMemIniFile file(RegistryFileName(root));
  return KeyExists(file, parts->Key);
}

bool RegDelValue(TRegistryRoot root, std::string_view path)
{
  const std::optional<TValuePath> parts = SplitPath(path);
  if (!parts)
    return false;
  return Update(root, [&](TMemIniFile& file) {
    // Checking first makes a missing value report false without rewriting the file.
    if (!ReadValue(file, *parts))
      return false;
    file.DeleteKey(parts->Key, Escaped(parts->Name));
    return true;
  });
}

bool RegDelKey(TRegistryRoot root, std::string_view path)
{
  const std::optional<TValuePath> parts = SplitPath(path);
  // An empty last part, as in "A\B\", names no key to delete.
  if (!parts || parts->Name.empty())
    return false;
  const std::string key = parts->Key + KeyDelim + parts->Name;
  return Update(root, [&](TMemIniFile& file) {
    Platform::TStringList below;
    file.ReadSubSections(key, below, true);
    // Subkeys are separate sections that erasing this one would leave behind, so a key that has
    // some is refused. This also covers a key that exists merely above others.
    if (below.Count() > 0 || !file.SectionExists(key))
      return false;
    file.EraseSection(key);
    return true;
  });
}

bool RegEnumValues(TRegistryRoot root, std::string_view keyPath, std::string& names)
{
  TMemIniFile file(RegistryFileName(root));
  if (!KeyExists(file, keyPath))
    return false;
  Platform::TStringList idents;
  file.ReadSection(keyPath, idents);
  std::vector<std::string> unescaped;
  // Names are stored escaped, so a\x3Db is listed as a=b.
  for (int i = 0; i < idents.Count(); ++i)
    unescaped.push_back(Unescaped(idents.Strings(i)));
  names = JoinedLines(unescaped);
  return true;
}

bool RegEnumKeys(TRegistryRoot root, std::string_view keyPath, std::string& names)
{
  TMemIniFile file(RegistryFileName(root));
  if (!KeyExists(file, keyPath))
    return false;
  Platform::TStringList below;
  // Direct children alone would miss a subkey without a section of its own, so the whole subtree
  // is read and each name cut at its first "\". For key "A" with sections "A\B\C", "A\B\D" and
  // "A\E", the names "B\C", "B\D" and "E" yield "B" and "E".
  file.ReadSubSections(keyPath, below, true);
  std::vector<std::string> children;
  for (int i = 0; i < below.Count(); ++i) {
    const std::string& name = below.Strings(i);
    std::string child = name.substr(0, name.find(KeyDelim));
    // Several descendants share one child, possibly in different case; the first spelling met is
    // the one listed.
    if (std::none_of(children.begin(), children.end(),
                     [&](const std::string& known) { return Platform::SameName(known, child); }))
      children.push_back(std::move(child));
  }
  names = JoinedLines(children);
  return true;
}

} // namespace Kavlo
