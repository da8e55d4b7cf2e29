#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Platform/Kavlo.Platform.Encoding.h"
#include "Platform/Kavlo.Platform.Streams.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Kavlo {

// Appends encoded text to a file through a buffer.
class IBufferedTextFileBuilder : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{A68FE488-7056-47F3-9638-FCFFDD86AF51}");

  virtual void Append(std::string_view text) = 0;
  // The text followed by CR LF.
  virtual void AppendLine(std::string_view text) = 0;
  virtual void AppendChar(char32_t character) = 0;
  // Nothing was written after the encoding's byte-order mark.
  virtual bool IsEmpty() = 0;
  virtual std::string GetFileName() = 0;
  virtual std::int64_t GetFileSize() = 0;
  // Both raise "File is Closed!" after Close.
  virtual std::int64_t GetPosition() = 0;
  virtual void SetPosition(std::int64_t position) = 0;
  virtual void Flush() = 0;
  virtual void Close() = 0;
};

using IBufferedTextFileBuilderPtr = std::shared_ptr<IBufferedTextFileBuilder>;

// Opens AFileName with AOpenMode and writes the encoding's byte-order mark
// (Encoding empty: ANSI). With fmCreate the text goes to a temporary file that
// Close renames over AFileName. ADeleteOnClose removes the file when the
// builder is destroyed.
IBufferedTextFileBuilderPtr CreateBufferedTextFileBuilder(const std::string& AFileName, Platform::TFileMode AOpenMode,
                                                          int ABufferSize, bool ADeleteOnClose,
                                                          Platform::TEncodingPtr Encoding);

} // namespace Kavlo
