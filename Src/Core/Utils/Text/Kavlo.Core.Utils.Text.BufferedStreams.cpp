/*
 * Implements two independent ways of buffering a file. The page stream keeps one aligned page,
 * loads it on demand and writes it back when it is full, when another page is needed, or on
 * commit. The window stream keeps a range that can start at any position and lets requests at
 * least as large as its buffer bypass it. Both track their own position and use positional reads
 * and writes, so the handle's offset is not what decides where data goes. In both, changed bytes
 * must reach the file before the buffer is pointed elsewhere.
 */
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.BufferedStreams.h"

#include "Platform/Kavlo.Platform.Transfer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace Kavlo {

using Platform::RaiseLastOSError;
using Platform::RaiseOSError;

namespace {

// pread/pwrite of the whole range; how many bytes moved.
std::size_t ReadAt(int handle, char* buffer, std::size_t count, std::int64_t offset, const std::string& what)
{
  // The callback receives how many bytes have already moved, so a partial transfer resumes at the
  // matching place in both buffer and file. The result can be smaller than count at the end of the
  // file.
  const ssize_t done = Platform::TransferAll(count, [&](std::size_t from) {
    return ::pread(handle, buffer + from, count - from, static_cast<off_t>(offset) + static_cast<off_t>(from));
  });
  if (done < 0)
    RaiseLastOSError("reading " + what);
  return static_cast<std::size_t>(done);
}

void WriteAt(int handle, const char* buffer, std::size_t count, std::int64_t offset, const std::string& what)
{
  const ssize_t done = Platform::TransferAll(count, [&](std::size_t from) {
    return ::pwrite(handle, buffer + from, count - from, static_cast<off_t>(offset) + static_cast<off_t>(from));
  });
  // Unlike a read, a write that moves fewer bytes than asked is an error.
  if (done < 0 || static_cast<std::size_t>(done) < count)
    RaiseLastOSError("writing " + what);
}

int PageSizeFor(int bufferSize)
{
  // Rounds up to a multiple of 1024, then caps: 1500 gives 2048, 0 is raised to 1 and gives 1024,
  // and 100000 ends at 32768.
  const int rounded = (std::max(bufferSize, 1) + TpsBufferedHandleStream::MinimumPageSize - 1) /
    TpsBufferedHandleStream::MinimumPageSize * TpsBufferedHandleStream::MinimumPageSize;
  return std::min(rounded, TpsBufferedHandleStream::MaximumPageSize);
}

std::int64_t SeekTarget(std::int64_t offset, TSeekOrigin origin, std::int64_t position, std::int64_t size)
{
  switch (origin) {
  case TSeekOrigin::soBeginning:
    return offset;
  case TSeekOrigin::soCurrent:
    return position + offset;
  case TSeekOrigin::soEnd:
    return size + offset;
  }
  return -1;
}

} // namespace

TpsBufferedHandleStream::TpsBufferedHandleStream(int handle, int bufferSize)
  : bhsHandle(handle), bhsPageSize(PageSizeFor(bufferSize))
{
  bhsPage.resize(static_cast<std::size_t>(bhsPageSize));
  const off_t size = ::lseek(bhsHandle, 0, SEEK_END);
  if (size < 0)
    RaiseLastOSError("finding the size of " + bhsWhat);
  bhsSize = size;
}

TpsBufferedHandleStream::~TpsBufferedHandleStream()
{
  try {
    Commit();
  } catch (const Exception&) {
    // Destructors never throw; Commit reports the error to callers that ask.
  }
}

void TpsBufferedHandleStream::LoadPage()
{
  const std::size_t read = ReadAt(bhsHandle, bhsPage.data(), bhsPage.size(), bhsPageStart, bhsWhat);
  // Pages are loaded only below the known size, so finding no bytes there means the file no longer
  // matches bhsSize.
  if (read == 0)
    RaiseOSError(EIO, "reading the page at " + std::to_string(bhsPageStart) + " of " + bhsWhat);
  bhsByteCount = static_cast<int>(read);
}

void TpsBufferedHandleStream::WritePage()
{
  // Only the valid bytes are written, so a partly filled last page does not extend the file to a
  // page boundary. The dirty flag is cleared afterwards, so a failed write leaves the page marked
  // as changed.
  WriteAt(bhsHandle, bhsPage.data(), static_cast<std::size_t>(bhsByteCount), bhsPageStart, bhsWhat);
  bhsDirty = false;
}

void TpsBufferedHandleStream::WriteDirtyPage()
{
  if (bhsDirty)
    WritePage();
}

// Forgets the current page without writing it, so changes must be saved first. With 4096-byte
// pages, position 10000 selects the page at 8192 and offset 1808 within it.
void TpsBufferedHandleStream::SelectPage(std::int64_t position)
{
  bhsPageStart = position / bhsPageSize * bhsPageSize;
  bhsPosInPage = static_cast<int>(position - bhsPageStart);
  bhsByteCount = 0;
}

