#pragma once

#include "Platform/Kavlo.Platform.Encoding.h"
#include "Platform/Kavlo.Platform.Streams.h"

#include <string>
#include <string_view>

// Whole text files: reading with encoding detection, writing in a chosen
// encoding. Text in memory is UTF-8.
namespace Kavlo {

using Platform::TEncoding;
using Platform::TEncodingPtr;
using Platform::TFileMode;
using Platform::TStream;

// A saved encoding choice.
enum class TEncodingType { ANSI, UTF8, UTF16, UFT16BE };

TEncodingPtr EncodingOfType(TEncodingType type);

class TByteInfo
{
public:
  TByteInfo() = delete;

  // 0: only 7-bit ASCII (also for no bytes); 1: valid UTF-8 with at least
  // one multi-byte sequence; 2: not valid UTF-8.
  static int DetectUTF8Encoding(std::string_view bytes);
};

class TFileReader
{
public:
  TFileReader() = delete;

  // Encoding, where given: in, the encoding to read with (empty: detect it
  // from a byte-order mark, else UTF-8 for valid UTF-8 and ANSI otherwise,
  // 7-bit ASCII when every byte is below 0x80); out, the encoding used.
  static std::string LoadFromFile(const std::string& FileName);
  static std::string LoadFromFile(const std::string& FileName, TEncodingPtr& Encoding);
  static std::string LoadFromFile(const std::string& FileName, TEncodingPtr& Encoding, bool& hasByteOrderMark);
  // Reads from the stream's position to its end.
  static std::string LoadFromStream(TStream& Stream);
  static std::string LoadFromStream(TStream& Stream, TEncodingPtr& Encoding);
  static std::string LoadFromStream(TStream& Stream, TEncodingPtr& Encoding, bool& hasByteOrderMark);
  // Decodes bytes as LoadFromStream does.
  static std::string Decode(std::string_view bytes, TEncodingPtr& Encoding, bool& hasByteOrderMark);
};

// Writes go to a temporary file in the target's folder that is then renamed
// over the target, so a failed write never leaves a half-written file.
class TFileWriter
{
public:
  TFileWriter() = delete;

  // Encoding empty: UTF-16 little-endian. writeBOM: the encoding's
  // byte-order mark first (nothing for encodings without one).
  static void SaveToFile(const std::string& filename, std::string_view value, bool writeBOM,
                         TEncodingPtr Encoding = nullptr);
  // Writes the stream from its position to its end.
  static void SaveToFile(const std::string& filename, TStream& value, bool writeBOM, TEncodingPtr Encoding = nullptr);
  static void SaveBytesToFile(const std::string& filename, std::string_view bytes);
  // The bytes of a text file whose readers detect its encoding: the text in
  // Encoding (empty: UTF-16 little-endian), with the mark when writeBOM,
  // unless Encoding cannot hold the text or the bytes would be read back as
  // another text; then UTF-8 with its mark, and Encoding and writeBOM say so.
  static std::string EncodeReadableText(std::string_view value, TEncodingPtr& Encoding, bool& writeBOM);

  // For writers that stream: a new empty file beside filename, with a name
  // of its own, to be written and then put in place by ReplaceWithTemporary.
  static std::string CreateTemporaryFor(const std::string& filename);
  // Flushes the temporary file to disk, gives it the permissions of an
  // existing filename and renames it over filename. On failure the
  // temporary file is removed and EFCreateError raised.
  static void ReplaceWithTemporary(const std::string& temporaryName, const std::string& filename);
};

// A copy in memory of a whole stream; the source keeps its position.
class TKavloMemoryStream : public Platform::TMemoryStream
{
public:
  explicit TKavloMemoryStream(TStream& sourceStream);
};

} // namespace Kavlo
