/*
 * Reads and writes INI text through a base class whose typed methods convert to and from the text
 * of ReadString and WriteString. TMemIniFile parses its source into sections, changes them in
 * memory and notes this in FModified; UpdateFile, or the destructor when auto-saving, writes them
 * back without the source's comments. TIniFile keeps no contents: a read parses the file afresh
 * through a temporary TMemIniFile, while a change loads the raw lines into TIniLines, edits them
 * in place and saves at once. Where a name occurs twice in a section, both take the last line.
 */
#include "Core/Rtl/Kavlo.Core.Rtl.IniFiles.h"

#include "Core/Utils/Dates/Kavlo.Core.Utils.Dates.Conversions.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.TextFile.h"
#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.DateTimeText.h"
#include "Platform/Kavlo.Platform.Encoding.h"
#include "Platform/Kavlo.Platform.FloatFormat.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.Streams.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Text.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <unordered_map>

namespace Kavlo {

namespace {

using Platform::Trim;
using Platform::TrimLeft;
using Platform::TrimRight;

// Raises EIniFileException for an entry that would not read back as
// written: a line break would split it, and bytes that are not UTF-8 are
// replaced when the file is read.
void CheckWritable(std::string_view section, std::string_view ident, std::string_view value,
                   const std::string& fileName)
{
  // Names the place for both messages, as in "section [Main], Width of app.ini". The file is left
  // out when fileName is empty, as for a stream or when the caller adds the name itself.
  const std::string where = "section [" + std::string(section) + "], " + std::string(ident) +
    (fileName.empty() ? std::string() : " of " + fileName);
  for (std::string_view text : {section, ident, value}) {
    if (text.find_first_of("\r\n") != std::string_view::npos)
      throw EIniFileException("A line break cannot be written to " + where);
    if (!Platform::IsValidUtf8(text))
      throw EIniFileException("Text that is not valid UTF-8 cannot be written to " + where);
  }
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
  if (prefix.empty())
    return true;
  // Compare code point by code point: folding may change byte lengths.
  const std::string foldedText = Platform::FoldName(text);
  const std::string foldedPrefix = Platform::FoldName(prefix);
  // A text shorter than the prefix compares as unequal, since compare cuts the count to the text's
  // length.
  return foldedText.compare(0, foldedPrefix.size(), foldedPrefix) == 0;
}

std::string_view AfterPrefix(std::string_view text, std::string_view prefix)
{
  // The prefix is measured in code points because the matching part of text may take another
  // number of bytes in its own letter case. The min keeps substr from throwing when text is the
  // shorter one. For "Main\Sub" and "main" the result is "\Sub".
  return text.substr(std::min(text.size(), Platform::Utf8ByteOffset(text, Platform::Utf8Length(prefix))));
}

} // namespace

// --- TCustomIniFile

bool TCustomIniFile::SectionExists(std::string_view section)
{
  // Judged by its lines, a section with a header and nothing below it counts as missing here;
  // TMemIniFile overrides this and finds it by its header.
  Platform::TStringList names;
  ReadSection(section, names);
  return names.Count() > 0;
}

std::int32_t TCustomIniFile::ReadInteger(std::string_view section, std::string_view ident, std::int32_t defaultValue)
{
  // A missing key and an empty value both arrive as "" and end in defaultValue.
  const std::string text = ReadString(section, ident, "");
  std::string_view digits = text;
  int base = 10;
  // A bare "0x" is too short for this branch; it stays decimal, parsing stops at the x and the
  // default is returned.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
    base = 16;
  }
  // from_chars takes a minus sign only: a plus is dropped here, and a sign
  // after the hexadecimal prefix or after another sign is no number.
  const bool plus = base == 10 && !digits.empty() && digits.front() == '+';
  if (plus)
    digits.remove_prefix(1);
  if (digits.empty() || digits.front() == '+' || (digits.front() == '-' && (plus || base == 16)))
    return defaultValue;
  // 64 bits leave room for the range check below, and a number too long even for them makes
  // from_chars report an error. Text after the digits, as in "12px", gives the default too.
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (error != std::errc() || end != digits.data() + digits.size())
    return defaultValue;
  // Hexadecimal may use all 32 bits and wraps to a negative number: "0xFFFFFFFF" is read as
  // 4294967295 and returned as -1. The same number in decimal exceeds INT32_MAX and gives the
  // default.
  if (base == 16 ? value > 0xFFFFFFFFLL : (value < INT32_MIN || value > INT32_MAX))
    return defaultValue;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

void TCustomIniFile::WriteInteger(std::string_view section, std::string_view ident, std::int32_t value)
{
  WriteString(section, ident, std::to_string(value));
}

bool TCustomIniFile::ReadBool(std::string_view section, std::string_view ident, bool defaultValue)
{
  // Any number but 0 is true. A word such as "true" is no number, so it gives the default, which
  // passes through ReadInteger as 1 or 0.
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(std::string_view section, std::string_view ident, bool value)
{
  WriteString(section, ident, value ? "1" : "0");
}

namespace {

using TDateReader = bool (*)(std::string_view, Platform::TDateTime&, const Platform::TFormatSettings&);

// Shared by the date, time and float readers, which differ only in convert. The text is parsed
// with the current format settings, so a value written under other settings may fail to convert.
double ReadConverted(TCustomIniFile& ini, std::string_view section, std::string_view ident, double defaultValue,
                     TDateReader convert)
{
  const std::string text = ini.ReadString(section, ident, "");
  double value = defaultValue;
  // On failure defaultValue itself is returned, whatever convert may have left in value.
  if (text.empty() || !convert(text, value, Platform::FormatSettings()))
    return defaultValue;
  return value;
}

// Gives TryStrToFloat the signature of TDateReader, so that ReadFloat can share ReadConverted.
bool TryFloat(std::string_view text, double& value, const Platform::TFormatSettings& settings)
{
  return Platform::TryStrToFloat(text, value, settings);
}

} // namespace

double TCustomIniFile::ReadDate(std::string_view section, std::string_view ident, double defaultValue)
{
  return ReadConverted(*this, section, ident, defaultValue, &Platform::TryStrToDate);
}

double TCustomIniFile::ReadDateTime(std::string_view section, std::string_view ident, double defaultValue)
{
  return ReadConverted(*this, section, ident, defaultValue, &Platform::TryStrToDateTime);
}

double TCustomIniFile::ReadTime(std::string_view section, std::string_view ident, double defaultValue)
{
  return ReadConverted(*this, section, ident, defaultValue, &Platform::TryStrToTime);
}

double TCustomIniFile::ReadFloat(std::string_view section, std::string_view ident, double defaultValue)
{
  return ReadConverted(*this, section, ident, defaultValue, &TryFloat);
}

void TCustomIniFile::WriteDate(std::string_view section, std::string_view ident, double value)
{
  WriteString(section, ident, Platform::DateToStr(value));
}

void TCustomIniFile::WriteDateTime(std::string_view section, std::string_view ident, double value)
{
  WriteString(section, ident, Platform::DateTimeToStr(value));
}

void TCustomIniFile::WriteTime(std::string_view section, std::string_view ident, double value)
{
  WriteString(section, ident, Platform::TimeToStr(value));
}

void TCustomIniFile::WriteFloat(std::string_view section, std::string_view ident, double value)
{
  WriteString(section, ident, Platform::FloatToStr(value));
}

std::int64_t TCustomIniFile::ReadBinaryStream(std::string_view section, std::string_view name, Platform::TStream& value)
{
  const std::string text = ReadString(section, name, "");
  if (text.empty())
    return 0;
  std::string bytes;
  try {
    // Decoding comes before the stream is touched, so a bad value leaves the stream as it was. The
    // error is raised anew to name the key, the section and the file.
    bytes = HexToBytes(text);
  } catch (const Exception&) {
    throw EIniFileException("Invalid binary value of " + std::string(name) + " in section [" + std::string(section) +
                            "] of " + FileName());
  }
  // The bytes go in at the stream's current position, which is then restored so that the caller
  // can read them at once. The result is the distance from there to the end of the stream.
  const std::int64_t position = value.GetPosition();
  value.WriteBuffer(bytes);
  value.SetPosition(position);
  return value.GetSize() - position;
}

void TCustomIniFile::WriteBinaryStream(std::string_view section, std::string_view name, Platform::TStream& value)
{
  WriteString(section, name, BytesToHex(value.ReadToEnd()));
}

bool TCustomIniFile::ValueExists(std::string_view section, std::string_view ident)
{
  // This goes by the names ReadSection lists. In a TMemIniFile these include lines without "=", so
  // such a name exists although ReadString gives the default for it.
  Platform::TStringList names;
  ReadSection(section, names);
  return names.IndexOf(ident) >= 0;
}

void TCustomIniFile::ReadSections(std::string_view prefix, Platform::TStringList& strings)
{
  Platform::TStringList all;
  ReadSections(all);
  strings.Clear();
  for (int i = 0; i < all.Count(); ++i)
    if (StartsWithIgnoringCase(all.Strings(i), prefix))
      strings.Add(all.Strings(i));
}

void TCustomIniFile::ReadSubSections(std::string_view section, Platform::TStringList& strings, bool recurse)
{
  // With section "A", the name "A\B" gives "B", and "A\B\C" gives "B\C" only when recurse is set.
  // "AB" starts with "A" too but lacks the separator, and "A" itself is not longer than section,
  // so both are passed over. An empty section starts from the whole names.
  Platform::TStringList all;
  ReadSections(all);
  strings.Clear();
  for (int i = 0; i < all.Count(); ++i) {
    const std::string& name = all.Strings(i);
    std::string_view rest = name;
    if (!section.empty()) {
      // Only names that continue the section's name with the separator are below it.
      if (Platform::Utf8Length(name) <= Platform::Utf8Length(section) || !StartsWithIgnoringCase(name, section))
        continue;
      rest = AfterPrefix(name, section);
      if (rest.empty() || rest.front() != '\\')
        continue;
      rest.remove_prefix(1);
    }
    // A name that ends in the separator leaves nothing to list. Without recurse, a further
    // separator marks a deeper level.
    if (rest.empty() || (!recurse && rest.find('\\') != std::string_view::npos))
      continue;
    strings.Add(std::string(rest));
  }
}

// --- TMemIniFile

struct TMemIniFile::TSection
{
  struct TLine
  {
    std::string Name;
    std::string Value;
    bool IsNull = false; // a line without "=": its whole text is its name

    std::string Text() const { return IsNull ? Name : Name + "=" + Value; }
  };

  std::string Name;
  std::string Key; // the name prepared for look-up by the file's case mode
  // In file order, duplicates included; UpdateFile writes them back in this order.
  std::vector<TLine> Lines;

  // Position of the last line of a name.
  int Find(const TMemIniFile& owner, std::string_view name) const
  {
    // Changes only mark the index stale, so loading many lines costs no indexing until the first
    // look-up. A later line overwrites an earlier one of the same name: A=1 at 0 and A=2 at 1 give
    // position 1.
    if (!IndexValid) {
      Index.clear();
      for (std::size_t i = 0; i < Lines.size(); ++i)
        Index[owner.Prepared(Lines[i].Name)] = static_cast<int>(i);
      IndexValid = true;
    }
    const auto found = Index.find(owner.Prepared(name));
    return found == Index.end() ? -1 : found->second;
  }

  void Append(TLine line)
  {
    Lines.push_back(std::move(line));
    IndexValid = false;
  }

  void Remove(int position)
  {
    // The lines behind the removed one move up, so their indexed positions no longer hold.
    Lines.erase(Lines.begin() + position);
    IndexValid = false;
  }

  // For a change of case mode, after which the index holds names prepared in the old way.
  void InvalidateIndex() { IndexValid = false; }

private:
  // Mutable because Find is const and still builds the index: even a plain read may write here.
  mutable std::unordered_map<std::string, int> Index;
  mutable bool IndexValid = false;
};

// FDetectEncoding remembers that the caller gave no encoding. FEncoding cannot tell this later, as
// the first load fills it in, and UpdateFile chooses its way of encoding by it.
TMemIniFile::TMemIniFile(std::string fileName, TEncodingPtr encoding, bool caseSensitive)
  : TCustomIniFile(std::move(fileName)), FEncoding(encoding), FDetectEncoding(!encoding), FCaseSensitive(caseSensitive)
{
  LoadValues();
}

// Only a pointer to the stream is kept. The stream must outlive this object, since UpdateFile, and
// the destructor when auto-saving, write through it.
TMemIniFile::TMemIniFile(Platform::TStream& stream, TEncodingPtr encoding, bool caseSensitive)
  : TCustomIniFile(""), FEncoding(encoding), FDetectEncoding(!encoding), FStream(&stream), FCaseSensitive(caseSensitive)
{
  LoadValues();
}

void TMemIniFile::LoadValues()
{
  std::string text;
  bool hasByteOrderMark = true;
  TEncodingPtr encoding = FEncoding;
  if (FStream) {
    // The stream is read from its start, wherever the caller left it.
    FStream->SetPosition(0);
    text = TFileReader::LoadFromStream(*FStream, encoding, hasByteOrderMark);
  } else if (!FileName().empty() && std::filesystem::is_regular_file(FileName())) {
    text = TFileReader::LoadFromFile(FileName(), encoding, hasByteOrderMark);
  } else {
    // No source file means an empty model, not an error. Clear marks the model as changed if it
    // held sections, so the mark is taken back afterwards.
    Clear();
    FModified = false;
    return;
  }
  // Reached with a null FEncoding only while the encoding is still to be detected. What is found
  // is kept for saving and for later reloads; an encoding given by the caller is not replaced.
  if (!FEncoding) {
    // Plain ASCII is kept as UTF-8: the same bytes, and room for any character.
    FEncoding =
      encoding && encoding->Kind() != Platform::TEncoding::TKind::ASCII ? encoding : Platform::TEncoding::UTF8();
    FWriteByteOrderMark = hasByteOrderMark;
  }
  Platform::TStringList lines;
  lines.SetText(text);
  SetStrings(lines);
  FModified = false;
}

void TMemIniFile::Rename(const std::string& fileName, bool reload)
{
  // Under a new name the contents count as unsaved. With reload they are replaced by those of the
  // new file, or emptied when there is none, and the mark is cleared again.
  if (fileName != FileName())
    FModified = true;
  SetFileName(fileName);
  if (reload)
    LoadValues();
}

TMemIniFile::TMemIniFile(TMemIniFile&& other) noexcept
  : TCustomIniFile(other.FileName()),
    FSections(std::move(other.FSections)),
    FEncoding(other.FEncoding),
    FDetectEncoding(other.FDetectEncoding),
    FWriteByteOrderMark(other.FWriteByteOrderMark),
    FStream(other.FStream),
    FCaseSensitive(other.FCaseSensitive),
    FModified(other.FModified),
    FAutoSave(other.FAutoSave)
{
  // Left set, it would let an auto-saving source write its emptied sections over the file when it
  // is destroyed.
  other.FModified = false; // the moved-from file has nothing left to save
}

std::string TMemIniFile::Prepared(std::string_view name) const
{
  // Section keys and line indexes hold names in this form, so a name has to pass through here
  // before it is compared with them.
  return FCaseSensitive ? std::string(name) : Platform::FoldName(name);
}

TMemIniFile::TSection* TMemIniFile::FindSection(std::string_view name) const
{
  const std::string prepared = Prepared(name);
  for (const auto& section : FSections)
    if (section->Key == prepared)
      return section.get();
  return nullptr;
}

TMemIniFile::TSection& TMemIniFile::AddSection(std::string_view name)
{
  // Does not look for an existing section; callers try FindSection first. Sections are held by
  // pointer, so the reference returned stays valid when the vector grows.
  auto& section = FSections.emplace_back(std::make_unique<TSection>());
  section->Name = std::string(name);
  section->Key = Prepared(name);
  return *section;
}

std::string TMemIniFile::ReadString(std::string_view section, std::string_view ident, std::string_view defaultValue)
{
  if (const TSection* found = FindSection(section)) {
    const int position = found->Find(*this, ident);
    // "Key=" holds an empty value and returns "", while a line with just "Key" has no value and
    // returns the default.
    if (position >= 0 && !found->Lines[static_cast<std::size_t>(position)].IsNull)
      return found->Lines[static_cast<std::size_t>(position)].Value;
  }
  return std::string(defaultValue);
}

void TMemIniFile::WriteString(std::string_view section, std::string_view ident, std::string_view value)
{
  // Checked before anything is added, so a refused entry does not leave an empty section behind.
  CheckWritable(section, ident, value, FileName());
  TSection* found = FindSection(section);
  if (!found)
    found = &AddSection(section);
  const int position = found->Find(*this, ident);
  if (position >= 0) {
    // An existing line keeps its place and the spelling of its name. One without "=" gains a value
    // and becomes a normal entry.
    auto& line = found->Lines[static_cast<std::size_t>(position)];
    line.Value = std::string(value);
    line.IsNull = false;
  } else {
    found->Append({std::string(ident), std::string(value), false});
  }
  FModified = true;
}

void TMemIniFile::ReadSection(std::string_view section, Platform::TStringList& strings)
{
  strings.Clear();
  if (const TSection* found = FindSection(section))
    for (const auto& line : found->Lines)
      strings.Add(line.Name);
}

void TMemIniFile::ReadSections(Platform::TStringList& strings)
{
  strings.Clear();
  for (const auto& section : FSections)
    strings.Add(section->Name);
}

void TMemIniFile::ReadSectionValues(std::string_view section, Platform::TStringList& strings)
{
  strings.Clear();
  if (const TSection* found = FindSection(section))
    for (const auto& line : found->Lines)
      strings.Add(line.Text());
}

bool TMemIniFile::SectionExists(std::string_view section)
{
  return FindSection(section) != nullptr;
}

void TMemIniFile::EraseSection(std::string_view section)
{
  const std::string prepared = Prepared(section);
  const auto found =
    std::find_if(FSections.begin(), FSections.end(), [&](const auto& candidate) { return candidate->Key == prepared; });
  if (found == FSections.end())
    return;
  FSections.erase(found);
  FModified = true;
}

void TMemIniFile::DeleteKey(std::string_view section, std::string_view ident)
{
  TSection* found = FindSection(section);
  if (!found)
    return;
  const int position = found->Find(*this, ident);
  if (position < 0)
    return;
  // One line goes, the last of that name. If A=1 stands before A=2, A reads as 1 afterwards.
  found->Remove(position);
  FModified = true;
}

void TMemIniFile::Clear()
{
  if (!FSections.empty())
    FModified = true;
  FSections.clear();
}

void TMemIniFile::SetCaseSensitive(bool caseSensitive)
{
  // Keys and indexes were prepared in the old mode and would miss names in the new one. Sections
  // are not merged: if "A" and "a" both exist, ignoring case makes FindSection return the first.
  FCaseSensitive = caseSensitive;
  for (const auto& section : FSections) {
    section->Key = Prepared(section->Name);
    section->InvalidateIndex();
  }
}

void TMemIniFile::GetStrings(Platform::TStringList& lines) const
{
  lines.Clear();
  for (const auto& section : FSections) {
    lines.Add("[" + section->Name + "]");
    for (const auto& line : section->Lines)
      lines.Add(line.Text());
    // The blank line sets sections apart for a human reader; SetStrings skips it when the text is
    // read again.
    lines.Add("");
  }
}

void TMemIniFile::SetStrings(const Platform::TStringList& lines)
{
  FSections.clear();
  TSection* current = nullptr;
  for (int i = 0; i < lines.Count(); ++i) {
    // Blank lines and comments are dropped here, so they are absent from what UpdateFile writes
    // later.
    const std::string_view line = Trim(lines.Strings(i));
    if (line.empty() || line.front() == ';')
      continue;
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      const std::string_view name = Trim(line.substr(1, line.size() - 2));
      // A header that occurs again continues the earlier section, so keys under two [A] headers
      // end up in one list. This also keeps section keys unique while loading.
      current = FindSection(name);
      if (!current)
        current = &AddSection(name);
      continue;
    }
    if (!current)
      continue; // lines before the first section header
    // The first "=" divides the line and later ones belong to the value: "url = a=b" gives the
    // name "url" and the value "a=b". Spaces around the divider are dropped.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
      current->Append({std::string(line), {}, true});
    else
      current->Append(
        {std::string(TrimRight(line.substr(0, equals))), std::string(TrimLeft(line.substr(equals + 1))), false});
  }
}

void TMemIniFile::UpdateFile()
{
  // The bytes are prepared in full before the stream or file is touched.
  Platform::TStringList lines;
  GetStrings(lines);
  const std::string text = lines.Text();
  if (!FEncoding)
    FEncoding = Platform::TEncoding::UTF8();
  std::string bytes;
  if (FDetectEncoding) {
    bytes = TFileWriter::EncodeReadableText(text, FEncoding, FWriteByteOrderMark);
  } else {
    // Decoding the result again shows whether the given encoding can hold the text. If it cannot,
    // the error comes before any writing, so the old contents stay and FModified remains set.
    const std::string encoded = FEncoding->GetBytes(text);
    if (FEncoding->GetString(encoded) != text)
      throw EIniFileException("The text of " + (FStream ? std::string("the INI stream") : FileName()) +
                              " holds characters that " + FEncoding->Name() + " cannot hold");
    bytes = (FWriteByteOrderMark ? std::string(FEncoding->Preamble()) : std::string()) + encoded;
  }
  if (FStream) {
    FStream->SetPosition(0);
    FStream->WriteBuffer(bytes);
    // Cuts off the rest of longer old contents: when 60 bytes replace 100, the last 40 would
    // otherwise stay behind the new text.
    FStream->SetSize(static_cast<std::int64_t>(bytes.size()));
  } else {
    TFileWriter::SaveBytesToFile(FileName(), bytes);
  }
  // Cleared only after the write succeeded, so after a failure the destructor of an auto-saving
  // file tries again.
  FModified = false;
}

TMemIniFile::~TMemIniFile()
{
  if (FAutoSave && FModified) {
    try {
      UpdateFile();
    } catch (const std::exception&) {
      // A destructor cannot report; callers that care call UpdateFile.
    }
  }
}

// --- TIniFile

TIniFile::TIniFile(std::string fileName) : TCustomIniFile(std::move(fileName)) {}

TMemIniFile TIniFile::Current()
{
  // The whole file is read and parsed for one call. Reads therefore see changes made by others,
  // but for many reads in a row one TMemIniFile costs less.
  return TMemIniFile(FileName());
}

namespace {

// An INI file's lines as they stand, edited in place so that comments,
// blank lines and layout survive a change, as with the profile functions.
class TIniLines
{
public:
  explicit TIniLines(const std::string& fileName) : FFileName(fileName)
  {
    // A missing file gives no lines and keeps the defaults of the fields below, so the first Write
    // starts a new file in UTF-8.
    if (!std::filesystem::is_regular_file(fileName))
      return;
    bool hasByteOrderMark = false;
    Platform::TStringList lines;
    FEncoding = nullptr; // detected, as the readers do
    lines.SetText(TFileReader::LoadFromFile(fileName, FEncoding, hasByteOrderMark));
    FWriteByteOrderMark = hasByteOrderMark;
    // ASCII text has the same bytes in UTF-8, which can also hold whatever is written later.
    if (FEncoding->Kind() == Platform::TEncoding::TKind::ASCII)
      FEncoding = Platform::TEncoding::UTF8();
    for (int i = 0; i < lines.Count(); ++i)
      FLines.push_back(lines.Strings(i));
  }

