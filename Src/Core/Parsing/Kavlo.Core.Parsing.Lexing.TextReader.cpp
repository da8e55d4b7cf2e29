#include "Core/Parsing/Kavlo.Core.Parsing.Lexing.TextReader.h"

#include "Core/Utils/Text/Kavlo.Core.Utils.Text.TextFile.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>

namespace Kavlo {

using Platform::DecodeUtf8;

namespace {

bool IsAsciiByte(char c)
{
  return static_cast<unsigned char>(c) < 0x80;
}

std::size_t NextStart(std::string_view text, std::size_t byte)
{
  if (IsAsciiByte(text[byte]))
    return byte + 1;
  DecodeUtf8(text, byte);
  return byte;
}

// The start of the character that ends at byte, read the way DecodeUtf8
// reads forwards: a lead byte up to three bytes back whose sequence ends
// exactly at byte, else the single byte before it (an invalid byte counts as
// one character).
std::size_t PreviousStart(std::string_view text, std::size_t byte)
{
  for (std::size_t back = 1; back <= 4 && back <= byte; ++back) {
    const std::size_t start = byte - back;
    if ((static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
      continue;
    std::size_t end = start;
    DecodeUtf8(text, end);
    return end == byte ? start : byte - 1;
  }
  return byte - 1;
}

// How much text a reader keeps before the place it was told to forget, and
// the blocks it hands back: whole large pages, so that a text the allocator
// placed on them is never split into small ones.
constexpr std::size_t KeptBehind = std::size_t{64} << 10;
constexpr std::uintptr_t DiscardBlock = std::uintptr_t{2} << 20;

[[noreturn]] void RaiseReaderNotImplemented()
{
  throw Exception("Not Implemented!");
}

} // namespace

TTextReader::TTextReader(std::string content)
{
  SetContent(std::move(content));
}

TTextReader::TTextReader(std::string content, int offset, int lineIndex) : TTextReader(std::move(content))
{
  SetOffset(offset);
  FLine = lineIndex;
}

TTextReader::TTextReader(Platform::TStream& stream) : TTextReader(TFileReader::LoadFromStream(stream)) {}

std::size_t TTextReader::Forward(std::size_t byte, long long steps) const
{
  if (FIsAscii)
    return byte + static_cast<std::size_t>(steps);
  const std::string_view text = *FString;
  for (; steps > 0; --steps)
    byte = NextStart(text, byte);
  return byte;
}

std::size_t TTextReader::Backward(std::size_t byte, long long steps) const
{
  if (FIsAscii)
    return byte - static_cast<std::size_t>(steps);
  const std::string_view text = *FString;
  for (; steps > 0; --steps)
    byte = PreviousStart(text, byte);
  return byte;
}

std::size_t TTextReader::Walk(std::size_t byte, int from, int to) const
{
  return to >= from ? Forward(byte, to - from) : Backward(byte, from - to);
}

std::size_t TTextReader::ByteOf(int position) const
{
  if (FIsAscii)
    return static_cast<std::size_t>(position - 1);
  // Walk from the nearest known place: the earliest character kept, the
  // current offset or the end.
  const int current = std::clamp(FPosition, 1, FLength + 1);
  const int fromKept = std::abs(position - FKeptPosition);
  const int fromCurrent = std::abs(position - current);
  const int fromEnd = FLength + 1 - position;
  if (fromCurrent <= fromKept && fromCurrent <= fromEnd)
    return Walk(FByte, current, position);
  if (fromKept <= fromEnd)
    return Walk(FKeptByte, FKeptPosition, position);
  return Backward(FString->size(), fromEnd);
}

char32_t TTextReader::DecodeAt(std::size_t& byte) const
{
  const char c = (*FString)[byte];
  if (IsAsciiByte(c)) {
    ++byte;
    return static_cast<char32_t>(c);
  }
  return DecodeUtf8(*FString, byte);
}

char32_t TTextReader::CharAt(std::size_t byte) const
{
  return DecodeAt(byte);
}

bool TTextReader::GetHasStackEntries()
{
  return !FStack.empty();
}

bool TTextReader::GetIsAtEnd()
{
  return FPosition > FLength;
}

bool TTextReader::GetIsAtStart()
{
  return FPosition < 2;
}

int TTextReader::GetLength()
{
  return FLength;
}

int TTextReader::GetOffset()
{
  return FPosition;
}

void TTextReader::SetOffset(int value)
{
  const std::size_t byte = ByteOf(std::clamp(value, 1, FLength + 1));
  FPosition = value;
  FByte = byte;
}

int TTextReader::GetLine()
{
  return FLine;
}

void TTextReader::SetLine(int value)
{
  FLine = value;
}

const std::string& TTextReader::GetContent()
{
  return *FString;
}

void TTextReader::SetContent(std::string value)
{
  FString = std::make_shared<const std::string>(std::move(value));
  FLength = static_cast<int>(Platform::Utf8Length(*FString));
  FIsAscii = static_cast<std::size_t>(FLength) == FString->size();
  FPosition = FLength == 0 ? -1 : 1;
  FByte = 0;
  FLine = 1;
  FStack.clear(); // saved positions belong to the old text
  FKeptPosition = 1;
  FKeptByte = 0;
  FDiscardedBytes = 0;
}

std::shared_ptr<const std::string> TTextReader::GetOrigin()
{
  return FString;
}

std::size_t TTextReader::GetByteOffset()
{
  return FByte;
}

void TTextReader::MoveTo(int offset, std::size_t byte)
{
  FPosition = offset;
  FByte = byte;
}

void TTextReader::ForgetBefore(int offset, std::size_t byte)
{
  for (const TSavedState& saved : FStack)
    if (saved.Position < offset) {
      offset = saved.Position;
      byte = saved.Byte;
    }
  if (offset <= FKeptPosition || byte > FString->size())
    return;
  FKeptPosition = offset;
  FKeptByte = byte;
  if (byte < KeptBehind)
    return;
  // Only blocks wholly inside the text, so never the allocator's own
  // records before its first byte.
  const auto base = reinterpret_cast<std::uintptr_t>(FString->data());
  const std::uintptr_t from = (base + FDiscardedBytes + DiscardBlock - 1) & ~(DiscardBlock - 1);
  const std::uintptr_t to = (base + byte - KeptBehind) & ~(DiscardBlock - 1);
  if (to <= from)
    return;
  // Reading these pages again would read zeros; a failure leaves them as
  // they are, which costs only memory.
  madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
  FDiscardedBytes = to - base;
}

std::string TTextReader::SubString(int index, int count)
{
  if (index < 1 || index > FLength || count <= 0)
    return {};
  const long long end = std::min<long long>(static_cast<long long>(index) + count, FLength + 1);
  const std::size_t from = ByteOf(index);
  const std::size_t to = Forward(from, end - index);
  return FString->substr(from, to - from);
}

char32_t TTextReader::Peek()
{
  return Current();
}

char32_t TTextReader::Peek(int count)
{
  if (count < 1 || FPosition < 1 || static_cast<long long>(FPosition) + count - 1 > FLength)
    return 0;
  return CharAt(Forward(FByte, count - 1));
}

char32_t TTextReader::PeekReverse(int count)
{
  const long long index = static_cast<long long>(FPosition) - count - 1;
  if (index < 1 || index > FLength)
    return 0;
  return CharAt(ByteOf(static_cast<int>(index)));
}

char32_t TTextReader::PeekReverse()
{
  return PeekReverse(1);
}

bool TTextReader::Pop()
{
  if (FStack.empty())
    return false;
  const TSavedState& state = FStack.back();
  FPosition = state.Position;
  FLine = state.Line;
  FByte = state.Byte;
  FStack.pop_back();
  return true;
}

bool TTextReader::PopAll()
{
  bool result = false;
  while (!FStack.empty())
    result = Pop();
  return result;
}

void TTextReader::Push()
{
  FStack.push_back({FPosition, FLine, FByte});
}

void TTextReader::Drop()
{
  if (!FStack.empty())
    FStack.pop_back();
}

char32_t TTextReader::Current()
{
  if (FPosition < 1 || FPosition > FLength)
    return 0;
  return CharAt(FByte);
}

char32_t TTextReader::Read()
{
  if (FPosition < 1 || FPosition > FLength)
    return 0;
  const char32_t ch = DecodeAt(FByte);
  ++FPosition;
  if (ch == U'\r')
    ++FLine;
  return ch;
}

char32_t TTextReader::ReadReverse()
{
  if (FPosition < 1)
    return 0;
  const char32_t ch = FPosition > FLength ? 0 : CharAt(FByte);
  if (FPosition >= 2 && FPosition <= FLength + 1)
    FByte = Backward(FByte, 1);
  --FPosition;
  if (ch == U'\n')
    --FLine;
  return ch;
}

bool TTextReader::ReadReverseTo(char32_t)
{
  RaiseReaderNotImplemented();
}

bool TTextReader::ReadReverseTo(char32_t, std::string&)
{
  RaiseReaderNotImplemented();
}

bool TTextReader::ReadTo(char32_t ch)
{
  for (;;) {
    const char32_t read = Read();
    if (read == ch)
      return true;
    if (read == 0)
      return false;
  }
}

bool TTextReader::ReadTo(char32_t, std::string&)
{
  RaiseReaderNotImplemented();
}

} // namespace Kavlo
