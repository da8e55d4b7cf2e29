/*
 * Packs project bytes into a zip archive and unpacks them again, with the archive held wholly in
 * memory. The zip library works on that memory through a set of file callbacks and handles the
 * archive's structure, while compression and encryption of an entry are done here and passed
 * through it raw. Writing deflates first and encrypts second, and reading undoes this in reverse
 * before checking length and CRC. Both directions take the archive password from one shared,
 * locked value, so it must be the same when an archive is written and when it is read.
 */
#include "Core/Project/Kavlo.Core.Project.ZipStreams.h"

#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.Files.h"
#include "Platform/Kavlo.Platform.Streams.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <random>

namespace Kavlo {

namespace {

// EntryName returns this same name for the fifth generation, so a reader asking for that
// generation finds what ZipBytes wrote.
constexpr const char* WrittenEntry = "project.zbp8";

// The lock guards the value, since it can be read and replaced from different threads.
struct TArchivePassword
{
  std::mutex Lock;
  std::string Value = "q7v#zp2!kx9w$";
};

TArchivePassword& Password()
{
  // A local static is built on first use, and the language makes that safe across threads.
  static TArchivePassword password;
  return password;
}

// An archive in memory, as the zip library's file functions see it.
struct TMemoryArchive
{
  std::string Data;
  std::size_t Position = 0;
};

voidpf ZCALLBACK MemoryOpen(voidpf opaque, const char*, int)
{
  // The name and mode are ignored. The returned pointer is what the library hands to the other
  // callbacks as their stream.
  static_cast<TMemoryArchive*>(opaque)->Position = 0;
  return opaque;
}

uLong ZCALLBACK MemoryRead(voidpf, voidpf stream, void* buffer, uLong size)
{
  auto& archive = *static_cast<TMemoryArchive*>(stream);
  // Gives no more than what is left: with 10 bytes stored and the position at 8, a request for 5
  // copies 2. The inner minimum keeps the subtraction from wrapping around.
  const std::size_t count =
    std::min<std::size_t>(size, archive.Data.size() - std::min(archive.Position, archive.Data.size()));
  std::memcpy(buffer, archive.Data.data() + archive.Position, count);
  archive.Position += count;
  return static_cast<uLong>(count);
}

uLong ZCALLBACK MemoryWrite(voidpf, voidpf stream, const void* buffer, uLong size)
{
  auto& archive = *static_cast<TMemoryArchive*>(stream);
  if (archive.Position > archive.Data.size())
    archive.Data.resize(archive.Position);
  // Overwrites what lies under the position and appends the rest: 5 bytes at position 8 of 10
  // replace 2 and grow the data to 13. Overwriting matters because the library goes back to fill
  // in an entry's header once its sizes are known.
  archive.Data.replace(archive.Position, std::min<std::size_t>(size, archive.Data.size() - archive.Position),
                       static_cast<const char*>(buffer), size);
  archive.Position += size;
  return size;
}

long ZCALLBACK MemoryTell(voidpf, voidpf stream)
{
  return static_cast<long>(static_cast<TMemoryArchive*>(stream)->Position);
}

long ZCALLBACK MemorySeek(voidpf, voidpf stream, uLong offset, int origin)
{
  auto& archive = *static_cast<TMemoryArchive*>(stream);
  std::size_t base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR)
    base = archive.Position;
  else if (origin == ZLIB_FILEFUNC_SEEK_END)
    base = archive.Data.size();
  const std::size_t position = base + offset;
  // The end itself is a valid position, for appending, but anything beyond it is refused and the
  // old position kept.
  if (position > archive.Data.size())
    return -1;
  archive.Position = position;
  return 0;
}

int ZCALLBACK MemoryClose(voidpf, voidpf)
{
  // There is nothing to release, as the caller owns the archive. ZipBytes still needs the data
  // after the library has closed it.
  return 0;
}

int ZCALLBACK MemoryError(voidpf, voidpf)
{
  return 0;
}

zlib_filefunc_def MemoryFunctions(TMemoryArchive& archive)
{
  // The table holds a pointer to the archive, so the archive must outlive the zip handle opened
  // with it.
  return {MemoryOpen, MemoryRead, MemoryWrite, MemoryTell, MemorySeek, MemoryClose, MemoryError, &archive};
}

[[noreturn]] void RaiseArchiveError(const std::string& what)
{
  throw Exception("The project archive cannot be read: " + what);
}

std::string EntryText(const std::string& name)
{
  return "the entry \"" + name + "\"";
}

// Closes the archive when the scope ends.
struct TUnzipHandle
{
  unzFile Handle;
  // Runs on exceptions as well, so the reading code can raise at any point without leaking the
  // handle.
  ~TUnzipHandle()
  {
    if (Handle)
      unzClose(Handle);
  }
};

// The traditional PKWARE encryption of an entry's bytes. (The zip
// library's own encryption is left unused: some builds lack it.)
class TPkwareCipher
{
public:
  // The password's bytes set the starting keys. The keys then move on with each byte handled, so
  // an object serves for one entry and cannot be reused for the next.
  explicit TPkwareCipher(std::string_view password)
  {
    for (char c : password)
      Update(static_cast<std::uint8_t>(c));
  }

