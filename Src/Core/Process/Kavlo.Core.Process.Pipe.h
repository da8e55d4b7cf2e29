#pragma once

#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.Event.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace Kavlo::Platform {
class TEncoding;
}

// The plumbing of a child process's redirected standard streams.
namespace Kavlo {

// The two ends of an anonymous pipe, as file descriptors (-1 when closed).
// Reads and writes never raise: a failure leaves its errno in LastError.
// One thread may read while another writes.
class KAVLO_API TZBPipe
{
public:
  // Takes over two open descriptors (either may be -1).
  TZBPipe(int readHandle, int writeHandle);
  // A new pipe; both ends are closed in children started later, unless a
  // starter hands one to a child explicitly, and numbered above the
  // standard streams. Raises "Error on STDIN pipe
  // creation : " with the system's reason.
  TZBPipe();
  ~TZBPipe();
  TZBPipe(const TZBPipe&) = delete;
  TZBPipe& operator=(const TZBPipe&) = delete;

  int ReadHandle() const { return FReadHandle; }
  int WriteHandle() const { return FWriteHandle; }
  std::uint32_t LastError() const { return FLastError; }
  std::uint32_t LastBytes() const { return FLastBytes; }

  bool CanRead() const { return FReadHandle >= 0; }
  bool CanWrite() const { return FWriteHandle >= 0; }
  void CloseRead();
  void CloseWrite();
  // Makes this process's end of the pipe non-blocking.
  void SetNonBlocking(bool readEnd);

  // The bytes waiting to be read; 0 when the pipe cannot be read.
  int BytesAvailable();
  // The same without the read-end test; -1 on failure.
  int ReceiveLength();
  // One read of at most bufLen bytes: the count read, 0 when nothing was
  // waiting on a non-blocking end, -1 on failure.
  int ReadBuffer(void* buffer, int bufLen);
  // The bytes waiting now, as they are.
  std::string ReadString();
  // Waits at most timeoutMs milliseconds for bytes to read; a pipe whose
  // writers have all gone counts as empty (the wait then just sleeps).
  void WaitForData(int timeoutMs) const;

  // Writes every byte, waiting while the pipe is full, until all are
  // written, the reader has gone, or abandon (when given) becomes true:
  // the count written, or -1 when the pipe cannot be written or the write
  // failed. A reader that has gone gives -1 with EPIPE, never a signal.
  int WriteBuffer(const void* buffer, int bufLen, const std::atomic<bool>* abandon = nullptr);
  int WriteString(std::string_view text, const std::atomic<bool>* abandon = nullptr);
  // The text followed by CR LF.
  int WriteLn(std::string_view text);

private:
  int FReadHandle;
  int FWriteHandle;
  // A reader and a writer thread may share one pipe.
  std::atomic<std::uint32_t> FLastError{0};
  std::atomic<std::uint32_t> FLastBytes{0};
};

using TProcessReadProc = std::function<void(const std::string& line)>;

// Turns the bytes a child writes into lines. A character whose bytes are
// split between two reads is carried over whole to the next; LF and CR LF
// end a line (also when the pair is split between reads); NUL becomes a
// blank; TAB stays; every other control character, a lone CR included, is
// dropped without touching the characters around it.
//
// A line longer than MaxLineLength bytes (of the decoded UTF-8 text) is
// handed over in consecutive pieces of at most that length, each cut
// between two characters, so a child that never ends its line cannot make
// the decoder hold more than one piece; the pieces joined are the line.
class KAVLO_API TZBLineDecoder
{
public:
  static constexpr std::size_t MaxLineLength = 64 * 1024;

  TZBLineDecoder(TProcessReadProc readProc, const Platform::TEncoding* encoding);

  const Platform::TEncoding* Encoding() const { return FEncoding; }
  // An encoding of none is ignored.
  void SetEncoding(const Platform::TEncoding* encoding);
  const std::string& CurrentLine() const { return FCurrentLine; }

