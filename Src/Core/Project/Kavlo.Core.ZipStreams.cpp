/*
 * Packs a project's bytes into a zip archive with one entry and unpacks them again, with minizip
 * working on a string in memory instead of a file. ZipStreamToFile and UnzipFileToStream handle
 * files and streams and leave the archive to ZipBytes and UnzipBytes. Those two give minizip the
 * same callbacks over a local TMemoryArchive, which has to outlive the zip handle. The archive
 * password is one process-wide value behind a lock. A bad archive raises Exception, while false
 * from unzipping means that no entry could be reached.
 */
#include "Core/Project/Kavlo.Core.ZipStreams.h"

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

namespace Kavlo {

namespace {

// EntryName gives this same name for qv5, so an archive written here is found by name when it is
// read as qv5.
constexpr const char* WrittenEntry = "project.zbp8";

struct TArchivePassword
{
  std::mutex Lock;
  std::string Value = "q7v#zp2!kx9w$";
};

// The static is built on first use and only once even with several threads, so the password is
// ready for a call made while other statics are still being set up.
TArchivePassword& Password()
{
  static TArchivePassword password;
  return password;
}

// An archive in memory, as the zip library's file functions see it.
struct TMemoryArchive
{
  std::string Data;
  // Stays within 0 to Data.size(), because MemorySeek refuses anything beyond. MemoryRead relies
  // on this when it forms its source pointer.
  std::size_t Position = 0;
};

// The name and mode are ignored: the opaque pointer is the archive, and returning it makes it the
// stream that the other callbacks receive.
voidpf ZCALLBACK MemoryOpen(voidpf opaque, const char*, int)
{
  static_cast<TMemoryArchive*>(opaque)->Position = 0;
  return opaque;
}

uLong ZCALLBACK MemoryRead(voidpf, voidpf stream, void* buffer, uLong size)
{
  auto& archive = *static_cast<TMemoryArchive*>(stream);
  // The inner min keeps the subtraction from wrapping round. With 10 bytes held, position 8 and
  // size 5, count is min(5, 10 - 8) = 2; at the end it is 0.
  const std::size_t count = std::min<std::size_t>(size, archive.Data.size() - std::min(archive.Position, archive.Data.size()));
  std::memcpy(buffer, archive.Data.data() + archive.Position, count);
  archive.Position += count;
  return static_cast<uLong>(count);
}

uLong ZCALLBACK MemoryWrite(voidpf, voidpf stream, const void* buffer, uLong size)
{
  auto& archive = *static_cast<TMemoryArchive*>(stream);
  // std::string::replace throws for a position past the end, so a gap is first filled with zero
  // bytes.
  if (archive.Position > archive.Data.size())
    archive.Data.resize(archive.Position);
  // Overwrites what is there and appends the rest, as minizip goes back to complete an entry's
  // header. With 10 bytes held, position 8 and size 5, two bytes give way to five and the length
  // becomes 13.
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
  // The very end is allowed, since writing appends there and minizip finds the length by seeking
  // to it. One byte further gives -1 and leaves Position alone.
  if (position > archive.Data.size())
    return -1;
  archive.Position = position;
  return 0;
}

// There is nothing to release: the TMemoryArchive owns the bytes, and ZipBytes still needs them
// after closing.
int ZCALLBACK MemoryClose(voidpf, voidpf)
{
  return 0;
}

int ZCALLBACK MemoryError(voidpf, voidpf)
{
  return 0;
}

zlib_filefunc_def MemoryFunctions(TMemoryArchive& archive)
{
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
  ~TUnzipHandle()
  {
    if (Handle)
      unzClose(Handle);
  }
};

// The current entry's bytes, within the size limit.
std::string ReadCurrentEntry(unzFile archive)
{
  char name[512] = {};
  unz_file_info info{};
  // One byte less than the buffer is offered, because minizip adds no terminator to a name that
  // fills it. The last zero from the initialisation then ends the text.
  if (unzGetCurrentFileInfo(archive, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK)
    RaiseArchiveError("its directory is damaged");
  // Checked before unpacking, so a small archive that expands enormously is refused before it
  // takes up memory. A size of exactly the limit passes.
  if (info.uncompressed_size > TZBProjectZipToStream::MaxEntrySize)
    RaiseArchiveError(EntryText(name) + " claims " + std::to_string(info.uncompressed_size) +
                      " bytes, more than the limit of " + std::to_string(TZBProjectZipToStream::MaxEntrySize));
  // Bit 0 of the zip flags marks an encrypted entry. The password is handed on only then, so a
  // plain archive opens whatever password is set.
  const bool encrypted = (info.flag & 1) != 0;
  const std::string password = TZBProjectZipToStream::ArchivePassword();
  if (unzOpenCurrentFilePassword(archive, encrypted ? password.c_str() : nullptr) != UNZ_OK)
    RaiseArchiveError(EntryText(name) + " cannot be opened");
  std::string content;
  char buffer[65536];
  for (;;) {
    const int count = unzReadCurrentFile(archive, buffer, sizeof buffer);
    // A wrong password merely yields wrong bytes and cannot be told from damage, so the message
    // names both for an encrypted entry.
    if (count < 0) {
      unzCloseCurrentFile(archive);
      RaiseArchiveError(EntryText(name) + " is damaged" + (encrypted ? " or the archive password is wrong" : ""));
    }
    if (count == 0)
      break;
    if (content.size() + static_cast<std::size_t>(count) > info.uncompressed_size)
      break;  // more than it claims: the check below reports it
    content.append(buffer, static_cast<std::size_t>(count));
  }
  // Closing also compares the checksum once the entry has been read to its end, so damage may show
  // up only here. It stands first in the condition so that the entry is closed even when the sizes
  // differ.
  if (unzCloseCurrentFile(archive) != UNZ_OK || content.size() != info.uncompressed_size)
    RaiseArchiveError(EntryText(name) + " is damaged" + (encrypted ? " or the archive password is wrong" : ""));
  return content;
}

} // namespace

std::string TZBProjectZipToStream::EntryName(TProjectFileVersion version)
{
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
  // Reached for pfInvalid. UnzipBytes then skips the search by name and takes the first entry.
  return {};
}

// Returns a copy, so an archive already begun keeps its password when another thread sets a new
// one.
std::string TZBProjectZipToStream::ArchivePassword()
{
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
  zipFile zip = zipOpen2("memory", APPEND_STATUS_CREATE, nullptr, &functions);
  if (!zip)
    throw Exception("The project archive cannot be made");
  zip_fileinfo info{};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm counts years from 1900 and minizip wants them in full, so 124 becomes 2024. Months run from
  // 0 to 11 in both.
  info.tmz_date = {static_cast<uInt>(local.tm_sec),  static_cast<uInt>(local.tm_min),
                   static_cast<uInt>(local.tm_hour), static_cast<uInt>(local.tm_mday),
                   static_cast<uInt>(local.tm_mon),  static_cast<uInt>(local.tm_year + 1900)};
  const std::string password = usePassword ? ArchivePassword() : std::string();
  // Zip encryption puts part of the checksum in front of the data, so it has to be known before
  // the entry is opened.
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size()));
  // The negative window size asks for raw deflate data without a zlib header, which is the form
  // zip entries use.
  bool written = zipOpenNewFileInZip3(zip, WrittenEntry, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                      Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                      usePassword ? password.c_str() : nullptr, crc) == ZIP_OK;
  if (written) {
    written = zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size())) == ZIP_OK;
    // The call stands left of && so that the entry is closed even after a failed write; a false
    // result is still kept.
    written = zipCloseFileInZip(zip) == ZIP_OK && written;
  }
  // Closing writes the central directory, so archive.Data is a complete zip only after this call.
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
  // Declared after archive, so it is destroyed first and unzClose still finds the archive in
  // place, also when an exception leaves the function.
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
  if (!name.empty() && unzLocateFile(zip.Handle, name.c_str(), 1) == UNZ_OK)
    content = ReadCurrentEntry(zip.Handle);
  // A named entry that is missing or empty leads on to the first entry. An archive written here
  // but read as qv3 has no "project.zbp6", so its "project.zbp8" is used.
  if (!content.empty())
    return true;
  if (global.number_entry == 0 || unzGoToFirstFile(zip.Handle) != UNZ_OK)
    return false;
  content = ReadCurrentEntry(zip.Handle);
  return true;
}

