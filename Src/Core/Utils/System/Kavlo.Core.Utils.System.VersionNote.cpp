/*
 * Finds the version note in an ELF image and turns its descriptor into name and value pairs. The
 * file variant maps the file and passes the bytes to the image variant, which checks the header,
 * walks the section table and scans each note section until one holds the note. Offsets and sizes
 * come from the image itself, so they are compared with the available bytes before use. The result
 * strings are copies and stay valid after the mapping is gone.
 */
#include "Core/Utils/System/Kavlo.Core.Utils.System.VersionNote.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>

namespace Kavlo {

namespace {

constexpr std::uint32_t SectionTypeNote = 7;

// Bounds-checked reads of an ELF image in its own byte order.
class TElfImage
{
public:
  explicit TElfImage(std::span<const std::uint8_t> image) : FImage(image) {}

  // Must succeed before the section methods are used, because it sets the word size, the byte
  // order and the table position they depend on.
  bool ReadHeader()
  {
    if (FImage.size() < 16 ||
        std::memcmp(FImage.data(),
                    "\x7F"
                    "ELF",
                    4) != 0)
      return false;
    // Both flags are set before Word is called, as they decide the field offsets and how the bytes
    // are put together.
    F64 = FImage[4] == 2;
    FBigEndian = FImage[5] == 2;
    if ((FImage[4] != 1 && FImage[4] != 2) || (FImage[5] != 1 && FImage[5] != 2))
      return false;
    const auto shoff = Word(F64 ? 0x28 : 0x20, F64 ? 8 : 4);
    const auto shentsize = Word(F64 ? 0x3A : 0x2E, 2);
    const auto shnum = Word(F64 ? 0x3C : 0x30, 2);
    // A table entry shorter than the standard section header, 64 bytes or 40 in the 32-bit format,
    // is refused, since its fields would run into the next entry.
    if (!shoff || !shentsize || !shnum || *shentsize < (F64 ? 0x40u : 0x28u))
      return false;
    FSectionOffset = *shoff;
    FSectionSize = *shentsize;
    FSectionCount = *shnum;
    return true;
  }

  std::uint64_t SectionCount() const { return FSectionCount; }

  // The file range of a note section; false for other sections or a bad header.
  bool NoteSection(std::uint64_t index, std::uint64_t& offset, std::uint64_t& size) const
  {
    // Keeps the multiplication and addition on the next line from wrapping round to a small
    // offset.
    if (FSectionSize != 0 && index > (UINT64_MAX - FSectionOffset) / FSectionSize)
      return false;
    const std::uint64_t header = FSectionOffset + index * FSectionSize;
    const auto type = Word(header + 4, 4);
    const auto fileOffset = Word(header + (F64 ? 0x18 : 0x10), F64 ? 8 : 4);
    const auto fileSize = Word(header + (F64 ? 0x20 : 0x14), F64 ? 8 : 4);
    if (!type || !fileOffset || !fileSize || *type != SectionTypeNote)
      return false;
    offset = *fileOffset;
    size = *fileSize;
    return true;
  }

  std::optional<std::uint64_t> Word(std::uint64_t offset, unsigned width) const
  {
    // Subtracting after the first test cannot underflow, whereas offset + width could wrap for a
    // huge offset.
    if (offset > FImage.size() || FImage.size() - offset < width)
      return std::nullopt;
    std::uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i) {
      // Bytes 01 02 give 0x0102 in a big-endian image (shifts 8, 0) and 0x0201 in a little-endian
      // one (shifts 0, 8).
      const unsigned shift = 8 * (FBigEndian ? width - 1 - i : i);
      value |= static_cast<std::uint64_t>(FImage[offset + i]) << shift;
    }
    return value;
  }

