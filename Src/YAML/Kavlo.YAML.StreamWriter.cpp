/*
 * Turns UTF-8 text into encoded bytes and passes them to a stream through a fixed buffer. Write
 * encodes, WriteBytes fills the buffer, and Flush hands it to WriteStream, which throws when the
 * stream fails. A file target is written under a temporary name that Close moves into place, so
 * Close is the step that makes the result visible. The destructor closes a writer still open, or
 * discards its output during exception unwinding. The string writer keeps its text in memory
 * without encoding it.
 */
#include "YAML/Kavlo.YAML.StreamWriter.h"

#include "Platform/Kavlo.Platform.Files.h"
#include "Platform/Kavlo.Platform.TemporaryFiles.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <ostream>

namespace Kavlo::YAML {

std::string_view EncodingPreamble(TYAMLEncoding encoding)
{
  switch (encoding) {
  case TYAMLEncoding::yeUTF16LE:
    return "\xFF\xFE";
  case TYAMLEncoding::yeUTF16BE:
    return "\xFE\xFF";
  case TYAMLEncoding::yeUTF8:
    break;
  }
  return "\xEF\xBB\xBF";
}

std::string EncodeText(std::string_view text, TYAMLEncoding encoding)
{
  if (encoding == TYAMLEncoding::yeUTF8)
    return std::string(text);
  // Each UTF-16 unit is written as two bytes, so a character outside the basic plane becomes two
  // units in their usual order. "A" is 0x0041: bytes 41 00 in little endian, 00 41 in big endian.
  // No byte-order mark is added here.
  const std::u16string units = Platform::Utf8ToUtf16(text);
  const bool bigEndian = encoding == TYAMLEncoding::yeUTF16BE;
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (const char16_t unit : units) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes.push_back(bigEndian ? high : low);
    bytes.push_back(bigEndian ? low : high);
  }
  return bytes;
}

namespace {

[[noreturn]] void RaiseFileError(const char* what, const std::string& fileName, int error)
{
  throw Exception(std::string(what) + " \"" + fileName + "\". " + std::strerror(error));
}

} // namespace

TYAMLStreamWriter::TYAMLStreamWriter(std::ostream& stream)
  : TYAMLStreamWriter(stream, DefaultBufferSize, TYAMLEncoding::yeUTF8, false)
{}

TYAMLStreamWriter::TYAMLStreamWriter(std::ostream& stream, std::size_t bufferSize, TYAMLEncoding encoding,
                                     bool writeBOM)
  : FStream(&stream), FEncoding(encoding)
{
  // The mark belongs only at the very start, so a stream already holding text gets none; neither
  // does one that cannot tell its position, as tellp then returns -1. The stream is borrowed and
  // must outlive the writer.
  Init(bufferSize, writeBOM && stream.tellp() == std::streampos(0));
}

TYAMLStreamWriter::TYAMLStreamWriter(const std::string& fileName)
  : TYAMLStreamWriter(fileName, DefaultBufferSize, TYAMLEncoding::yeUTF8, false)
{}

TYAMLStreamWriter::TYAMLStreamWriter(const std::string& fileName, std::size_t bufferSize, TYAMLEncoding encoding,
                                     bool writeBOM)
  : FFileName(fileName), FEncoding(encoding)
{
  // Named as every save names its temporary file, so that the next save
  // removes it when this process dies before it is renamed.
  FTempFileName = Platform::CreateTemporaryFor(fileName);
  // Binary mode keeps the bytes as they are; a text mode that translates line ends would alter
  // "\r\n" and break UTF-16.
  FOwnedFile = std::make_unique<std::ofstream>(FTempFileName, std::ios::binary | std::ios::trunc);
  if (!*FOwnedFile) {
    // errno is saved first because removing the file may change it. The removal has to happen
    // here, since the destructor does not run for a constructor that throws.
    const int error = errno;
    Platform::RemoveTemporary(FTempFileName);
    RaiseFileError("Cannot create file", fileName, error);
  }
  FStream = FOwnedFile.get();
  Init(bufferSize, writeBOM);
}

void TYAMLStreamWriter::Init(std::size_t bufferSize, bool writeBOM)
{
  // Kept for the destructor, which compares against it to tell whether an exception began after
  // the writer was created.
  FUncaughtAtCreation = std::uncaught_exceptions();
  // The minimum also keeps the buffer from being empty, with which WriteBytes would loop without
  // progress.
  FBuffer.resize(bufferSize < MinBufferSize ? MinBufferSize : bufferSize);
  SetNewLine("\r\n");
  if (writeBOM)
    WriteBytes(EncodingPreamble(FEncoding));
}

