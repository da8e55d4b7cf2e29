#include "Core/Utils/Text/Kavlo.Core.Utils.Text.TextFile.h"

#include "Platform/Kavlo.Platform.Files.h"

#include <algorithm>
#include <cstring>

namespace Kavlo {

TEncodingPtr EncodingOfType(TEncodingType type)
{
  switch (type) {
  case TEncodingType::UTF8:
    return TEncoding::UTF8();
  case TEncodingType::UTF16:
    return TEncoding::Unicode();
  case TEncodingType::UFT16BE:
    return TEncoding::BigEndianUnicode();
  case TEncodingType::ANSI:
    break;
  }
  return TEncoding::ANSI();
}

int TByteInfo::DetectUTF8Encoding(std::string_view bytes)
{
  return Platform::ClassifyUtf8(bytes);
}

std::string TFileReader::LoadFromFile(const std::string& FileName)
{
  TEncodingPtr encoding = nullptr;
  return LoadFromFile(FileName, encoding);
}

std::string TFileReader::LoadFromFile(const std::string& FileName, TEncodingPtr& Encoding)
{
  bool hasByteOrderMark = false;
  return LoadFromFile(FileName, Encoding, hasByteOrderMark);
}

std::string TFileReader::LoadFromFile(const std::string& FileName, TEncodingPtr& Encoding, bool& hasByteOrderMark)
{
  Platform::TFileStream stream(FileName, Platform::fmOpenRead | Platform::fmShareDenyWrite);
  return LoadFromStream(stream, Encoding, hasByteOrderMark);
}

std::string TFileReader::LoadFromStream(TStream& Stream)
{
  TEncodingPtr encoding = nullptr;
  return LoadFromStream(Stream, encoding);
}

std::string TFileReader::LoadFromStream(TStream& Stream, TEncodingPtr& Encoding)
{
  bool hasByteOrderMark = false;
  return LoadFromStream(Stream, Encoding, hasByteOrderMark);
}

namespace {

// Marked text is decoded a block of at most this many bytes at a time: small
// enough to stay in the processor's cache from the read to the decode, and
// the file's bytes are never held whole beside their text.
constexpr std::size_t DecodeBlockSize = std::size_t{1} << 18;
// The first block of a stream that does not tell its size.
constexpr std::size_t UnsizedBlockSize = std::size_t{1} << 16;
// Far more than the longest character, so a full block always holds whole
// characters to decode.
constexpr std::size_t MinBlockSize = 4096;

// Reads into block from used on until it is full or the stream ends;
// returns the bytes it then holds.
std::size_t FillBlock(TStream& stream, std::string& block, std::size_t used)
{
  while (used < block.size()) {
    const std::size_t read = stream.Read(block.data() + used, block.size() - used);
    if (read == 0)
      break;
    used += read;
  }
  return used;
}

// Decodes the text after the mark block by block as the stream delivers it;
// block holds the first used bytes.
std::string DecodeBlocks(TStream& stream, std::string& block, std::size_t used, std::size_t markLength,
                         TEncodingPtr encoding)
{
  // Mostly ASCII, UTF-16 text takes half its bytes in UTF-8.
  const std::size_t bytes = used + stream.ExpectedRemainder();
  std::string text;
  text.reserve(encoding->Kind() == TEncoding::TKind::UTF8 ? bytes : bytes / 2);
  std::size_t start = markLength;
  for (;;) {
    const std::string_view held(block.data() + start, used - start);
    const bool last = used < block.size();
    const std::size_t whole = last ? held.size() : encoding->CompleteLength(held);
    encoding->AppendString(held.substr(0, whole), text);
    if (last)
      return text;
    // A character cut by the block's end opens the next block.
    const std::size_t kept = held.size() - whole;
    std::memmove(block.data(), held.data() + whole, kept);
    start = 0;
    used = FillBlock(stream, block, kept);
  }
}

} // namespace

std::string TFileReader::LoadFromStream(TStream& Stream, TEncodingPtr& Encoding, bool& hasByteOrderMark)
{
  // One byte over a known size, so that the first read finds the end.
  const std::size_t expected = Stream.ExpectedRemainder();
  std::string block(expected == 0 ? UnsizedBlockSize : std::clamp(expected + 1, MinBlockSize, DecodeBlockSize), '\0');
  const std::size_t used = FillBlock(Stream, block, 0);
  std::size_t markLength = 0;
  const TEncodingPtr marked = Platform::EncodingOfPreamble(std::string_view(block.data(), used), markLength);
  if (Encoding || !marked || used < block.size()) {
    // Told an encoding, or one found from the whole of the bytes: decoded
    // in one piece.
    block.resize(used);
    if (used == block.size())
      block += Stream.ReadToEnd();
    return Decode(block, Encoding, hasByteOrderMark);
  }
  Encoding = marked;
  hasByteOrderMark = true;
  return DecodeBlocks(Stream, block, used, markLength, marked);
}

std::string TFileReader::Decode(std::string_view bytes, TEncodingPtr& Encoding, bool& hasByteOrderMark)
{
  return Platform::DecodeText(bytes, Encoding, hasByteOrderMark);
}

void TFileWriter::SaveToFile(const std::string& filename, std::string_view value, bool writeBOM, TEncodingPtr Encoding)
{
  if (!Encoding)
    Encoding = TEncoding::Unicode();
  std::string bytes = writeBOM ? std::string(Encoding->Preamble()) : std::string();
  bytes += Encoding->GetBytes(value);
  SaveBytesToFile(filename, bytes);
}

void TFileWriter::SaveToFile(const std::string& filename, TStream& value, bool writeBOM, TEncodingPtr Encoding)
{
  if (!Encoding)
    Encoding = TEncoding::Unicode();
  std::string bytes = writeBOM ? std::string(Encoding->Preamble()) : std::string();
  bytes += value.ReadToEnd();
  SaveBytesToFile(filename, bytes);
}

std::string TFileWriter::EncodeReadableText(std::string_view value, TEncodingPtr& Encoding, bool& writeBOM)
{
  if (!Encoding)
    Encoding = TEncoding::Unicode();
  std::string bytes = writeBOM ? std::string(Encoding->Preamble()) : std::string();
  bytes += Encoding->GetBytes(value);
  TEncodingPtr detected = nullptr;
  bool hasByteOrderMark = false;
  if (Platform::DecodeText(bytes, detected, hasByteOrderMark) == value)
    return bytes;
  Encoding = TEncoding::UTF8();
  writeBOM = true;
  return std::string(Encoding->Preamble()) + Encoding->GetBytes(value);
}

void TFileWriter::SaveBytesToFile(const std::string& filename, std::string_view bytes)
{
  Platform::WriteFileAtomically(filename, bytes);
}

std::string TFileWriter::CreateTemporaryFor(const std::string& filename)
{
  return Platform::CreateTemporaryFor(filename);
}

void TFileWriter::ReplaceWithTemporary(const std::string& temporaryName, const std::string& filename)
{
  Platform::ReplaceWithTemporary(temporaryName, filename);
}

TKavloMemoryStream::TKavloMemoryStream(TStream& sourceStream)
{
  const std::int64_t position = sourceStream.GetPosition();
  LoadFromStream(sourceStream);
  sourceStream.SetPosition(position);
}

} // namespace Kavlo
