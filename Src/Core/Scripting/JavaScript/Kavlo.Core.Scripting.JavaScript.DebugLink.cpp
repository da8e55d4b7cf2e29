#include "Core/Scripting/JavaScript/Kavlo.Core.Scripting.JavaScript.DebugLink.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace Kavlo {

namespace {

// The protocol's markers, and the requests and notifications we use.
constexpr std::uint8_t EndOfMessage = 0x00;
constexpr std::uint8_t Request = 0x01;
constexpr std::uint8_t Notify = 0x04;
constexpr int StatusNotify = 0x01;
constexpr int ResumeCommand = 0x13;
constexpr int AddBreakCommand = 0x18;
constexpr int DelBreakCommand = 0x19;
constexpr int PausedState = 1;

// One value of a message: a marker, an integer, a text, or one we skip.
struct TDebugValue
{
  enum class TKind { Marker, Integer, Text, Other };
  TKind Kind = TKind::Other;
  std::int64_t Number = 0; // the marker byte or the integer
  std::string Text;
};

// How a value is laid out after its first byte: Header bytes (holding the
// payload's length when LengthBytes is set, after Skip bytes), then Payload
// bytes.
struct TLayout
{
  TDebugValue::TKind Kind = TDebugValue::TKind::Other;
  std::size_t Header = 0;
  std::size_t Payload = 0;
  std::size_t LengthBytes = 0;
  std::size_t Skip = 0;
};

TLayout LayoutOf(std::uint8_t first)
{
  using K = TDebugValue::TKind;
  if (first <= Notify)
    return {K::Marker};
  if (first >= 0xc0)
    return {K::Integer, 1}; // 14 bits
  if (first >= 0x80)
    return {K::Integer}; // 6 bits
  if (first >= 0x60)
    return {K::Text, 0, std::size_t(first - 0x60)};
  switch (first) {
  case 0x10:
    return {K::Integer, 4};
  case 0x11:
    return {K::Text, 4, 0, 4};
  case 0x12:
    return {K::Text, 2, 0, 2};
  case 0x13:
    return {K::Other, 4, 0, 4};
  case 0x14:
    return {K::Other, 2, 0, 2};
  case 0x1a:
    return {K::Other, 8}; // a double
  case 0x1b:
    return {K::Other, 2, 0, 1, 1}; // an object: class, pointer length, pointer
  case 0x1c:
  case 0x1e:
    return {K::Other, 1, 0, 1}; // a pointer: its length, the pointer
  case 0x1d:
    return {K::Other, 3, 0, 1, 2}; // a light function: flags, length, pointer
  default:
    return {}; // unused, undefined, null, true, false
  }
}

// The big-endian unsigned number of count bytes at pos.
std::uint32_t BigEndian(const std::string& bytes, std::size_t pos, std::size_t count)
{
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < count; ++i)
    value = (value << 8) | static_cast<std::uint8_t>(bytes[pos + i]);
  return value;
}

// Reads the value at pos and moves pos past it; nullopt while the bytes end
// before the value does.
std::optional<TDebugValue> ReadValue(const std::string& bytes, std::size_t& pos)
{
  if (pos >= bytes.size())
    return std::nullopt;
  const auto first = static_cast<std::uint8_t>(bytes[pos]);
  TLayout layout = LayoutOf(first);
  const std::size_t start = pos + 1;
  if (bytes.size() - start < layout.Header)
    return std::nullopt;
  if (layout.LengthBytes)
    layout.Payload = BigEndian(bytes, start + layout.Skip, layout.LengthBytes);
  const std::size_t end = start + layout.Header + layout.Payload;
  if (bytes.size() < end)
    return std::nullopt;
  TDebugValue value;
  value.Kind = layout.Kind;
  if (layout.Kind == TDebugValue::TKind::Marker)
    value.Number = first;
  else if (layout.Kind == TDebugValue::TKind::Integer && first == 0x10)
    value.Number = static_cast<std::int32_t>(BigEndian(bytes, start, 4));
  else if (layout.Kind == TDebugValue::TKind::Integer)
    value.Number = first >= 0xc0 ? ((first - 0xc0) << 8) | BigEndian(bytes, start, 1) : first - 0x80;
  else if (layout.Kind == TDebugValue::TKind::Text)
    value.Text = bytes.substr(start + layout.Header, layout.Payload);
  pos = end;
  return value;
}

void AppendInteger(std::string& bytes, std::uint32_t value)
{
  if (value < 0x40) {
    bytes += static_cast<char>(0x80 + value);
  } else if (value < 0x4000) {
    bytes += static_cast<char>(0xc0 + (value >> 8));
    bytes += static_cast<char>(value & 0xff);
  } else {
    bytes += static_cast<char>(0x10);
    for (int shift = 24; shift >= 0; shift -= 8)
      bytes += static_cast<char>((value >> shift) & 0xff);
  }
}

void AppendText(std::string& bytes, const std::string& text)
{
  bytes += static_cast<char>(0x11);
  const auto length = static_cast<std::uint32_t>(text.size());
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes += static_cast<char>((length >> shift) & 0xff);
  bytes += text;
}