  void Write(std::string_view section, std::string_view ident, std::string_view value)
  {
    // The file name is left empty because Modify puts it in front of the message.
    CheckWritable(section, ident, value, {});
    const std::string line = std::string(ident) + "=" + std::string(value);
    std::size_t header = FindSection(section);
    if (header == npos) {
      // A new section goes to the end, set off by a blank line unless the file is empty or ends in
      // one already.
      if (!FLines.empty() && !Trim(FLines.back()).empty())
        FLines.emplace_back();
      FLines.push_back("[" + std::string(section) + "]");
      FLines.push_back(line);
      return;
    }
    if (const std::size_t key = FindKey(header, ident); key != npos) {
      // The whole line is replaced, so the name takes the spelling of ident and spaces around the
      // old "=" go.
      FLines[key] = line;
      return;
    }
    // The new line goes behind the section's last line that is not blank, so the gap before the
    // next header stays. With "[A]", "x=1", "" and "[B]", SectionEnd is 3, insertAt becomes 2, and
    // the blank line moves to 3. A section without lines gets it right below its header.
    std::size_t insertAt = header + 1;
    for (std::size_t i = header + 1; i < SectionEnd(header); ++i)
      if (!Trim(FLines[i]).empty())
        insertAt = i + 1;
    FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(insertAt), line);
  }

