#pragma once

#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.h"

#include <memory>
#include <string>

namespace Kavlo::Platform {
class TStringList;
}

namespace Kavlo {

// The script object of a string list: its methods Add, Clear, Delete,
// IndexOf, IndexOfName and Insert, its properties Text, Count, Delimiter,
// DelimitedText, CommaText, LineBreak, QuoteChar and NameValueSeparator,
// and the indexed properties Strings (the default member), Values, Names
// and ValueFromIndex. It holds the list, which lives as long as a script
// holds the object (or the list's owner does).
class TStrings_Wrapper : public TBaseWrapper
{
public:
  // A new, empty list (what scripts construct).
  TStrings_Wrapper();
  explicit TStrings_Wrapper(std::shared_ptr<Platform::TStringList> strings);
  static const TClassMeta& ClassMeta();

  Platform::TStringList& Strings() { return *FStrings; }

  int Add(const std::string& text);
  void Clear();
  void Delete(int index);
  int IndexOf(const std::string& text);
  int IndexOfName(const std::string& name);
  void Insert(int index, const std::string& text);

  std::string GetText();
  void SetText(const std::string& value);
  int GetCount();
  std::string GetDelimiter();
  void SetDelimiter(const std::string& value);
  std::string GetDelimitedText();
  void SetDelimitedText(const std::string& value);
  std::string GetCommaText();
  void SetCommaText(const std::string& value);
  std::string GetLineBreak();
  void SetLineBreak(const std::string& value);
  std::string GetQuoteChar();
  void SetQuoteChar(const std::string& value);
  std::string GetNameValueSeparator();
  void SetNameValueSeparator(const std::string& value);

private:
  const std::shared_ptr<Platform::TStringList> FStrings;
};

// Registers the string-list script object and its indexed properties, and
// lets scripts construct string lists; later calls do nothing.
void RegisterWrappers();

} // namespace Kavlo
