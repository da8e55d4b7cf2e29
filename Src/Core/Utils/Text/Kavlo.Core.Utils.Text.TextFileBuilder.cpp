/*
 * Encodes text piece by piece and writes it to a file through a buffered stream. The constructor
 * opens the stream and puts the encoding's preamble first, AppendLine and AppendChar hand their
 * text to Append, and Close ends the work. FFileStream doubles as the open or closed state:
 * operations on the open file reach it through OpenStream, which raises once it is empty. When
 * creating, the target is only touched by Close, so an error before that leaves the old file in
 * place.
 */
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.TextFileBuilder.h"

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.BufferedStreams.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.ErrorReporting.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.TextFile.h"
#include "Platform/Kavlo.Platform.TemporaryFiles.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace Kavlo {

namespace {

class TBufferedTextFileBuilder : public TWeakReferencedObject, public IBufferedTextFileBuilder
{
public:
  TBufferedTextFileBuilder(const std::string& fileName, Platform::TFileMode openMode, int bufferSize,
                           bool deleteOnClose, Platform::TEncodingPtr encoding);
  ~TBufferedTextFileBuilder() override;

  void Append(std::string_view text) override;
  void AppendLine(std::string_view text) override;
  void AppendChar(char32_t character) override;
  bool IsEmpty() override;
  std::string GetFileName() override { return FFileName; }
  std::int64_t GetFileSize() override;
  std::int64_t GetPosition() override;
  void SetPosition(std::int64_t position) override;
  void Flush() override;
  void Close() override;

private:
  TBufferedFileStream& OpenStream();

  std::unique_ptr<TBufferedFileStream> FFileStream; // empty once closed
  Platform::TEncodingPtr FEncoding;
  std::string FFileName;
  std::string FTemporaryName; // where fmCreate writes until Close
  std::int64_t FFileSize = 0;
  bool FDeleteOnClose;
};

TBufferedTextFileBuilder::TBufferedTextFileBuilder(const std::string& fileName, Platform::TFileMode openMode,
                                                   int bufferSize, bool deleteOnClose, Platform::TEncodingPtr encoding)
  : FEncoding(encoding ? encoding : Platform::TEncoding::Default()), FFileName(fileName), FDeleteOnClose(deleteOnClose)
{
  std::string streamName = fileName;
  // The mask must match in full; a mode sharing only some bits with fmCreate opens the named file
  // directly.
  if ((openMode & Platform::fmCreate) == Platform::fmCreate) {
    FTemporaryName = TFileWriter::CreateTemporaryFor(fileName);
    streamName = FTemporaryName;
  }
  try {
    FFileStream = std::make_unique<TBufferedFileStream>(streamName, openMode, bufferSize);
    FFileStream->WriteBuffer(FEncoding->Preamble());
  } catch (...) {
    // The destructor does not run for an object whose constructor threw, so the temporary file has
    // to be removed here.
    if (!FTemporaryName.empty())
      Platform::RemoveTemporary(FTemporaryName);
    throw;
  }
}

TBufferedTextFileBuilder::~TBufferedTextFileBuilder()
{
  // An exception must not leave a destructor, so a failed Close is reported instead of raised.
  try {
    Close();
  } catch (...) {
    ReportCurrentException("Closing the text file \"" + FFileName + "\" failed: ");
    FFileStream.reset();
    // Still set only when Close failed before the replacing step, which clears the name first.
    if (!FTemporaryName.empty())
      Platform::RemoveTemporary(FTemporaryName); // the file it would have replaced stays as it was
  }
  // Comes after Close because the rename would otherwise bring the file back. A file that is
  // already gone is no error.
  if (FDeleteOnClose && ::unlink(FFileName.c_str()) != 0 && errno != ENOENT)
    ReportGlobalErrorNoThrow("Deleting the text file \"" + FFileName + "\" failed: " + std::strerror(errno));
}

TBufferedFileStream& TBufferedTextFileBuilder::OpenStream()
{
  if (!FFileStream)
    throw Exception("File is Closed!");
  return *FFileStream;
}

void TBufferedTextFileBuilder::Append(std::string_view text)
{
  OpenStream().WriteBuffer(FEncoding->GetBytes(text));
}

void TBufferedTextFileBuilder::AppendLine(std::string_view text)
{
  std::string line(text);
  line += "\r\n";
  Append(line);
}

void TBufferedTextFileBuilder::AppendChar(char32_t character)
{
  // Append takes UTF-8, so the code point is converted to that before the target encoding.
  std::string text;
  Platform::AppendUtf8(text, character);
  Append(text);
}

bool TBufferedTextFileBuilder::IsEmpty()
{
  // Compares positions, not sizes: with a three-byte preamble, position 3 counts as empty. Raises
  // after Close.
  return GetPosition() == static_cast<std::int64_t>(FEncoding->Preamble().size());
}

std::int64_t TBufferedTextFileBuilder::GetFileSize()
{
  // Once closed, the size noted by the last Flush is given instead of an exception.
  return FFileStream ? FFileStream->GetSize() : FFileSize;
}

std::int64_t TBufferedTextFileBuilder::GetPosition()
{
  return OpenStream().GetPosition();
}

void TBufferedTextFileBuilder::SetPosition(std::int64_t position)
{
  OpenStream().SetPosition(position);
}

void TBufferedTextFileBuilder::Flush()
{
  TBufferedFileStream& stream = OpenStream();
  stream.FlushBuffer();
  FFileSize = stream.GetSize();
}

void TBufferedTextFileBuilder::Close()
{
  // A second Close does nothing, which lets the destructor call it every time.
  if (!FFileStream)
    return;
  // Needs the open stream, and records the final size for GetFileSize, so it precedes the reset.
  Flush();
  FFileStream.reset();
  if (!FTemporaryName.empty()) {
    // The member is emptied before the call: ReplaceWithTemporary removes the file itself on
    // failure, and the destructor must not try again.
    const std::string temporaryName = std::exchange(FTemporaryName, std::string());
    TFileWriter::ReplaceWithTemporary(temporaryName, FFileName);
  }
}

} // namespace

IBufferedTextFileBuilderPtr CreateBufferedTextFileBuilder(const std::string& AFileName, Platform::TFileMode AOpenMode,
                                                          int ABufferSize, bool ADeleteOnClose,
                                                          Platform::TEncodingPtr Encoding)
{
  return std::make_shared<TBufferedTextFileBuilder>(AFileName, AOpenMode, ABufferSize, ADeleteOnClose, Encoding);
}

} // namespace Kavlo
