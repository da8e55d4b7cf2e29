/*
 * Offers a file set to expressions as named members: its count, its joined file list and single
 * file names. TryGetMember takes two forms. The plain names AllFiles and File give a function that
 * receives its arguments later, while a name with options inside it, such as "File0:quote=double",
 * is parsed at once into text. The function form raises Exception for an unknown quote or
 * separator, where the inline form falls back to none. The file set pointer is used without a
 * test, so it must not be null.
 */
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Descriptor.h"

#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Boolean.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Integer.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Text.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Interfaces.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.StringTokeniser.h"
#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <array>
#include <optional>
#include <utility>

namespace Kavlo {

namespace {

constexpr std::array<std::pair<const char*, TFileSetQuoteType>, 3> QuoteNames{{
  {"double", TFileSetQuoteType::qtDouble},
  {"single", TFileSetQuoteType::qtSingle},
  {"none", TFileSetQuoteType::qtNone},
}};

constexpr std::array<std::pair<const char*, TFileSetSepType>, 9> SeparatorNames{{
  {"crlf", TFileSetSepType::spCRLF},
  {"cr", TFileSetSepType::spCR},
  {"lf", TFileSetSepType::spLF},
  {"comma", TFileSetSepType::spComma},
  {"space", TFileSetSepType::spSpace},
  {"tab", TFileSetSepType::spTab},
  {"colon", TFileSetSepType::spColon},
  {"semicolon", TFileSetSepType::spSemiColon},
  {"none", TFileSetSepType::spNone},
}};

// An unknown name gives nullopt and leaves the response to the caller: the functions raise an
// error, while ApplyOptions settles for none.
template <class T, std::size_t N>
std::optional<T> Lookup(const std::array<std::pair<const char*, T>, N>& names, const std::string& name)
{
  for (const auto& [text, value] : names)
    if (name == text)
      return value;
  return std::nullopt;
}

// Serves single names only. For joined lists the file set gets the quote type and does the quoting
// itself.
std::string Quoted(const std::string& fileName, TFileSetQuoteType quoting)
{
  switch (quoting) {
  case TFileSetQuoteType::qtDouble:
    return '"' + fileName + '"';
  case TFileSetQuoteType::qtSingle:
    return '\'' + fileName + '\'';
  case TFileSetQuoteType::qtNone:
    break;
  }
  return fileName;
}

// The index a parameter names; -1 for a text that is no integer.
int IndexOf(const std::string& parameter)
{
  // For example, "2" gives 2 and "abc" gives -1, so callers test for -1 and need not catch an
  // exception.
  return Platform::StrToIntDef(parameter, -1);
}

// Takes the parameter as text so that the message shows what was written, such as "abc", and not
// the -1 it was turned into.
[[noreturn]] void RaiseIndex(int count, const std::string& parameter)
{
  throw Exception("Invalid FileSet index. The fileset contains [" + std::to_string(count) +
                  "] items, the requested index [" + parameter + "] is invalid.");
}

TDescriptorValue AllFiles(IZBFileSet& fileSet, const std::vector<std::string>& parameters)
{
  if (parameters.size() > 2)
    throw Exception("No known definition of AllFiles takes [" + std::to_string(parameters.size()) +
                    "] argument(s). AllFiles function is defined as AllFiles(quoteChr : TFileSetQuoteType = None; "
                    "sepType: TFileSetSepType = None).");
  // The file set's own output settings are the defaults, replaced from left to right: no argument
  // keeps both, one changes the quoting, two change both. A separator therefore cannot be given
  // without a quote type.
  TFileSetQuoteType quoting = fileSet.GetOutputQuoting();
  TFileSetSepType separator = fileSet.GetOutputSeparator();
  if (!parameters.empty()) {
    const auto quote = Lookup(QuoteNames, parameters[0]);
    if (!quote)
      throw Exception("Invalid FileSet quote type. AllFiles accepts 'double, single, or none', the requested quote "
                      "type [" +
                      parameters[0] + "] is invalid.");
    quoting = *quote;
  }
  if (parameters.size() > 1) {
    const auto sep = Lookup(SeparatorNames, parameters[1]);
    if (!sep)
      throw Exception("Invalid FileSet seperator type. AllFiles accepts 'CRLF, CR, LF, Comma, Space, Tab, Colon, "
                      "SemiColon, or None', the requested seperator type [" +
                      parameters[1] + "] is invalid.");
    separator = *sep;
  }
  return TDescriptorValue(fileSet.GetFileListAsString(quoting, separator));
}

TDescriptorValue File(IZBFileSet& fileSet, const std::vector<std::string>& parameters)
{
  if (parameters.empty() || parameters.size() > 2)
    throw Exception("No known definition of File takes [" + std::to_string(parameters.size()) +
                    "] argument(s). File function is defined as File(fileIndex : integer; quoteChr : "
                    "TFileSetQuoteType = None).");
  const int count = fileSet.GetCount();
  const int index = IndexOf(parameters[0]);
  // With three files, "2" passes, while "3" and "abc" raise the error before GetFileName is asked.
  if (index == -1 || index >= count)
    RaiseIndex(count, parameters[0]);
  // Starts from no quotes and not from the file set's output quoting, unlike AllFiles and the
  // inline form.
  TFileSetQuoteType quoting = TFileSetQuoteType::qtNone;
  if (parameters.size() > 1) {
    const auto quote = Lookup(QuoteNames, parameters[1]);
    if (!quote)
      throw Exception("Invalid FileSet quote type. Files accepts 'double, single, or none', the requested quote "
                      "type [" +
                      parameters[1] + "] is invalid.");
    quoting = *quote;
  }
  return TDescriptorValue(Quoted(fileSet.GetFileName(index), quoting));
}

// Applies the ":key=value" pairs that follow; a value that names nothing
// sets none.
void ApplyOptions(IStringTokeniser& tokens, TFileSetQuoteType& quoting, TFileSetSepType& separator)
{
  // Without a colon there are no options, and the caller's settings stay. The first colon clears
  // both, so "AllFiles:sep=lf" gives no quotes even where the file set's output quoting is double.
  if (tokens.Token() != U':')
    return;
  quoting = TFileSetQuoteType::qtNone;
  separator = TFileSetSepType::spNone;
  // Each round uses up one pair and stops at the next colon. For ":quote=single:sep=tab" the first
  // round sets the quoting and the second the separator. The order is free, a repeated key takes
  // its last value, and an unknown key is passed over.
  while (tokens.Token() == U':') {
    tokens.NextToken();
    const std::string key = tokens.SkipToToken(U'=');
    // Tested because the text may run out before an equals sign is found.
    if (tokens.Token() == U'=')
      tokens.NextToken();
    const std::string value = tokens.SkipToToken(U':');
    if (key == "quote")
      quoting = Lookup(QuoteNames, value).value_or(TFileSetQuoteType::qtNone);
    else if (key == "sep")
      separator = Lookup(SeparatorNames, value).value_or(TFileSetSepType::spNone);
  }
}

} // namespace

TFileSetDescriptor::TFileSetDescriptor(std::shared_ptr<IZBFileSet> fileSet) : FFileSet(std::move(fileSet)) {}

std::string TFileSetDescriptor::GetObjectTypeName()
{
  return "fileset";
}

std::vector<std::string> TFileSetDescriptor::GetMemberNames()
{
  return {"Count", "IsEmpty", "AllFiles", "File"};
}

// Returns whether a descriptor was found. The plain names have to be compared before the inline
// form is tried, since "AllFiles" and "File" also contain the words that form searches for.
bool TFileSetDescriptor::TryGetMember(const std::string& name, IDescriptorPtr& descriptor)
{
  descriptor = nullptr;
  // The lambdas below capture this pointer by value, so a function descriptor keeps the file set
  // alive after this object is gone.
  const std::shared_ptr<IZBFileSet> fileSet = FFileSet;
  // Count and IsEmpty are worked out now, whereas the two functions read the file set each time
  // they are called.
  if (Platform::SameName(name, "Count"))
    descriptor = TIntegerDescriptor::Create(fileSet->GetCount());
  else if (Platform::SameName(name, "IsEmpty"))
    descriptor = TBooleanDescriptor::Create(fileSet->GetCount() == 0);
  // The functions read the file set itself: they need no parent value, which
  // would be the whole file list.
  else if (Platform::SameName(name, "AllFiles"))
    descriptor = std::make_shared<TFunctionDescriptor>(
      nullptr, "string", [fileSet](const TDescriptorValue&, const std::vector<std::string>& parameters) {
        return AllFiles(*fileSet, parameters);
      });
  else if (Platform::SameName(name, "File"))
    descriptor = std::make_shared<TFunctionDescriptor>(
      nullptr, "string", [fileSet](const TDescriptorValue&, const std::vector<std::string>& parameters) {
        return File(*fileSet, parameters);
      });
  else {
    // The upper-case copy serves only the search for the keyword; the tokeniser reads the name as
    // given.
    const std::string upper = Platform::Utf8UpperCase(name);
    const IStringTokeniserPtr tokens = CreateStringTokeniser(name);
    TFileSetQuoteType quoting = fileSet->GetOutputQuoting();
    TFileSetSepType separator = fileSet->GetOutputSeparator();
    // Has to come before the test for "FILE", which "ALLFILES" also contains.
    if (upper.find("ALLFILES") != std::string::npos) {
      // Brings the tokeniser to the first colon, where ApplyOptions expects to start.
      tokens->SkipToToken(U':');
      ApplyOptions(*tokens, quoting, separator);
      descriptor = TTextDescriptor::Create(fileSet->GetFileListAsString(quoting, separator));
    } else if (upper.find("FILE") != std::string::npos) {
      // Steps over the four letters of "File" to reach the index. In "File2:quote=double" the text
      // up to the colon is then "2", and the options follow.
      for (int i = 0; i < 4; ++i)
        tokens->NextToken();
      const std::string indexText = tokens->SkipToToken(U':');
      const int index = IndexOf(indexText);
      // An index that is no number or lies past the end leaves the descriptor null, so the member
      // counts as not found, where the File function would raise an error.
      if (index != -1 && index < fileSet->GetCount()) {
        ApplyOptions(*tokens, quoting, separator);
        descriptor = TTextDescriptor::Create(Quoted(fileSet->GetFileName(index), quoting));
      }
    }
  }
  return descriptor != nullptr;
}

// The bare file set reads as one unquoted name per line, whatever its output settings are.
TDescriptorValue TFileSetDescriptor::GetValue()
{
  return TDescriptorValue(FFileSet->GetFileListAsString(TFileSetQuoteType::qtNone, TFileSetSepType::spCRLF));
}

std::shared_ptr<IZBFileSet> TFileSetDescriptor::GetFileSet()
{
  return FFileSet;
}

} // namespace Kavlo
