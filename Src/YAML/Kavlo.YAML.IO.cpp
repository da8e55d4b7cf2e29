/*
 * Turns a string, a byte stream or a file into code points handed out one at a time. FState holds
 * the current character with its position, and FNext marks where the one after it starts, so the
 * constructors decode the first character up front. The string reader decodes in place as it
 * steps; the stream reader decodes blocks into a queue when a read or a look-ahead runs past what
 * is queued. Saving a position copies FState and FNext and also pins the queue.
 */
#include "YAML/Kavlo.YAML.IO.h"

#include "Platform/Kavlo.Platform.Utf8.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <istream>

namespace Kavlo::YAML {

namespace {

constexpr char32_t Replacement = Platform::ReplacementCharacter;

// The length of the UTF-8 sequence a lead byte starts (1 for anything else).
int SequenceLength(unsigned char lead)
{
  if ((lead & 0xE0) == 0xC0)
    return 2;
  if ((lead & 0xF0) == 0xE0)
    return 3;
  if ((lead & 0xF8) == 0xF0)
    return 4;
  return 1;
}

} // namespace

// TInputReaderBase

char32_t TInputReaderBase::Skip(int count)
{
  if (count < 0)
    throw Platform::EArgumentException("Input reader cannot read backwards");
  char32_t last = 0;
  for (int i = 0; i < count; ++i) {
    last = Read();
    if (last == 0)
      break;
  }
  return last;
}

void TInputReaderBase::SavePosition()
{
  FSavedState = FState;
  FSavedNext = FNext;
  FHasSaved = true;
}

// Restoring uses the saved position up: a second restore without a new save throws.
void TInputReaderBase::RestorePosition()
{
  if (!FHasSaved)
    throw Exception("No saved position");
  FState = FSavedState;
  FNext = FSavedNext;
  FHasSaved = false;
}

// TStringInputReader

TStringInputReader::TStringInputReader(std::string text) : FOwnText(std::move(text)), FInput(FOwnText)
{
  Start();
}

TStringInputReader::TStringInputReader(TBorrowed, std::string_view text) : FInput(text)
{
  Start();
}

void TStringInputReader::Start()
{
  // Empty input keeps the default state, with AtEnd set and the positions at -1.
  if (!FInput.empty())
    FState.Start(DecodeAt(FNext));
}

char32_t TStringInputReader::DecodeNonASCII(std::size_t& offset) const
{
  return Platform::DecodeUtf8(FInput, offset);
}

// Decodes ahead from FNext on a local offset, so the cost grows with the offset and the reader
// does not move.
char32_t TStringInputReader::PeekAt(int offset)
{
  if (offset <= 0)
    return FState.Current;
  if (FState.AtEnd)
    return 0;
  std::size_t at = FNext;
  char32_t c = 0;
  for (int i = 0; i < offset; ++i) {
    if (at >= FInput.size())
      return 0;
    c = DecodeAt(at);
  }
  return c;
}

// TStreamInputReader

TStreamInputReader::TStreamInputReader(std::istream* stream) : FStream(stream)
{
  if (!stream)
    throw Platform::EArgumentNilException("Argument must not be nil: Stream");
  // A block may yield no character, for instance when it holds just a byte-order mark, so filling
  // goes on until something is queued or the stream is drained.
  while (FNext >= FQueue.size() && Fill()) {
  }
  if (FNext < FQueue.size())
    FState.Start(FQueue[FNext++]);
}

// Erases the characters already taken once they exceed a block, so the queue need not grow with
// the input. A saved position forbids it, since FSavedNext is an index into the queue.
void TStreamInputReader::DropTaken()
{
  if (HasSavedPosition() || FNext <= BlockSize)
    return;
  FQueue.erase(0, FNext);
  FNext = 0;
}

bool TStreamInputReader::Fill()
{
  if (FNoDataInStream)
    return false;
  DropTaken();
  const std::size_t before = FQueue.size();
  char block[BlockSize + 4];
  FStream->read(block, BlockSize);
  const std::size_t count = static_cast<std::size_t>(FStream->gcount());
  std::string_view bytes(block, count);
  // Reading zero bytes is what marks the end. A short last block is still decoded as not final,
  // and a cut character it leaves in FPending is flushed by the next call, whose block is empty.
  if (count == 0)
    FNoDataInStream = true;
  if (FFirstBlock && count > 0) {
    FFirstBlock = false;
    if (bytes.starts_with("\xEF\xBB\xBF")) {
      bytes.remove_prefix(3);
    } else if (bytes.starts_with("\xFF\xFE")) {
      FEncoding = TYAMLEncoding::yeUTF16LE;
      bytes.remove_prefix(2);
    } else if (bytes.starts_with("\xFE\xFF")) {
      FEncoding = TYAMLEncoding::yeUTF16BE;
      bytes.remove_prefix(2);
    }
  }
  std::string joined;
  // The variable joined is declared outside this branch because bytes views it during decoding.
  // FPending is emptied first, as the decoder fills it again.
  if (!FPending.empty()) {
    joined = FPending;
    joined.append(bytes);
    FPending.clear();
    bytes = joined;
  }
  if (FEncoding == TYAMLEncoding::yeUTF8)
    DecodeUtf8(bytes, FNoDataInStream);
  else
    DecodeUtf16(bytes, FNoDataInStream);
  return FQueue.size() > before || !FNoDataInStream;
}

void TStreamInputReader::DecodeUtf8(std::string_view bytes, bool final)
{
  std::size_t end = bytes.size();
  if (!final) {
    // Keep a sequence cut by the block end for the next block.
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
      const unsigned char byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
      if ((byte & 0xC0) == 0x80)
        continue;
      // With E2 82 at the block end, back is 2 at the lead byte E2, whose length 3 is greater, so
      // both bytes wait. A complete E2 82 AC stops at back 3 and is decoded now.
      if (byte >= 0xC0 && static_cast<std::size_t>(SequenceLength(byte)) > back)
        end = bytes.size() - back;
      break;
    }
    FPending.assign(bytes.substr(end));
  }
  FQueue.reserve(FQueue.size() + end);
  std::size_t pos = 0;
  while (pos < end) {
    const unsigned char byte = static_cast<unsigned char>(bytes[pos]);
    if (byte < 0x80) {
      FQueue.push_back(byte);
      ++pos;
    } else {
      FQueue.push_back(Platform::DecodeUtf8(bytes.substr(0, end), pos));
    }
  }
}

