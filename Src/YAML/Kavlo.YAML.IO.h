#pragma once

#include "YAML/Kavlo.YAML.h"

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

// Character sources of the lexer over a string, a stream or a file, with line
// and column tracking, look-ahead and one saved position. Characters are
// Unicode code points; positions, lines and columns are 1-based and count code
// points (-1 for empty input). A line ends after LF, CR LF or a lone CR.
namespace Kavlo::YAML {

class IInputReader : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{F4D64EB1-939C-42DE-9C1A-EFD70FF60102}");

  virtual int GetPosition() const = 0;
  virtual int GetLine() const = 0;
  virtual int GetColumn() const = 0;
  // NUL at the end.
  virtual char32_t GetCurrent() const = 0;
  virtual char32_t GetPrevious() const = 0;
  virtual bool IsAtEnd() const = 0;
  // Returns the current character and moves to the next.
  virtual char32_t Read() = 0;
  // Reads count characters, stopping after a NUL; returns the last one read.
  virtual char32_t Skip(int count) = 0;
  virtual char32_t Peek() = 0;
  // The character offset places ahead (0: the current one); NUL beyond the end.
  virtual char32_t PeekAt(int offset) = 0;
  // One saved state at a time; restore or clear it before saving again.
  virtual void SavePosition() = 0;
  virtual void RestorePosition() = 0;
  virtual void ClearSavedPosition() = 0;
  // The input's bytes from the current character on, when the reader holds
  // them as UTF-8 and the current character is ASCII; empty otherwise. Lets a
  // scanner take a run of ASCII characters at once.
  virtual std::string_view GetBytesAhead() const = 0;
  // Moves past count characters of GetBytesAhead(), all ASCII and none a
  // line break or NUL.
  virtual void SkipASCII(std::size_t count) = 0;
};

using IInputReaderPtr = std::shared_ptr<IInputReader>;

// Line and column bookkeeping shared by the readers.
struct TReaderState
{
  int Position = -1;
  int Line = -1;
  int Column = -1;
  char32_t Current = 0;
  char32_t Previous = 0;
  bool AtEnd = true;

  void Start(char32_t first)
  {
    Position = Line = Column = 1;
    Current = first;
    Previous = 0;
    AtEnd = false;
  }
  void Advance(char32_t next)
  {
    Previous = Current;
    Current = next;
    ++Position;
    if (Previous == '\n' || (Previous == '\r' && next != '\n')) {
      ++Line;
      Column = 1;
    } else {
      ++Column;
    }
  }
  void Finish()
  {
    Advance(0);
    AtEnd = true;
  }
};

// The position, skipping and the saved position shared by the readers; a
// reader supplies Read and PeekAt over its source.
class TInputReaderBase : public IInputReader
{
public:
  int GetPosition() const override { return FState.Position; }
  int GetLine() const override { return FState.Line; }
  int GetColumn() const override { return FState.Column; }
  char32_t GetCurrent() const override { return FState.Current; }
  char32_t GetPrevious() const override { return FState.Previous; }
  bool IsAtEnd() const override { return FState.AtEnd; }
  char32_t Skip(int count) override;
  char32_t Peek() override { return PeekAt(1); }
  void SavePosition() override;
  void RestorePosition() override;
  void ClearSavedPosition() override { FHasSaved = false; }
  std::string_view GetBytesAhead() const override { return {}; }
  void SkipASCII(std::size_t count) override { Skip(static_cast<int>(count)); }

protected:
  bool HasSavedPosition() const { return FHasSaved; }

  TReaderState FState;
  // Where the character after the current one starts in the source: a byte
  // offset into a string or an index into a queue of decoded characters.
  std::size_t FNext = 0;

private:
  TReaderState FSavedState;
  std::size_t FSavedNext = 0;
  bool FHasSaved = false;
};

