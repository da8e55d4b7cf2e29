/*
 * Moves bytes between the engine and a child over pipes, and cuts the child's output into lines. A
 * reader thread polls its pipe and feeds the line decoder, which calls the receiver on that same
 * thread; a writer thread sleeps on an event and writes what callers have queued. Both run the
 * base class's loop until a termination flag is set, then a completion step. The pipe must outlive
 * its threads, which must stop while the derived object is still whole.
 */
#include "Core/Process/Kavlo.Core.Process.Pipe.h"

#include "Core/Utils/Text/Kavlo.Core.Utils.Text.ErrorReporting.h"
#include "Platform/Kavlo.Platform.ChildProcess.h"
#include "Platform/Kavlo.Platform.Encoding.h"
#include "Platform/Kavlo.Platform.Exception.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace Kavlo {

namespace {

// How long a writer waits for room in a full pipe before it looks at its
// abandon flag again.
constexpr int WriteRetryMs = 20;

void Sleep(int milliseconds)
{
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The largest cut at or before limit that does not split a UTF-8 sequence
// (at most three bytes back; text that is no UTF-8 is cut at limit).
std::size_t CharacterBoundaryBefore(std::string_view text, std::size_t limit)
{
  const auto continues = [&](std::size_t at) { return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
  if (limit >= text.size())
    return text.size();
  // With a three-byte character at offsets 8 to 10 and a limit of 10, offsets 10 and 9 continue it
  // and the cut falls at 8.
  for (std::size_t back = 0; back <= 3 && back <= limit; ++back)
    if (back == limit || !continues(limit - back))
      return limit - back;
  return limit;
}

void CloseHandle(int& handle)
{
  if (handle >= 0)
    ::close(handle);
  handle = -1;
}

// Blocks SIGPIPE for the calling thread while it writes, so that a reader
// that has gone gives EPIPE instead of ending the engine, and swallows the
// signal the write raised.
class TSigPipeGuard
{
public:
  TSigPipeGuard()
  {
    ::sigemptyset(&FSignals);
    ::sigaddset(&FSignals, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &FSignals, &FPrevious);
    sigset_t pending;
    ::sigpending(&pending);
    // A SIGPIPE already pending was not raised by this write and must survive the guard.
    FWasPending = ::sigismember(&pending, SIGPIPE) == 1;
  }
  ~TSigPipeGuard()
  {
    if (!FWasPending) {
      sigset_t pending;
      ::sigpending(&pending);
      if (::sigismember(&pending, SIGPIPE) == 1) {
        // A zero timeout takes the pending signal without waiting; it must be gone before the old
        // mask returns, or unblocking would deliver it.
        const timespec noWait{};
        ::sigtimedwait(&FSignals, nullptr, &noWait);
      }
    }
    ::pthread_sigmask(SIG_SETMASK, &FPrevious, nullptr);
  }
  TSigPipeGuard(const TSigPipeGuard&) = delete;
  TSigPipeGuard& operator=(const TSigPipeGuard&) = delete;

private:
  sigset_t FSignals;
  sigset_t FPrevious;
  bool FWasPending = false;
};

} // namespace

// TZBPipe

TZBPipe::TZBPipe(int readHandle, int writeHandle) : FReadHandle(readHandle), FWriteHandle(writeHandle) {}

TZBPipe::TZBPipe()
{
  int handles[2];
  // Close-on-exec keeps these ends out of other children; a stray copy of the write end would hold
  // back end of file.
  if (::pipe2(handles, O_CLOEXEC) != 0) {
    const int error = errno;
    throw Platform::EOSError("Error on STDIN pipe creation : " + std::string(std::strerror(error)), error);
  }
  FReadHandle = Platform::AboveStandardStreams(handles[0]);
  FWriteHandle = Platform::AboveStandardStreams(handles[1]);
}

TZBPipe::~TZBPipe()
{
  CloseRead();
  CloseWrite();
}

void TZBPipe::CloseRead()
{
  CloseHandle(FReadHandle);
}

void TZBPipe::CloseWrite()
{
  CloseHandle(FWriteHandle);
}

void TZBPipe::SetNonBlocking(bool readEnd)
{
  const int handle = readEnd ? FReadHandle : FWriteHandle;
  if (handle >= 0)
    ::fcntl(handle, F_SETFL, ::fcntl(handle, F_GETFL) | O_NONBLOCK);
}

int TZBPipe::BytesAvailable()
{
  if (!CanRead())
    return 0;
  return std::max(ReceiveLength(), 0);
}

int TZBPipe::ReceiveLength()
{
  int count = 0;
  if (::ioctl(FReadHandle, FIONREAD, &count) != 0) {
    FLastError = static_cast<std::uint32_t>(errno);
    FLastBytes = 0;
    return -1;
  }
  FLastError = 0;
  FLastBytes = static_cast<std::uint32_t>(count);
  return count;
}

// Gives 0 both at end of file and when a non-blocking pipe is empty, so 0 alone does not mean the
// writers have gone.
int TZBPipe::ReadBuffer(void* buffer, int bufLen)
{
  for (;;) {
    const ssize_t count = ::read(FReadHandle, buffer, static_cast<std::size_t>(std::max(bufLen, 0)));
    if (count >= 0)
      return static_cast<int>(count);
    if (errno == EAGAIN || errno == EWOULDBLOCK)
      return 0;
    if (errno != EINTR) {
      FLastError = static_cast<std::uint32_t>(errno);
      return -1;
    }
  }
}

std::string TZBPipe::ReadString()
{
  const int available = ReceiveLength();
  if (available <= 0)
    return {};
  std::string bytes(static_cast<std::size_t>(available), '\0');
  bytes.resize(static_cast<std::size_t>(std::max(ReadBuffer(bytes.data(), available), 0)));
  return bytes;
}

void TZBPipe::WaitForData(int timeoutMs) const
{
  if (!CanRead()) {
    Sleep(timeoutMs);
    return;
  }
  pollfd entry{FReadHandle, POLLIN, 0};
  if (::poll(&entry, 1, timeoutMs) <= 0)
    return;
  int count = 0;
  // Every writer has gone: poll answers at once from now on.
  if ((entry.revents & (POLLHUP | POLLERR)) && (::ioctl(FReadHandle, FIONREAD, &count) != 0 || count == 0))
    Sleep(timeoutMs);
}

// Writes the whole buffer or fails, possibly after part of it went out. The abandon flag is looked
// at only when a non-blocking pipe is full; on a blocking end the write itself waits.
int TZBPipe::WriteBuffer(const void* buffer, int bufLen, const std::atomic<bool>* abandon)
{
  if (!CanWrite())
    return -1;
  const TSigPipeGuard guard;
  const char* next = static_cast<const char*>(buffer);
  std::size_t left = static_cast<std::size_t>(std::max(bufLen, 0));
  while (left > 0) {
    const ssize_t count = ::write(FWriteHandle, next, left);
    if (count > 0) {
      next += count;
      left -= static_cast<std::size_t>(count);
      continue;
    }
    if (count < 0 && errno == EINTR)
      continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (abandon && *abandon) {
        FLastError = ECANCELED;
        return -1;
      }
      pollfd entry{FWriteHandle, POLLOUT, 0};
      ::poll(&entry, 1, WriteRetryMs);
      continue;
    }
    FLastError = static_cast<std::uint32_t>(count < 0 ? errno : EIO);
    return -1;
  }
  FLastError = 0;
  return bufLen;
}

int TZBPipe::WriteString(std::string_view text, const std::atomic<bool>* abandon)
{
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    FLastError = EFBIG;
    return -1;
  }
  return WriteBuffer(text.data(), static_cast<int>(text.size()), abandon);
}