TYAMLStreamWriter::~TYAMLStreamWriter()
{
  if (FClosed)
    return;
  // Comparing counts rather than testing for any exception lets a writer created and finished
  // during some other unwinding still close normally. For a borrowed stream, text still in the
  // buffer is dropped.
  if (std::uncaught_exceptions() > FUncaughtAtCreation) {
    if (FOwnedFile) {
      // The file is closed before removal because Windows normally refuses to delete an open file.
      FOwnedFile.reset();
      Platform::RemoveTemporary(FTempFileName);
    }
    return;
  }
  try {
    Close();
  } catch (...) {
    // A destructor cannot report; callers that need the outcome call Close.
    if (FOwnedFile) {
      FOwnedFile.reset();
      Platform::RemoveTemporary(FTempFileName);
    }
  }
}

void TYAMLStreamWriter::Write(std::string_view value)
{
  if (FEncoding == TYAMLEncoding::yeUTF8)
    WriteBytes(value);
  else
    WriteBytes(EncodeText(value, FEncoding));
}

void TYAMLStreamWriter::WriteLine(std::string_view value)
{
  Write(value);
  WriteBytes(FNewLineBytes);
}

void TYAMLStreamWriter::WriteLine()
{
  WriteBytes(FNewLineBytes);
}

void TYAMLStreamWriter::WriteBytes(std::string_view bytes)
{
  // The buffer is flushed as soon as it is full, so there is room at the start of each pass. With
  // a buffer of 128 bytes, empty at first, 300 bytes go in as 128, 128 and 44, and the last 44
  // stay buffered.
  while (!bytes.empty()) {
    const std::size_t room = FBuffer.size() - FBufferIndex;
    const std::size_t count = bytes.size() < room ? bytes.size() : room;
    std::memcpy(FBuffer.data() + FBufferIndex, bytes.data(), count);
    FBufferIndex += count;
    bytes.remove_prefix(count);
    if (FBufferIndex == FBuffer.size())
      Flush();
  }
}

void TYAMLStreamWriter::Flush()
{
  if (FBufferIndex == 0 || !FStream)
    return;
  const std::size_t count = FBufferIndex;
  // Reset before writing, so that bytes of a failed write are not sent a second time by a later
  // flush.
  FBufferIndex = 0;
  WriteStream(FBuffer.data(), count);
}

void TYAMLStreamWriter::WriteStream(const char* data, std::size_t size)
{
  FStream->write(data, static_cast<std::streamsize>(size));
  if (!*FStream)
    throw Exception(FFileName.empty() ? std::string("Stream write error")
                                      : "Cannot write to file \"" + FFileName + "\"");
}

void TYAMLStreamWriter::SetNewLine(std::string_view text)
{
  // Encoded once and then written as raw bytes by WriteLine, so FEncoding must be set before this
  // is called.
  FNewLineBytes = EncodeText(text, FEncoding);
}

void TYAMLStreamWriter::Close()
{
  if (FClosed)
    return;
  // Set before anything can throw, so a second call does nothing, whether the first succeeded or
  // failed.
  FClosed = true;
  Flush();
  FStream->flush();
  if (!FOwnedFile)
    return;
  FOwnedFile->close();
  // Closing writes out what the file stream itself still buffers, so an error may first appear
  // here. The state has to be read before the stream object is released.
  const bool written = !FOwnedFile->fail();
  FOwnedFile.reset();
  FStream = nullptr;
  if (!written) {
    Platform::RemoveTemporary(FTempFileName);
    throw Exception("Cannot write to file \"" + FFileName + "\"");
  }
  // Reached only after the temporary file was closed without error; until then the target keeps
  // its former content.
  Platform::ReplaceWithTemporary(FTempFileName, FFileName);
}

TYAMLStringWriter::TYAMLStringWriter()
{
  FText.reserve(8192);
}

void TYAMLStringWriter::WriteLine(std::string_view value)
{
  FText += value;
  // The line end is fixed here, the same one that Init sets by default for the stream writer.
  FText += "\r\n";
}

} // namespace Kavlo::YAML
