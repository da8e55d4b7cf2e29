#include "Core/Utils/Text/Kavlo.Core.Utils.Text.TextFile.h"

#include "Platform/Kavlo.Platform.Files.h"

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

std::string TFileReader::LoadFromStream(TStream& Stream, TEncodingPtr& Encoding, bool& hasByteOrderMark)
{
  return Decode(Stream.ReadToEnd(), Encoding, hasByteOrderMark);
}

std::string TFileReader::Decode(std::string_view bytes, TEncodingPtr& Encoding, bool& hasByteOrderMark)
{
  return Platform::DecodeText(bytes, Encoding, hasByteOrderMark);
}

void TFileWriter::SaveToFile(const std::string& filename, std::string_view value, bool writeBOM,
                             TEncodingPtr Encoding)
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
