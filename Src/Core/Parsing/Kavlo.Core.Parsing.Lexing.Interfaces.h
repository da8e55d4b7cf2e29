#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"

#include <cstddef>
#include <memory>
#include <string>

// The lexing half of the framework shared by the engine's hand-written
// languages. Offsets are 1-based code point indexes into the source text and
// -1 marks an unset offset; lines count from 1.
namespace Kavlo {

class ITextRange;
class ITextPosition;
class ITextPositionRange;
class ITextReader;

using ITextRangePtr = std::shared_ptr<ITextRange>;
using ITextPositionPtr = std::shared_ptr<ITextPosition>;
using ITextPositionRangePtr = std::shared_ptr<ITextPositionRange>;
using ITextReaderPtr = std::shared_ptr<ITextReader>;

// A pair of offsets; a range whose end lies before its start is reversed
// until it is normalised.
class ITextRange : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{14305503-0F0F-4252-86A4-4518728905F5}");

  virtual int GetAbsoluteLength() = 0;
  virtual int GetEndOffset() = 0;
  virtual int GetStartOffset() = 0;
  virtual bool GetIsNormalised() = 0;
  virtual int GetFirstOffset() = 0;
  virtual int GetLastOffset() = 0;
  virtual int GetLength() = 0;
  virtual bool BordersOn(const ITextRangePtr& range) = 0;
  virtual bool BordersOn(int offset) = 0;
  virtual ITextRangePtr Clone() = 0;
  // 1 when this range starts before the other, 0 on the same start, else -1.
  virtual int CompareTo(const ITextRangePtr& range) = 0;
  virtual bool Contains(int offset) = 0;
  virtual bool IsEqualTo(const ITextRangePtr& range) = 0;
  virtual bool IntersectsWith(const ITextRangePtr& range) = 0;
  virtual bool IntersectsWith(int offset) = 0;
  virtual void Normalise() = 0;
  virtual ITextRangePtr NormalisedTextRange() = 0;
  virtual bool OverlapsWith(const ITextRangePtr& range) = 0;
  virtual std::string ToString() = 0;
};

// A place in a text: its offset, its line and its character on that line.
class ITextPosition : public virtual IInterface
{
public:
  virtual int GetCharacter() = 0;
  virtual int GetLine() = 0;
  virtual bool GetIsEmpty() = 0;
  virtual int GetOffset() = 0;
  virtual ITextPositionPtr Clone() = 0;
  // 1 when this position comes first (by line, then character), 0 when both
  // are at the same line and character, else -1.
  virtual int CompareTo(const ITextPositionPtr& position) = 0;
  virtual bool IsEqualTo(const ITextPositionPtr& position) = 0;
  virtual std::string ToString() = 0;
};

// A start and an end position.
class ITextPositionRange : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{2096D610-2019-4F4E-B42D-1759BE169A6F}");

  virtual ITextPositionPtr GetEndPosition() = 0;
  virtual void SetEndPosition(const ITextPositionPtr& position) = 0;
  virtual ITextPositionPtr GetFirstPosition() = 0;
  virtual bool GetIsEmpty() = 0;
  virtual bool GetIsNormalised() = 0;
  virtual bool GetIsZeroLength() = 0;
  virtual ITextPositionPtr GetLastPosition() = 0;
  virtual int GetLines() = 0;
  virtual ITextPositionPtr GetStartPosition() = 0;
  virtual void SetStartPosition(const ITextPositionPtr& position) = 0;
  virtual int GetLength() = 0;
  virtual ITextPositionRangePtr NormalisedTextPositionRange() = 0;
  virtual bool BordersOn(const ITextPositionPtr& position) = 0;
  virtual bool BordersOn(const ITextPositionRangePtr& range) = 0;
  virtual ITextPositionRangePtr Clone() = 0;
  virtual bool Contains(const ITextPositionPtr& position) = 0;
  virtual bool Contains(const ITextPositionRangePtr& range) = 0;
  virtual bool Contains(int offset) = 0;
  virtual bool EqualTo(const ITextPositionRangePtr& range) = 0;
  virtual bool IntersectsWith(const ITextPositionPtr& position) = 0;
  virtual bool IntersectsWith(const ITextPositionRangePtr& range) = 0;
  virtual void Normalise() = 0;
  virtual bool OverlapsWith(const ITextPositionRangePtr& range) = 0;
  virtual std::string ToString() = 0;
};

