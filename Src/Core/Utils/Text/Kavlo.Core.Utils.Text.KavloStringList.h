#pragma once

#include "Core/Utils/Text/Kavlo.Core.Utils.Text.TextFile.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <memory>
#include <string>
#include <string_view>

namespace Kavlo {

// A string list that remembers the encoding and byte-order mark of the file
// it was loaded from and saves in them again.
class TKavloStringList : public Platform::TStringList
{
public:
  using Platform::TStringList::TStringList;

  static std::unique_ptr<TKavloStringList> CreateSorted();

  // Empty until a load or a save names one; saving then uses UTF-8.
  TEncodingPtr Encoding() const { return FEncoding; }
  bool HasByteOrderMark() const { return FHasByteOrderMark; }

  const std::string& LineBreak() const { return FLineBreak; }
  void SetLineBreak(std::string lineBreak) { FLineBreak = std::move(lineBreak); }

  // The lines joined by the line break, none after the last, so that
  // SetTextStr(GetTextStr()) restores the list.
  std::string GetTextStr() const;
  // With the CR LF line break, lines end at CR, LF or CR LF and a text ending
  // in CR or CR LF has a last empty line; any other line break splits only at
  // itself.
  void SetTextStr(std::string_view text);

  // Encoding empty: from the byte-order mark, else detected from the bytes.
  void LoadFromStream(TStream& Stream, TEncodingPtr Encoding = nullptr);
  void LoadFromFile(const std::string& FileName, TEncodingPtr Encoding = nullptr);
  void SaveToFile(const std::string& FileName);
  // Saves in encoding and remembers it.
  void SaveToFile(const std::string& FileName, TEncodingPtr encoding);

private:
  TEncodingPtr FEncoding = nullptr;
  bool FHasByteOrderMark = true;
  std::string FLineBreak{Platform::sLineBreak};
};

} // namespace Kavlo
