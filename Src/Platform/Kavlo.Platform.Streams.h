#pragma once

#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.Exception.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The host runtime's byte streams: an abstract stream, a memory stream and
// streams over file descriptors.
namespace Kavlo::Platform {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// File open modes as the host runtime combines them: one access mode, or'ed
// with a share mode. Share modes are accepted and have no effect on Linux.
using TFileMode = std::uint16_t;
inline constexpr TFileMode fmCreate = 0xFF00; // create or truncate, read and write
inline constexpr TFileMode fmOpenRead = 0x0000;
inline constexpr TFileMode fmOpenWrite = 0x0001;
inline constexpr TFileMode fmOpenReadWrite = 0x0002;
inline constexpr TFileMode fmShareExclusive = 0x0010;
inline constexpr TFileMode fmShareDenyWrite = 0x0020;
inline constexpr TFileMode fmShareDenyNone = 0x0040;

class KAVLO_API EStreamError : public Exception
{
public:
  using Exception::Exception;
};

class KAVLO_API EReadError : public EStreamError
{
public:
  using EStreamError::EStreamError;
};

class KAVLO_API EWriteError : public EStreamError
{
public:
  using EStreamError::EStreamError;
};

class KAVLO_API EFOpenError : public EStreamError
{
public:
  using EStreamError::EStreamError;
};

class KAVLO_API EFCreateError : public EStreamError
{
public:
  using EStreamError::EStreamError;
};

class KAVLO_API TStream
{
public:
  virtual ~TStream() = default;
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // Read and Write move up to count bytes and return how many they moved.
  // A descriptor stream raises EOSError when the system call fails.
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
  // The new position.
  // A position before the start raises EStreamError (memory) or EOSError.
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
  // The size in bytes (the base seeks to the end and back), and a new size:
  // a memory stream pads with zero bytes, a descriptor stream raises EOSError.
  virtual std::int64_t GetSize();
  virtual void SetSize(std::int64_t size) = 0;

  // Seek shorthands; they raise as Seek.
  std::int64_t GetPosition() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }

  // Move exactly count bytes or raise EReadError / EWriteError.
  void ReadBuffer(void* buffer, std::size_t count);
  void WriteBuffer(const void* buffer, std::size_t count);
  void WriteBuffer(std::string_view bytes) { WriteBuffer(bytes.data(), bytes.size()); }
  // Copies count bytes from source's position; count 0 copies the whole
  // source from its start. Returns the bytes copied.
  // Raises EReadError when source ends early, EWriteError when this stream
  // takes fewer bytes than given.
  std::int64_t CopyFrom(TStream& source, std::int64_t count);
  // Every byte from the position to the end.
  virtual std::string ReadToEnd() { return ReadUntilNothingComes(ExpectedRemainder()); }
  // The bytes from the position to the end where the stream tells them
  // without reading; 0 where it cannot. A hint for sizing buffers only.
  virtual std::size_t ExpectedRemainder() { return 0; }

protected:
  // Reads until a read delivers nothing, into a buffer first sized for
  // expected bytes: the size a source reports need not be what it delivers
  // (a folder, a pipe, a file that grows).
  std::string ReadUntilNothingComes(std::size_t expected);
};

class KAVLO_API TMemoryStream : public TStream
{
public:
  // TStream, documented there; the bytes live in memory.
  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t GetSize() override { return static_cast<std::int64_t>(FData.size()); }
  void SetSize(std::int64_t size) override;

  // The rest in one copy.
  std::string ReadToEnd() override;
  std::size_t ExpectedRemainder() override { return FPosition < FData.size() ? FData.size() - FPosition : 0; }

  // The bytes. Never raises.
  const std::string& Memory() const { return FData; }
  // Empties the stream.
  void Clear();
  // Replaces the content by the whole of stream (from its start) and moves to 0.
  void LoadFromStream(TStream& stream);

private:
  std::string FData;
  std::size_t FPosition = 0;
};

// A stream over an open file descriptor that it does not own. Errors name
// what the handle stands for, when given.
class KAVLO_API THandleStream : public TStream
{
public:
  explicit THandleStream(int handle, std::string what = "a file") : FHandle(handle), FWhat(std::move(what)) {}

  // TStream, documented there; a failed call raises EOSError naming what.
  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  void SetSize(std::int64_t size) override;
  // What a regular file holds past the offset.
  std::size_t ExpectedRemainder() override;

  // The descriptor. Never raises.
  int Handle() const { return FHandle; }

protected:
  int FHandle;
  std::string FWhat;
};

// Opens (or with fmCreate creates) a file; raises EFOpenError or
// EFCreateError naming it.
KAVLO_API int OpenFileHandle(const std::string& fileName, TFileMode mode);

// A stream over a file it opens (or creates with fmCreate) and closes.
class KAVLO_API TFileStream : public THandleStream
{
public:
  // Raises as OpenFileHandle. The destructor closes the file.
  TFileStream(const std::string& fileName, TFileMode mode);
  ~TFileStream() override;

  // The name it was opened with.
  const std::string& FileName() const { return FFileName; }

private:
  std::string FFileName;
};

} // namespace Kavlo::Platform