// A request: the command and its arguments (each a line number or a text).
void AppendRequest(std::string& bytes, int command, const std::string* text = nullptr, const int* number = nullptr)
{
  bytes += static_cast<char>(Request);
  AppendInteger(bytes, static_cast<std::uint32_t>(command));
  if (text)
    AppendText(bytes, *text);
  if (number)
    AppendInteger(bytes, static_cast<std::uint32_t>(std::max(*number, 0)));
  bytes += static_cast<char>(EndOfMessage);
}

} // namespace

TJavaScriptDebugLink::TJavaScriptDebugLink(TOnBreak onBreak) : FOnBreak(std::move(onBreak)) {}

bool TJavaScriptDebugLink::Watch(duk_context* context, const std::string& fileName, const std::vector<int>& lines)
{
  // The heap numbers its breakpoints from 0 and closes the gap a removed
  // one leaves: removing the first one each time removes them all.
  const int none = 0;
  for (; FBreakPoints > 0; --FBreakPoints)
    AppendRequest(FToHeap, DelBreakCommand, nullptr, &none);
  for (const int line : lines) {
    AppendRequest(FToHeap, AddBreakCommand, &fileName, &line);
    ++FBreakPoints;
  }
  // A heap that was just attached starts paused.
  AppendRequest(FToHeap, ResumeCommand);
  const bool sent = duk_safe_call(context, &AttachAndSend, this, 0, 1) == 0;
  duk_pop(context);
  return sent;
}

duk_ret_t TJavaScriptDebugLink::AttachAndSend(duk_context* context, void* udata)
{
  auto& self = *static_cast<TJavaScriptDebugLink*>(udata);
  if (!self.FAttached) {
    self.FAttached = true;
    self.FGreeted = false;
    self.FFromHeap.clear();
    duk_debugger_attach(context, &Read, &Write, &Peek, nullptr, nullptr, nullptr, &Detached, &self);
  }
  duk_debugger_cooperate(context);
  return 0;
}

void TJavaScriptDebugLink::Unwatch(duk_context* context)
{
  if (FAttached)
    duk_debugger_detach(context);
}

void TJavaScriptDebugLink::Forget(duk_context* context)
{
  Unwatch(context);
  FBreakPoints = 0;
}

void TJavaScriptDebugLink::Detached(duk_context*, void* udata)
{
  auto& self = *static_cast<TJavaScriptDebugLink*>(udata);
  self.FAttached = false;
  self.FToHeap.clear();
  self.FFromHeap.clear();
}

duk_size_t TJavaScriptDebugLink::Read(void* udata, char* buffer, duk_size_t length)
{
  auto& self = *static_cast<TJavaScriptDebugLink*>(udata);
  // The heap reads only what we sent, except when it pauses and waits.
  if (self.FToHeap.empty())
    self.BreakAndResume();
  const std::size_t count = std::min<std::size_t>(length, self.FToHeap.size());
  self.FToHeap.copy(buffer, count);
  self.FToHeap.erase(0, count);
  return count;
}

duk_size_t TJavaScriptDebugLink::Write(void* udata, const char* buffer, duk_size_t length)
{
  auto& self = *static_cast<TJavaScriptDebugLink*>(udata);
  try {
    self.FFromHeap.append(buffer, length);
    self.ReadMessages();
  } catch (...) {
    return 0; // out of memory: the heap detaches
  }
  return length;
}

duk_size_t TJavaScriptDebugLink::Peek(void* udata)
{
  return static_cast<TJavaScriptDebugLink*>(udata)->FToHeap.size();
}

void TJavaScriptDebugLink::ReadMessages()
{
  if (!FGreeted) {
    const std::size_t end = FFromHeap.find('\n');
    if (end == std::string::npos)
      return;
    FFromHeap.erase(0, end + 1);
    FGreeted = true;
  }
  for (;;) {
    std::size_t pos = 0;
    std::vector<TDebugValue> message;
    for (;;) {
      std::optional<TDebugValue> value = ReadValue(FFromHeap, pos);
      if (!value)
        return; // the rest comes later
      if (value->Kind == TDebugValue::TKind::Marker && value->Number == EndOfMessage)
        break;
      message.push_back(std::move(*value));
    }
    FFromHeap.erase(0, pos);
    // Status: NFY 1 <state> <file> <function> <line> <pc>
    if (message.size() >= 6 && message[0].Number == Notify && message[1].Number == StatusNotify &&
        message[2].Number == PausedState)
      FPausedLine = static_cast<int>(message[5].Number);
  }
}

void TJavaScriptDebugLink::BreakAndResume() noexcept
{
  try {
    if (FOnBreak)
      FOnBreak(FPausedLine);
  } catch (...) {
    // The debugger's own failure does not stop the script.
  }
  try {
    AppendRequest(FToHeap, ResumeCommand);
  } catch (...) {
    // Nothing to read: the heap detaches and the script goes on.
  }
}

} // namespace Kavlo
