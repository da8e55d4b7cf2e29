/*
 * Gives scripts the RegExp object and its Match results on top of the engine's own regular
 * expressions. The RegExp object keeps the pattern and options, compiles them when Test, Execute
 * or Replace first needs them, and drops the compiled form when an option is assigned. Execute
 * copies each match into a Match object by way of DataOf, and Replace builds each replacement
 * through Expand. The text is UTF-8 and the matcher counts code points from 1, while scripts see
 * UTF-16 units from 0, so positions and lengths are converted on the way out.
 */
#include "Core/Scripting/VBScript/Kavlo.Core.Scripting.VBScript.RegExp.h"

#include "Core/Scripting/VBScript/Kavlo.Core.Scripting.VBScript.Collection.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.RegEx.h"
#include "Platform/Kavlo.Platform.Utf8.h"
#include "VBScript/Kavlo.VBScript.Conversions.h"
#include "VBScript/Kavlo.VBScript.Errors.h"
#include "VBScript/Kavlo.VBScript.HostObjects.h"

#include <vector>

namespace Kavlo {

using namespace Platform;
using VBScript::CheckArgCount;
using VBScript::IsPut;
using VBScript::RaiseRuntimeError;
using VBScript::TAutomationObject;

namespace {

// One match: its text, where it starts (UTF-16 units from 0) and its
// groups' texts (Empty for a group that took no part).
struct TMatchData
{
  std::string Value;
  std::int32_t FirstIndex = 0;
  std::int32_t Length = 0;
  std::vector<Variant> SubMatches;
};

// Value is the default member, so a Match used as a plain value gives its text.
enum class TMatchMember : DISPID { Value = DISPID_VALUE, FirstIndex = 1, Length, SubMatches };

constexpr TScriptMember MatchMembers[] = {
  ScriptProperty("value", TMatchMember::Value),
  ScriptProperty("firstindex", TMatchMember::FirstIndex),
  ScriptProperty("length", TMatchMember::Length),
  ScriptProperty("submatches", TMatchMember::SubMatches),
};
const TScriptMemberTable MatchMemberTable("VBScript.RegExp Match", MatchMembers);

// A Match: Value (default), FirstIndex, Length, SubMatches.
class TMatchObject : public TAutomationObject
{
public:
  explicit TMatchObject(TMatchData data) : FData(std::move(data)) {}
  std::string TypeName() const override { return "IMatch2"; }

protected:
  const TScriptMemberTable& MemberTable() const override { return MatchMemberTable; }
  Variant CallMember(DISPID member, TDispatchFlags flags, std::span<Variant> args) override
  {
    if (IsPut(flags))
      RaiseRuntimeError(VBScript::reNoSuchMember);
    CheckArgCount(args, 0, 0);
    switch (static_cast<TMatchMember>(member)) {
    case TMatchMember::Value:
      return Variant(FData.Value);
    case TMatchMember::FirstIndex:
      return Variant(FData.FirstIndex);
    case TMatchMember::Length:
      return Variant(FData.Length);
    case TMatchMember::SubMatches:
    default:
      // Each read builds a new collection from a copy of the groups, so FData stays as it was.
      return Variant(NewVBScriptCollection("ISubMatches", FData.SubMatches));
    }
  }

private:
  TMatchData FData;
};

// UTF-16 units before the code point with 0-based index `codePoints`.
std::int32_t Utf16Offset(std::string_view text, std::size_t codePoints)
{
  // Takes two steps, code points to bytes and bytes to UTF-16 units. For an emoji outside the
  // basic plane followed by "x", index 1 is byte 4 and gives offset 2, as the emoji takes a
  // surrogate pair.
  const std::size_t bytes = Utf8ByteOffset(text, codePoints);
  return static_cast<std::int32_t>(Utf8ToUtf16(text.substr(0, bytes)).size());
}

// Copies everything out of the match, so that a Match object does not depend on the input text or
// on the matcher's state.
TMatchData DataOf(std::string_view input, IMatch& match)
{
  TMatchData data;
  data.Value = match.Value();
  // The matcher's index starts at 1, the offset at 0.
  data.FirstIndex = Utf16Offset(input, static_cast<std::size_t>(match.Index() - 1));
  data.Length = static_cast<std::int32_t>(Utf8ToUtf16(data.Value).size());
  const auto groups = match.Groups();
  // Group 0 is the whole match, which Value already holds, so the groups start at 1.
  for (int i = 1; i < groups->Count(); ++i) {
    const IGroupPtr group = groups->Item(i);
    data.SubMatches.push_back(group && group->Success() ? Variant(group->Value()) : Variant());
  }
  return data;
}

// The replacement text for one match: $& the match, $` the text before,
// $' the text after, $n and $nn a group, $$ a dollar; anything else as
// written.
std::string Expand(std::string_view replacement, std::string_view input, IMatch& match)
{
  // The input is cut by bytes below, so the code point index becomes a byte offset; adding the
  // byte size of the value gives the end of the match.
  const std::size_t begin = Utf8ByteOffset(input, static_cast<std::size_t>(match.Index() - 1));
  const std::string value = match.Value();
  const auto groups = match.Groups();
  const int groupCount = groups->Count() - 1;
  std::string result;
  for (std::size_t i = 0; i < replacement.size(); ++i) {
    const char c = replacement[i];
    // A "$" at the very end has nothing to introduce and stays a plain character.
    if (c != '$' || i + 1 == replacement.size()) {
      result += c;
      continue;
    }
    const char next = replacement[i + 1];
    if (next == '$') {
      result += '$';
    } else if (next == '&') {
      result += value;
    } else if (next == '`') {
      result.append(input.substr(0, begin));
    } else if (next == '\'') {
      result.append(input.substr(begin + value.size()));
    } else if (next >= '0' && next <= '9') {
      int number = next - '0';
      std::size_t used = 1;
      // A second digit counts only if such a group exists: "$12" is group 12 when there are at
      // least 12 groups, but with 3 groups it is group 1 followed by the character "2".
      if (i + 2 < replacement.size() && replacement[i + 2] >= '0' && replacement[i + 2] <= '9' &&
          number * 10 + (replacement[i + 2] - '0') <= groupCount) {
        number = number * 10 + (replacement[i + 2] - '0');
        used = 2;
      }
      // For "$0" or a group that does not exist only the "$" is added here; the digits follow as
      // ordinary characters in the next rounds.
      if (number < 1 || number > groupCount) {
        result += c;
        continue;
      }
      const IGroupPtr group = groups->Item(number);
      // A group that took no part in the match adds nothing.
      if (group && group->Success())
        result += group->Value();
      // Skips the digits; the loop's own step skips the "$".
      i += used;
      continue;
    } else {
      result += c;
      continue;
    }
    // Skips the second character of the two-character forms $$, $&, $` and $'.
    ++i;
  }
  return result;
}

enum class TRegExpMember : DISPID { Pattern = 1, IgnoreCase, Global, Multiline, Test, Execute, Replace };

constexpr TScriptMember RegExpMembers[] = {
  ScriptProperty("pattern", TRegExpMember::Pattern), ScriptProperty("ignorecase", TRegExpMember::IgnoreCase),
  ScriptProperty("global", TRegExpMember::Global),   ScriptProperty("multiline", TRegExpMember::Multiline),
  ScriptMethod("test", TRegExpMember::Test),         ScriptMethod("execute", TRegExpMember::Execute),
  ScriptMethod("replace", TRegExpMember::Replace),
};
const TScriptMemberTable RegExpMemberTable("VBScript.RegExp", RegExpMembers);

class TRegExpObject : public TAutomationObject
{
public:
  std::string TypeName() const override { return "IRegExp2"; }

protected:
  const TScriptMemberTable& MemberTable() const override { return RegExpMemberTable; }

