/*
 * Keeps strings with attached objects in one vector and looks texts up by binary search when
 * sorted, through hash maps when hashed, and otherwise by a scan from the front. Comparison and
 * hash keys both follow FCaseSensitive, so a change of it affects order and keys alike. The maps
 * are rebuilt by the first lookup that finds FHashValid false, and edits of texts or order call
 * Changed. A sorted list takes new items only through Add and AddObject, which choose the place.
 * Line texts, delimited texts and name-value pairs are other forms of the same items.
 */
#include "Platform/Kavlo.Platform.StringList.h"

#include "Platform/Kavlo.Platform.NameCompare.h"

#include <algorithm>

namespace Kavlo::Platform {

std::string_view TStringList::NamePart(std::string_view item) const
{
  // The first separator counts: with "=", a=b=c has the name a. An item without one gives the same
  // empty name as "=x", so lookups by name test for the separator themselves.
  const std::size_t separator = item.find(FNameValueSeparator);
  return separator == std::string_view::npos ? std::string_view() : item.substr(0, separator);
}

void TStringList::CheckIndex(int index) const
{
  if (index < 0 || index >= Count())
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

int TStringList::CompareStrings(std::string_view a, std::string_view b) const
{
  if (FCaseSensitive)
    return a.compare(b);
  return CompareNames(a, b);
}

std::string TStringList::HashKey(std::string_view text) const
{
  // Texts that CompareStrings finds equal need equal keys, or a hashed list would find other items
  // than a scanned one.
  return FCaseSensitive ? std::string(text) : FoldName(text);
}

void TStringList::RebuildHashes() const
{
  FValueHash.clear();
  FNameHash.clear();
  for (int i = 0; i < Count(); ++i) {
    const std::string& text = FItems[static_cast<std::size_t>(i)].Text;
    // try_emplace keeps the index already stored for a repeated key, so a hashed lookup gives the
    // first match, as the scan does.
    FValueHash.try_emplace(HashKey(text), i);
    // An item without a separator has no name and must not answer a lookup of the empty name.
    if (text.find(FNameValueSeparator) != std::string::npos)
      FNameHash.try_emplace(HashKey(NamePart(text)), i);
  }
  FHashValid = true;
}

const std::string& TStringList::Strings(int index) const
{
  CheckIndex(index);
  return FItems[static_cast<std::size_t>(index)].Text;
}

void TStringList::SetString(int index, std::string text)
{
  // A text put at a chosen index could break the order that Find relies on.
  if (FSorted)
    throw EStringListError("Operation not allowed on sorted list");
  CheckIndex(index);
  FItems[static_cast<std::size_t>(index)].Text = std::move(text);
  Changed();
}

const IInterfacePtr& TStringList::Objects(int index) const
{
  CheckIndex(index);
  return FItems[static_cast<std::size_t>(index)].Object;
}

void TStringList::SetObject(int index, IInterfacePtr object)
{
  CheckIndex(index);
  FItems[static_cast<std::size_t>(index)].Object = std::move(object);
}

int TStringList::Add(std::string text)
{
  return AddObject(std::move(text), nullptr);
}

int TStringList::AddObject(std::string text, IInterfacePtr object)
{
  return AddSortedOrAppend(std::move(text), std::move(object));
}

int TStringList::AddSortedOrAppend(std::string text, IInterfacePtr object)
{
  // An unsorted list keeps this index and appends. In a sorted one Find replaces it with the place
  // to insert at, even when the text is not found.
  int index = Count();
  if (FSorted && Find(text, index)) {
    // The item already there stays with its own object, and the new object is dropped. With
    // dupAccept the code goes on and inserts before the first equal item.
    if (FDuplicates == TDuplicates::dupIgnore)
      return index;
    if (FDuplicates == TDuplicates::dupError)
      throw EStringListError("String list does not allow duplicates");
  }
  FItems.insert(FItems.begin() + index, TItem{std::move(text), std::move(object)});
  Changed();
  return index;
}

void TStringList::Insert(int index, std::string text)
{
  InsertObject(index, std::move(text), nullptr);
}

void TStringList::InsertObject(int index, std::string text, IInterfacePtr object)
{
  if (FSorted)
    throw EStringListError("Operation not allowed on sorted list");
  // Unlike in CheckIndex, Count() itself is valid here and appends.
  if (index < 0 || index > Count())
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
  FItems.insert(FItems.begin() + index, TItem{std::move(text), std::move(object)});
  Changed();
}

void TStringList::Delete(int index)
{
  CheckIndex(index);
  FItems.erase(FItems.begin() + index);
  Changed();
}

void TStringList::Clear()
{
  // Release the objects after the list is empty, so a destructor that looks
  // at the list sees a consistent one.
  std::vector<TItem> released;
  released.swap(FItems);
  Changed();
}

void TStringList::Exchange(int index1, int index2)
{
  CheckIndex(index1);
  CheckIndex(index2);
  std::swap(FItems[static_cast<std::size_t>(index1)], FItems[static_cast<std::size_t>(index2)]);
  Changed();
}

void TStringList::Move(int currentIndex, int newIndex)
{
  if (currentIndex == newIndex)
    return;
  CheckIndex(currentIndex);
  CheckIndex(newIndex);
  TItem item = std::move(FItems[static_cast<std::size_t>(currentIndex)]);
  FItems.erase(FItems.begin() + currentIndex);
  // newIndex is the item's final index, counted after the removal: moving 0 to 2 in a b c d gives
  // b c a d.
  FItems.insert(FItems.begin() + newIndex, std::move(item));
  Changed();
}

int TStringList::IndexOf(std::string_view text) const
{
  // Sorting goes before hashing: a list with both set is searched by Find.
  if (FSorted) {
    int index;
    return Find(text, index) ? index : -1;
  }
  if (FHashed) {
    // The maps are built on demand, so even this const lookup may write to the list's state.
    if (!FHashValid)
      RebuildHashes();
    const auto found = FValueHash.find(HashKey(text));
    return found == FValueHash.end() ? -1 : found->second;
  }
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(FItems[static_cast<std::size_t>(i)].Text, text) == 0)
      return i;
  return -1;
}

int TStringList::IndexOfName(std::string_view name) const
{
  // Sorting does not help here, since the order is that of whole items and not of names; a list
  // that is not hashed is scanned.
  if (FHashed) {
    if (!FHashValid)
      RebuildHashes();
    const auto found = FNameHash.find(HashKey(name));
    return found == FNameHash.end() ? -1 : found->second;
  }
  for (int i = 0; i < Count(); ++i) {
    const std::string& text = FItems[static_cast<std::size_t>(i)].Text;
    if (text.find(FNameValueSeparator) != std::string::npos && CompareStrings(NamePart(text), name) == 0)
      return i;
  }
  return -1;
}

int TStringList::IndexOfObject(const IInterface* object) const
{
  // Compares identity, not content; null finds the first item without an object.
  for (int i = 0; i < Count(); ++i)
    if (FItems[static_cast<std::size_t>(i)].Object.get() == object)
      return i;
  return -1;
}

bool TStringList::Find(std::string_view text, int& index) const
{
  int low = 0;
  int high = Count() - 1;
  bool found = false;
  // Needs items ordered by CompareStrings. Looking for b in a, c: the middle is 0 and a is less,
  // so low becomes 1; then c is greater, so high becomes 0, and index 1 is where b belongs.
  while (low <= high) {
    const int middle = (low + high) / 2;
    const int comparison = CompareStrings(FItems[static_cast<std::size_t>(middle)].Text, text);
    if (comparison < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
      if (comparison == 0) {
        found = true;
        // high is already middle - 1, so this ends the loop with index on the match. With
        // dupAccept the search goes on to the left and ends at the first of the equal items.
        if (FDuplicates != TDuplicates::dupAccept)
          low = middle;
      }
    }
  }
  index = low;
  return found;
}

void TStringList::Sort()
{
  // Stable, so items that compare equal, such as b and B without case sensitivity, keep their
  // relative order.
  std::stable_sort(FItems.begin(), FItems.end(),
                   [this](const TItem& a, const TItem& b) { return CompareStrings(a.Text, b.Text) < 0; });
  Changed();
}

void TStringList::SetSorted(bool sorted)
{
  // Only the change to sorted needs a sort; turning it off leaves the items in their present
  // order.
  if (sorted && !FSorted)
    Sort();
  FSorted = sorted;
}

void TStringList::SetCaseSensitive(bool caseSensitive)
{
  if (caseSensitive == FCaseSensitive)
    return;
  FCaseSensitive = caseSensitive;
  Changed();
  // The old order need not hold under the new comparison, and Find would then miss items.
  if (FSorted)
    Sort();
}

std::string TStringList::Text() const
{
  std::string text;
  for (const TItem& item : FItems) {
    text += item.Text;
    text += FLineBreak;
  }
  return text;
}

void TStringList::SetText(std::string_view text)
{
  Clear();
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos)
      end = text.size();
    Add(std::string(text.substr(start, end - start)));
    // A "\r\n" pair is one break, while "\r" or "\n" alone is one each: "a\r\n\nb" gives a, an
    // empty item and b. A break at the very end adds no item.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
      ++end;
    start = end + 1;
  }
}