int TZBPipe::WriteLn(std::string_view text)
{
  return WriteString(std::string(text) + "\r\n");
}

// TZBLineDecoder

TZBLineDecoder::TZBLineDecoder(TProcessReadProc readProc, const Platform::TEncoding* encoding)
  : FReadProc(std::move(readProc)), FEncoding(encoding ? encoding : Platform::TEncoding::UTF8())
{}

void TZBLineDecoder::SetEncoding(const Platform::TEncoding* encoding)
{
  if (encoding)
    FEncoding = encoding;
}

void TZBLineDecoder::EndLine()
{
  std::string line;
  // Emptied before the call, so a receiver that throws leaves no old text in front of the next
  // line.
  line.swap(FCurrentLine);
  if (FReadProc)
    FReadProc(line);
}

// FCurrentLine never exceeds MaxLineLength, so the subtraction cannot wrap, and a line of exactly
// that length stays whole. The cut is 0 when the next character does not fit.
void TZBLineDecoder::AppendToLine(std::string_view text)
{
  while (FCurrentLine.size() + text.size() > MaxLineLength) {
    const std::size_t cut = CharacterBoundaryBefore(text, MaxLineLength - FCurrentLine.size());
    FCurrentLine.append(text.substr(0, cut));
    text.remove_prefix(cut);
    EndLine();
  }
  FCurrentLine.append(text);
}

