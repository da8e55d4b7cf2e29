/*
 * Loads files as decoded text and saves them by replacing the old file in one step. Every load
 * overload ends in Decode, which takes the encoding from the caller, else from the byte order
 * mark, else from the byte structure. A save gathers all bytes in memory, writes them to a
 * temporary file beside the target and renames that over the target. A failed save therefore
 * leaves the old content in place.
 */
#include "Core/Utils/Kavlo.Core.Utils.TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

namespace Kavlo {

using Platform::EFCreateError;

namespace {

// A position past the end is no trail byte, so a sequence cut off by the end of the text is
// invalid.
bool IsTrail(std::string_view bytes, std::size_t pos)
{
  return pos < bytes.size() && (static_cast<unsigned char>(bytes[pos]) & 0xC0) == 0x80;
}

bool InRange(std::string_view bytes, std::size_t pos, unsigned char low, unsigned char high)
{
  if (pos >= bytes.size())
    return false;
  const unsigned char byte = static_cast<unsigned char>(bytes[pos]);
  return byte >= low && byte <= high;
}

// The length of the UTF-8 sequence at pos, 0 when it is not a valid one.
// Encoded surrogates pass: the test is about the byte structure.
std::size_t SequenceLength(std::string_view bytes, std::size_t pos)
{
  const unsigned char lead = static_cast<unsigned char>(bytes[pos]);
  if (lead < 0x80)
    return 1;
  // The lead byte fixes the length and the range of the second byte. The narrower ranges after E0
  // and F0 shut out overlong forms, the one after F4 codes above U+10FFFF. Leads 80 to C1 and F5
  // to FF match no case and leave second false. E2 82 AC, for example, gives 3.
  std::size_t length = 0;
  bool second = false;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2, second = IsTrail(bytes, pos + 1);
  else if (lead == 0xE0)
    length = 3, second = InRange(bytes, pos + 1, 0xA0, 0xBF);
  else if (lead >= 0xE1 && lead <= 0xEF)
    length = 3, second = IsTrail(bytes, pos + 1);
  else if (lead == 0xF0)
    length = 4, second = InRange(bytes, pos + 1, 0x90, 0xBF);
  else if (lead >= 0xF1 && lead <= 0xF3)
    length = 4, second = IsTrail(bytes, pos + 1);
  else if (lead == 0xF4)
    length = 4, second = InRange(bytes, pos + 1, 0x80, 0x8F);
  if (!second)
    return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (!IsTrail(bytes, pos + i))
      return 0;
  return length;
}

[[noreturn]] void RaiseCreateError(const std::string& fileName, int errorCode)
{
  throw EFCreateError("Cannot create file \"" + fileName + "\". " + std::strerror(errorCode));
}

// Where writing filename ends up: through a symbolic link, the file it names.
std::filesystem::path WriteTarget(const std::string& filename)
{
  std::error_code ignored;
  std::filesystem::path target = filename;
  // Renaming over a link would replace the link itself, so the file behind it becomes the target.
  if (std::filesystem::is_symlink(target, ignored))
    target = std::filesystem::weakly_canonical(target, ignored);
  return target;
}

// Gives the file the permissions of target when it exists and flushes it to
// disk. 0 or the error.
int PrepareToReplace(const std::string& temporaryName, const std::filesystem::path& target)
{
  const int handle = ::open(temporaryName.c_str(), O_WRONLY | O_CLOEXEC);
  if (handle < 0)
    return errno;
  int errorCode = 0;
  struct stat existing;
  // The rename brings the temporary file's own mode along, so the old permission bits must be
  // copied first; the mask drops the file type. For a new file stat fails and the mode from
  // creation stays.
  if (::stat(target.c_str(), &existing) == 0 && ::fchmod(handle, existing.st_mode & 07777) != 0)
    errorCode = errno;
  // The data must reach the disk before the rename, or a crash could leave the target's name on
  // incomplete content.
  if (errorCode == 0 && ::fsync(handle) != 0)
    errorCode = errno;
  // The handle is closed in any case, but the first error is the one reported.
  if (::close(handle) != 0 && errorCode == 0)
    errorCode = errno;
  return errorCode;
}

} // namespace

TEncodingPtr EncodingOfType(TEncodingType type)
{
  switch (type) {
    case TEncodingType::UTF8:
      return TEncoding::UTF8();
    case TEncodingType::UTF16:
      return TEncoding::Unicode();
    case TEncodingType::UFT16BE:
      return TEncoding::BigEndianUnicode();
    case TEncodingType::ANSI:
      break;
  }
  return TEncoding::ANSI();
}

// Gives 0 for pure ASCII or no bytes, 1 for valid UTF-8 with at least one other character, and 2
// once a sequence is invalid. "caf" followed by C3 A9 gives 1; followed by a lone E9 it gives 2.
int TByteInfo::DetectUTF8Encoding(std::string_view bytes)
{
  std::size_t pos = 0;
  while (pos < bytes.size() && static_cast<unsigned char>(bytes[pos]) < 0x80)
    ++pos;
  if (pos == bytes.size())
    return 0;
  while (pos < bytes.size()) {
    const std::size_t length = SequenceLength(bytes, pos);
    if (length == 0)
      return 2;
    pos += length;
  }
  return 1;
}

std::string TFileReader::LoadFromFile(const std::string& FileName)
{
  // Null asks Decode to find the encoding; the answer is dropped here.
  TEncodingPtr encoding = nullptr;
  return LoadFromFile(FileName, encoding);
}

std::string TFileReader::LoadFromFile(const std::string& FileName, TEncodingPtr& Encoding)
{
  bool hasByteOrderMark = false;
  return LoadFromFile(FileName, Encoding, hasByteOrderMark);
}

std::string TFileReader::LoadFromFile(const std::string& FileName, TEncodingPtr& Encoding, bool& hasByteOrderMark)
{
  Platform::TFileStream stream(FileName, Platform::fmOpenRead | Platform::fmShareDenyWrite);
  return LoadFromStream(stream, Encoding, hasByteOrderMark);
}

std::string TFileReader::LoadFromStream(TStream& Stream)
{
  TEncodingPtr encoding = nullptr;
  return LoadFromStream(Stream, encoding);
}

std::string TFileReader::LoadFromStream(TStream& Stream, TEncodingPtr& Encoding)
{
  bool hasByteOrderMark = false;
  return LoadFromStream(Stream, Encoding, hasByteOrderMark);
}

std::string TFileReader::LoadFromStream(TStream& Stream, TEncodingPtr& Encoding, bool& hasByteOrderMark)
{
  return Decode(Stream.ReadToEnd(), Encoding, hasByteOrderMark);
}

std::string TFileReader::Decode(std::string_view bytes, TEncodingPtr& Encoding, bool& hasByteOrderMark)
{
  std::size_t preambleLength = 0;
  const TEncodingPtr marked = Platform::EncodingOfPreamble(bytes, preambleLength);
  // An encoding given by the caller wins even over a mark. A null one is filled in, so the caller
  // learns what was used.
  if (!Encoding) {
    if (marked)
      Encoding = marked;
    else
      switch (TByteInfo::DetectUTF8Encoding(bytes)) {
        case 0:
          Encoding = TEncoding::ASCII();
          break;
        case 1:
          Encoding = TEncoding::UTF8();
          break;
        default:
          Encoding = TEncoding::ANSI();
      }
  }
  hasByteOrderMark = preambleLength > 0;
  std::string text = Encoding->GetString(bytes.substr(preambleLength));
  // A mark that the given encoding decoded as a character is dropped too.
  constexpr std::string_view ZeroWidthNoBreakSpace = "\xEF\xBB\xBF";
  if (text.starts_with(ZeroWidthNoBreakSpace))
    text.erase(0, ZeroWidthNoBreakSpace.size());
  return text;
}

void TFileWriter::SaveToFile(const std::string& filename, std::string_view value, bool writeBOM,
                             TEncodingPtr Encoding)
{
  if (!Encoding)
    Encoding = TEncoding::Unicode();
  std::string bytes = writeBOM ? std::string(Encoding->Preamble()) : std::string();
  bytes += Encoding->GetBytes(value);
  SaveBytesToFile(filename, bytes);
}

void TFileWriter::SaveToFile(const std::string& filename, TStream& value, bool writeBOM, TEncodingPtr Encoding)
{
  if (!Encoding)
    Encoding = TEncoding::Unicode();
  std::string bytes = writeBOM ? std::string(Encoding->Preamble()) : std::string();
  // The stream's bytes go out unconverted; the encoding supplies only the mark.
  bytes += value.ReadToEnd();
  SaveBytesToFile(filename, bytes);
}

void TFileWriter::SaveBytesToFile(const std::string& filename, std::string_view bytes)
{
  const std::string temporaryName = CreateTemporaryFor(filename);
  try {
    // The stream object dies at the end of this statement, before ReplaceWithTemporary opens the
    // file again.
    Platform::TFileStream(temporaryName, Platform::fmOpenWrite).WriteBuffer(bytes);
  } catch (const Platform::EOSError& error) {
    ::unlink(temporaryName.c_str());
    RaiseCreateError(filename, error.ErrorCode());
  }
  ReplaceWithTemporary(temporaryName, filename);
}

// Creates an empty file under a free name and returns that name; the caller must rename or remove
// it. It lies in the target's folder because rename cannot cross file systems.
std::string TFileWriter::CreateTemporaryFor(const std::string& filename)
{
  const std::filesystem::path target = WriteTarget(filename);
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = ".";
    name += target.filename().string();
    name += '.';
    name += std::to_string(random() % 1000000000);
    name += ".tmp";
    name = (folder / name).string();
    // O_EXCL fails when the name exists, so no other file is overwritten and two writers cannot
    // share one.
    const int handle = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (handle >= 0) {
      ::close(handle);
      return name;
    }
    // Only a taken name is worth another try; a missing folder would fail each time.
    if (errno != EEXIST)
      break;
  }
  RaiseCreateError(filename, errno);
}

// Uses up the temporary file either way: it is renamed to the target, or removed before the error
// is raised.
void TFileWriter::ReplaceWithTemporary(const std::string& temporaryName, const std::string& filename)
{
  const std::filesystem::path target = WriteTarget(filename);
  int errorCode = PrepareToReplace(temporaryName, target);
  if (errorCode == 0 && ::rename(temporaryName.c_str(), target.c_str()) != 0)
    errorCode = errno;
  if (errorCode != 0) {
    ::unlink(temporaryName.c_str());
    RaiseCreateError(filename, errorCode);
  }
}

// Takes over the source's content and puts the source's position back, so its owner can read on
// from there.
TKavloMemoryStream::TKavloMemoryStream(TStream& sourceStream)
{
  const std::int64_t position = sourceStream.GetPosition();
  LoadFromStream(sourceStream);
  sourceStream.SetPosition(position);
}

} // namespace Kavlo
