/*
 * Turns a stream's bytes into UTF-8 text and hands it out by character, by line or whole. The
 * reading methods take text from FBufferedData at FStart; when it runs out, EnsureBuffered calls
 * FillBuffer, which reads bytes, deals with a leading byte-order mark and decodes. FNoDataInStream
 * records that the last read gave zero bytes, which together with an empty buffer means the end.
 * Text is read ahead, so the stream's own position can be past what the caller has received.
 */
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.StreamReader.h"

#include "Platform/Kavlo.Platform.Utf8.h"

#include <algorithm>

namespace Kavlo {

using Platform::EArgumentNilException;

namespace {

// Returns its argument so that an initializer list can check a pointer before storing it.
template <class T>
T* CheckNotNil(T* value, const char* name)
{
  if (!value)
    throw EArgumentNilException(std::string("Parameter ") + name + " cannot be nil");
  return value;
}

} // namespace

TStreamReader::TStreamReader(TStream* Stream, bool DetectBOM)
  : TStreamReader(Stream, TEncoding::UTF8(), DetectBOM, DefaultBufferSize)
{}

// FDetectBOM and FSkipPreamble start as opposites, so the first fill does one or the other. A
// BufferSize of 10 becomes 128.
TStreamReader::TStreamReader(TStream* Stream, TEncodingPtr Encoding, bool DetectBOM, int BufferSize)
  : FStream(CheckNotNil(Stream, "Stream")),
    FEncoding(CheckNotNil(Encoding, "Encoding")),
    FBufferSize(static_cast<std::size_t>(std::max(BufferSize, MinimumBufferSize))),
    FDetectBOM(DetectBOM),
    FSkipPreamble(!DetectBOM)
{}

TStreamReader::TStreamReader(std::unique_ptr<TStream> Stream, TEncodingPtr Encoding, bool DetectBOM, int BufferSize)
  : TStreamReader(Stream.get(), Encoding, DetectBOM, BufferSize)
{
  // Ownership moves only after the delegated constructor has accepted the arguments; if that
  // throws, the parameter still frees the stream.
  FOwnedStream = std::move(Stream);
}

TStreamReader::TStreamReader(const std::string& Filename, bool DetectBOM)
  : TStreamReader(Filename, TEncoding::UTF8(), DetectBOM, DefaultBufferSize)
{}

TStreamReader::TStreamReader(const std::string& Filename, TEncodingPtr Encoding, bool DetectBOM, int BufferSize)
  : TStreamReader(std::make_unique<Platform::TFileStream>(Filename, Platform::fmOpenRead | Platform::fmShareDenyWrite),
                  Encoding, DetectBOM, BufferSize)
{}

TStreamReader::~TStreamReader() = default;

void TStreamReader::Close()
{
  // DiscardBufferedData clears FNoDataInStream, so it is FClosed that makes EndOfStream true from
  // here on and keeps FillBuffer and Rewind away from the null FStream.
  FClosed = true;
  DiscardBufferedData();
  FBufferedData.shrink_to_fit();
  FStream = nullptr;
  FOwnedStream.reset();
}

// Leaves the stream where it stands, so text read ahead but not consumed is lost.
void TStreamReader::DiscardBufferedData()
{
  FBufferedData.clear();
  FStart = 0;
  FPendingBytes.clear();
  FNoDataInStream = false;
}

bool TStreamReader::FillBuffer()
{
  if (FClosed)
    return false;
  std::string bytes = std::move(FPendingBytes);
  FPendingBytes.clear();
  // The cut bytes go in front of the new ones: with 1 byte kept and a buffer of 128, up to 129
  // bytes are decoded together.
  const std::size_t kept = bytes.size();
  bytes.resize(kept + FBufferSize);
  const std::size_t read = FStream->Read(bytes.data() + kept, FBufferSize);
  bytes.resize(kept + read);
  FNoDataInStream = read == 0;

  std::size_t skip = 0;
  // Each branch clears its flag, so later fills treat the same bytes as text.
  if (FDetectBOM) {
    if (const TEncodingPtr marked = Platform::EncodingOfPreamble(bytes, skip))
      FEncoding = marked;
    FDetectBOM = false;
  } else if (FSkipPreamble) {
    const std::string_view preamble = FEncoding->Preamble();
    if (!preamble.empty() && bytes.starts_with(preamble))
      skip = preamble.size();
    FSkipPreamble = false;
  }

  const std::string_view fresh = std::string_view(bytes).substr(skip);
  // At the end of the stream a cut character is decoded as it is (to U+FFFD).
  const std::size_t complete = FNoDataInStream ? fresh.size() : FEncoding->CompleteLength(fresh);
  FPendingBytes.assign(fresh.substr(complete));

  // Consumed text is dropped only once a buffer's worth has gathered, which saves moving the rest
  // on each fill.
  if (FStart >= FBufferSize) {
    FBufferedData.erase(0, FStart);
    FStart = 0;
  }
  const std::size_t before = FBufferedData.size();
  FBufferedData += FEncoding->GetString(fresh.substr(0, complete));
  // False alone does not mean the end: the read may have brought just a mark or part of a
  // character, so callers check FNoDataInStream too.
  return FBufferedData.size() > before;
}

bool TStreamReader::EnsureBuffered()
{
  while (!HasBuffered()) {
    if (FClosed)
      return false;
    const bool added = FillBuffer();
    if (!added && FNoDataInStream)
      return false;
  }
  return true;
}

int TStreamReader::Peek()
{
  if (!EnsureBuffered())
    return -1;
  std::size_t pos = FStart;
  return static_cast<int>(Platform::DecodeUtf8(FBufferedData, pos));
}

int TStreamReader::Read()
{
  if (!EnsureBuffered())
    return -1;
  return static_cast<int>(Platform::DecodeUtf8(FBufferedData, FStart));
}

int TStreamReader::Read(std::span<char32_t> Buffer, int Index, int Count)
{
  // The negative checks come first because the casts would turn -1 into a huge value.
  if (Index < 0 || Count < 0 || static_cast<std::size_t>(Index) + static_cast<std::size_t>(Count) > Buffer.size())
    throw Platform::EArgumentException("Read beyond the end of the buffer (index " + std::to_string(Index) +
                                       ", count " + std::to_string(Count) + ", size " + std::to_string(Buffer.size()) +
                                       ")");
  if (!EnsureBuffered())
    return -1;
  int copied = 0;
  while (copied < Count && EnsureBuffered())
    Buffer[static_cast<std::size_t>(Index + copied++)] = Platform::DecodeUtf8(FBufferedData, FStart);
  return copied;
}

std::string TStreamReader::ReadLine()
{
  if (!EnsureBuffered())
    return {};
  std::string line;
  while (true) {
    // Searching bytes is enough, since CR and LF never occur inside a multi-byte UTF-8 character.
    const std::size_t lineBreak = FBufferedData.find_first_of("\r\n", FStart);
    if (lineBreak == std::string::npos) {
      // Without a break the line keeps this part and goes on with the next fill, so it may be
      // longer than the buffer.
      line.append(FBufferedData, FStart);
      FStart = FBufferedData.size();
      if (!EnsureBuffered())
        return line;
      continue;
    }
    line.append(FBufferedData, FStart, lineBreak - FStart);
    FStart = lineBreak + 1;
    // A CR at the end of one read still pairs with an LF at the start of the next.
    if (FBufferedData[lineBreak] == '\r' && EnsureBuffered() && FBufferedData[FStart] == '\n')
      ++FStart;
    return line;
  }
}

std::string TStreamReader::ReadToEnd()
{
  if (FClosed)
    return {};
  // Goes on through fills that add nothing, until a read gives zero bytes.
  while (FillBuffer() || !FNoDataInStream) {
  }
  std::string rest = FBufferedData.substr(std::min(FStart, FBufferedData.size()));
  FBufferedData.clear();
  FStart = 0;
  return rest;
}

// Before the first fill FDetectBOM is still true, so detection stays pending.
void TStreamReader::Rewind()
{
  if (FClosed)
    return;
  DiscardBufferedData();
  FStream->SetPosition(0);
  // The mark read before is skipped again, whether detected or expected.
  FSkipPreamble = !FDetectBOM;
}

// May read from the stream. It tells an empty line from the end, as ReadLine gives "" for both.
bool TStreamReader::EndOfStream()
{
  if (!HasBuffered() && !FClosed)
    EnsureBuffered();
  return !HasBuffered() && (FNoDataInStream || FClosed);
}

} // namespace Kavlo