  void Encrypt(std::string& bytes)
  {
    for (char& c : bytes) {
      const auto plain = static_cast<std::uint8_t>(c);
      c = static_cast<char>(plain ^ KeyByte());
      // The keys advance on the plain byte, after the key byte has been taken. Decrypt does the
      // same, which keeps both sides in step.
      Update(plain);
    }
  }

  void Decrypt(std::string& bytes)
  {
    for (char& c : bytes) {
      const auto plain = static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) ^ KeyByte());
      Update(plain);
      c = static_cast<char>(plain);
    }
  }

private:
  static std::uint32_t Crc(std::uint32_t crc, std::uint8_t byte)
  {
    // One table-driven CRC-32 step for a single byte, without the inversion that crc32 applies
    // before and after.
    return static_cast<std::uint32_t>(get_crc_table()[(crc ^ byte) & 0xFF]) ^ (crc >> 8);
  }

  std::uint8_t KeyByte() const
  {
    // Only the third key is used: from 0x34567890, temp becomes 0x7892 and the result is 0xAB.
    // With temp below 65536 the product fits in 32 bits.
    const std::uint32_t temp = (FKeys[2] & 0xFFFF) | 2;
    return static_cast<std::uint8_t>((temp * (temp ^ 1)) >> 8);
  }

  void Update(std::uint8_t byte)
  {
    // The order is fixed, as the second key uses the new first key and the third uses the new
    // second key.
    FKeys[0] = Crc(FKeys[0], byte);
    FKeys[1] = (FKeys[1] + (FKeys[0] & 0xFF)) * 134775813 + 1;
    FKeys[2] = Crc(FKeys[2], static_cast<std::uint8_t>(FKeys[1] >> 24));
  }

  std::uint32_t FKeys[3] = {0x12345678, 0x23456789, 0x34567890};
};

// This header precedes the data of an encrypted entry. It counts towards the stored size but not
// the uncompressed size.
constexpr std::size_t CipherHeaderSize = 12;

// Raw deflate data of the bytes.
std::string Deflate(std::string_view bytes)
{
  z_stream stream{};
  // Negative window bits give deflate data without the zlib header and trailer, which is the form
  // a zip entry holds.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw Exception("The project archive cannot be made");
  // The bound is large enough for the worst case, so one call with Z_FINISH can complete the
  // stream. The string is cut to the real length afterwards.
  std::string output(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(output.data());
  stream.avail_out = static_cast<uInt>(output.size());
  const int result = deflate(&stream, Z_FINISH);
  output.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END)
    throw Exception("The project archive cannot be made");
  return output;
}

// Raw deflate data inflated, refusing output beyond limit bytes.
std::string Inflate(std::string_view data, std::uint64_t limit, const std::string& entry)
{
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
    RaiseArchiveError(entry + " cannot be unpacked");
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  std::string output;
  char buffer[65536];
  int result = Z_OK;
  // Cut-off input ends the loop too, because a call that can make no progress returns Z_BUF_ERROR
  // instead of Z_OK.
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    output.append(buffer, sizeof buffer - stream.avail_out);
    // Checking after each piece keeps the output from passing the limit by more than one 64 KiB
    // buffer, however far the data would expand.
    if (output.size() > limit || (result == Z_BUF_ERROR && stream.avail_in == 0))
      break;
  }
  inflateEnd(&stream);
  // Damaged and oversized data both give an empty string. The caller then compares length and CRC
  // with the directory.
  if (result != Z_STREAM_END || output.size() > limit)
    return {};
  return output;
}

