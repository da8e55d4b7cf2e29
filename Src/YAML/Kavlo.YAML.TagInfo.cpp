/*
 * Builds tag descriptions from raw text or from known parts, and compares, ranks and validates
 * tags. ParseTag recognises the form by its opening characters and mostly hands over to the Create
 * functions, each of which fills in the original spelling, the resolved form, handle, suffix and
 * prefix. Equality and ordering work on the tag type and the resolved form, not on the original
 * spelling. Both ignore case for ASCII letters only.
 */
#include "YAML/Kavlo.YAML.TagInfo.h"

#include "Platform/Kavlo.Platform.Text.h"

namespace Kavlo::YAML {

namespace {

using Platform::Trim;

char LowerAscii(char c)
{
  // Works on ASCII alone, whatever the locale, so the bytes of multi-byte UTF-8 characters pass
  // unchanged.
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool IsTagNameChar(char c)
{
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

int PriorityRank(TYAMLTagType type)
{
  // A lower rank sorts first. Local, verbatim and unresolved tags share the last rank.
  switch (type) {
  case TYAMLTagType::ytStandard:
    return 0;
  case TYAMLTagType::ytGlobal:
    return 1;
  case TYAMLTagType::ytCustom:
    return 2;
  default:
    return 3;
  }
}

} // namespace

bool SameTextIgnoringCase(std::string_view a, std::string_view b)
{
  return CompareTextIgnoringCase(a, b) == 0;
}

int CompareTextIgnoringCase(std::string_view a, std::string_view b)
{
  const std::size_t count = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < count; ++i) {
    // Compared as unsigned so that bytes from 0x80 up sort after ASCII even where char is signed.
    const unsigned char x = static_cast<unsigned char>(LowerAscii(a[i]));
    const unsigned char y = static_cast<unsigned char>(LowerAscii(b[i]));
    if (x != y)
      return x < y ? -1 : 1;
  }
  // When one text is the beginning of the other, the shorter sorts first: "ab" comes before "abc".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

TYAMLTagInfo::TYAMLTagInfo(TYAMLTagType tagType, std::string originalText, std::string resolvedTag, std::string handle,
                           std::string suffix, std::string prefix)
  : FTagType(tagType),
    FOriginalText(std::move(originalText)),
    FResolvedTag(std::move(resolvedTag)),
    FHandle(std::move(handle)),
    FSuffix(std::move(suffix)),
    FPrefix(std::move(prefix))
{}

bool TYAMLTagInfo::AreEqual(const IYAMLTagInfoPtr& other) const
{
  // A null tag equals nothing. The type has to match as well, so a local "!x" and a verbatim
  // "!<!x>" differ although both resolve to "!x".
  return other && other->GetTagType() == FTagType && SameTextIgnoringCase(other->GetResolvedTag(), FResolvedTag);
}

std::string TYAMLTagInfo::ToString() const
{
  // Prefers the spelling as written, so a standard tag gives "!!str" and not its expanded form.
  return FOriginalText.empty() ? FResolvedTag : FOriginalText;
}

IYAMLTagInfoPtr TYAMLTagInfoFactory::CreateStandardTag(const std::string& name)
{
  const std::string prefix(StandardTagPrefix);
  return std::make_shared<TYAMLTagInfo>(TYAMLTagType::ytStandard, "!!" + name, prefix + name, "!!", name, prefix);
}

IYAMLTagInfoPtr TYAMLTagInfoFactory::CreateLocalTag(const std::string& name)
{
  // A local tag has no prefix to expand, so it resolves to its own spelling.
  return std::make_shared<TYAMLTagInfo>(TYAMLTagType::ytLocal, "!" + name, "!" + name, "!", name, "!");
}

IYAMLTagInfoPtr TYAMLTagInfoFactory::CreateCustomTag(const std::string& handle, const std::string& suffix,
                                                     const std::string& prefix)
{
  // With handle "!e!", suffix "item" and prefix "app:", the original text is "!e!item" and the
  // resolved tag "app:item".
  return std::make_shared<TYAMLTagInfo>(TYAMLTagType::ytCustom, handle + suffix, prefix + suffix, handle, suffix,
                                        prefix);
}

IYAMLTagInfoPtr TYAMLTagInfoFactory::CreateVerbatimTag(const std::string& uri)
{
  return std::make_shared<TYAMLTagInfo>(TYAMLTagType::ytVerbatim, "!<" + uri + ">", uri, "", "", "");
}

IYAMLTagInfoPtr TYAMLTagInfoFactory::CreateUnresolvedTag(const std::string& text)
{
  return std::make_shared<TYAMLTagInfo>(TYAMLTagType::ytUnresolved, text, "", "", "", "");
}

IYAMLTagInfoPtr TYAMLTagInfoFactory::ParseTag(std::string_view rawText)
{
  const std::string_view text = Trim(rawText);
  // Also guarantees a first character for the front() call further down.
  if (text.empty() || text == "?" || text == "!")
    return CreateUnresolvedTag(std::string(text));
  // Must come before the tests for "!", which would take the text for a local tag. "!<a:b>" has 6
  // characters, so 3 are taken from position 2, giving "a:b". The length test demands something
  // between the brackets; "!<>" ends up as a local tag.
  if (text.size() > 3 && text.starts_with("!<") && text.ends_with(">"))
    return CreateVerbatimTag(std::string(text.substr(2, text.size() - 3)));
  // Must precede the search for a second "!", which would find one at position 1 and make this a
  // custom tag.
  if (text.starts_with("!!"))
    return CreateStandardTag(std::string(text.substr(2)));
  if (text.front() == '!') {
    const std::size_t second = text.find('!', 1);
    if (second == std::string_view::npos)
      return CreateLocalTag(std::string(text.substr(1)));
    const std::string whole(text);
    // In "!e!item" the second "!" is at 2, so the handle is "!e!" and the suffix "item". No prefix
    // is known at this point, so the resolved tag is the text itself; CreateCustomTag is the way
    // to build one with its prefix applied.
    return std::make_shared<TYAMLTagInfo>(TYAMLTagType::ytCustom, whole, whole, whole.substr(0, second + 1),
                                          whole.substr(second + 1), "");
  }
  if (text.find(':') != std::string_view::npos) {
    const std::string whole(text);
    return std::make_shared<TYAMLTagInfo>(TYAMLTagType::ytGlobal, whole, whole, "", "", "");
  }
  return CreateUnresolvedTag(std::string(text));
}

IYAMLTagInfoPtr TYAMLTagInfoFactory::CreateFromText(std::string_view text, std::string_view)
{
  return ParseTag(text);
}

bool TYAMLTagInfoFactory::IsValidTagHandle(std::string_view handle)
{
  // Two characters are the minimum, so "!" fails while "!!" passes with nothing between the marks.
  // "!e!" is valid, "!a.b!" is not because of the point.
  if (handle.size() < 2 || handle.front() != '!' || handle.back() != '!')
    return false;
  for (const char c : handle.substr(1, handle.size() - 2))
    if (!IsTagNameChar(c))
      return false;
  return true;
}

bool TYAMLTagInfoFactory::IsValidTagSuffix(std::string_view suffix)
{
  if (suffix.empty())
    return false;
  for (const char c : suffix) {
    const bool letterOrDigit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    // "%" is accepted as a plain character; the digits of an escape are not checked. "!" is not in
    // the list, so a suffix cannot contain another handle.
    if (!letterOrDigit && std::string_view("%-./:@_~").find(c) == std::string_view::npos)
      return false;
  }
  return true;
}

bool TYAMLTagInfoFactory::IsValidTagURI(std::string_view uri)
{
  return uri.find(':') != std::string_view::npos;
}

int TYAMLTagInfoFactory::CompareTagsByPriority(const IYAMLTagInfoPtr& tag1, const IYAMLTagInfoPtr& tag2)
{
  // Both tags must be non-null. The result is -1, 0 or 1, and 0 does not imply AreEqual: types
  // sharing the last rank compare as 0 when their resolved tags match.
  const int rank1 = PriorityRank(tag1->GetTagType());
  const int rank2 = PriorityRank(tag2->GetTagType());
  if (rank1 != rank2)
    return rank1 < rank2 ? -1 : 1;
  return CompareTextIgnoringCase(tag1->GetResolvedTag(), tag2->GetResolvedTag());
}

std::string TYAMLTagInfoFactory::GetStandardTagType(const std::string& name)
{
  // Expects the name without "!!" and in exact case. Short and long names lead to one result, so
  // "int" and "integer" both give "integer".
  if (name == "str" || name == "string")
    return "string";
  if (name == "int" || name == "integer")
    return "integer";
  if (name == "float" || name == "real")
    return "float";
  if (name == "bool" || name == "boolean")
    return "boolean";
  if (name == "null")
    return "null";
  if (name == "seq")
    return "sequence";
  if (name == "map")
    return "mapping";
  if (name == "set")
    return "set";
  if (name == "timestamp")
    return "timestamp";
  // An unknown name comes back unchanged, so the result may lie outside the types listed above.
  return name;
}

} // namespace Kavlo::YAML
