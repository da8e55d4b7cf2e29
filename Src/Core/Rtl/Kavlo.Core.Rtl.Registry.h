#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A small registry of typed values addressed by one path: the key path, a
// "\" and the value name ("Software\Tools\Editor\Path"; a path without "\"
// is rejected). Each root is an INI file: a key is a section named by its
// key path, a value a line holding its type and its escaped data. Names of
// keys and values compare without regard to case. Changes are written at
// once, under the file mutex of the INI file.
namespace Kavlo {

enum class TRegistryRoot {
  CurrentUser,  // "Quenvale5/Registry.ini" in the user's config folder
  LocalMachine, // "Kavlo/Quenvale5/Registry.ini" in the machine's config folder
};

// Value types, numbered as the registry numbers them.
inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_DWORD = 4;
inline constexpr std::uint32_t REG_MULTI_SZ = 7;

std::string RegistryFileName(TRegistryRoot root);

// Create the key when needed and set the value; true on success. A
// multi-string's items are separated by NUL characters.
bool RegSetString(TRegistryRoot root, std::string_view path, std::string_view value);
bool RegSetExpandString(TRegistryRoot root, std::string_view path, std::string_view value);
bool RegSetMultiString(TRegistryRoot root, std::string_view path, std::string_view value);
bool RegSetDWORD(TRegistryRoot root, std::string_view path, std::uint32_t value);

// False when the key or value is missing or its type differs.
bool RegGetString(TRegistryRoot root, std::string_view path, std::string& value);
bool RegGetExpandString(TRegistryRoot root, std::string_view path, std::string& value);
bool RegGetMultiString(TRegistryRoot root, std::string_view path, std::string& value);
bool RegGetDWORD(TRegistryRoot root, std::string_view path, std::uint32_t& value);

bool RegValueExists(TRegistryRoot root, std::string_view path);
bool RegGetValueType(TRegistryRoot root, std::string_view path, std::uint32_t& type);
// The key part of the path exists (as a key of its own or above another).
bool RegKeyExists(TRegistryRoot root, std::string_view path);
bool RegDelValue(TRegistryRoot root, std::string_view path);
// Deletes the key named by the last part of the path below the key named by
// the rest; false when it is missing or still has subkeys.
bool RegDelKey(TRegistryRoot root, std::string_view path);

// For a key path (not split): the names of its values or of its direct
// subkeys, joined by CR LF; false when the key does not exist.
bool RegEnumValues(TRegistryRoot root, std::string_view keyPath, std::string& names);
bool RegEnumKeys(TRegistryRoot root, std::string_view keyPath, std::string& names);

} // namespace Kavlo
