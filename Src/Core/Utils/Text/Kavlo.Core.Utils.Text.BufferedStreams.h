#pragma once

#include "Platform/Kavlo.Platform.Streams.h"

#include <cstdint>
#include <string>
#include <vector>

// File streams that keep part of the file in memory.
namespace Kavlo {

using Platform::TFileMode;
using Platform::TSeekOrigin;

// A stream over an open file handle (not owned) with one page of the file in
// memory. Pages are 1024 to 32768 bytes, a multiple of 1024.
class TpsBufferedHandleStream : public Platform::TStream
{
public:
  static constexpr int MinimumPageSize = 1024;
  static constexpr int MaximumPageSize = 32768;

  TpsBufferedHandleStream(int handle, int bufferSize);
  // Commits; errors of that last write are lost, so call Commit first.
  ~TpsBufferedHandleStream() override;

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  // Positions outside 0..size raise EOSError.
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t GetSize() override { return bhsSize; }
  void SetSize(std::int64_t size) override;

  // Writes a changed page and flushes the file to disk.
  void Commit();
  int PageSize() const { return bhsPageSize; }

protected:
  int bhsHandle;
  std::string bhsWhat = "a file"; // for error messages

private:
  void LoadPage();
  void WritePage();
  void WriteDirtyPage();
  // Selects the page that holds position, not yet loaded.
  void SelectPage(std::int64_t position);

  std::vector<char> bhsPage;
  int bhsPageSize;
  std::int64_t bhsPageStart = 0;
  int bhsPosInPage = 0;
  int bhsByteCount = 0; // valid bytes in the page; 0: not loaded
  std::int64_t bhsSize = 0;
  bool bhsDirty = false;
};

// The page-buffered stream over a file it opens (or creates with fmCreate)
// and closes.
class TpsBufferedFileStream : public TpsBufferedHandleStream
{
public:
  TpsBufferedFileStream(const std::string& fileName, TFileMode mode, int bufferSize);
  ~TpsBufferedFileStream() override;

  const std::string& FileName() const { return bfsFileName; }

private:
  std::string bfsFileName; // the full path
};

// A file stream with a read/write window: small reads and writes go through
// a buffer of the file, large ones straight to the file.
class TBufferedFileStream : public Platform::TFileStream
{
public:
  TBufferedFileStream(const std::string& fileName, TFileMode mode, int bufferSize = 32768);
  // Writes the window; errors of that last write are lost, so call
  // FlushBuffer first.
  ~TBufferedFileStream() override;

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t GetSize() override;
  void SetSize(std::int64_t size) override;

  // Writes the window when it holds changes and empties it.
  void FlushBuffer() { SyncBuffer(false); }

private:
  // Writes a changed window; then loads the window from the position
  // (reread) or leaves it empty there.
  void SyncBuffer(bool reread);
  bool InsideWindow(std::int64_t start, std::int64_t end) const { return start >= FBufStartPos && end <= FBufEndPos; }

  std::vector<char> FBuffer;
  std::size_t FBufferSize;
  std::int64_t FFilePos = 0;
  std::int64_t FBufStartPos = 0;
  std::int64_t FBufEndPos = 0;
  bool FModified = false;
};

} // namespace Kavlo