  // Wraps the real dispatch so that a matcher exception reaches the script as an error of its own
  // language, with the matcher's message kept in the text.
  Variant CallMember(DISPID member, TDispatchFlags flags, std::span<Variant> args) override
  {
    // A pattern that compiles fails to match only past the matcher's limits.
    try {
      return CallRegExpMember(member, flags, args);
    } catch (const ERegularExpressionError& error) {
      throw VBScript::EScriptError(VBScript::reExpressionTooComplex,
                                   "Expression too complex: the regular expression needs more steps than the "
                                   "matcher allows (" +
                                     error.Message() + ")",
                                   VBScript::RuntimeErrorSource);
    }
  }

private:
  Variant CallRegExpMember(DISPID member, TDispatchFlags flags, std::span<Variant> args)
  {
    switch (static_cast<TRegExpMember>(member)) {
    case TRegExpMember::Pattern:
      return Option(flags, args, FPattern);
    case TRegExpMember::IgnoreCase:
      return Option(flags, args, FIgnoreCase);
    case TRegExpMember::Global:
      return Option(flags, args, FGlobal);
    case TRegExpMember::Multiline:
      return Option(flags, args, FMultiline);
    case TRegExpMember::Test:
      CheckArgCount(args, 1, 1);
      return Variant(Expression()->IsMatch(VBScript::ToText(args[0])));
    case TRegExpMember::Execute:
      CheckArgCount(args, 1, 1);
      return Execute(VBScript::ToText(args[0]));
    case TRegExpMember::Replace:
    default:
      CheckArgCount(args, 2, 2);
      return Variant(Replace(VBScript::ToText(args[0]), ReplacementText(args[1])));
    }
  }

