/*
 * Builds exact transfers, copying and reading to the end on the virtual Read, Write and Seek,
 * which the memory stream serves from a string and the handle streams from system calls. A short
 * transfer is only a smaller count in Read and Write, and becomes an exception in ReadBuffer and
 * WriteBuffer. Reading a descriptor to the end takes ExpectedRemainder as a first buffer size, but
 * only a read of zero bytes ends it.
 */
#include "Platform/Kavlo.Platform.Streams.h"

#include "Platform/Kavlo.Platform.Transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Kavlo::Platform {

std::int64_t TStream::GetSize()
{
  // The size is the position at the end, so the current position is saved first and restored
  // afterwards.
  const std::int64_t position = GetPosition();
  const std::int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(position, TSeekOrigin::soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, std::size_t count)
{
  if (count != 0 && Read(buffer, count) != count)
    throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::size_t count)
{
  if (count != 0 && Write(buffer, count) != count)
    throw EWriteError("Stream write error");
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count)
{
  if (count == 0) {
    // Moved before GetSize, which puts the position back where it was: the copy then begins at 0.
    source.SetPosition(0);
    count = source.GetSize();
  }
  char buffer[65536];
  std::int64_t left = count;
  while (left > 0) {
    // The last chunk is whatever is left: 150000 bytes go as 65536, 65536 and 18928.
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::int64_t>(left, sizeof buffer));
    source.ReadBuffer(buffer, chunk);
    WriteBuffer(buffer, chunk);
    left -= static_cast<std::int64_t>(chunk);
  }
  return count;
}

namespace {

// The bytes a regular file holds past the handle's offset; 0 when the handle
// is no regular file or does not tell.
std::size_t RegularFileRemainder(int handle)
{
  struct stat status
  {};
  if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode))
    return 0;
  const off_t offset = ::lseek(handle, 0, SEEK_CUR);
  // An offset at or past the end gives 0; the negative difference would turn into a huge size.
  return offset >= 0 && offset < status.st_size ? static_cast<std::size_t>(status.st_size - offset) : 0;
}

} // namespace

std::string TStream::ReadUntilNothingComes(std::size_t expected)
{
  // One byte over, so that the read that finds the end needs no growth.
  std::string bytes(std::max<std::size_t>(65536, expected + 1), '\0');
  std::size_t used = 0;
  while (true) {
    const std::size_t read = Read(bytes.data() + used, bytes.size() - used);
    if (read == 0)
      break;
    used += read;
    // A full buffer has to grow before the next read: a read of 0 bytes would return 0 and pass
    // for the end.
    if (used == bytes.size())
      bytes.resize(bytes.size() * 2);
  }
  bytes.resize(used);
  return bytes;
}

std::string TMemoryStream::ReadToEnd()
{
  if (FPosition >= FData.size())
    return {};
  std::string bytes = FData.substr(FPosition);
  FPosition = FData.size();
  return bytes;
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count)
{
  // Seek may leave the position past the end, where the subtraction below would wrap around.
  if (FPosition >= FData.size())
    return 0;
  count = std::min(count, FData.size() - FPosition);
  std::memcpy(buffer, FData.data() + FPosition, count);
  FPosition += count;
  return count;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count)
{
  // A write past the end fills the gap with zero bytes: with size 3 and position 5, writing 2
  // bytes gives size 7 with zeros at 3 and 4.
  if (FPosition + count > FData.size())
    FData.resize(FPosition + count);
  std::memcpy(FData.data() + FPosition, buffer, count);
  FPosition += count;
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
  std::int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent)
    base = static_cast<std::int64_t>(FPosition);
  else if (origin == TSeekOrigin::soEnd)
    base = static_cast<std::int64_t>(FData.size());
  const std::int64_t position = base + offset;
  if (position < 0)
    throw EStreamError("Invalid stream position " + std::to_string(position));
  // There is no upper bound: a position past the end is kept, and the data grows only when
  // something is written there.
  FPosition = static_cast<std::size_t>(position);
  return position;
}

void TMemoryStream::SetSize(std::int64_t size)
{
  FData.resize(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
  // Shrinking pulls the position back to the new end; growing leaves it alone.
  FPosition = std::min(FPosition, FData.size());
}

void TMemoryStream::Clear()
{
  FData.clear();
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& stream)
{
  stream.SetPosition(0);
  FData = stream.ReadToEnd();
  FPosition = 0;
}

std::size_t THandleStream::ExpectedRemainder()
{
  return RegularFileRemainder(FHandle);
}

std::size_t THandleStream::Read(void* buffer, std::size_t count)
{
  const ssize_t done = TransferAll(
    count, [&](std::size_t from) { return ::read(FHandle, static_cast<char*>(buffer) + from, count - from); });
  if (done < 0)
    RaiseLastOSError("reading " + FWhat);
  return static_cast<std::size_t>(done);
}

std::size_t THandleStream::Write(const void* buffer, std::size_t count)
{
  const ssize_t done = TransferAll(
    count, [&](std::size_t from) { return ::write(FHandle, static_cast<const char*>(buffer) + from, count - from); });
  if (done < 0)
    RaiseLastOSError("writing " + FWhat);
  return static_cast<std::size_t>(done);
}

std::int64_t THandleStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
  const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
    : origin == TSeekOrigin::soCurrent                  ? SEEK_CUR
                                                        : SEEK_END;
  const off_t position = ::lseek(FHandle, static_cast<off_t>(offset), whence);
  if (position < 0)
    RaiseLastOSError("seeking in " + FWhat);
  return position;
}

void THandleStream::SetSize(std::int64_t size)
{
  if (::ftruncate(FHandle, static_cast<off_t>(size)) != 0)
    RaiseLastOSError("setting the size of " + FWhat);
  // ftruncate does not move the offset, so it is pulled back to the new end as in the memory
  // stream.
  if (GetPosition() > size)
    Seek(size, TSeekOrigin::soBeginning);
}

namespace {

bool IsCreate(TFileMode mode)
{
  // fmCreate has several bits, and all of them must be set.
  return (mode & fmCreate) == fmCreate;
}

int OpenFlags(TFileMode mode)
{
  if (IsCreate(mode))
    return O_RDWR | O_CREAT | O_TRUNC;
  // The low two bits hold the access mode and the share modes lie above them: fmOpenReadWrite |
  // fmShareDenyWrite is 0x0022 and gives 2.
  switch (mode & 0x0003) {
  case fmOpenWrite:
    return O_WRONLY;
  case fmOpenReadWrite:
    return O_RDWR;
  default:
    return O_RDONLY;
  }
}

} // namespace

int OpenFileHandle(const std::string& fileName, TFileMode mode)
{
  // O_CLOEXEC keeps the descriptor from programs started with exec; the process's umask narrows
  // 0666 for a new file.
  const int handle = ::open(fileName.c_str(), OpenFlags(mode) | O_CLOEXEC, 0666);
  if (handle >= 0)
    return handle;
  // Taken at once, before another call can change errno.
  const std::string reason = std::strerror(errno);
  if (IsCreate(mode))
    throw EFCreateError("Cannot create file \"" + fileName + "\". " + reason);
  throw EFOpenError("Cannot open file \"" + fileName + "\". " + reason);
}

// The file is opened while the base is being built, so a failed open raises before there is a
// descriptor to close.
TFileStream::TFileStream(const std::string& fileName, TFileMode mode)
  : THandleStream(OpenFileHandle(fileName, mode), "the file \"" + fileName + "\""), FFileName(fileName)
{}

TFileStream::~TFileStream()
{
  ::close(FHandle);
}

} // namespace Kavlo::Platform