  // An empty span stands for a range outside the image, so callers compare the returned size with
  // the one they asked for.
  std::span<const std::uint8_t> Bytes(std::uint64_t offset, std::uint64_t size) const
  {
    if (offset > FImage.size() || FImage.size() - offset < size)
      return {};
    return FImage.subspan(offset, size);
  }

private:
  std::span<const std::uint8_t> FImage;
  bool F64 = false;
  bool FBigEndian = false;
  std::uint64_t FSectionOffset = 0;
  std::uint64_t FSectionSize = 0;
  std::uint64_t FSectionCount = 0;
};

std::uint64_t Align4(std::uint64_t value)
{
  // Rounds up to a multiple of four: 6 gives 8, while 8 stays 8.
  return (value + 3) & ~std::uint64_t(3);
}

// An entry is stored only when its NUL arrives, so trailing text without one is dropped. "A=b=c"
// splits at the first sign into "A" and "b=c"; entries with no sign or an empty name are skipped.
void ParseDescriptor(std::span<const std::uint8_t> descriptor, TVersionNoteValues& values)
{
  std::string entry;
  for (const std::uint8_t byte : descriptor) {
    if (byte != 0) {
      entry.push_back(static_cast<char>(byte));
      continue;
    }
    if (const std::size_t equals = entry.find('='); equals != std::string::npos && equals > 0)
      values.emplace_back(entry.substr(0, equals), entry.substr(equals + 1));
    entry.clear();
  }
}

// Walks the notes of one section; true when the version note was found.
bool ScanNotes(const TElfImage& elf, std::uint64_t offset, std::uint64_t size, TVersionNoteValues& values)
{
  const std::span<const std::uint8_t> section = elf.Bytes(offset, size);
  if (section.size() != size)
    return false;
  // The name size stored in a note counts the terminating NUL, hence the added one.
  const std::size_t nameLength = std::strlen(VersionNoteName) + 1;
  std::uint64_t position = 0;
  // Twelve bytes are the three fixed words of a note header. The subtraction needs position <=
  // size, which the check at the end of the loop maintains.
  while (size - position >= 12) {
    const std::uint64_t namesz = *elf.Word(offset + position, 4);
    const std::uint64_t descsz = *elf.Word(offset + position + 4, 4);
    const std::uint64_t type = *elf.Word(offset + position + 8, 4);
    const std::uint64_t nameAt = position + 12;
    // Name and descriptor are padded to four bytes: a name of 6 bytes at 12 puts the descriptor at
    // 20.
    if (Align4(namesz) > size - nameAt)
      return false;
    const std::uint64_t descAt = nameAt + Align4(namesz);
    if (descsz > size - descAt)
      return false;
    if (type == VersionNoteType && namesz == nameLength &&
        std::memcmp(section.data() + nameAt, VersionNoteName, nameLength) == 0) {
      ParseDescriptor(section.subspan(descAt, descsz), values);
      return true;
    }
    position = descAt + Align4(descsz);
    if (position > size)
      return false;
  }
  return false;
}

} // namespace

bool ReadVersionNote(std::span<const std::uint8_t> image, TVersionNoteValues& values)
{
  values.clear();
  TElfImage elf(image);
  if (!elf.ReadHeader())
    return false;
  for (std::uint64_t index = 0; index < elf.SectionCount(); ++index) {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    if (elf.NoteSection(index, offset, size) && ScanNotes(elf, offset, size, values))
      return true;
  }
  values.clear();
  return false;
}

bool ReadVersionNoteFromFile(const std::string& fileName, TVersionNoteValues& values)
{
  values.clear();
  // Mapped rather than read: a library's image runs to hundreds of
  // megabytes, of which the note takes a few pages.
  const int descriptor = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0)
    return false;
  struct stat status
  {};
  void* mapped = MAP_FAILED;
  if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
    mapped = mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_PRIVATE, descriptor, 0);
  // A mapping outlives its descriptor, so the descriptor can be closed here on both the good and
  // the failed path.
  close(descriptor);
  if (mapped == MAP_FAILED)
    return false;
  const std::span image(static_cast<const std::uint8_t*>(mapped), static_cast<std::size_t>(status.st_size));
  const bool found = ReadVersionNote(image, values);
  munmap(mapped, image.size());
  return found;
}

} // namespace Kavlo