// Reads a UTF-8 text one code point at a time, with a stack of saved
// positions. Character functions return 0 where there is no character.
class ITextReader : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{DD16EBA8-3DE1-4708-B06C-2B27EA553D5C}");

  virtual bool GetHasStackEntries() = 0;
  virtual bool GetIsAtEnd() = 0;
  virtual bool GetIsAtStart() = 0;
  virtual int GetLength() = 0;
  // The 1-based offset of the next character to read.
  virtual int GetOffset() = 0;
  virtual void SetOffset(int value) = 0;
  virtual int GetLine() = 0;
  virtual void SetLine(int value) = 0;
  virtual const std::string& GetContent() = 0;
  virtual void SetContent(std::string value) = 0;
  // The content as shared, immutable text. Tokens keep it, so it stays valid
  // for them even when the reader is given a new content.
  virtual std::shared_ptr<const std::string> GetOrigin() = 0;
  // The byte index in the content of the next character to read.
  virtual std::size_t GetByteOffset() = 0;
  // SetOffset for a caller that knows where the offset, from 1 to the
  // length + 1, starts in the content: byte. No line is counted.
  virtual void MoveTo(int offset, std::size_t byte) = 0;
  // Tells the reader that no character before offset, which starts at
  // byte, will be read again (nor before a saved position): a long text's
  // pages behind it may go back to the system.
  virtual void ForgetBefore(int offset, std::size_t byte) = 0;
  virtual std::string SubString(int index, int count) = 0;
  virtual char32_t Peek() = 0;
  virtual char32_t Peek(int count) = 0;
  virtual char32_t PeekReverse(int count) = 0;
  virtual char32_t PeekReverse() = 0;
  virtual bool Pop() = 0;
  virtual bool PopAll() = 0;
  virtual void Push() = 0;
  virtual void Drop() = 0;
  virtual char32_t Current() = 0;
  virtual char32_t Read() = 0;
  virtual char32_t ReadReverse() = 0;
  virtual bool ReadReverseTo(char32_t ch) = 0;
  virtual bool ReadReverseTo(char32_t ch, std::string& text) = 0;
  virtual bool ReadTo(char32_t ch) = 0;
  virtual bool ReadTo(char32_t ch, std::string& text) = 0;
};

template <class T>
class IToken;
template <class T>
using ITokenPtr = std::shared_ptr<IToken<T>>;

// A token of a language whose token kinds are the enumeration T.
template <class T>
class IToken : public virtual IInterface
{
public:
  virtual int GetStartOffset() = 0;
  virtual int GetEndOffset() = 0;
  virtual int GetLength() = 0;
  virtual T GetTokenKind() = 0;
  virtual std::string GetTokenText() = 0;
  virtual int GetTokenIndex() = 0;
  virtual int GetLine() = 0;
  virtual int GetCharacter() = 0;
  virtual ITextRangePtr GetTextRange() = 0;
  virtual ITextPositionRangePtr GetTextPositionRange() = 0;
  virtual std::string ToString() = 0;
  // The text error messages show for the token.
  virtual std::string ToDisplayString() = 0;
  virtual bool IsKind(T kind) = 0;
  virtual ITextPositionPtr GetStartPosition() = 0;
  virtual ITextPositionPtr GetEndPosition() = 0;
};

template <class T>
class ILexer;
template <class T>
using ILexerPtr = std::shared_ptr<ILexer<T>>;

// Turns a text into tokens of kind T, with saved states for look-ahead.
template <class T>
class ILexer : public virtual IInterface
{
public:
  virtual int GetCurrentLine() = 0;
  virtual int GetCurrentChar() = 0;
  virtual int GetOffset() = 0;
  virtual ITokenPtr<T> Next() = 0;
  virtual ITokenPtr<T> PeekNext() = 0;
  virtual T PeekNextID() = 0;
  virtual T GetEndTokenID() = 0;
  virtual bool IsAtEnd() = 0;
  virtual bool IsAtStart() = 0;
  virtual ITextPositionPtr TextPosition() = 0;
  virtual std::string SubString(int index, int count) = 0;
  virtual void Push() = 0;
  virtual void Pop() = 0;
  virtual void Drop() = 0;
  virtual void Reset() = 0;
};

} // namespace Kavlo