  // false when there was nothing to erase.
  bool EraseSection(std::string_view section)
  {
    const std::size_t header = FindSection(section);
    if (header == npos)
      return false;
    // Everything up to the next header goes, including the comments and blank lines between.
    FLines.erase(FLines.begin() + static_cast<std::ptrdiff_t>(header),
                 FLines.begin() + static_cast<std::ptrdiff_t>(SectionEnd(header)));
    return true;
  }

  bool DeleteKey(std::string_view section, std::string_view ident)
  {
    const std::size_t header = FindSection(section);
    // A missing section and a missing key both end as npos, so one test serves for the two.
    const std::size_t key = header == npos ? npos : FindKey(header, ident);
    if (key == npos)
      return false;
    FLines.erase(FLines.begin() + static_cast<std::ptrdiff_t>(key));
    return true;
  }

  void Save() const
  {
    std::string text;
    // Lines are joined with the platform's line break, the last one included, whatever breaks the
    // file had before.
    for (const std::string& line : FLines) {
      text += line;
      text += Platform::sLineBreak;
    }
    TEncodingPtr encoding = FEncoding;
    bool writeByteOrderMark = FWriteByteOrderMark;
    TFileWriter::SaveBytesToFile(FFileName, TFileWriter::EncodeReadableText(text, encoding, writeByteOrderMark));
  }

private:
  static constexpr std::size_t npos = std::string::npos;