void TZBLineDecoder::Add(std::string_view bytes)
{
  FCarry.append(bytes);
  // Only whole characters are decoded; a UTF-8 é whose C3 ends one read waits in FCarry for the A9
  // of the next.
  const std::size_t complete = FEncoding->CompleteLength(FCarry);
  const std::string text = FEncoding->GetString(std::string_view(FCarry).substr(0, complete));
  FCarry.erase(0, complete);
  Scan(text);
}

// Appends text in runs between control characters: NUL becomes a space, tab stays, codes such as
// ESC are dropped. In "ab\r\ncd" the CR appends "ab", the LF ends the line and moves runStart to
// 4, and "cd" stays in FCurrentLine.
void TZBLineDecoder::Scan(std::string_view text)
{
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The flag outlives the call, so a CR LF pair split between two reads still ends one line.
    if (FPendingCR) {
      FPendingCR = false;
      if (c == '\n') {
        runStart = i + 1;
        EndLine();
        continue;
      }
    }
    if (c >= 0x20 || c == '\t')
      continue;
    AppendToLine(text.substr(runStart, i - runStart));
    runStart = i + 1;
    if (c == '\0')
      AppendToLine(" ");
    else if (c == '\n')
      EndLine();
    else if (c == '\r')
      FPendingCR = true;
  }
  AppendToLine(text.substr(runStart));
}

// For the end of input: decodes even an incomplete last character and delivers a last line without
// a line end, unless it is empty.
void TZBLineDecoder::Finish()
{
  if (!FCarry.empty()) {
    const std::string text = FEncoding->GetString(FCarry);
    FCarry.clear();
    Scan(text);
  }
  FPendingCR = false;
  if (!FCurrentLine.empty())
    EndLine();
}

// TZBPipeThread

TZBPipeThread::TZBPipeThread(TZBPipe* pipe) : FPipe(pipe) {}

// Joins only as a last resort: by now the derived part is gone, so a derived class whose methods
// Run calls must have called ShutDown in its own destructor.
TZBPipeThread::~TZBPipeThread()
{
  FTerminated = true;
  if (FThread.joinable())
    FThread.join();
}

// Called from the derived constructor's body, since Run needs the derived overrides and members in
// place.
void TZBPipeThread::Start()
{
  FThread = std::thread(&TZBPipeThread::Run, this);
}

void TZBPipeThread::ShutDown()
{
  FTerminated = true;
  // A thread cannot join itself, as when a receiver running on the reader thread leads here.
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
    FThread.join();
}

bool TZBPipeThread::OkToExecute()
{
  return !FTerminated;
}

void TZBPipeThread::OnComplete() {}

void TZBPipeThread::Run()
{
  // Whatever fails is reported and the pipe goes on being served, so the
  // child never blocks on a pipe nobody reads. (The pipe's own failures are
  // return values, not exceptions.)
  while (OkToExecute()) {
    try {
      PipeThreadExecute();
    } catch (...) {
      ReportCurrentException("The output of a child process was lost: ");
    }
    Sleep(1);
  }
  try {
    OnComplete();
  } catch (...) {
    ReportCurrentException("The last output of a child process was lost: ");
  }
  // Set last, so whoever sees it knows that OnComplete has run.
  FDone = true;
}

