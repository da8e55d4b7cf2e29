/*
 * Builds a program's parameter text from a list of argument objects. Adding or inserting puts
 * shared arguments into one ordered vector, and the text is put together afresh on each request,
 * so later changes to an argument still show. Each argument renders and quotes itself, and the
 * command line only joins the results with the arguments' own separators. The log text takes the
 * same path with a flag that masks sensitive arguments. No null argument enters the list, which is
 * why the lookup and the joining use the entries unchecked.
 */
#include "Core/Process/Kavlo.Core.Process.CommandLine.Builder.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.Strings.h"

#include <algorithm>

namespace Kavlo {

namespace {

constexpr const char* Mask = "****";

// Characters the argument splitter acts on outside quotes.
bool NeedsQuotes(const std::string& text)
{
  return text.find_first_of(" \t\r\n\"'\\") != std::string::npos;
}

// Puts a backslash before each double quote and backslash, so that neither ends the quoted text
// nor swallows the next character: a"b becomes "a\"b".
std::string InDoubleQuotes(const std::string& text)
{
  std::string result = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\')
      result += '\\';
    result += c;
  }
  return result + "\"";
}

// Nothing can be escaped inside POSIX single quotes, so a single quote closes the quoted part,
// adds an escaped quote and opens a new part: it's becomes 'it'\''s'.
std::string InSingleQuotes(const std::string& text)
{
  std::string result = "'";
  for (const char c : text)
    result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return result + "'";
}

} // namespace

std::string QuoteArgument(const std::string& text, TQuoted quoted)
{
  // Returns before the stripping below, so a text under this rule keeps the quotes it came with.
  if (quoted == TQuoted::qtNone)
    return text;
  // Stripping first keeps a text that is already quoted from being quoted twice: "a b" under
  // qtSingle becomes 'a b'.
  const std::string stripped = StripQuotes(text);
  switch (quoted) {
  case TQuoted::qtSingle:
    return InSingleQuotes(stripped);
  case TQuoted::qtDouble:
    return InDoubleQuotes(stripped);
  case TQuoted::qtAutoSingle:
    return NeedsQuotes(stripped) ? InSingleQuotes(stripped) : stripped;
  // qtAutoDouble ends up here, as would a value outside the enum.
  default:
    return NeedsQuotes(stripped) ? InDoubleQuotes(stripped) : stripped;
  }
}

// TArgument

TArgument::TArgument(std::string name, std::string value, bool sensitive)
  : FName(std::move(name)), FValue(std::move(value)), FSensitive(sensitive)
{}

std::string TArgument::Text(bool masked) const
{
  // The mask applies only when both the caller asks for it and the argument is sensitive; a plain
  // argument reads the same in both texts.
  const bool hide = masked && FSensitive;
  // With a value, only the value is quoted and FQuoteName plays no part. Name --out, separator "="
  // and value a b under qtAutoDouble give --out="a b". An empty name drops the separator too.
  if (!FValue.empty())
    return FName + (FName.empty() ? "" : FNameValueSeparator) + QuoteArgument(hide ? Mask : FValue, FQuoted);
  // Without a value the name is all there is, so it is what a sensitive argument masks.
  const std::string name = hide ? Mask : FName;
  return FQuoteName ? QuoteArgument(name, FQuoted) : name;
}

// TCommandLine

const TClassMeta& TCommandLine::ClassMeta()
{
  // The static reference makes the registration run once, on the first call; later calls return
  // the same description.
  static const TClassMeta& meta = TClassBuilder<TCommandLine>("TCommandLine", nullptr)
                                    .ExposeMethods(TExposeRule{false, true, true, ""})
                                    .Method("RemoveArgument", &TCommandLine::RemoveArgument)
                                    .Method("RemoveArgument2", &TCommandLine::RemoveArgument2)
                                    .Method("RemoveArgumentByName", &TCommandLine::RemoveArgument2)
                                    .Method("GetArgument", &TCommandLine::GetArgument)
                                    .Method("GetArgumentByName", &TCommandLine::GetArgumentByName)
                                    .Method("AddArgument", &TCommandLine::AddArgument)
                                    .Method("AddPasswordArgument", &TCommandLine::AddPasswordArgument)
                                    .Register();
  return meta;
}

// Copies the current default separators into the argument, so changing a default later affects
// only arguments created afterwards. The caller has to put the result into the list.
IArgumentPtr TCommandLine::NewArgument(const std::string& name, const std::string& value, TQuoted quoted,
                                       bool sensitive) const
{
  auto argument = std::make_shared<TArgument>(name, value, sensitive);
  argument->SetNameSep(FDefaultValueSeparator);
  argument->SetQuoted(quoted);
  argument->SetSep(FDefaultArgumentSeparator);
  return argument;
}

IArgumentPtr TCommandLine::AddArgument(const std::string& name, const std::string& value, TQuoted quoted)
{
  return FArguments.emplace_back(NewArgument(name, value, quoted, false));
}

IArgumentPtr TCommandLine::AddPasswordArgument(const std::string& name, const std::string& value, TQuoted quoted)
{
  return FArguments.emplace_back(NewArgument(name, value, quoted, true));
}