// The current entry's bytes, within the size limit.
std::string ReadCurrentEntry(unzFile archive)
{
  char name[512] = {};
  unz_file_info info{};
  // One byte less than the buffer is offered, so a long name still ends in a zero.
  if (unzGetCurrentFileInfo(archive, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK)
    RaiseArchiveError("its directory is damaged");
  const std::string entry = EntryText(name);
  // Checked before any data is read, since the claimed size later serves as the limit for
  // inflating.
  if (info.uncompressed_size > TZBProjectZipToStream::MaxEntrySize)
    RaiseArchiveError(entry + " claims " + std::to_string(info.uncompressed_size) + " bytes, more than the limit of " +
                      std::to_string(TZBProjectZipToStream::MaxEntrySize));
  if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
    RaiseArchiveError(entry + " is packed in an unknown way");
  // The stored bytes, still encrypted and deflated.
  int method = 0;
  int level = 0;
  // The last argument asks for raw data, so the library neither decrypts nor inflates.
  if (unzOpenCurrentFile2(archive, &method, &level, 1) != UNZ_OK)
    RaiseArchiveError(entry + " cannot be opened");
  std::string stored;
  char buffer[65536];
  int count = 0;
  // Zero marks the end of the entry and a negative count an error, which is examined once the
  // entry is closed.
  while ((count = unzReadCurrentFile(archive, buffer, sizeof buffer)) > 0)
    stored.append(buffer, static_cast<std::size_t>(count));
  unzCloseCurrentFile(archive);
  if (count < 0)
    RaiseArchiveError(entry + " is damaged");
  const bool encrypted = (info.flag & 1) != 0;
  // A wrong password is told from damage only by chance.
  static constexpr const char* Damaged = " is damaged or protected by another archive password";
  if (encrypted) {
    if (stored.size() < CipherHeaderSize)
      RaiseArchiveError(entry + " is damaged");
    // The header is decrypted along with the data, because its bytes move the keys to the state
    // the data was encrypted with.
    TPkwareCipher(TZBProjectZipToStream::ArchivePassword()).Decrypt(stored);
    // The header's last byte repeats the check value: the CRC's high byte,
    // or the time's when sizes follow the data.
    const auto check = static_cast<std::uint8_t>((info.flag & 8) != 0 ? (info.dosDate >> 8) : (info.crc >> 24));
    // A CRC of 0xA1B2C3D4 expects 0xA1 here. One byte matches a wrong password about once in 256
    // tries, so the full CRC below still has to decide.
    if (static_cast<std::uint8_t>(stored[11]) != check)
      RaiseArchiveError(entry + Damaged);
    stored.erase(0, CipherHeaderSize);
  }
  // The claimed size is the inflate limit, so data that expands beyond it is given up early.
  std::string content =
    info.compression_method == 0 ? std::move(stored) : Inflate(stored, info.uncompressed_size, entry);
  if (content.size() != info.uncompressed_size ||
      crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())) != info.crc)
    RaiseArchiveError(entry + (encrypted ? Damaged : " is damaged"));
  return content;
}

} // namespace

std::string TZBProjectZipToStream::EntryName(TProjectFileVersion version)
{
  // The numbers in the names do not follow the generations: the third uses "zbp6" and the fourth
  // "zbp7". An invalid version gives an empty name, which makes UnzipBytes skip the search by
  // name.
  switch (version) {
  case TProjectFileVersion::qv1:
    return "project.zbp";
  case TProjectFileVersion::qv2:
    return "project.zbp2";
  case TProjectFileVersion::qv3:
    return "project.zbp6";
  case TProjectFileVersion::qv4:
    return "project.zbp7";
  case TProjectFileVersion::qv5:
    return WrittenEntry;
  case TProjectFileVersion::pfInvalid:
    break;
  }
  return {};
}

std::string TZBProjectZipToStream::ArchivePassword()
{
  // The value is copied under the lock, so a later change does not affect an entry already being
  // handled.
  std::lock_guard lock(Password().Lock);
  return Password().Value;
}

void TZBProjectZipToStream::SetArchivePassword(const std::string& password)
{
  std::lock_guard lock(Password().Lock);
  Password().Value = password;
}