// TZBPipeReader

namespace {

// The receiver, made to lose only the line it fails on: the failure is
// reported and the lines after it still arrive.
TProcessReadProc ReportingFailures(TProcessReadProc readProc)
{
  if (!readProc)
    return readProc;
  return [readProc = std::move(readProc)](const std::string& line) {
    try {
      readProc(line);
    } catch (...) {
      ReportCurrentException("A line of a child process's output was lost: ");
    }
  };
}

} // namespace

TZBPipeReader::TZBPipeReader(TZBPipe* pipe, TProcessReadProc readProc, const Platform::TEncoding* encoding)
  : TZBPipeThread(pipe), FDecoder(ReportingFailures(std::move(readProc)), encoding), FBuffer(BufferSize, '\0')
{
  Start();
}

TZBPipeReader::~TZBPipeReader()
{
  // Stops the thread while FDecoder and FBuffer still exist.
  ShutDown();
}

bool TZBPipeReader::OkToExecute()
{
  return !Terminated() && Pipe();
}

void TZBPipeReader::PipeThreadExecute()
{
  Drain(std::numeric_limits<std::size_t>::max());
  if (OkToExecute())
    Pipe()->WaitForData(5);
}

void TZBPipeReader::OnComplete()
{
  // Bounded by what is there now: a surviving grandchild may hold the write end and go on writing,
  // and shutdown could otherwise never finish.
  if (Pipe())
    Drain(static_cast<std::size_t>(Pipe()->BytesAvailable()));
  FDecoder.Finish();
}

void TZBPipeReader::Drain(std::size_t limit)
{
  // The largest limit marks the running loop, which stops on termination; the final drain has a
  // finite limit and must read on although the flag is set.
  const bool untilTerminated = limit == std::numeric_limits<std::size_t>::max();
  std::size_t total = 0;
  while (total < limit && !(untilTerminated && Terminated())) {
    const int available = Pipe()->BytesAvailable();
    if (available <= 0)
      break;
    // Asking for no more than is available keeps even a blocking read from waiting.
    const std::size_t wanted = std::min({static_cast<std::size_t>(available), BufferSize, limit - total});
    const int count = Pipe()->ReadBuffer(FBuffer.data(), static_cast<int>(wanted));
    if (count <= 0)
      break;
    FDecoder.Add(std::string_view(FBuffer).substr(0, static_cast<std::size_t>(count)));
    total += static_cast<std::size_t>(count);
  }
}

// TZBPipeWriter

TZBPipeWriter::TZBPipeWriter(TZBPipe* pipe) : TZBPipeThread(pipe)
{
  Start();
}

TZBPipeWriter::~TZBPipeWriter()
{
  ShutDown();
}

void TZBPipeWriter::Write(std::string_view text)
{
  {
    std::lock_guard lock(FLock);
    FBuffer.append(text);
  }
  FEvent.SetEvent();
}

void TZBPipeWriter::ShutDown()
{
  // The flag goes first, so the woken thread finds it set; text still queued is then dropped.
  MarkTerminated();
  // The event stays set until the thread takes it, so a thread that is
  // just about to wait is woken too.
  FEvent.SetEvent();
  TZBPipeThread::ShutDown();
}

void TZBPipeWriter::PipeThreadExecute()
{
  if (Terminated())
    return;
  FState = TZBPipeWriterState::wsBlocking;
  FEvent.WaitFor();
  FState = TZBPipeWriterState::wsNone;
  if (Terminated())
    return;
  std::string text;
  {
    std::lock_guard lock(FLock);
    FState = TZBPipeWriterState::wsWriting;
    // Takes everything queued and frees the lock before writing, so a full pipe does not hold up
    // Write. A later pass may find nothing left to take.
    text.swap(FBuffer);
  }
  // The flag lets ShutDown break off a write stuck on a full non-blocking pipe.
  if (!text.empty() && Pipe())
    Pipe()->WriteString(text, &TerminatedFlag());
  FState = TZBPipeWriterState::wsNone;
}

} // namespace Kavlo