  // Reads or assigns one setting, depending on the call flags. T is bool for the switches and
  // std::string for the pattern, which selects the conversion at compile time.
  template <class T>
  Variant Option(TDispatchFlags flags, std::span<Variant> args, T& value)
  {
    if (!IsPut(flags)) {
      CheckArgCount(args, 0, 0);
      return Variant(value);
    }
    CheckArgCount(args, 1, 1);
    if constexpr (std::is_same_v<T, bool>)
      value = VBScript::ToBoolean(args[0]);
    else
      value = VBScript::ToText(args[0]);
    // The compiled form has the old settings built in, so it must go; Expression makes a new one
    // on next use. A value that fails to convert raises its error before this, leaving setting and
    // compiled form as they were.
    FExpression.reset();
    return Variant();
  }

  // The replacement as text; a Boolean gives its number ("-1" or "0").
  static std::string ReplacementText(const Variant& replacement)
  {
    if (replacement.VarType() == varBoolean)
      return replacement.OrdinalValue() != 0 ? "-1" : "0";
    return VBScript::ToText(replacement);
  }

  // The compiled pattern, made when first used. The empty pattern matches
  // the empty text at every position.
  IRegularExpressionPtr Expression()
  {
    if (FExpression)
      return FExpression;
    // Global is not among these options: it only decides how many matches Execute and Replace
    // take.
    RegExOptions options;
    if (FIgnoreCase)
      options.Include(RegExOption::IgnoreCase);
    if (FMultiline)
      options.Include(RegExOption::MultiLine);
    try {
      FExpression = RegEx::NewRegularExpression(FPattern.empty() ? "(?:)" : FPattern, options);
      // A match compiles the pattern: an error of the pattern shows here,
      // apart from those of later matches.
      FExpression->IsMatch("");
    } catch (const ERegularExpressionError&) {
      // A bad pattern therefore shows when the expression is first used, not when Pattern is
      // assigned.
      RaiseRuntimeError(VBScript::reRegExpSyntax);
    }
    return FExpression;
  }

  Variant Execute(const std::string& input)
  {
    std::vector<Variant> matches;
    // Without a match the loop does not run and the script gets an empty collection, not an error.
    for (IMatchPtr match = Expression()->Match(input); match && match->Success(); match = match->NextMatch()) {
      matches.emplace_back(IDispatchPtr(std::make_shared<TMatchObject>(DataOf(input, *match))));
      if (!FGlobal)
        break;
    }
    return Variant(NewVBScriptCollection("IMatchCollection2", std::move(matches)));
  }

  std::string Replace(const std::string& input, const std::string& replacement)
  {
    // A limit of -1 replaces all matches, 1 only the first. Expand gets the original input each
    // time, so $` and $' refer to the text before any replacement.
    return Expression()->Replace(
      input, [&](const IMatchPtr& match) { return Expand(replacement, input, *match); }, FGlobal ? -1 : 1);
  }

  // A new object starts with an empty pattern and all switches off, and can be used without
  // setting any of them.
  std::string FPattern;
  bool FIgnoreCase = false;
  bool FGlobal = false;
  bool FMultiline = false;
  IRegularExpressionPtr FExpression;
};

} // namespace

IDispatchPtr NewVBScriptRegExp()
{
  return std::make_shared<TRegExpObject>();
}

} // namespace Kavlo