std::string TZBProjectZipToStream::ZipBytes(std::string_view content, bool usePassword)
{
  TMemoryArchive archive;
  zlib_filefunc_def functions = MemoryFunctions(archive);
  // The name is a placeholder that MemoryOpen ignores.
  zipFile zip = zipOpen2("memory", APPEND_STATUS_CREATE, nullptr, &functions);
  if (!zip)
    throw Exception("The project archive cannot be made");
  zip_fileinfo info{};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Months count from 0 in both structures, while the year needs 1900 added.
  info.tmz_date = {static_cast<uInt>(local.tm_sec),  static_cast<uInt>(local.tm_min),
                   static_cast<uInt>(local.tm_hour), static_cast<uInt>(local.tm_mday),
                   static_cast<uInt>(local.tm_mon),  static_cast<uInt>(local.tm_year + 1900)};
  // Taken from the plain content, as the zip format requires, and needed early because the
  // encryption header contains part of it.
  const auto crc = static_cast<std::uint32_t>(
    crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
  std::string stored = Deflate(content);
  if (usePassword) {
    // Ten random bytes, then the CRC's two high bytes as the check value.
    std::string header(CipherHeaderSize, '\0');
    std::random_device random;
    for (std::size_t index = 0; index + 2 < CipherHeaderSize; ++index)
      header[index] = static_cast<char>(random() & 0xFF);
    header[10] = static_cast<char>((crc >> 16) & 0xFF);
    header[11] = static_cast<char>(crc >> 24);
    // The header goes in front before encrypting, so header and data run through one continuous
    // key sequence.
    stored.insert(0, header);
    TPkwareCipher(ArchivePassword()).Encrypt(stored);
  }
  // Raw mode tells the library that the data is already deflated, and the flag value 1 marks the
  // entry as encrypted.
  bool written = zipOpenNewFileInZip4(zip, WrittenEntry, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                      Z_DEFAULT_COMPRESSION, 1, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr,
                                      0, 0, usePassword ? 1 : 0) == ZIP_OK;
  if (written) {
    written = zipWriteInFileInZip(zip, stored.data(), static_cast<unsigned>(stored.size())) == ZIP_OK;
    // The call stands before the "&& written" so that the entry is closed even after a failed
    // write. Raw mode needs the plain size and CRC from the caller.
    written = zipCloseFileInZipRaw(zip, static_cast<uLong>(content.size()), crc) == ZIP_OK && written;
  }
  // Closing writes the central directory, so the archive's data is complete only after this. It
  // also runs when an earlier step failed, to free the handle.
  written = zipClose(zip, nullptr) == ZIP_OK && written;
  if (!written)
    throw Exception("The project archive cannot be made");
  return std::move(archive.Data);
}

bool TZBProjectZipToStream::UnzipBytes(std::string_view bytes, TProjectFileVersion version, std::string& content)
{
  content.clear();
  TMemoryArchive archive{std::string(bytes), 0};
  zlib_filefunc_def functions = MemoryFunctions(archive);
  // Declared after the archive and its function table, so it is closed before they are destroyed.
  const TUnzipHandle zip{unzOpen2("memory", &functions)};
  if (!zip.Handle)
    RaiseArchiveError("it is not a zip archive");
  unz_global_info global{};
  if (unzGetGlobalInfo(zip.Handle, &global) != UNZ_OK)
    RaiseArchiveError("its directory is damaged");
  if (global.number_entry > MaxEntryCount)
    RaiseArchiveError("it holds " + std::to_string(global.number_entry) + " entries, more than the limit of " +
                      std::to_string(MaxEntryCount));
  const std::string name = EntryName(version);
  // The name must match in case. A missing entry is no error at this point.
  if (!name.empty() && unzLocateFile(zip.Handle, name.c_str(), 1) == UNZ_OK)
    content = ReadCurrentEntry(zip.Handle);
  if (!content.empty())
    return true;
  // If the named entry is missing or empty, the first entry is taken whatever its name. False
  // means that no entry could be reached, while damage raises an exception.
  if (global.number_entry == 0 || unzGoToFirstFile(zip.Handle) != UNZ_OK)
    return false;
  content = ReadCurrentEntry(zip.Handle);
  return true;
}

bool TZBProjectZipToStream::ZipStreamToFile(const std::string& fileName, Platform::TStream& source, bool usePassword)
{
  source.SetPosition(0);
  // The whole archive is built in memory first, so a failure while packing leaves the target file
  // untouched.
  Platform::WriteFileAtomically(fileName, ZipBytes(source.ReadToEnd(), usePassword));
  return true;
}

bool TZBProjectZipToStream::UnzipFileToStream(const std::string& fileName, TProjectFileVersion version,
                                              Platform::TStream& target)
{
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(fileName, error);
  // Refuses a large file before loading it. If the size cannot be found, the check is skipped and
  // the read below is still tried.
  if (!error && size > MaxEntrySize)
    RaiseArchiveError("the file " + fileName + " is larger than the limit of " + std::to_string(MaxEntrySize) +
                      " bytes");
  std::string content;
  const bool found = UnzipBytes(Platform::ReadFileBytes(fileName), version, content);
  target.SetPosition(0);
  // The target is written even when no entry was found, in which case the content is empty and the
  // result is false.
  target.WriteBuffer(content);
  return found;
}

} // namespace Kavlo