std::size_t TpsBufferedHandleStream::Read(void* buffer, std::size_t count)
{
  const std::int64_t position = bhsPageStart + bhsPosInPage;
  // Limits the request to what is left before the end: at position 90 of 100 bytes, a request for
  // 50 becomes 10, and at the end it becomes 0.
  count = static_cast<std::size_t>(std::clamp<std::int64_t>(bhsSize - position, 0, static_cast<std::int64_t>(count)));
  char* out = static_cast<char*>(buffer);
  std::size_t copied = 0;
  while (copied < count) {
    if (bhsPosInPage >= bhsByteCount) {
      WriteDirtyPage();
      LoadPage();
    }
    const std::size_t chunk = std::min(count - copied, static_cast<std::size_t>(bhsByteCount - bhsPosInPage));
    std::memcpy(out + copied, bhsPage.data() + bhsPosInPage, chunk);
    copied += chunk;
    bhsPosInPage += static_cast<int>(chunk);
    // Moves on as soon as a page is used up, so the offset in the page stays below the page size
    // between calls. The next page is loaded only when something needs it.
    if (bhsPosInPage == bhsPageSize) {
      WriteDirtyPage();
      SelectPage(bhsPageStart + bhsPageSize);
    }
  }
  return copied;
}

std::size_t TpsBufferedHandleStream::Write(const void* buffer, std::size_t count)
{
  const char* in = static_cast<const char*>(buffer);
  std::size_t copied = 0;
  while (copied < count) {
    // An existing page is loaded before it is changed, otherwise its untouched bytes would be
    // lost. A page starting at the end of the file has nothing to load.
    if (bhsByteCount == 0 && bhsPageStart < bhsSize)
      LoadPage();
    const std::size_t chunk = std::min(count - copied, static_cast<std::size_t>(bhsPageSize - bhsPosInPage));
    std::memcpy(bhsPage.data() + bhsPosInPage, in + copied, chunk);
    copied += chunk;
    bhsPosInPage += static_cast<int>(chunk);
    bhsDirty = true;
    // The page and the file grow only when the write passes their current end; overwriting earlier
    // bytes leaves both sizes alone.
    bhsByteCount = std::max(bhsByteCount, bhsPosInPage);
    bhsSize = std::max(bhsSize, bhsPageStart + bhsPosInPage);
    if (bhsPosInPage == bhsPageSize) {
      WritePage();
      SelectPage(bhsPageStart + bhsPageSize);
    }
  }
  return copied;
}

std::int64_t TpsBufferedHandleStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
  const std::int64_t position = SeekTarget(offset, origin, bhsPageStart + bhsPosInPage, bhsSize);
  if (position < 0 || position > bhsSize)
    RaiseOSError(EINVAL,
                 "seeking to " + std::to_string(position) + " in " + bhsWhat + " of " + std::to_string(bhsSize) +
                   " bytes");
  const std::int64_t pageStart = position / bhsPageSize * bhsPageSize;
  // A move within the same page keeps the loaded bytes and any unsaved changes. Only a change of
  // page has to write first.
  if (pageStart != bhsPageStart) {
    WriteDirtyPage();
    SelectPage(position);
  } else {
    bhsPosInPage = static_cast<int>(position - bhsPageStart);
  }
  return position;
}

void TpsBufferedHandleStream::SetSize(std::int64_t size)
{
  // The position is pulled back when the file shrinks below it. The page is saved before the cut
  // and then dropped, so its old contents cannot survive the new size.
  const std::int64_t position = std::min(bhsPageStart + bhsPosInPage, size);
  WriteDirtyPage();
  if (::ftruncate(bhsHandle, static_cast<off_t>(size)) != 0)
    RaiseLastOSError("setting the size of " + bhsWhat);
  bhsSize = size;
  SelectPage(position);
}

void TpsBufferedHandleStream::Commit()
{
  WriteDirtyPage();
  if (::fsync(bhsHandle) != 0)
    RaiseLastOSError("flushing " + bhsWhat);
}

TpsBufferedFileStream::TpsBufferedFileStream(const std::string& fileName, TFileMode mode, int bufferSize)
  : TpsBufferedHandleStream(Platform::OpenFileHandle(fileName, mode), bufferSize),
    bfsFileName(std::filesystem::absolute(fileName).lexically_normal().string())
{
  // Set once the base class is constructed, so an error while finding the size there still says "a
  // file".
  bhsWhat = "the file \"" + bfsFileName + "\"";
}

// The base class does not close its handle, so that falls to this class, after the commit that
// still needs it open.
TpsBufferedFileStream::~TpsBufferedFileStream()
{
  try {
    Commit();
  } catch (const Exception&) {
    // Destructors never throw.
  }
  ::close(bhsHandle);
}

TBufferedFileStream::TBufferedFileStream(const std::string& fileName, TFileMode mode, int bufferSize)
  : Platform::TFileStream(fileName, mode), FBufferSize(static_cast<std::size_t>(std::max(bufferSize, 1)))
{
  FBuffer.resize(FBufferSize);
  SyncBuffer(true);
}