void TCommandLine::RemoveArgument(const IArgumentPtr& arg)
{
  // Compares pointers, not names or values, so an equal-looking argument stays. If the same object
  // was inserted twice, only its first entry goes. An unknown or null argument changes nothing.
  const auto found = std::find(FArguments.begin(), FArguments.end(), arg);
  if (found != FArguments.end())
    FArguments.erase(found);
}

void TCommandLine::RemoveArgument2(const std::string& argName)
{
  // Removes just the first argument of that name; a second one with the same name needs another
  // call.
  if (const IArgumentPtr found = GetArgumentByName(argName))
    RemoveArgument(found);
}

IArgumentPtr TCommandLine::GetArgument(int index)
{
  if (index < 0 || index >= GetCount())
    return nullptr;
  return FArguments[static_cast<std::size_t>(index)];
}

IArgumentPtr TCommandLine::GetArgumentByName(const std::string& name)
{
  // The comparison is exact and case-sensitive, and the name must include any dashes the argument
  // was added with.
  const auto found = std::find_if(FArguments.begin(), FArguments.end(),
                                  [&name](const IArgumentPtr& argument) { return argument->GetName() == name; });
  return found == FArguments.end() ? nullptr : *found;
}

IArgumentPtr TCommandLine::AddAt(const IArgumentPtr& anchor, std::size_t offset, const std::string& name,
                                 const std::string& value, TQuoted quoted)
{
  // A name lookup that failed arrives here as a null anchor and is treated like an anchor that is
  // not in the list.
  const auto found = anchor ? std::find(FArguments.begin(), FArguments.end(), anchor) : FArguments.end();
  if (found == FArguments.end())
    return nullptr;
  const IArgumentPtr argument = NewArgument(name, value, quoted, false);
  // Offset 0 puts the argument before the anchor and 1 after it. For the last of three arguments,
  // offset 1 gives index 3, the end, where insert appends. The insertion may invalidate found, so
  // it is not used again.
  FArguments.insert(found + static_cast<std::ptrdiff_t>(offset), argument);
  return argument;
}

// Unlike AddAt, this takes an existing argument as it is, with its own separators and quoting. The
// list shares the object and does not check whether it already holds it.
bool TCommandLine::InsertAt(const IArgumentPtr& newArg, const IArgumentPtr& anchor, std::size_t offset)
{
  const auto found = anchor ? std::find(FArguments.begin(), FArguments.end(), anchor) : FArguments.end();
  // Refusing a null argument here keeps the list free of null entries, which GetArgumentByName and
  // Text dereference.
  if (!newArg || found == FArguments.end())
    return false;
  FArguments.insert(found + static_cast<std::ptrdiff_t>(offset), newArg);
  return true;
}

IArgumentPtr TCommandLine::AddArgumentBefore(const IArgumentPtr& arg, const std::string& name, const std::string& value,
                                             TQuoted quoted)
{
  return AddAt(arg, 0, name, value, quoted);
}

IArgumentPtr TCommandLine::AddArgumentBefore(const std::string& argName, const std::string& name,
                                             const std::string& value, TQuoted quoted)
{
  return AddAt(GetArgumentByName(argName), 0, name, value, quoted);
}

IArgumentPtr TCommandLine::AddArgumentAfter(const IArgumentPtr& arg, const std::string& name, const std::string& value,
                                            TQuoted quoted)
{
  return AddAt(arg, 1, name, value, quoted);
}

IArgumentPtr TCommandLine::AddArgumentAfter(const std::string& argName, const std::string& name,
                                            const std::string& value, TQuoted quoted)
{
  return AddAt(GetArgumentByName(argName), 1, name, value, quoted);
}

bool TCommandLine::InsertArgumentBefore(const IArgumentPtr& newArg, const IArgumentPtr& beforeArg)
{
  return InsertAt(newArg, beforeArg, 0);
}

bool TCommandLine::InsertArgumentBefore(const IArgumentPtr& newArg, const std::string& beforeArgName)
{
  return InsertAt(newArg, GetArgumentByName(beforeArgName), 0);
}

bool TCommandLine::InsertArgumentAfter(const IArgumentPtr& newArg, const IArgumentPtr& afterArg)
{
  return InsertAt(newArg, afterArg, 1);
}

bool TCommandLine::InsertArgumentAfter(const IArgumentPtr& newArg, const std::string& afterArgName)
{
  return InsertAt(newArg, GetArgumentByName(afterArgName), 1);
}

std::string TCommandLine::Text(bool masked) const
{
  std::string text;
  for (std::size_t i = 0; i < FArguments.size(); ++i) {
    text += masked ? FArguments[i]->GetAsLogString() : FArguments[i]->GetAsString();
    // Each separator belongs to the argument before it, and the last one is left out: -a and -b
    // with the separator " " give "-a -b" with no trailing blank.
    if (i + 1 < FArguments.size())
      text += FArguments[i]->GetSep();
  }
  return text;
}

} // namespace Kavlo
