/*
 * Decides which entries of a file-set search stay: by text in the file, by path, attributes, date
 * or size. A filter whose text may hold expressions expands it in Prepare, and TestMatch then
 * works on the expanded form, so Prepare comes first. Text search reads a file block by block and
 * matches it in the encoding its first bytes show. The list keeps its filters in order and makes
 * new ones by type name through the registry, whose tables of filter classes and editing frames
 * share one lock. A type has to be registered before it can be made by name.
 */
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Filters.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Kavlo.Core.ScriptingService.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.List.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Search.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.RegEx.h"
#include "Platform/Kavlo.Platform.DateTimeText.h"
#include "Platform/Kavlo.Platform.Encoding.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.Text.h"
#include "Platform/Kavlo.Platform.Utf8.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Kavlo {

namespace {

constexpr char16_t FoldAscii(char16_t c)
{
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

bool SameAsciiFolded(char a, char b)
{
  return FoldAscii(static_cast<unsigned char>(a)) == FoldAscii(static_cast<unsigned char>(b));
}

// Whether text contains sub, exactly or with ASCII letters folded.
bool ContainsText(std::string_view text, std::string_view sub, bool caseSensitive)
{
  if (caseSensitive)
    return text.find(sub) != std::string_view::npos;
  return std::search(text.begin(), text.end(), sub.begin(), sub.end(), SameAsciiFolded) != text.end();
}

// Looks for any of a few needles in a stream of code units fed block by
// block; units are bytes of 8-bit text or UTF-16 code units.
class TBlockSearch
{
public:
  TBlockSearch(std::vector<std::u16string> needles, bool caseSensitive)
    : FNeedles(std::move(needles)), FCaseSensitive(caseSensitive)
  {
    for (std::u16string& needle : FNeedles) {
      Fold(needle);
      // One unit less than the longest needle is all that must be kept between blocks. Needles
      // must not be empty, or the subtraction would wrap; TZBFileSetFilterContains answers an
      // empty text before a search starts.
      FKeep = std::max(FKeep, needle.size() - 1);
    }
  }

  // True once a needle was seen.
  bool Feed(std::u16string_view units)
  {
    const std::size_t start = FWindow.size();
    FWindow.append(units);
    Fold(FWindow, start);
    for (const std::u16string& needle : FNeedles)
      if (FWindow.find(needle) != std::u16string::npos)
        return true;
    // Keeps just enough for a match cut by the block's end. With the needle "abcd" FKeep is 3: if
    // a block ends in "ab" and the next begins with "cd", the window still holds "ab" and the
    // match is found.
    if (FWindow.size() > FKeep)
      FWindow.erase(0, FWindow.size() - FKeep);
    return false;
  }

private:
  void Fold(std::u16string& units, std::size_t from = 0) const
  {
    if (!FCaseSensitive)
      std::transform(units.begin() + static_cast<std::ptrdiff_t>(from), units.end(),
                     units.begin() + static_cast<std::ptrdiff_t>(from), FoldAscii);
  }

  std::vector<std::u16string> FNeedles;
  bool FCaseSensitive;
  std::size_t FKeep = 0;
  std::u16string FWindow;
};

std::u16string BytesAsUnits(std::string_view bytes)
{
  std::u16string units(bytes.size(), u'\0');
  // The step through unsigned char matters where char is signed: the byte 0xE9 has to become the
  // unit 0x00E9, not 0xFFE9.
  std::transform(bytes.begin(), bytes.end(), units.begin(),
                 [](char c) { return static_cast<char16_t>(static_cast<unsigned char>(c)); });
  return units;
}

// The ways text can be written in a file of the encoding: UTF-16 code units,
// or the UTF-8 bytes and, for 8-bit files of unknown encoding, the
// Windows-1252 bytes of a text that has them.
std::vector<std::u16string> NeedlesFor(const std::string& text, const Platform::TEncoding* encoding)
{
  using Platform::TEncoding;
  if (encoding &&
      (encoding->Kind() == TEncoding::TKind::Unicode || encoding->Kind() == TEncoding::TKind::BigEndianUnicode))
    return {Platform::Utf8ToUtf16(text)};
  std::vector<std::u16string> needles{BytesAsUnits(text)};
  if (!encoding) {
    const std::string ansi = TEncoding::ANSI()->GetBytes(text);
    // Adds the Windows-1252 form only if it differs and survives the way back. "é" is C3 A9 in
    // UTF-8 and E9 in Windows-1252, so both are searched; a text with a character the code page
    // lacks would come back changed and gets no second needle.
    if (ansi != text && TEncoding::ANSI()->GetString(ansi) == text)
      needles.push_back(BytesAsUnits(ansi));
  }
  return needles;
}

// Whether the file holds text, read in blocks; raises an Exception naming
// the file when it cannot be read.
bool FileContainsText(const std::string& fileName, const std::string& text, bool caseSensitive)
{
  // O_NONBLOCK keeps the open from waiting, for example on a pipe without a writer; for a regular
  // file it makes no difference. O_CLOEXEC keeps the handle out of programs started meanwhile.
  const int handle = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (handle < 0)
    throw Exception("Cannot open " + fileName + " : " + std::strerror(errno));
  struct TCloser
  {
    int Handle;
    ~TCloser() { ::close(Handle); }
  } closer{handle};

  std::string block(64 * 1024, '\0');
  std::optional<TBlockSearch> search;
  const Platform::TEncoding* encoding = nullptr;
  std::string pending; // the odd byte of a UTF-16 unit cut at a block's end
  for (;;) {
    const ssize_t length = ::read(handle, block.data(), block.size());
    if (length < 0) {
      // A signal interrupted the read before any data came, so the same read is tried again.
      if (errno == EINTR)
        continue;
      throw Exception("Cannot read " + fileName + " : " + std::strerror(errno));
    }
    std::string_view bytes(block.data(), static_cast<std::size_t>(length));
    // Only the first block can carry the preamble, and the needles depend on the encoding it
    // shows, so the search is set up here and not before the loop. The preamble itself is cut off
    // and never searched.
    if (!search) {
      std::size_t preamble = 0;
      encoding = Platform::EncodingOfPreamble(bytes, preamble);
      bytes.remove_prefix(preamble);
      search.emplace(NeedlesFor(text, encoding), caseSensitive);
    }
    if (length == 0)
      return false;
    if (encoding && encoding->Kind() != Platform::TEncoding::TKind::UTF8) {
      // A read may end in the middle of a unit. With 5 bytes pending, 2 units are formed, 4 bytes
      // are erased and the fifth waits for the next block. An odd byte left at the end of the file
      // is ignored.
      pending.append(bytes);
      const bool bigEndian = encoding->Kind() == Platform::TEncoding::TKind::BigEndianUnicode;
      std::u16string units(pending.size() / 2, u'\0');
      for (std::size_t i = 0; i < units.size(); ++i) {
        const auto first = static_cast<unsigned char>(pending[2 * i]);
        const auto second = static_cast<unsigned char>(pending[2 * i + 1]);
        // The bytes 00 41 form the unit 0x0041, "A", in big-endian order; little-endian text holds
        // the same letter as 41 00.
        units[i] = static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
      }
      pending.erase(0, units.size() * 2);
      if (search->Feed(units))
        return true;
    } else if (search->Feed(BytesAsUnits(bytes))) {
      return true;
    }
  }
}

// The expanded text of a filter: through the action, or as written.
bool ExpandFilterText(const IZBActionInternalPtr& action, const std::string& label, const std::string& text,
                      std::string& expanded)
{
  if (!action) {
    expanded = text;
    return true;
  }
  return action->TryExpandExpression(label, text, expanded, false);
}

} // namespace

const TClassMeta& TZBFileSetFilterBase::ClassMeta()
{
  static const TClassMeta& meta =
    TClassBuilder<TZBFileSetFilterBase>("TZBFileSetFilterBase", &TZBFileSetFilter::ClassMeta())
      .Property("FilterTypeName", &TZBFileSetFilterBase::GetTypeName)
      .NotStored()
      .Register();
  return meta;
}

// Contains

const TClassMeta& TZBFileSetFilterContains::ClassMeta()
{
  static const TClassMeta& meta =
    TClassBuilder<TZBFileSetFilterContains>("TZBFileSetFilterContains", &TZBFileSetFilterBase::ClassMeta())
      .SerializeAs("fileset.filter.contains")
      .Property("CompareText", &TZBFileSetFilterContains::GetCompareText, &TZBFileSetFilterContains::SetCompareText)
      .Property("CaseSensitive", &TZBFileSetFilterContains::GetCaseSensitive,
                &TZBFileSetFilterContains::SetCaseSensitive)
      .Register();
  return meta;
}

bool TZBFileSetFilterContains::Prepare(const IZBActionInternalPtr& action)
{
  // Kept as a reference that may expire, which TestMatch locks when it has a warning to send; the
  // filter does not keep the action alive.
  FAction = action;
  return ExpandFilterText(action, "FilterContains, Search Text", FCompareText, FExpandedCompareText);
}

bool TZBFileSetFilterContains::TestMatch(const TFileSetSearchRec& entry, const std::string& directory)
{
  // An empty text takes everything, directories too, and keeps an empty needle away from the block
  // search.
  if (FExpandedCompareText.empty())
    return true;
  // Only regular files hold text; a pipe or a device could block or never end.
  if ((entry.Attr & (faDirectory | faSysFile)) != 0)
    return false;
  // A file that cannot be opened or read is refused with a warning, so that one such file does not
  // end the whole search.
  try {
    return FileContainsText(directory + entry.Name, FExpandedCompareText, FCaseSensitive);
  } catch (const Exception& error) {
    if (const IZBActionInternalPtr action = FAction.lock())
      action->SendMessage("Skipping unreadable file: " + error.Message(), TStatusTag::Warning);
    return false;
  }
}

// Path Contains

const TClassMeta& TZBFileSetFilterPathContains::ClassMeta()
{
  static const TClassMeta& meta =
    TClassBuilder<TZBFileSetFilterPathContains>("TZBFileSetFilterPathContains", &TZBFileSetFilterBase::ClassMeta())
      .SerializeAs("fileset.filter.pathcontains")
      .Property("CompareText", &TZBFileSetFilterPathContains::GetCompareText,
                &TZBFileSetFilterPathContains::SetCompareText)
      .Property("CaseSensitive", &TZBFileSetFilterPathContains::GetCaseSensitive,
                &TZBFileSetFilterPathContains::SetCaseSensitive)
      .Property("IsRegExp", &TZBFileSetFilterPathContains::GetIsRegExp, &TZBFileSetFilterPathContains::SetIsRegexp)
      .Register();
  return meta;
}

bool TZBFileSetFilterPathContains::Prepare(const IZBActionInternalPtr& action)
{
  // The expanded text may differ from the last run, so the compiled expression is dropped and
  // TestMatch builds it anew.
  FRegEx.reset();
  return ExpandFilterText(action, "FilterContains, Search Text", FCompareText, FExpandedCompareText);
}

void TZBFileSetFilterPathContains::SetCaseSensitive(bool value)
{
  FCaseSensitive = value;
  // Case sensitivity is built into the compiled expression, so a change needs a new one.
  FRegEx.reset();
}

bool TZBFileSetFilterPathContains::TestMatch(const TFileSetSearchRec& entry, const std::string& directory)
{
  if (FExpandedCompareText.empty())
    return true;
  // The test sees the whole path, not just the part below the base directory, so a plain text that
  // occurs in the base directory's own path takes every entry.
  const std::string path = directory + entry.Name;
  if (!FIsRegExp)
    return ContainsText(path, FExpandedCompareText, FCaseSensitive);
  if (!FRegEx) {
    RegExOptions options;
    if (!FCaseSensitive)
      options.Include(RegExOption::IgnoreCase);
    FRegEx = RegEx::NewRegularExpression(FExpandedCompareText, options);
  }
  return FRegEx->IsMatch(path);
}

// Attributes

const TClassMeta& TZBFileSetFilterAttribs::ClassMeta()
{
  static const TClassMeta& meta =
    TClassBuilder<TZBFileSetFilterAttribs>("TZBFileSetFilterAttribs", &TZBFileSetFilterBase::ClassMeta())
      .SerializeAs("fileset.filter.attribs")
      .Property("Attribs", &TZBFileSetFilterAttribs::GetAttribs, &TZBFileSetFilterAttribs::SetAttribs)
      .Register();
  return meta;
}

namespace {

// The letter of each position of an attribute text and the bit it tests.
struct TAttribPosition
{
  char Letter;
  std::uint32_t Bit;
};
// The order gives each letter its place in the attribute text: read-only, system, hidden, archive.
// SetAttribs and TestMatch both depend on it.
constexpr TAttribPosition AttribPositions[] = {{'r', faReadOnly}, {'s', faSysFile}, {'h', faHidden}, {'a', faArchive}};

} // namespace

void TZBFileSetFilterAttribs::SetAttribs(const std::string& value)
{
  // Puts the letters in fixed places whatever their order, keeps their case and drops other
  // characters: "aRH" becomes "R.Ha". Of a letter given twice the last one counts.
  std::string attribs = "....";
  for (const char c : value)
    for (std::size_t i = 0; i < std::size(AttribPositions); ++i)
      if (static_cast<char>(FoldAscii(static_cast<unsigned char>(c))) == AttribPositions[i].Letter)
        attribs[i] = c;
  FAttribs = attribs;
}

bool TZBFileSetFilterAttribs::TestMatch(const TFileSetSearchRec& entry, const std::string&)
{
  for (std::size_t i = 0; i < FAttribs.size() && i < std::size(AttribPositions); ++i) {
    const char c = FAttribs[i];
    const bool set = (entry.Attr & AttribPositions[i].Bit) != 0;
    // A capital asks for the attribute to be set, a small letter for it to be clear, and a dot
    // does not care. "R..a" takes read-only entries without the archive bit.
    if ((c >= 'A' && c <= 'Z' && !set) || (c >= 'a' && c <= 'z' && set))
      return false;
  }
  return true;
}

// Date/Time

const TClassMeta& TZBFileSetFilterDate::ClassMeta()
{
  static const TClassMeta& meta =
    TClassBuilder<TZBFileSetFilterDate>("TZBFileSetFilterDate", &TZBFileSetFilterBase::ClassMeta())
      .SerializeAs("fileset.filter.date")
      .DateTime("TheDateTime", &TZBFileSetFilterDate::GetTheDateTime, &TZBFileSetFilterDate::SetTheDateTime)
      .Property("TheDateTimeAsStr", &TZBFileSetFilterDate::GetTheDateTimeAsStr,
                &TZBFileSetFilterDate::SetTheDateTimeAsStr)
      .Property("When", &TZBFileSetFilterDate::GetWhen, &TZBFileSetFilterDate::SetWhen)
      .Property("Granularity", &TZBFileSetFilterDate::GetGranularity, &TZBFileSetFilterDate::SetGranularity)
      .Property("FileDateAttrib", &TZBFileSetFilterDate::GetFileDateAttrib, &TZBFileSetFilterDate::SetFileDateAttrib)
      .Register();
  return meta;
}

bool TZBFileSetFilterDate::Prepare(const IZBActionInternalPtr& action)
{
  // 0 means that no date came from the text; TestMatch then falls back to FTheDateTime.
  FExpandedDateTime = 0;
  const std::string trimmed(Platform::Trim(FTheDateTimeAsStr));
  if (action) {
    // A text that is just one variable, "%Start%" or "$(Start)", is looked up as "Start". If the
    // variable holds a date it is used directly, which spares the way through text and back; any
    // other kind of value goes on to normal expansion.
    if (const IMatchPtr reference =
          RegEx::Match(trimmed, "^(?:%|\\$\\()([^%.!)]+)(?:%|\\))$", {RegExOption::IgnoreCase});
        reference->Success()) {
      const Platform::Variant value = action->GetVariableValue(reference->Groups()->Item(1)->Value());
      if (value.VarType() == Platform::varDate) {
        FExpandedDateTime = value.AsDate();
        return true;
      }
    }
  }
  std::string text;
  if (!ExpandFilterText(action, "Date/Time as string", FTheDateTimeAsStr, text))
    return false;
  // No text is valid and leaves the date at 0, so that FTheDateTime is used.
  if (text.empty())
    return true;
  try {
    FExpandedDateTime = Platform::StrToDateTime(text);
  } catch (const Exception& error) {
    if (action)
      action->SendMessage("Error converting string to date/time: " + error.Message(), TStatusTag::Error);
    // False makes the file set's Prepare fail, and RefreshFileSet then raises an exception instead
    // of searching without the wanted date.
    return false;
  }
  if (action)
    action->SendMessage("Date filter using date: " + Platform::DateTimeToStr(FExpandedDateTime),
                        TStatusTag::Information);
  return true;
}

namespace {

// A date-time rounded to whole seconds, halves to even.
double ToWholeSeconds(double value)
{
  return std::nearbyint(value * Platform::SecsPerDay) / Platform::SecsPerDay;
}

double PackedDateOf(const std::optional<std::int64_t>& unixSeconds)
{
  // A time that is not known counts as -1, one day before date 0, so it lies earlier than ordinary
  // filter dates.
  return unixSeconds ? FileDateToDateTime(PackFileDate(*unixSeconds)) : -1.0;
}

int CompareDates(double a, double b)
{
  // Differences below one second count as equal, which absorbs the rounding errors of fractions of
  // a day.
  if (std::fabs(a - b) < 1.0 / Platform::SecsPerDay)
    return 0;
  return a > b ? 1 : -1;
}

} // namespace

bool TZBFileSetFilterDate::TestMatch(const TFileSetSearchRec& entry, const std::string&)
{
  // FGranularity is a tolerance in seconds on both sides. With 12:00:00 and 60 the window runs
  // from 11:59:00 to 12:01:00, so a file of 12:00:45 passes as before, after and equal alike,
  // while one of 12:05:00 passes only as after.
  const double when = FExpandedDateTime != 0 ? FExpandedDateTime : FTheDateTime;
  const double window = static_cast<double>(FGranularity) / Platform::SecsPerDay;
  const double lower = ToWholeSeconds(when - window);
  const double upper = ToWholeSeconds(when + window);
  double date = 0;
  switch (FFileDateAttrib) {
  case TFileDateAttrib::daCreated:
    date = PackedDateOf(entry.CreationTime);
    break;
  case TFileDateAttrib::daModified:
    date = FileDateToDateTime(entry.Time);
    break;
  case TFileDateAttrib::daAccessed:
    date = PackedDateOf(entry.LastAccessTime);
    break;
  }
  date = ToWholeSeconds(date);
  const bool notAfter = CompareDates(date, upper) <= 0;
  const bool notBefore = CompareDates(date, lower) >= 0;
  switch (FWhen) {
  case TFilterWhen::swBefore:
    return notAfter;
  case TFilterWhen::swAfter:
    return notBefore;
  case TFilterWhen::swEqual:
    return notAfter && notBefore;
  }
  return false;
}

// Size

const TClassMeta& TZBFileSetFilterSize::ClassMeta()
{
  static const TClassMeta& meta =
    TClassBuilder<TZBFileSetFilterSize>("TZBFileSetFilterSize", &TZBFileSetFilterBase::ClassMeta())
      .SerializeAs("fileset.filter.size")
      .Property("Size", &TZBFileSetFilterSize::GetSize, &TZBFileSetFilterSize::SetSize)
      .Property("CompareBy", &TZBFileSetFilterSize::GetCompareBy, &TZBFileSetFilterSize::SetCompareBy)
      .Property("Units", &TZBFileSetFilterSize::GetUnits, &TZBFileSetFilterSize::SetUnits)
      .Register();
  return meta;
}

bool TZBFileSetFilterSize::TestMatch(const TFileSetSearchRec& entry, const std::string&)
{
  // The ordinal of FUnits says how often the size is divided by 1024, in floating point so that
  // fractions are kept: 1536 bytes with ordinal 1 give 1.5, which is more than 1 and not equal to
  // it.
  double value = static_cast<double>(entry.Size);
  for (int unit = 0; unit < static_cast<int>(FUnits); ++unit)
    value /= 1024;
  const double size = FSize;
  switch (FCompareBy) {
  case TSizeCompare::scLess:
    return value < size;
  case TSizeCompare::scMore:
    return value > size;
  case TSizeCompare::scEqual:
    return value == size;
  }
  return false;
}

// The list

const TClassMeta& TZBFileSetFilterList::ClassMeta()
{
  static const TClassMeta& meta =
    TClassBuilder<TZBFileSetFilterList>("TZBFileSetFilterList", &TSerializableObject::ClassMeta())
      .SerializeAs("fileset.filterlist")
      .Property("Count", &TZBFileSetFilterList::GetCount)
      .Method("AddFilter", &TZBFileSetFilterList::AddFilter)
      .Method("Clear", &TZBFileSetFilterList::Clear)
      .Method("Delete", &TZBFileSetFilterList::Delete)
      .Method("IndexOf", &TZBFileSetFilterList::IndexOf)
      .Method("GetFilter", &TZBFileSetFilterList::GetFilter)
      .Register();
  return meta;
}

namespace {

constexpr TScriptMethodEntry FilterListScriptMethods[] = {
  {"AddFilter"}, {"Clear"}, {"Delete"}, {"IndexOf"}, {"GetFilter"}};
const TScriptMethodTable FilterListScriptMethodTable(&TZBFileSetFilterList::ClassMeta, FilterListScriptMethods);

} // namespace

void TZBFileSetFilterList::RegisterScriptFunctions()
{
  FilterListScriptMethodTable.Register();
}

void TZBFileSetFilterList::RegisterTypes()
{
  TCoreIoCRegister::RegisterType<IZBFileSetFilterList, TZBFileSetFilterList>(false);
  TCoreIoCRegister::RegisterType<IZBFileSetFilterRegistry, TZBFileSetFilterRegistry>(true);
  TSerializationRegistry::RegisterClasses<TZBFileSetFilterList, TZBFileSetFilterContains, TZBFileSetFilterPathContains,
                                          TZBFileSetFilterAttribs, TZBFileSetFilterDate, TZBFileSetFilterSize>();
}

void TZBFileSetFilterList::RegisterFilterTypes()
{
  const IZBFileSetFilterRegistryPtr registry = TCoreFileSets::FilterRegistry();
  for (const TClassMeta* filterClass :
       {&TZBFileSetFilterContains::ClassMeta(), &TZBFileSetFilterPathContains::ClassMeta(),
        &TZBFileSetFilterAttribs::ClassMeta(), &TZBFileSetFilterDate::ClassMeta(), &TZBFileSetFilterSize::ClassMeta()})
    registry->RegisterFilter(filterClass);
}

IZBFileSetFilterPtr TZBFileSetFilterList::AddFileSetFilter(const IZBFileSetFilterPtr& filter)
{
  FFilters.push_back(filter);
  return filter;
}

IZBFileSetFilterPtr TZBFileSetFilterList::GetFileSetFilter(int index)
{
  return index >= 0 && index < GetCount() ? FFilters[static_cast<std::size_t>(index)] : nullptr;
}

void TZBFileSetFilterList::GetChildren(const TSerializeChildProc& proc)
{
  for (const IZBFileSetFilterPtr& filter : FFilters)
    if (const auto child = std::dynamic_pointer_cast<ISerializable>(filter))
      proc(child);
}

void TZBFileSetFilterList::AddChildObject(const ISerializablePtr& child)
{
  TSerializableObject::AddChildObject(child);
  // Loaded filters go in directly, without the registry, and keep the order in which they arrive.
  if (const auto filter = std::dynamic_pointer_cast<IZBFileSetFilter>(child))
    FFilters.push_back(filter);
}

IZBFileSetFilterPtr TZBFileSetFilterList::AddFilter(const std::string& typeName)
{
  const IZBFileSetFilterPtr filter = TCoreFileSets::FilterRegistry()->CreateFilter(typeName);
  // An unknown type name gives null and leaves the list as it was.
  return filter ? AddFileSetFilter(filter) : nullptr;
}

void TZBFileSetFilterList::Delete(int index)
{
  if (index >= 0 && index < GetCount())
    FFilters.erase(FFilters.begin() + index);
}

int TZBFileSetFilterList::IndexOf(const Platform::Variant& value)
{
  // A value that holds no filter gives null here and -1 in the end. The search compares pointers,
  // so another filter with the same settings is not found.
  const auto filter = std::dynamic_pointer_cast<IZBFileSetFilter>(ObjectOfScriptValue(value));
  const auto found = std::find(FFilters.begin(), FFilters.end(), filter);
  return filter && found != FFilters.end() ? static_cast<int>(found - FFilters.begin()) : -1;
}

// The registry

std::vector<TFileSetFilterType> TZBFileSetFilterRegistry::GetFilterTypes()
{
  std::lock_guard lock(FLock);
  // Returns a copy made under the lock, so callers can go through it while other threads register
  // types.
  return FFilters;
}

IZBFileSetFilterPtr TZBFileSetFilterRegistry::CreateFilter(const std::string& typeName)
{
  // Only the look-up needs the lock; the class pointer is copied out and the filter is created
  // after the lock is released, so its constructor does not run with the registry locked.
  TZBFileSetFilterClass filterClass = nullptr;
  {
    std::lock_guard lock(FLock);
    for (const TFileSetFilterType& type : FFilters)
      if (Platform::SameName(type.TypeName, typeName)) {
        filterClass = type.FilterClass;
        break;
      }
  }
  return filterClass ? std::dynamic_pointer_cast<IZBFileSetFilter>(filterClass->Create()) : nullptr;
}

TZBFileSetFilterFrameClass TZBFileSetFilterRegistry::GetFrameClass(const std::string& typeName)
{
  std::lock_guard lock(FLock);
  for (const auto& [name, frameClass] : FFrames)
    if (Platform::SameName(name, typeName))
      return frameClass;
  return nullptr;
}

namespace {

// The type name the class's filters answer. Raises EArgumentNilException,
// naming the registration, for no class, and Exception for a class that
// makes no filter.
std::string TypeNameOf(TZBFileSetFilterClass filterClass, const char* registration)
{
  if (!filterClass)
    throw Platform::EArgumentNilException(std::string(registration) + " needs a filter class");
  // The type name comes from an instance, so each registration makes one filter and throws it
  // away. Both callers do this before they take the lock.
  const auto filter = std::dynamic_pointer_cast<TZBFileSetFilter>(filterClass->Create());
  if (!filter)
    throw Exception("The class " + filterClass->Name() + " is not a file-set filter");
  return filter->GetTypeName();
}

} // namespace

void TZBFileSetFilterRegistry::RegisterFilter(TZBFileSetFilterClass filterClass)
{
  const std::string typeName = TypeNameOf(filterClass, "RegisterFilter");
  std::lock_guard lock(FLock);
  // The first registration of a name wins; a later one with the same name is ignored without an
  // error.
  if (std::none_of(FFilters.begin(), FFilters.end(),
                   [&](const TFileSetFilterType& type) { return Platform::SameName(type.TypeName, typeName); }))
    FFilters.push_back({typeName, filterClass});
}

void TZBFileSetFilterRegistry::RegisterFrame(TZBFileSetFilterClass filterClass, TZBFileSetFilterFrameClass frameClass)
{
  if (!frameClass)
    throw Platform::EArgumentNilException("RegisterFrame needs a frame class");
  const std::string typeName = TypeNameOf(filterClass, "RegisterFrame");
  std::lock_guard lock(FLock);
  // Frames are kept apart from the filter types, so a frame may be registered before its filter
  // is.
  if (std::none_of(FFrames.begin(), FFrames.end(),
                   [&](const auto& frame) { return Platform::SameName(frame.first, typeName); }))
    FFrames.emplace_back(typeName, frameClass);
}

} // namespace Kavlo
