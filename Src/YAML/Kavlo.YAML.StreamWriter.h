#pragma once

#include "YAML/Kavlo.YAML.h"

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Text sinks of the YAML and JSON writers: an encoding, buffered stream sink
// and an in-memory string sink.
namespace Kavlo::YAML {

class TYAMLWriter
{
public:
  virtual ~TYAMLWriter() = default;

  virtual void Write(std::string_view value) = 0;
  virtual void WriteLine(std::string_view value) = 0;
  virtual void WriteLine() = 0;
  virtual void Flush() = 0;
};

// The byte-order mark of an encoding.
std::string_view EncodingPreamble(TYAMLEncoding encoding);
// UTF-8 text in the given encoding.
std::string EncodeText(std::string_view text, TYAMLEncoding encoding);

// Encodes text into a byte stream through a buffer. Over a file, the text goes
// to a temporary file beside the target that replaces it on Close, so a
// failed write never leaves a half-written file in its place.
class TYAMLStreamWriter : public TYAMLWriter
{
public:
  static constexpr std::size_t DefaultBufferSize = 8192;
  static constexpr std::size_t MinBufferSize = 128;

  explicit TYAMLStreamWriter(std::ostream& stream);
  TYAMLStreamWriter(std::ostream& stream, std::size_t bufferSize, TYAMLEncoding encoding, bool writeBOM);
  explicit TYAMLStreamWriter(const std::string& fileName);
  TYAMLStreamWriter(const std::string& fileName, std::size_t bufferSize, TYAMLEncoding encoding, bool writeBOM);
  // Closes the writer; a file target is discarded instead when the writer is
  // destroyed by an exception.
  ~TYAMLStreamWriter() override;

  TYAMLStreamWriter(const TYAMLStreamWriter&) = delete;
  TYAMLStreamWriter& operator=(const TYAMLStreamWriter&) = delete;

  void Write(std::string_view value) override;
  void WriteLine(std::string_view value) override;
  void WriteLine() override;
  void Flush() override;
  void WriteBytes(std::string_view bytes);
  void SetNewLine(std::string_view text);
  // Flushes and, over a file, puts the file in place.
  void Close();

private:
  void Init(std::size_t bufferSize, bool writeBOM);
  void WriteStream(const char* data, std::size_t size);

  std::ostream* FStream = nullptr;
  std::unique_ptr<std::ofstream> FOwnedFile;
  std::string FFileName;
  std::string FTempFileName;
  TYAMLEncoding FEncoding = TYAMLEncoding::yeUTF8;
  std::string FNewLineBytes;
  std::vector<char> FBuffer;
  std::size_t FBufferIndex = 0;
  int FUncaughtAtCreation = 0;
  bool FClosed = false;
};

// Collects the text in memory.
class TYAMLStringWriter : public TYAMLWriter
{
public:
  TYAMLStringWriter();

  void Write(std::string_view value) override { FText += value; }
  void WriteLine(std::string_view value) override;
  void WriteLine() override { FText += "\r\n"; }
  void Flush() override {}
  void Close() {}
  const std::string& ToString() const { return FText; }
  // Hands the text over, leaving the writer empty.
  std::string TakeString() { return std::move(FText); }

private:
  std::string FText;
};

} // namespace Kavlo::YAML
