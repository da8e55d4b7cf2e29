/*
 * Provides two text buffers that store UTF-8 but measure in code points. The first sits behind
 * IZBStringBuilder and keeps two counters beside its text: the characters in use and a nominal
 * buffer length that limits SetActualLength. Additions pass through AddString, which raises both
 * counters as needed, and saving goes through AsString. The second, TKavloStringBuilder, keeps no
 * counters and turns character indexes into byte offsets when it replaces.
 */
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.StringBuilder.h"

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.Strings.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.TextFile.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <algorithm>

namespace Kavlo {

namespace {

constexpr int InitialBufferLength = 1024;

// FActualLength must equal the number of code points in FString, and FBufferLength must not be
// below it. FBufferLength is just a number; FString manages its own memory.
class TZBStringBuilder : public TWeakReferencedObject, public IZBStringBuilder
{
public:
  TZBStringBuilder() { Reset(); }

  int GetBufferLength() override { return FBufferLength; }
  void SetBufferLength(int length) override;
  int GetActualLength() override { return FActualLength; }
  void SetActualLength(int length) override;
  void AddString(std::string_view text) override;
  void AddLine(std::string_view text) override;
  void AddChar(char32_t character) override;
  std::string AsString() override;
  void Reset() override;
  bool IsEmptyString() override { return FActualLength == 0; }
  long GetMyRefCount() override { return GetRefCount(); }
  void SaveToFile(const std::string& filename, Platform::TEncodingPtr encoding) override;
  void SaveToFile(const std::string& filename, bool writeBOM, Platform::TEncodingPtr encoding) override;

private:
  void Grow(int needed);

  std::string FString; // the characters in use
  int FBufferLength = 0;
  int FActualLength = 0;
};

void TZBStringBuilder::SetBufferLength(int length)
{
  // Set before the text is cut, because SetActualLength clamps to it.
  FBufferLength = std::max(length, 0);
  // The text cannot outgrow its buffer.
  if (FActualLength > FBufferLength)
    SetActualLength(FBufferLength);
}

void TZBStringBuilder::SetActualLength(int length)
{
  length = std::clamp(length, 0, FBufferLength);
  // Shrinking needs the byte offset of the new end so that no character is split; growing adds one
  // NUL byte per character.
  if (length < FActualLength)
    FString.resize(Platform::Utf8ByteOffset(FString, static_cast<std::size_t>(length)));
  else
    FString.append(static_cast<std::size_t>(length - FActualLength), '\0');
  FActualLength = length;
}

// Doubles the length, or takes the need if that is larger: from 1024, a need of 1030 gives 2048
// and a need of 5000 gives 5000.
void TZBStringBuilder::Grow(int needed)
{
  if (needed > FBufferLength)
    FBufferLength = std::max(FBufferLength * 2, needed);
}

void TZBStringBuilder::AddString(std::string_view text)
{
  if (text.empty())
    return;
  // Counts code points, not bytes: "é" adds 1 here although FString grows by 2.
  const int length = static_cast<int>(Platform::Utf8Length(text));
  Grow(FActualLength + length);
  FString += text;
  FActualLength += length;
}

void TZBStringBuilder::AddLine(std::string_view text)
{
  AddString(text);
  AddString("\r\n");
}

void TZBStringBuilder::AddChar(char32_t character)
{
  std::string text;
  Platform::AppendUtf8(text, character);
  AddString(text);
}

std::string TZBStringBuilder::AsString()
{
  // After this SetActualLength cannot lengthen the text until the buffer grows again; on an empty
  // builder the buffer length drops to 0. With 10 characters in use, adding one more then gives a
  // buffer length of 20.
  if (FBufferLength != FActualLength && FBufferLength > 0)
    FBufferLength = FActualLength;
  return FString;
}

// Also serves as the constructor's setup, so a reset builder has the same lengths as a new one.
void TZBStringBuilder::Reset()
{
  FString.clear();
  FString.reserve(InitialBufferLength);
  FBufferLength = InitialBufferLength;
  FActualLength = 0;
}

void TZBStringBuilder::SaveToFile(const std::string& filename, Platform::TEncodingPtr encoding)
{
  SaveToFile(filename, true, encoding);
}

void TZBStringBuilder::SaveToFile(const std::string& filename, bool writeBOM, Platform::TEncodingPtr encoding)
{
  // AsString cuts the buffer length, so saving changes the builder's state too.
  TFileWriter::SaveToFile(filename, AsString(), writeBOM, encoding);
}

} // namespace

IZBStringBuilderPtr CreateStringBuilder()
{
  return std::make_shared<TZBStringBuilder>();
}

// Walks the whole text on each call, as no count is stored.
int TKavloStringBuilder::Length() const
{
  return static_cast<int>(Platform::Utf8Length(FText));
}

TKavloStringBuilder& TKavloStringBuilder::ReplaceNoCase(std::string_view OldValue, std::string_view NewValue)
{
  return ReplaceNoCase(OldValue, NewValue, 0, Length());
}

TKavloStringBuilder& TKavloStringBuilder::ReplaceNoCase(std::string_view OldValue, std::string_view NewValue,
                                                        int StartIndex, int Count)
{
  // Comes before the range checks, so a Count of 0 is accepted with whatever StartIndex is given.
  if (Count == 0)
    return *this;
  if (StartIndex < 0)
    throw Platform::ERangeError("Parameter StartIndex cannot be a negative value");
  if (Count < 0)
    throw Platform::ERangeError("Parameter Count cannot be a negative value");
  if (StartIndex + Count > Length())
    throw Platform::ERangeError("Input buffer exceeded for StartIndex = " + std::to_string(StartIndex) +
                                ", Count = " + std::to_string(Count));
  const std::string_view text = FText;
  // Character indexes become byte offsets: in "aébc", StartIndex 1 and Count 2 give start 1 and
  // end 4, the bytes of "éb".
  const std::size_t start = Platform::Utf8ByteOffset(text, static_cast<std::size_t>(StartIndex));
  const std::size_t end = start + Platform::Utf8ByteOffset(text.substr(start), static_cast<std::size_t>(Count));
  std::string replaced(text.substr(0, start));
  // Only the cut-out range is searched, so an OldValue that crosses either edge is not replaced.
  replaced += SuperFastStringReplace(text.substr(start, end - start), OldValue, NewValue,
                                     {TReplaceFlag::rfReplaceAll, TReplaceFlag::rfIgnoreCase});
  replaced += text.substr(end);
  FText = std::move(replaced);
  return *this;
}

} // namespace Kavlo