std::string TStringList::DelimitedText(char delimiter) const
{
  if (FItems.size() == 1 && FItems.front().Text.empty())
    return std::string(2, FQuoteChar); // nothing at all would read back as no item
  std::string text;
  for (const TItem& item : FItems) {
    // Compares addresses, not texts, so a later item equal to the first still gets its delimiter.
    if (&item != &FItems.front())
      text += delimiter;
    // An empty item after a white-space delimiter is quoted too: stores that
    // trim values would lose it at the end.
    const bool quote = (item.Text.empty() && static_cast<unsigned char>(delimiter) <= ' ') ||
      std::ranges::any_of(item.Text, [this, delimiter](char c) {
                         return c == delimiter || c == FQuoteChar || static_cast<unsigned char>(c) <= ' ';
                       });
    if (!quote) {
      text += item.Text;
      continue;
    }
    text += FQuoteChar;
    for (const char c : item.Text) {
      // A quote character inside the item is doubled, which SetDelimitedText reads back as one.
      if (c == FQuoteChar)
        text += FQuoteChar;
      text += c;
    }
    text += FQuoteChar;
  }
  return text;
}

void TStringList::SetDelimitedText(std::string_view text, char delimiter)
{
  Clear();
  const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  // White space between items, not counting a white-space delimiter.
  const auto skipBlanks = [&](std::size_t& position) {
    // With a tab as delimiter, spaces are skipped but tabs are not, so empty items between tabs
    // survive.
    while (position < text.size() && isBlank(text[position]) && text[position] != delimiter)
      ++position;
  };
  std::size_t position = 0;
  skipBlanks(position);
  while (position < text.size()) {
    std::string item;
    if (text[position] == FQuoteChar) {
      ++position;
      // A doubled quote character adds one to the item and a single one closes it; without a
      // closing one the item runs to the end of the text.
      while (position < text.size()) {
        if (text[position] == FQuoteChar) {
          if (position + 1 < text.size() && text[position + 1] == FQuoteChar) {
            item += FQuoteChar;
            position += 2;
            continue;
          }
          ++position;
          break;
        }
        item += text[position++];
      }
    } else {
      // White space ends an unquoted item just as the delimiter does: "a b,c" with a comma gives
      // a, b and c. At a delimiter nothing is taken, so "a,,b" has an empty item in the middle.
      while (position < text.size() && text[position] != delimiter && !isBlank(text[position]))
        item += text[position++];
    }
    Add(std::move(item));
    skipBlanks(position);
    if (position < text.size() && text[position] == delimiter) {
      ++position;
      skipBlanks(position);
      if (position == text.size())
        Add(""); // a final delimiter ends an empty item
    }
  }
}

