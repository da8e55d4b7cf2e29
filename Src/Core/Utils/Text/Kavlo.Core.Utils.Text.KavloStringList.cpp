/*
 * Converts a string list to and from text, joining and splitting at its line break, and moves that
 * text through streams and files. A load stores the encoding and the byte-order mark flag in the
 * list, and a later save hands both to the file writer, with UTF-8 standing in while no encoding
 * is known.
 */
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.KavloStringList.h"

namespace Kavlo {

std::unique_ptr<TKavloStringList> TKavloStringList::CreateSorted()
{
  auto list = std::make_unique<TKavloStringList>();
  list->SetSorted(true);
  return list;
}

std::string TKavloStringList::GetTextStr() const
{
  std::string text;
  for (int i = 0; i < Count(); ++i) {
    if (i > 0)
      text += FLineBreak;
    text += Strings(i);
  }
  return text;
}

void TKavloStringList::SetTextStr(std::string_view text)
{
  Clear();
  if (text.empty())
    return;
  if (FLineBreak != Platform::sLineBreak) {
    std::size_t start = 0;
    // An empty line break would be found again and again without advancing, so the loop is skipped
    // for it and the whole text becomes one line.
    for (std::size_t found = text.find(FLineBreak); found != std::string_view::npos && !FLineBreak.empty();
         found = text.find(FLineBreak, start)) {
      Add(std::string(text.substr(start, found - start)));
      start = found + FLineBreak.size();
    }
    Add(std::string(text.substr(start)));
    return;
  }
  std::size_t start = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] != '\r' && text[pos] != '\n') {
      ++pos;
      continue;
    }
    Add(std::string(text.substr(start, pos - start)));
    const bool endsWithCarriageReturn = text[pos] == '\r';
    pos += endsWithCarriageReturn && pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
    start = pos;
    // The text a CR LF gives "a" and an empty line, while a LF gives just "a", because a final LF
    // alone opens no further line.
    if (pos == text.size() && endsWithCarriageReturn)
      Add(std::string());
  }
  if (start < text.size())
    Add(std::string(text.substr(start)));
}

void TKavloStringList::LoadFromStream(TStream& Stream, TEncodingPtr Encoding)
{
  bool hasByteOrderMark = false;
  const std::string text = TFileReader::LoadFromStream(Stream, Encoding, hasByteOrderMark);
  SetTextStr(text);
  // Text detected as 7-bit ASCII is kept as UTF-8, its superset, so that
  // characters added later survive a save.
  FEncoding = Encoding == TEncoding::ASCII() ? TEncoding::UTF8() : Encoding;
  FHasByteOrderMark = hasByteOrderMark;
}

void TKavloStringList::LoadFromFile(const std::string& FileName, TEncodingPtr Encoding)
{
  Platform::TFileStream stream(FileName, Platform::fmOpenRead | Platform::fmShareDenyWrite);
  LoadFromStream(stream, Encoding);
}

void TKavloStringList::SaveToFile(const std::string& FileName)
{
  TFileWriter::SaveToFile(FileName, GetTextStr(), FHasByteOrderMark, FEncoding ? FEncoding : TEncoding::UTF8());
}

void TKavloStringList::SaveToFile(const std::string& FileName, TEncodingPtr encoding)
{
  // Set before saving, because the other overload takes the encoding from this field.
  FEncoding = encoding;
  SaveToFile(FileName);
}

} // namespace Kavlo
