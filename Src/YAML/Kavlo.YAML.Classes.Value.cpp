/*
 * Implements the scalar node, which keeps its content as text and reads it on request as a
 * Boolean, number, date or string. A tag given at construction is stored first and may then change
 * the type or reject the text. The typed readers check the value type and parse the text afresh on
 * each call, sharing static helpers that also work on bare text. Parent links come in two kinds, a
 * plain pointer for a node its parent holds and a weak reference for one it does not. The last
 * function searches a tree for a given container.
 */
#include "YAML/Kavlo.YAML.Classes.Value.h"

#include "Platform/Kavlo.Platform.Text.h"
#include "YAML/Kavlo.YAML.Numbers.h"
#include "YAML/Kavlo.YAML.TagInfo.h"
#include "YAML/Kavlo.YAML.Utils.h"

#include <cmath>
#include <limits>
#include <unordered_set>

namespace Kavlo::YAML {

namespace {

using Platform::Quoted;
using Platform::Trim;

// Reads the digits as a 32-bit pattern with a sign, so "7FFFFFFF" gives 2147483647 and "FFFFFFFF"
// gives -1. Leading zeros do no harm, since the value is limited and not the number of digits.
std::int64_t ReadHex32(std::string_view raw, std::string_view digits)
{
  std::uint64_t value = 0;
  if (digits.empty())
    RaiseInvalidInteger(raw);
  for (const char c : digits) {
    if (!TCharClassHelper::IsHexDigit(static_cast<unsigned char>(c)))
      RaiseInvalidInteger(raw);
    const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    value = value * 16 + static_cast<std::uint64_t>(digit);
    // Tested after every digit, so the 64-bit total can never overflow in the next multiplication.
    if (value > 0xFFFFFFFFu)
      RaiseInvalidInteger(raw);
  }
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// Octal or binary digits; a value beyond 64 bits raises instead of wrapping.
std::int64_t ReadRadix(std::string_view raw, std::string_view digits, int base, const char* kind)
{
  std::uint64_t value = 0;
  const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  for (const char c : digits) {
    if (c < '0' || c >= '0' + base)
      throw Exception(std::string("Invalid ") + kind + " digit \"" + c + "\" in value " + Quoted(raw));
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // This is value * base + digit > limit, rearranged so that the test itself cannot overflow.
    // The limit is the largest signed 64-bit number, so unlike hex digits these never give a
    // negative result.
    if (value > (limit - digit) / static_cast<std::uint64_t>(base))
      RaiseInvalidInteger(raw);
    value = value * static_cast<std::uint64_t>(base) + digit;
  }
  return static_cast<std::int64_t>(value);
}

// YAML's forms, and the platform's "NAN", "INF" and "-INF" that the
// library's own float texts use.
bool IsSpecialFloat(std::string_view text, double& value)
{
  // The dotted forms match in any case, the platform's words only exactly: ".NaN" is taken here,
  // while "nan" is left to the ordinary float parser.
  if (SameTextIgnoringCase(text, ".nan") || text == "NAN") {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  if (SameTextIgnoringCase(text, ".inf") || SameTextIgnoringCase(text, "+.inf") || text == "INF") {
    value = std::numeric_limits<double>::infinity();
    return true;
  }
  if (SameTextIgnoringCase(text, "-.inf") || text == "-INF") {
    value = -std::numeric_limits<double>::infinity();
    return true;
  }
  return false;
}

// Gives the getters something lasting to refer to when a node has no extras, as they return
// references.
const std::string& EmptyString()
{
  static const std::string empty;
  return empty;
}

} // namespace

// The tag and its parsed form must be in place before the conversion, which looks them up through
// IsTaggedAs. The conversion may replace the type passed in, and when it raises, no node comes
// into being.
TYAMLValue::TYAMLValue(TYAMLValue* parent, TYAMLValueType valueType, std::string&& rawValue, std::string_view tag)
  : FValueType(valueType), FRawValue(std::move(rawValue)), FParent(parent)
{
  if (!tag.empty()) {
    Extras().Tag = tag;
    FExtras->TagInfo = TYAMLTagInfoFactory::ParseTag(tag);
    ApplyTagConversion();
  }
}

TYAMLValue::TYAMLValue(TYAMLValue* parent, TYAMLValueType valueType, std::string&& rawValue,
                       const IYAMLTagInfoPtr& tagInfo)
  : FValueType(valueType), FRawValue(std::move(rawValue)), FParent(parent)
{
  if (tagInfo) {
    Extras().TagInfo = tagInfo;
    FExtras->Tag = tagInfo->GetOriginalText();
    ApplyTagConversion();
  }
}

// The holding parent comes first. A loose parent is reached through its weak reference, so the
// result is null once that parent is gone.
IYAMLValuePtr TYAMLValue::GetParent() const
{
  if (FParent)
    return FParent->LockSelf();
  if (FExtras)
    return FExtras->LooseParent.lock();
  return nullptr;
}

// The plain pointer is cleared because GetParent would otherwise prefer it, and because nobody
// would reset it when a parent that does not hold this node goes away.
void TYAMLValue::SetLooseParent(const IYAMLValuePtr& parent)
{
  FParent = nullptr;
  Extras().LooseParent = parent;
}

// A null child or a node of a foreign class fails the cast and gives null. The cast has to be
// dynamic, as IYAMLValue is a virtual base.
TYAMLValue* TYAMLValue::ChildLinkedHere(const IYAMLValuePtr& child) const
{
  auto* node = dynamic_cast<TYAMLValue*>(child.get());
  return node && node->FParent == this ? node : nullptr;
}

// A child whose link already names another collection keeps that link.
void TYAMLValue::UnlinkShared(const IYAMLValuePtr& child) const
{
  if (TYAMLValue* node = ChildLinkedHere(child))
    node->ClearParent();
}

void TYAMLValue::Loosen(const IYAMLValuePtr& child)
{
  if (TYAMLValue* node = ChildLinkedHere(child))
    node->SetLooseParent(SelfPtr());
}

IYAMLValuePtr TYAMLValue::SelfPtr()
{
  IYAMLValuePtr self = LockSelf();
  if (!self)
    throw std::bad_weak_ptr();
  return self;
}

// The node is built without a parent and linked afterwards, since the constructor would set the
// plain pointer, which only a collection holding the node would clear.
IYAMLValuePtr TYAMLValue::MakeLooseNull()
{
  auto node = std::make_shared<TYAMLValue>(nullptr, TYAMLValueType::vtNull, std::string(), std::string_view());
  node->SetLooseParent(SelfPtr());
  return node;
}

IYAMLValuePtr TYAMLValue::CreateNull()
{
  return std::make_shared<TYAMLValue>(nullptr, TYAMLValueType::vtNull, std::string(), std::string_view());
}

bool TYAMLValue::IsCollection(TYAMLValueType valueType)
{
  return valueType == TYAMLValueType::vtSequence || valueType == TYAMLValueType::vtMapping ||
    valueType == TYAMLValueType::vtSet;
}

bool TYAMLValue::IsScalar() const
{
  return !IsCollection(FValueType) && FValueType != TYAMLValueType::vtAlias;
}

// Either the resolved or the original text may match, in any case, so "!!INT" counts as "!!int".
// The plain tag text is used only where there is no parsed form.
bool TYAMLValue::IsTaggedAs(std::string_view shortForm) const
{
  if (FExtras && FExtras->TagInfo)
    return SameTextIgnoringCase(FExtras->TagInfo->GetResolvedTag(), shortForm) ||
      SameTextIgnoringCase(FExtras->TagInfo->GetOriginalText(), shortForm);
  return SameTextIgnoringCase(GetTag(), shortForm);
}

// Runs from the constructors only. The first matching tag sets the type, and a tag not listed here
// changes nothing. Numbers and dates are parsed just to prove that the text is valid: the results
// are dropped, the text stays as written and the As methods parse it again.
void TYAMLValue::ApplyTagConversion()
{
  const std::string quoted = Quoted(FRawValue);
  if (IsTaggedAs("!!str")) {
    FValueType = TYAMLValueType::vtString;
  } else if (IsTaggedAs("!!int")) {
    FValueType = TYAMLValueType::vtInteger;
    std::int32_t value;
    if (!TryYAMLStrToInt32(FRawValue, value))
      throw Exception("Invalid integer value " + quoted + " for !!int tag");
  } else if (IsTaggedAs("!!float")) {
    FValueType = TYAMLValueType::vtFloat;
    double value;
    if (!TryYAMLStrToFloat(FRawValue, value))
      throw Exception("Invalid float value " + quoted + " for !!float tag");
  } else if (IsTaggedAs("!!bool")) {
    FValueType = TYAMLValueType::vtBoolean;
    bool valid = false;
    // BooleanOf knows only the true words and reads the rest as false, so a misspelt word has to
    // be caught here.
    for (const char* word : {"true", "false", "yes", "no", "on", "off"})
      valid = valid || SameTextIgnoringCase(FRawValue, word);
    if (!valid)
      throw Exception("Invalid boolean value " + quoted + " for !!bool tag");
  } else if (IsTaggedAs("!!timestamp")) {
    FValueType = TYAMLValueType::vtTimestamp;
    try {
      TYAMLDateUtils::ISO8601StrToUTCDateTime(FRawValue);
    } catch (const Exception&) {
      throw Exception("Invalid timestamp value " + quoted + " for !!timestamp tag");
    }
  } else if (IsTaggedAs("!!null")) {
    FValueType = TYAMLValueType::vtNull;
    // A null keeps no text, whatever stood behind the tag.
    FRawValue.clear();
  }
}

IYAMLValuePtr TYAMLValue::GetValue(const std::string&)
{
  throw Exception("Cannot access Values on non-mapping type");
}

IYAMLValuePtr TYAMLValue::GetNodes(int)
{
  throw Exception("Cannot access Nodes on non-sequence type");
}

bool TYAMLValue::TryGetValue(const std::string&, IYAMLValuePtr& value)
{
  // Emptied before raising, so a caller that catches the exception is not left with an earlier
  // node.
  value.reset();
  throw Exception("Cannot access values on non-mapping type");
}

void TYAMLValue::VisitChildNodes(const std::function<void(const IYAMLValuePtr&)>&) const {}

// Any other text, the empty one included, reads as false.
bool TYAMLValue::BooleanOf(std::string_view raw)
{
  return SameTextIgnoringCase(raw, "true") || SameTextIgnoringCase(raw, "yes") || SameTextIgnoringCase(raw, "on");
}

// Surrounding blanks are ignored, and blank text gives a default TYAMLInteger. A prefix picks the
// base: "0x1F" gives 1 * 16 + 15 = 31, "0o17" gives 15 and "0b101" gives 5. A signed text such as
// "-0x1F" does not start with '0' and goes to the general parser.
TYAMLInteger TYAMLValue::IntegerOf(std::string_view raw)
{
  const std::string_view text = Trim(raw);
  if (text.empty())
    return {};
  // At least one digit must follow the prefix; a bare "0x" is left to the general parser.
  if (text.size() >= 3 && text[0] == '0') {
    // Setting this bit turns a capital letter into its small one, so "0X1F" works too.
    const char marker = static_cast<char>(text[1] | 0x20);
    if (marker == 'x')
      return TYAMLInteger::Of(ReadHex32(raw, text.substr(2)));
    if (marker == 'o')
      return TYAMLInteger::Of(ReadRadix(raw, text.substr(2), 8, "octal"));
    if (marker == 'b')
      return TYAMLInteger::Of(ReadRadix(raw, text.substr(2), 2, "binary"));
  }
  TYAMLInteger value;
  if (!TryYAMLStrToInteger(text, value))
    RaiseInvalidInteger(text);
  return value;
}

TYAMLInteger TYAMLValue::IntegerOf(const IYAMLValue& value)
{
  if (!value.IsInteger())
    throw Exception("Value is not an integer");
  return IntegerOf(value.GetRawValue());
}

// Special values are tried first and everything else goes to the number parser.
double TYAMLValue::FloatOf(std::string_view raw)
{
  const std::string_view text = Trim(raw);
  double value;
  if (IsSpecialFloat(text, value))
    return value;
  return YAMLStrToFloat(text);
}

bool TYAMLValue::AsBoolean() const
{
  if (!IsBoolean())
    throw Exception("Value is not a boolean");
  return BooleanOf(FRawValue);
}

std::int64_t TYAMLValue::AsInteger() const
{
  return IntegerOf(*this).ToInt64();
}

double TYAMLValue::AsFloat() const
{
  if (!IsFloat())
    throw Exception("Value is not a float");
  return FloatOf(FRawValue);
}

TCurrency TYAMLValue::AsCurrency() const
{
  if (!IsFloat())
    throw Exception("Value is not a float");
  const std::string_view text = Trim(FRawValue);
  double special;
  // Infinities and NaN give a default TCurrency instead of raising. Other texts are parsed as
  // currency directly, without passing through a double.
  if (IsSpecialFloat(text, special))
    return TCurrency{};
  return YAMLStrToCurr(text);
}

// Works for every type without raising. A null gives an empty string even when its raw text is not
// empty.
std::string TYAMLValue::AsString() const
{
  return IsNull() ? std::string() : FRawValue;
}

// The type is checked first so that a scalar gets a readable message and not the std::bad_weak_ptr
// that SelfPtr raises. The result shares ownership and keeps the node alive. The other collection
// casts below work the same way.
IYAMLSequencePtr TYAMLValue::AsSequence()
{
  if (!IsSequence())
    throw Exception("Value is not a sequence");
  return std::dynamic_pointer_cast<IYAMLSequence>(SelfPtr());
}

IYAMLMappingPtr TYAMLValue::AsMapping()
{
  if (!IsMapping())
    throw Exception("Value is not a mapping : ");
  return std::dynamic_pointer_cast<IYAMLMapping>(SelfPtr());
}

IYAMLCollectionPtr TYAMLValue::AsCollection()
{
  if (!IsCollection(FValueType))
    throw Exception("Value is not a collection");
  return std::dynamic_pointer_cast<IYAMLCollection>(SelfPtr());
}

IYAMLSetPtr TYAMLValue::AsSet()
{
  if (!IsSet())
    throw Exception("Value is not a set");
  return std::dynamic_pointer_cast<IYAMLSet>(SelfPtr());
}

TDateTime TYAMLValue::AsLocalDateTime() const
{
  if (!IsTimeStamp())
    throw Exception("Value is not a timestamp");
  return TYAMLDateUtils::ISO8601StrToLocalDateTime(FRawValue);
}

TDateTime TYAMLValue::AsUTCDateTime() const
{
  if (!IsTimeStamp())
    throw Exception("Value is not a timestamp");
  return TYAMLDateUtils::ISO8601StrToUTCDateTime(FRawValue);
}

// Gives a short label and does not list a collection's children. A tag goes in front, so an
// integer "5" tagged "!!int" gives "!!int 5", and an alias to "base" gives "*base".
std::string TYAMLValue::ToString() const
{
  std::string text;
  switch (FValueType) {
  case TYAMLValueType::vtNull:
    text = "null";
    break;
  case TYAMLValueType::vtBoolean:
  case TYAMLValueType::vtInteger:
  case TYAMLValueType::vtFloat:
  case TYAMLValueType::vtString:
  case TYAMLValueType::vtTimestamp:
    text = FRawValue;
    break;
  case TYAMLValueType::vtSequence:
    text = "[Sequence]";
    break;
  case TYAMLValueType::vtMapping:
    text = "[Mapping]";
    break;
  case TYAMLValueType::vtSet:
    text = "[Set]";
    break;
  case TYAMLValueType::vtAlias:
    text = "*" + FRawValue;
    break;
  }
  if (!GetTag().empty())
    return GetTag() + " " + text;
  return text;
}

// Allocates on first use. Getters test FExtras themselves, so reading a plain node allocates
// nothing.
TYAMLValue::TExtras& TYAMLValue::Extras()
{
  if (!FExtras)
    FExtras = std::make_unique<TExtras>();
  return *FExtras;
}

const std::string& TYAMLValue::GetComment() const
{
  return FExtras ? FExtras->Comment : EmptyString();
}

void TYAMLValue::SetComment(const std::string& value)
{
  // An empty comment needs no extras, but must still be written where extras exist, to replace the
  // old one.
  if (FExtras || !value.empty())
    Extras().Comment = value;
}

const std::string& TYAMLValue::GetTag() const
{
  return FExtras ? FExtras->Tag : EmptyString();
}

IYAMLTagInfoPtr TYAMLValue::GetTagInfo() const
{
  return FExtras ? FExtras->TagInfo : nullptr;
}

// Changes the label only: unlike the constructors it runs no conversion, so the type and text stay
// and unsuitable text does not raise.
void TYAMLValue::SetTag(const std::string& value)
{
  if (!FExtras && value.empty())
    return;
  Extras().Tag = value;
  FExtras->TagInfo = value.empty() ? nullptr : TYAMLTagInfoFactory::ParseTag(value);
}

void TYAMLValue::SetTagInfo(const IYAMLTagInfoPtr& value)
{
  if (!FExtras && !value)
    return;
  Extras().TagInfo = value;
  // Text and parsed form change together, since GetTag reads one and IsTaggedAs prefers the other.
  FExtras->Tag = value ? value->GetOriginalText() : std::string();
}

// The extras themselves stay, as they may also hold the comment and the loose parent.
void TYAMLValue::ClearTag()
{
  if (FExtras) {
    FExtras->Tag.clear();
    FExtras->TagInfo.reset();
  }
}

// Walks the tree with its own list of pending nodes instead of recursion, so depth costs no call
// stack. If outer holds inner and outer is to be stored in inner, the walk starts at outer, meets
// inner, which is the container, and raises. A scalar or null value passes at once, having no
// children.
void CheckNotContained(const IYAMLValuePtr& value, const IYAMLValue* container)
{
  if (!value || !TYAMLValue::IsCollection(value->GetValueType()))
    return;
  std::unordered_set<const IYAMLValue*> visited;
  std::vector<const TYAMLValue*> pending;
  bool found = false;
  auto push = [&](const IYAMLValuePtr& node) {
    // VisitChildNodes cannot be stopped halfway, so once the container is found the remaining
    // calls return at once.
    if (!node || found)
      return;
    if (node.get() == container) {
      found = true;
      return;
    }
    // A collection reachable by several paths is queued only once, which also ends the walk if the
    // tree already loops.
    if (TYAMLValue::IsCollection(node->GetValueType()) && visited.insert(node.get()).second)
      if (const auto* concrete = dynamic_cast<const TYAMLValue*>(node.get()))
        pending.push_back(concrete);
  };
  push(value);
  while (!pending.empty() && !found) {
    const TYAMLValue* node = pending.back();
    pending.pop_back();
    node->VisitChildNodes(push);
  }
  if (found)
    throw Exception("A collection cannot contain itself");
}

} // namespace Kavlo::YAML