std::string TStringList::Names(int index) const
{
  return std::string(NamePart(Strings(index)));
}

std::string TStringList::ValueFromIndex(int index) const
{
  const std::string& text = Strings(index);
  const std::size_t separator = text.find(FNameValueSeparator);
  return separator == std::string::npos ? std::string() : text.substr(separator + 1);
}

void TStringList::SetValueFromIndex(int index, std::string_view value)
{
  // An empty value removes the whole item, and the items after it move down by one.
  if (value.empty()) {
    Delete(index);
    return;
  }
  SetString(index, Names(index) + FNameValueSeparator + std::string(value));
}

void TStringList::SetNameValueSeparator(char separator)
{
  FNameValueSeparator = separator;
  // Names are cut at the separator, so name keys made with the old one no longer hold.
  Changed();
}

std::string TStringList::Values(std::string_view name) const
{
  const int index = IndexOfName(name);
  // A missing name and a name with an empty value give the same result; IndexOfName tells them
  // apart.
  return index < 0 ? std::string() : ValueFromIndex(index);
}

void TStringList::SetValue(std::string_view name, std::string_view value)
{
  const int index = IndexOfName(name);
  // An empty value deletes the name's first item, or does nothing when there is none.
  if (value.empty()) {
    if (index >= 0)
      Delete(index);
    return;
  }
  std::string item = std::string(name) + FNameValueSeparator + std::string(value);
  // Add follows a sorted list's order and duplicate rule, whereas replacing an item there raises
  // in SetString.
  if (index < 0)
    Add(std::move(item));
  else
    SetString(index, std::move(item));
}

} // namespace Kavlo::Platform