TBufferedFileStream::~TBufferedFileStream()
{
  try {
    SyncBuffer(false);
  } catch (...) {
    // Destructors never throw; FlushBuffer reports the error to callers that ask.
  }
}

void TBufferedFileStream::SyncBuffer(bool reread)
{
  // Changes are written while the window bounds still describe them; only then does the window
  // move to the current position. If the write raises, window and flag stay as they were.
  if (FModified) {
    WriteAt(FHandle, FBuffer.data(), static_cast<std::size_t>(FBufEndPos - FBufStartPos), FBufStartPos, FWhat);
    FModified = false;
  }
  FBufStartPos = FFilePos;
  FBufEndPos = FFilePos;
  // Near the end of the file fewer bytes arrive, and the window shrinks to match; past the end it
  // is empty.
  if (reread)
    FBufEndPos += static_cast<std::int64_t>(ReadAt(FHandle, FBuffer.data(), FBufferSize, FFilePos, FWhat));
}

std::size_t TBufferedFileStream::Read(void* buffer, std::size_t count)
{
  if (count >= FBufferSize) {
    // Pending changes go out first, so the direct read below sees them.
    SyncBuffer(false);
    const std::size_t read = ReadAt(FHandle, static_cast<char*>(buffer), count, FFilePos, FWhat);
    FFilePos += static_cast<std::int64_t>(read);
    FBufStartPos = FBufEndPos = FFilePos;
    return read;
  }
  // A request that crosses the window's end reloads from the current position. Since count is
  // below the buffer size, what is still missing afterwards lies past the end of the file.
  if (!InsideWindow(FFilePos, FFilePos + static_cast<std::int64_t>(count)))
    SyncBuffer(true);
  const std::size_t available = static_cast<std::size_t>(std::max<std::int64_t>(FBufEndPos - FFilePos, 0));
  const std::size_t read = std::min(count, available);
  std::memcpy(buffer, FBuffer.data() + (FFilePos - FBufStartPos), read);
  FFilePos += static_cast<std::int64_t>(read);
  return read;
}

std::size_t TBufferedFileStream::Write(const void* buffer, std::size_t count)
{
  if (count >= FBufferSize) {
    SyncBuffer(false);
    WriteAt(FHandle, static_cast<const char*>(buffer), count, FFilePos, FWhat);
    FFilePos += static_cast<std::int64_t>(count);
    FBufStartPos = FBufEndPos = FFilePos;
    return count;
  }
  // The window must reach the position without a gap and hold the whole write.
  const std::int64_t end = FFilePos + static_cast<std::int64_t>(count);
  // The window may grow past its valid end up to the buffer's capacity. With a buffer of 100 and a
  // window of 0 to 40, writing 50 bytes at 40 fits, but 70 bytes would end at 110 and force a
  // sync.
  const bool fits =
    FFilePos >= FBufStartPos && FFilePos <= FBufEndPos && end <= FBufStartPos + static_cast<std::int64_t>(FBufferSize);
  if (!fits)
    SyncBuffer(true);
  std::memcpy(FBuffer.data() + (FFilePos - FBufStartPos), buffer, count);
  FModified = true;
  FFilePos += static_cast<std::int64_t>(count);
  FBufEndPos = std::max(FBufEndPos, FFilePos);
  return count;
}

std::int64_t TBufferedFileStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
  if (origin == TSeekOrigin::soEnd) {
    // Unsaved bytes may extend the file, so they are written before its end is looked up.
    SyncBuffer(false);
    FFilePos = THandleStream::Seek(offset, TSeekOrigin::soEnd);
    FBufStartPos = FBufEndPos = FFilePos;
    return FFilePos;
  }
  const std::int64_t position = origin == TSeekOrigin::soBeginning ? offset : FFilePos + offset;
  if (position < 0)
    RaiseOSError(EINVAL, "seeking to " + std::to_string(position) + " in " + FWhat);
  // Set before the sync, because the emptied window is placed at this position. A target past the
  // end of the file is accepted here.
  FFilePos = position;
  // Writing continues the window only where it reaches the new position.
  if (position < FBufStartPos || position > FBufEndPos)
    SyncBuffer(false);
  return FFilePos;
}

std::int64_t TBufferedFileStream::GetSize()
{
  struct stat info;
  if (::fstat(FHandle, &info) != 0)
    RaiseLastOSError("finding the size of " + FWhat);
  // Unsaved changes may reach beyond the size on disk, so the larger of the two ends counts.
  return std::max<std::int64_t>(info.st_size, FModified ? FBufEndPos : 0);
}

void TBufferedFileStream::SetSize(std::int64_t size)
{
  // A window reaching past the new end is written and emptied first; otherwise a later sync could
  // write the cut bytes back and lengthen the file again.
  if (size < FBufEndPos)
    SyncBuffer(false);
  if (::ftruncate(FHandle, static_cast<off_t>(size)) != 0)
    RaiseLastOSError("setting the size of " + FWhat);
}

} // namespace Kavlo
