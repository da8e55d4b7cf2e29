#pragma once

#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.Interface.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Kavlo::Platform {

// The line break of the text forms the engine writes.
inline constexpr std::string_view sLineBreak = "\r\n";

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class KAVLO_API EStringListError : public Exception
{
public:
  using Exception::Exception;
};

// The host runtime's string list: an ordered list of strings, each with an
// optional object, optionally kept sorted. Comparisons ignore case unless
// CaseSensitive is set; "name=value" items are reachable by name (the
// separator is NameValueSeparator, "=" unless set).
class KAVLO_API TStringList
{
public:
  // hashed: IndexOf and IndexOfName answer from hash tables.
  // An index outside 0..Count()-1 raises EStringListError in every method
  // that takes one.
  explicit TStringList(bool hashed = false) : FHashed(hashed) {}

  // The number of items. Never raises.
  int Count() const { return static_cast<int>(FItems.size()); }
  // The item's text; SetString raises EStringListError on a sorted list.
  const std::string& Strings(int index) const;
  void SetString(int index, std::string text);
  // The object of the item (nullptr when it has none).
  const IInterfacePtr& Objects(int index) const;
  void SetObject(int index, IInterfacePtr object);

  // Appends, or inserts in order on a sorted list; the item's index. A
  // duplicate in a sorted list is skipped (dupIgnore, answering the existing
  // index), added (dupAccept) or raises EStringListError (dupError).
  int Add(std::string text);
  int AddObject(std::string text, IInterfacePtr object);
  // At index (Count() appends); raises EStringListError on a sorted list.
  void Insert(int index, std::string text);
  void InsertObject(int index, std::string text, IInterfacePtr object);
  // Removes one item, or every one.
  void Delete(int index);
  void Clear();
  // Swaps two items; moves one item to another index.
  void Exchange(int index1, int index2);
  void Move(int currentIndex, int newIndex);

  // The first item with that text, that name, or that object; -1 when none.
  // Never raise.
  int IndexOf(std::string_view text) const;
  int IndexOfName(std::string_view name) const;
  int IndexOfObject(const IInterface* object) const;
  // Binary search of a sorted list: true and the index when found, else the
  // index where the text would be inserted.
  bool Find(std::string_view text, int& index) const;
  // Sorts the items (by the list's comparison); SetSorted(true) sorts too.
  void Sort();

  // Plain settings; setting the comparison or sortedness keeps the list in
  // order. None raises.
  bool Sorted() const { return FSorted; }
  void SetSorted(bool sorted);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates duplicates) { FDuplicates = duplicates; }
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool caseSensitive);

  // Every item followed by LineBreak.
  std::string Text() const;
  // Replaces the items by the lines of text (CR LF, LF or CR end a line).
  void SetText(std::string_view text);

  // The items separated by commas; an item holding a blank, a comma, a
  // quote or a control character is put in double quotes (quotes doubled),
  // and so is a lone empty item.
  std::string CommaText() const { return DelimitedText(','); }
  // Replaces the items by those of comma text: items end at a comma or at
  // white space outside double quotes; "" inside quotes is one quote; a
  // final comma is followed by an empty item.
  void SetCommaText(std::string_view text) { SetDelimitedText(text, ','); }
  // The same with another delimiter, which may itself be white space (a
  // tab): it then separates items, other white space is skipped, and empty
  // items are quoted as well. Items are quoted with QuoteChar.
  std::string DelimitedText(char delimiter) const;
  void SetDelimitedText(std::string_view text, char delimiter);
  // The same with the list's own Delimiter.
  std::string DelimitedText() const { return DelimitedText(FDelimiter); }
  void SetDelimitedText(std::string_view text) { SetDelimitedText(text, FDelimiter); }

  // The name and value parts of an item ("" without separator), and the value
  // of the first item of that name ("" when none).
  std::string Names(int index) const;
  std::string ValueFromIndex(int index) const;
  std::string Values(std::string_view name) const;
  // Sets the value of name; an empty value deletes the item.
  void SetValue(std::string_view name, std::string_view value);
  // Sets the value part of the item at index; an empty value deletes it.
  void SetValueFromIndex(int index, std::string_view value);

  // The texts the list's text forms are made of.
  const std::string& LineBreak() const { return FLineBreak; }
  void SetLineBreak(std::string lineBreak) { FLineBreak = std::move(lineBreak); }
  char NameValueSeparator() const { return FNameValueSeparator; }
  void SetNameValueSeparator(char separator);
  char Delimiter() const { return FDelimiter; }
  void SetDelimiter(char delimiter) { FDelimiter = delimiter; }
  char QuoteChar() const { return FQuoteChar; }
  void SetQuoteChar(char quoteChar) { FQuoteChar = quoteChar; }

private:
  struct TItem
  {
    std::string Text;
    IInterfacePtr Object;
  };

  void CheckIndex(int index) const;
  // The name of a "name=value" item; empty for an item without separator.
  std::string_view NamePart(std::string_view item) const;
  int CompareStrings(std::string_view a, std::string_view b) const;
  std::string HashKey(std::string_view text) const;
  void Changed() { FHashValid = false; }
  void RebuildHashes() const;
  int AddSortedOrAppend(std::string text, IInterfacePtr object);

  std::vector<TItem> FItems;
  bool FSorted = false;
  bool FCaseSensitive = false;
  TDuplicates FDuplicates = TDuplicates::dupIgnore;
  std::string FLineBreak{sLineBreak};
  char FNameValueSeparator = '=';
  char FDelimiter = ',';
  char FQuoteChar = '"';
  const bool FHashed;
  mutable bool FHashValid = false;
  mutable std::unordered_map<std::string, int> FValueHash; // first index of each key
  mutable std::unordered_map<std::string, int> FNameHash;
};

} // namespace Kavlo::Platform