  void Add(std::string_view bytes);
  // Hands over what is left: bytes of an unfinished character (decoded as
  // they are) and the unfinished line, when not empty.
  void Finish();

private:
  void Scan(std::string_view text);
  // Adds text to the unfinished line, handing over a piece whenever the
  // line would grow beyond MaxLineLength.
  void AppendToLine(std::string_view text);
  void EndLine();

  TProcessReadProc FReadProc;
  const Platform::TEncoding* FEncoding;
  std::string FCarry;       // bytes of a character not complete yet
  std::string FCurrentLine; // text of the unfinished line
  bool FPendingCR = false;  // the text so far ended in CR
};

// A thread bound to one pipe. It starts when the most derived constructor
// calls Start and runs PipeThreadExecute until it is shut down; it never
// frees itself. Derived classes shut it down in their destructors.
class KAVLO_API TZBPipeThread
{
public:
  explicit TZBPipeThread(TZBPipe* pipe);
  virtual ~TZBPipeThread();
  TZBPipeThread(const TZBPipeThread&) = delete;
  TZBPipeThread& operator=(const TZBPipeThread&) = delete;

  TZBPipe* Pipe() const { return FPipe; }
  bool Done() const { return FDone; }
  // Marks the thread terminated and waits until it has finished.
  virtual void ShutDown();

protected:
  virtual bool OkToExecute();
  virtual void PipeThreadExecute() = 0;
  virtual void OnComplete();

  void Start();
  void MarkTerminated() { FTerminated = true; }
  bool Terminated() const { return FTerminated; }
  const std::atomic<bool>& TerminatedFlag() const { return FTerminated; }

private:
  void Run();

  TZBPipe* FPipe; // not owned
  std::atomic<bool> FDone{false};
  std::atomic<bool> FTerminated{false};
  std::thread FThread;
};

// Drains a pipe without ever blocking on it, handing each complete line (an
// over-long one in pieces, see TZBLineDecoder) to the read procedure on its
// own thread. At shut-down it reads what is still
// waiting in the pipe and hands over the unfinished last line.
class KAVLO_API TZBPipeReader final : public TZBPipeThread
{
public:
  static constexpr std::size_t BufferSize = 8192;

  TZBPipeReader(TZBPipe* pipe, TProcessReadProc readProc, const Platform::TEncoding* encoding);
  ~TZBPipeReader() override;

  const Platform::TEncoding* Encoding() const { return FDecoder.Encoding(); }
  void SetEncoding(const Platform::TEncoding* encoding) { FDecoder.SetEncoding(encoding); }
  // Only for the owner, after ShutDown.
  const std::string& CurrentLine() const { return FDecoder.CurrentLine(); }

protected:
  bool OkToExecute() override;
  void PipeThreadExecute() override;
  void OnComplete() override;

private:
  // Reads at most limit bytes of what is waiting now.
  void Drain(std::size_t limit);

  TZBLineDecoder FDecoder;
  std::string FBuffer;
};

enum class TZBPipeWriterState { wsNone, wsBlocking, wsWriting };

// Writes queued text into a pipe (a child's standard input) on its own
// thread, so a child that reads slowly never blocks the queuing thread.
// Lock order: FLock guards the queued text only; no write runs under it.
class KAVLO_API TZBPipeWriter final : public TZBPipeThread
{
public:
  explicit TZBPipeWriter(TZBPipe* pipe);
  ~TZBPipeWriter() override;

  // Queues bytes; they are written by the next pass of the thread.
  void Write(std::string_view text);
  // Stops the thread; a write in progress is abandoned.
  void ShutDown() override;
  TZBPipeWriterState State() const { return FState; }

protected:
  void PipeThreadExecute() override;

private:
  std::string FBuffer;
  std::mutex FLock;
  Platform::TEvent FEvent{false, false};
  std::atomic<TZBPipeWriterState> FState{TZBPipeWriterState::wsNone};
};

} // namespace Kavlo