bool TZBProjectZipToStream::ZipStreamToFile(const std::string& fileName, Platform::TStream& source, bool usePassword)
{
  source.SetPosition(0);
  // The archive is complete in memory before the file is touched, so a failure in packing leaves
  // an existing file as it was.
  Platform::WriteFileAtomically(fileName, ZipBytes(source.ReadToEnd(), usePassword));
  return true;
}

bool TZBProjectZipToStream::UnzipFileToStream(const std::string& fileName, TProjectFileVersion version,
                                              Platform::TStream& target)
{
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(fileName, error);
  // Tested before the whole file is loaded. If the size cannot be found, the check is passed over
  // and ReadFileBytes deals with the file.
  if (!error && size > MaxEntrySize)
    RaiseArchiveError("the file " + fileName + " is larger than the limit of " + std::to_string(MaxEntrySize) +
                      " bytes");
  std::string content;
  const bool found = UnzipBytes(Platform::ReadFileBytes(fileName), version, content);
  // The target is touched only once unpacking has succeeded, since a bad archive throws before
  // this.
  target.SetPosition(0);
  target.WriteBuffer(content);
  return found;
}

IZBProjectZipStreamPtr NewProjectZipStream()
{
  return std::make_shared<TZBProjectZipToStream>();
}

} // namespace Kavlo