// Reads a UTF-8 string in place (invalid bytes read as U+FFFD). Its stepping
// calls are defined here, so that a caller holding this class calls them
// directly.
class TStringInputReader final : public TInputReaderBase
{
public:
  // Reads its own copy of text.
  explicit TStringInputReader(std::string text);
  // Reads text itself, which the caller keeps until the reader is gone.
  struct TBorrowed
  {};
  TStringInputReader(TBorrowed, std::string_view text);
  TStringInputReader(const TStringInputReader&) = delete;
  TStringInputReader& operator=(const TStringInputReader&) = delete;

  char32_t Read() override
  {
    const char32_t current = FState.Current;
    if (FState.AtEnd)
      return current;
    if (FNext >= FInput.size())
      FState.Finish();
    else
      FState.Advance(DecodeAt(FNext));
    return current;
  }
  char32_t PeekAt(int offset) override;
  std::string_view GetBytesAhead() const override
  {
    if (FState.AtEnd || FState.Current >= 0x80)
      return {};
    return std::string_view(FInput).substr(FNext - 1);
  }
  void SkipASCII(std::size_t count) override
  {
    if (count == 0)
      return;
    // Step onto the last character skipped, then read past it as usual.
    const std::size_t last = FNext - 2 + count;
    if (count > 1)
      FState.Previous = static_cast<unsigned char>(FInput[last - 1]);
    FState.Current = static_cast<unsigned char>(FInput[last]);
    FState.Position += static_cast<int>(count - 1);
    FState.Column += static_cast<int>(count - 1);
    FNext = last + 1;
    Read();
  }

private:
  char32_t DecodeAt(std::size_t& offset) const
  {
    const unsigned char byte = static_cast<unsigned char>(FInput[offset]);
    if (byte < 0x80) {
      ++offset;
      return byte;
    }
    return DecodeNonASCII(offset);
  }
  char32_t DecodeNonASCII(std::size_t& offset) const;
  void Start();

  // Empty for borrowed text.
  std::string FOwnText;
  std::string_view FInput;
};

// Reads a byte stream in blocks of 8192 bytes. A UTF-8, UTF-16 LE or UTF-16 BE
// byte-order mark selects the encoding and is skipped; without one the bytes
// are UTF-8. Undecodable bytes and lone surrogates read as U+FFFD. The stream
// stays the caller's.
class TStreamInputReader : public TInputReaderBase
{
public:
  static constexpr std::size_t BlockSize = 8192;

  explicit TStreamInputReader(std::istream* stream);

  char32_t Read() override;
  char32_t PeekAt(int offset) override;

  TYAMLEncoding GetEncoding() const { return FEncoding; }

private:
  // Decodes the next block into the queue; false when the stream is drained.
  bool Fill();
  void DropTaken();
  void DecodeUtf8(std::string_view bytes, bool final);
  void DecodeUtf16(std::string_view bytes, bool final);

  std::istream* FStream;
  TYAMLEncoding FEncoding = TYAMLEncoding::yeUTF8;
  bool FFirstBlock = true;
  bool FNoDataInStream = false;
  std::string FPending; // bytes of a character cut by the block end
  char16_t FHighSurrogate = 0;
  std::u32string FQueue; // decoded characters; FQueue[FNext] follows the current one
};

// A stream reader over a file it opens and owns.
class TFileInputReader : public TStreamInputReader
{
public:
  explicit TFileInputReader(const std::string& fileName);
  ~TFileInputReader() override;

private:
  struct TOpenedFile;
  // Opened before the base reads its first block.
  explicit TFileInputReader(std::unique_ptr<TOpenedFile> file);
  static std::istream* StreamOf(TOpenedFile& file);

  std::unique_ptr<TOpenedFile> FFile;
};

class TInputReaderFactory
{
public:
  static IInputReaderPtr CreateFromString(std::string text);
  // Reads text without a copy; the caller keeps it until the reader is gone.
  static IInputReaderPtr CreateFromBorrowedString(std::string_view text);
  static IInputReaderPtr CreateFromStream(std::istream* stream);
  static IInputReaderPtr CreateFromFile(const std::string& fileName);
};

} // namespace Kavlo::YAML