  static std::string_view SectionName(std::string_view line)
  {
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[' || line.back() != ']')
      return {};
    return Trim(line.substr(1, line.size() - 2));
  }

  std::size_t FindSection(std::string_view section) const
  {
    // The test for "[" is needed besides the name: SectionName gives an empty text for ordinary
    // lines, and these would otherwise match a search for the section with the empty name.
    for (std::size_t i = 0; i < FLines.size(); ++i)
      if (Trim(FLines[i]).starts_with('[') && Platform::SameName(SectionName(FLines[i]), section))
        return i;
    return npos;
  }

  std::size_t SectionEnd(std::size_t header) const
  {
    // The result is one past the section's last line, and the number of lines when no other header
    // follows.
    std::size_t end = header + 1;
    while (end < FLines.size() && !Trim(FLines[end]).starts_with('['))
      ++end;
    return end;
  }

  // The last line of the section naming ident, as the reader takes the last.
  std::size_t FindKey(std::size_t header, std::string_view ident) const
  {
    std::size_t found = npos;
    for (std::size_t i = header + 1; i < SectionEnd(header); ++i) {
      // Lines are skipped and names cut as in SetStrings, so that the line changed is one the
      // reader takes for ident. A line without "=" matches by its whole text, and Write then turns
      // it into name=value.
      const std::string_view line = Trim(FLines[i]);
      if (line.empty() || line.front() == ';')
        continue;
      const std::size_t equals = line.find('=');
      const std::string_view name = equals == std::string_view::npos ? line : TrimRight(line.substr(0, equals));
      if (Platform::SameName(name, ident))
        found = i;
    }
    return found;
  }