void TStreamInputReader::DecodeUtf16(std::string_view bytes, bool final)
{
  const bool bigEndian = FEncoding == TYAMLEncoding::yeUTF16BE;
  std::size_t pos = 0;
  for (; pos + 1 < bytes.size(); pos += 2) {
    const unsigned char a = static_cast<unsigned char>(bytes[pos]);
    const unsigned char b = static_cast<unsigned char>(bytes[pos + 1]);
    const char16_t unit = static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
    if (FHighSurrogate != 0) {
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        // D83D followed by DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The high half may stem
        // from the previous block, as FHighSurrogate lasts between calls.
        FQueue.push_back(0x10000 + ((FHighSurrogate - 0xD800) << 10) + (unit - 0xDC00));
        FHighSurrogate = 0;
        continue;
      }
      FQueue.push_back(Replacement);
      FHighSurrogate = 0;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF)
      FHighSurrogate = unit;
    else if (unit >= 0xDC00 && unit <= 0xDFFF)
      FQueue.push_back(Replacement);
    else
      FQueue.push_back(unit);
  }
  if (!final) {
    FPending.assign(bytes.substr(pos));
  } else {
    if (FHighSurrogate != 0 || pos < bytes.size())
      FQueue.push_back(Replacement);
    FHighSurrogate = 0;
  }
}

char32_t TStreamInputReader::Read()
{
  const char32_t current = FState.Current;
  if (FState.AtEnd)
    return current;
  while (FNext >= FQueue.size() && Fill()) {
  }
  if (FNext >= FQueue.size())
    FState.Finish();
  else
    FState.Advance(FQueue[FNext++]);
  return current;
}

char32_t TStreamInputReader::PeekAt(int offset)
{
  if (offset <= 0)
    return FState.Current;
  if (FState.AtEnd)
    return 0;
  const std::size_t needed = static_cast<std::size_t>(offset);
  // Fill may drop taken characters, but that lowers FNext and the queue size alike, so their
  // difference remains the number of characters ahead.
  while (FQueue.size() - FNext < needed && Fill()) {
  }
  if (FQueue.size() - FNext < needed)
    return 0;
  return FQueue[FNext + needed - 1];
}

// TFileInputReader

struct TFileInputReader::TOpenedFile
{
  explicit TOpenedFile(const std::string& fileName) : File(fileName, std::ios::binary)
  {
    if (!File)
      throw Exception("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
  }

  std::ifstream File;
};

TFileInputReader::TFileInputReader(const std::string& fileName)
  : TFileInputReader(std::make_unique<TOpenedFile>(fileName))
{}

// The base is built first, while the parameter still owns the file. Moving the pointer into FFile
// leaves the stream at its address, so the pointer held by the base stays valid.
TFileInputReader::TFileInputReader(std::unique_ptr<TOpenedFile> file)
  : TStreamInputReader(StreamOf(*file)), FFile(std::move(file))
{}

// Defaulted here, where TOpenedFile is complete, because the unique_ptr must be able to delete it.
TFileInputReader::~TFileInputReader() = default;

std::istream* TFileInputReader::StreamOf(TOpenedFile& file)
{
  return &file.File;
}

// TInputReaderFactory

IInputReaderPtr TInputReaderFactory::CreateFromString(std::string text)
{
  return std::make_shared<TStringInputReader>(std::move(text));
}

IInputReaderPtr TInputReaderFactory::CreateFromBorrowedString(std::string_view text)
{
  return std::make_shared<TStringInputReader>(TStringInputReader::TBorrowed(), text);
}

IInputReaderPtr TInputReaderFactory::CreateFromStream(std::istream* stream)
{
  return std::make_shared<TStreamInputReader>(stream);
}

IInputReaderPtr TInputReaderFactory::CreateFromFile(const std::string& fileName)
{
  return std::make_shared<TFileInputReader>(fileName);
}

} // namespace Kavlo::YAML
