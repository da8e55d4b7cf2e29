#pragma once

#include "Core/Utils/Text/Kavlo.Core.Utils.Text.TextFile.h"

#include <memory>
#include <span>
#include <string>

namespace Kavlo {

// Reads text from a stream a buffer at a time, character by character or
// line by line. A character whose bytes are split between two reads arrives
// whole. Characters are code points; lines are UTF-8.
class TStreamReader
{
public:
  static constexpr int DefaultBufferSize = 4096;
  static constexpr int MinimumBufferSize = 128;

  // UTF-8 with byte-order-mark detection. Raises EArgumentNilException for a
  // missing stream or encoding.
  explicit TStreamReader(TStream* Stream, bool DetectBOM = true);
  // Without DetectBOM, the encoding's own preamble is skipped when present.
  TStreamReader(TStream* Stream, TEncodingPtr Encoding, bool DetectBOM = false, int BufferSize = DefaultBufferSize);
  // The reader owns the stream.
  TStreamReader(std::unique_ptr<TStream> Stream, TEncodingPtr Encoding, bool DetectBOM,
                int BufferSize = DefaultBufferSize);
  // Opens the file for reading; the reader owns it.
  explicit TStreamReader(const std::string& Filename, bool DetectBOM = true);
  TStreamReader(const std::string& Filename, TEncodingPtr Encoding, bool DetectBOM = false,
                int BufferSize = DefaultBufferSize);
  ~TStreamReader();
  TStreamReader(const TStreamReader&) = delete;
  TStreamReader& operator=(const TStreamReader&) = delete;

  TEncodingPtr CurrentEncoding() const { return FEncoding; }

  // Frees the buffer (and an owned stream); later reads find nothing.
  void Close();
  void DiscardBufferedData();
  // The next character, or -1 at the end.
  int Peek();
  int Read();
  // Copies up to Count characters to Buffer[Index...]; how many, or -1 at
  // the end.
  int Read(std::span<char32_t> Buffer, int Index, int Count);
  int ReadBlock(std::span<char32_t> Buffer, int Index, int Count) { return Read(Buffer, Index, Count); }
  // The characters up to the next LF, CR or CR LF; what remains at the end,
  // "" when nothing does.
  std::string ReadLine();
  std::string ReadToEnd();
  // Back to the start of the stream.
  void Rewind();
  bool EndOfStream();

private:
  // Reads the next buffer; false when the stream gave nothing more.
  bool FillBuffer();
  // Makes sure a character is buffered; false at the end.
  bool EnsureBuffered();
  bool HasBuffered() const { return FStart < FBufferedData.size(); }

  TStream* FStream = nullptr;
  std::unique_ptr<TStream> FOwnedStream;
  TEncodingPtr FEncoding = nullptr;
  std::size_t FBufferSize = DefaultBufferSize;
  std::string FBufferedData; // decoded, UTF-8
  std::size_t FStart = 0;    // first unconsumed byte of FBufferedData
  std::string FPendingBytes; // the start of a character cut by the last read
  bool FNoDataInStream = false;
  bool FDetectBOM = false;
  bool FSkipPreamble = false;
  bool FClosed = false;
};

} // namespace Kavlo
