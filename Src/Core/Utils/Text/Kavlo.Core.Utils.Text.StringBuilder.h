#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Platform/Kavlo.Platform.Encoding.h"

#include <memory>
#include <string>
#include <string_view>

// Growable text buffers. Lengths count characters (code points).
namespace Kavlo {

class IZBStringBuilder : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{CF473103-DFBF-4AD5-80A5-E424CD008F4D}");

  virtual int GetBufferLength() = 0;
  virtual void SetBufferLength(int length) = 0;
  virtual int GetActualLength() = 0;
  // Clamped to the buffer length; growing pads with NUL characters.
  virtual void SetActualLength(int length) = 0;
  virtual void AddString(std::string_view text) = 0;
  // The text followed by CR LF.
  virtual void AddLine(std::string_view text) = 0;
  virtual void AddChar(char32_t character) = 0;
  // Cuts the buffer to the text, then returns the text.
  virtual std::string AsString() = 0;
  virtual void Reset() = 0;
  virtual bool IsEmptyString() = 0;
  virtual long GetMyRefCount() = 0;
  // Always writes the byte-order mark; encoding empty: UTF-16 little-endian.
  virtual void SaveToFile(const std::string& filename, Platform::TEncodingPtr encoding) = 0;
  virtual void SaveToFile(const std::string& filename, bool writeBOM, Platform::TEncodingPtr encoding) = 0;
};

using IZBStringBuilderPtr = std::shared_ptr<IZBStringBuilder>;

// An empty builder with a buffer of 1024 characters.
IZBStringBuilderPtr CreateStringBuilder();

// A string builder with case-insensitive replacement. Indexes are 0-based
// character indexes.
class TKavloStringBuilder
{
public:
  TKavloStringBuilder() = default;
  explicit TKavloStringBuilder(std::string_view text) : FText(text) {}

  TKavloStringBuilder& Append(std::string_view text)
  {
    FText += text;
    return *this;
  }
  int Length() const;
  const std::string& ToString() const { return FText; }

  // Replaces every OldValue without regard to case; the search resumes
  // behind each inserted NewValue.
  TKavloStringBuilder& ReplaceNoCase(std::string_view OldValue, std::string_view NewValue);
  // The same inside the Count characters from StartIndex. Negative values or
  // a range beyond the text raise ERangeError.
  TKavloStringBuilder& ReplaceNoCase(std::string_view OldValue, std::string_view NewValue, int StartIndex, int Count);

private:
  std::string FText;
};

} // namespace Kavlo
