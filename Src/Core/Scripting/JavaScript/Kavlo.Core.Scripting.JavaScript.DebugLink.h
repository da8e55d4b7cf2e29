#pragma once

#include "duktape.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Kavlo {

// Connects one interpreter heap to the host's debugger through the
// interpreter's own debug protocol, over a transport inside the process:
// the breakpoint lines go in as requests, and when the heap pauses (at a
// breakpoint line or a debugger statement) OnBreak is called with the line
// about to run, after which the heap resumes. Without a link attached the
// interpreter runs unchecked.
//
// Used on the heap's thread only; OnBreak runs on it, inside the script.
class TJavaScriptDebugLink
{
public:
  using TOnBreak = std::function<void(int line)>;

  explicit TJavaScriptDebugLink(TOnBreak onBreak);
  TJavaScriptDebugLink(const TJavaScriptDebugLink&) = delete;
  TJavaScriptDebugLink& operator=(const TJavaScriptDebugLink&) = delete;

  // Attaches to the heap (when not yet) and makes the lines of code compiled
  // under fileName its only breakpoints; call it outside any script call.
  // False when the heap could not take them (out of memory).
  bool Watch(duk_context* context, const std::string& fileName, const std::vector<int>& lines);
  // Detaches from the heap: scripts run unchecked again.
  void Unwatch(duk_context* context);
  // Detaches from a heap about to be destroyed.
  void Forget(duk_context* context);
  bool Attached() const { return FAttached; }

private:
  static duk_size_t Read(void* udata, char* buffer, duk_size_t length);
  static duk_size_t Write(void* udata, const char* buffer, duk_size_t length);
  static duk_size_t Peek(void* udata);
  static void Detached(duk_context* context, void* udata);
  static duk_ret_t AttachAndSend(duk_context* context, void* udata);

  // Reads the complete messages the heap wrote, noting where it paused.
  void ReadMessages();
  // The heap waits for a request while paused: the host hears of the
  // break, then the heap is told to resume.
  void BreakAndResume() noexcept;

  TOnBreak FOnBreak;
  bool FAttached = false;
  bool FGreeted = false; // the heap's version line has been read
  int FBreakPoints = 0;  // breakpoints the heap holds from us
  int FPausedLine = 0;   // from the heap's latest status
  std::string FToHeap;   // request bytes the heap has not read yet
  std::string FFromHeap; // bytes the heap wrote, not yet read
};

} // namespace Kavlo