  std::string FFileName;
  std::vector<std::string> FLines;
  // These two defaults hold for a file that does not exist yet; loading replaces them by what was
  // detected.
  const Platform::TEncoding* FEncoding = Platform::TEncoding::UTF8();
  bool FWriteByteOrderMark = true;
};

} // namespace

template <class Change>
void TIniFile::Modify(Change&& change)
{
  // Each change is a full cycle of loading, editing and saving. When change returns false nothing
  // is saved, so the file is not rewritten. Errors from any of the steps, CheckWritable's
  // included, leave as EIniFileException with the file's name.
  try {
    TIniLines lines(FileName());
    if (change(lines))
      lines.Save();
  } catch (const std::exception& e) {
    throw EIniFileException("Unable to write to " + FileName() + ": " + e.what());
  }
}

std::string TIniFile::ReadString(std::string_view section, std::string_view ident, std::string_view defaultValue)
{
  return Current().ReadString(section, ident, defaultValue);
}

void TIniFile::WriteString(std::string_view section, std::string_view ident, std::string_view value)
{
  // Always true, so the file is saved even when the value was the same before.
  Modify([&](TIniLines& lines) {
    lines.Write(section, ident, value);
    return true;
  });
}

void TIniFile::ReadSection(std::string_view section, Platform::TStringList& strings)
{
  Current().ReadSection(section, strings);
}

void TIniFile::ReadSections(Platform::TStringList& strings)
{
  Current().ReadSections(strings);
}

void TIniFile::ReadSectionValues(std::string_view section, Platform::TStringList& strings)
{
  Current().ReadSectionValues(section, strings);
}

void TIniFile::EraseSection(std::string_view section)
{
  // False for an unknown section, so erasing from a missing file does not create one.
  Modify([&](TIniLines& lines) { return lines.EraseSection(section); });
}

void TIniFile::DeleteKey(std::string_view section, std::string_view ident)
{
  Modify([&](TIniLines& lines) { return lines.DeleteKey(section, ident); });
}

void TIniFile::UpdateFile()
{
  // Every change is on disk already.
}

} // namespace Kavlo
