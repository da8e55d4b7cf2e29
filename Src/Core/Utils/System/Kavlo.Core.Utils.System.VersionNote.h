#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

// The version information the engine's builds carry in an ELF note: a note
// named "Kavlo" of type 1 whose descriptor holds "Name=Value" texts, each
// ended by a NUL byte. "FileVersion" gives the four version numbers; the
// other names are those of a version string table.
namespace Kavlo {

inline constexpr const char* VersionNoteName = "Kavlo";
inline constexpr std::uint32_t VersionNoteType = 1;

using TVersionNoteValues = std::vector<std::pair<std::string, std::string>>;

// The values of the first version note in the sections of an ELF image;
// false for an image that is no well-formed ELF file or carries no note.
bool ReadVersionNote(std::span<const std::uint8_t> image, TVersionNoteValues& values);

// The same for a file; false also when the file cannot be read.
bool ReadVersionNoteFromFile(const std::string& fileName, TVersionNoteValues& values);

} // namespace Kavlo
