#pragma once

#include "Core/Parsing/Kavlo.Core.Parsing.Lexing.Interfaces.h"

#include <vector>

namespace Kavlo::Platform {
class TStream;
}

namespace Kavlo {

// Reads a UTF-8 text by code points. Offsets count code points from 1 and
// the byte index of the offset is kept alongside, so reading, saving and
// restoring positions never rescans the text; only jumps to another offset
// walk the text, and not even those when it is plain ASCII.
//
// A parser that reads forwards may let the reader forget the text behind
// it, so that a long text does not stay whole in memory for the parse.
//
// A carriage return read forwards adds a line and a line feed read backwards
// takes one away. Below offset 1 there is no character: Read and Current
// return 0 there and Read does not move.
class TTextReader final : public ITextReader
{
public:
  explicit TTextReader(std::string content);
  TTextReader(std::string content, int offset, int lineIndex);
  // The text from the stream's position to its end, its encoding detected
  // as text files are (byte-order mark first); the mark is not content.
  explicit TTextReader(Platform::TStream& stream);

  bool GetHasStackEntries() override;
  // Past the last character (never for an empty text, whose offset is -1).
  bool GetIsAtEnd() override;
  bool GetIsAtStart() override;
  int GetLength() override;
  int GetOffset() override;
  void SetOffset(int value) override;
  int GetLine() override;
  void SetLine(int value) override;
  const std::string& GetContent() override;
  // Offset 1 (-1 for an empty text), line 1, no saved positions.
  void SetContent(std::string value) override;
  std::shared_ptr<const std::string> GetOrigin() override;
  std::size_t GetByteOffset() override;
  void MoveTo(int offset, std::size_t byte) override;
  // Keeps some text behind the place forgotten (what an error shows before
  // a token) and hands back whole blocks of two megabytes.
  void ForgetBefore(int offset, std::size_t byte) override;
  // Up to count characters from the 1-based index; empty for an index
  // outside the text.
  std::string SubString(int index, int count) override;
  // The character Read would return.
  char32_t Peek() override;
  // The count-th character ahead (Peek(1) = Peek()); 0 for a count below 1.
  char32_t Peek(int count) override;
  // The character count + 1 places before the offset: PeekReverse(1) is the
  // one before the character read last.
  char32_t PeekReverse(int count) override;
  char32_t PeekReverse() override;
  // Restores the position saved last; false when none is saved.
  bool Pop() override;
  // Restores the position saved first; false when none is saved.
  bool PopAll() override;
  void Push() override;
  // Forgets the position saved last.
  void Drop() override;
  char32_t Current() override;
  char32_t Read() override;
  // Returns the character at the offset and moves one back.
  char32_t ReadReverse() override;
  bool ReadReverseTo(char32_t ch) override;                    // Not Implemented!
  bool ReadReverseTo(char32_t ch, std::string& text) override; // Not Implemented!
  // Reads up to and including ch; false when the text ends first.
  bool ReadTo(char32_t ch) override;
  bool ReadTo(char32_t ch, std::string& text) override; // Not Implemented!

private:
  struct TSavedState
  {
    int Position;
    int Line;
    std::size_t Byte;
  };

  // The byte index of a position from 1 to length + 1.
  std::size_t ByteOf(int position) const;
  // The byte index of the character at position to, walking from the one
  // at position from, which starts at byte.
  std::size_t Walk(std::size_t byte, int from, int to) const;
  // The byte index steps characters after the one at byte.
  std::size_t Forward(std::size_t byte, long long steps) const;
  std::size_t Backward(std::size_t byte, long long steps) const;
  char32_t DecodeAt(std::size_t& byte) const;
  char32_t CharAt(std::size_t byte) const;

  std::shared_ptr<const std::string> FString;
  std::vector<TSavedState> FStack;
  int FPosition = -1;
  int FLine = 1;
  int FLength = 0;
  // The byte index of FPosition, clamped to the text.
  std::size_t FByte = 0;
  // The earliest character still read, where walks to an offset start
  // instead of the text's start, and how much of the text went back to
  // the system.
  int FKeptPosition = 1;
  std::size_t FKeptByte = 0;
  std::size_t FDiscardedBytes = 0;
  bool FIsAscii = true;
};

} // namespace Kavlo
