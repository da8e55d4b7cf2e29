/*
 * Builds the node tree of a JSON text in one recursive pass over its bytes, with FNext as the
 * cursor the methods share. ReadValue picks a method by the first byte; collections gather their
 * members in FItems and FEntries, used as stacks, and take them over in batches. Text the reader
 * does not handle throws TGiveUp out through the recursion, and Read turns that into a null
 * result.
 */
#include "YAML/Kavlo.YAML.JSONReader.h"

#include "Platform/Kavlo.Platform.Utf8.h"
#include "YAML/Kavlo.YAML.Classes.Mapping.h"
#include "YAML/Kavlo.YAML.NodeArena.h"
#include "YAML/Kavlo.YAML.ScalarTyping.h"

#include <array>

namespace Kavlo::YAML {

namespace {

// Thrown where the reader leaves the text to the general parser.
struct TGiveUp
{};

bool IsDigit(char c)
{
  return c >= '0' && c <= '9';
}

int HexDigit(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  // Setting bit 0x20 lowers a letter: 'F' (0x46) becomes 'f' (0x66), which gives 5 + 10 = 15.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
    return (c | 0x20) - 'a' + 10;
  return -1;
}

// A character the general reader may treat apart in a quoted scalar: C1
// controls (NEL among them), the Unicode line and paragraph separators, the
// byte-order mark and the two noncharacters U+FFFE and U+FFFF.
bool IsSpecialNonASCII(char32_t c)
{
  // The replacement character is on the list because undecodable bytes also read as it, so
  // malformed UTF-8 goes to the general parser.
  return c < 0xA0 || c == 0x2028 || c == 0x2029 || c == 0xFEFF || c == 0xFFFE || c == 0xFFFF ||
    c == Platform::ReplacementCharacter;
}

// The bytes that end a plain run in a string: its closing quote, an escape,
// control characters and the bytes from DEL up.
constexpr auto StringStops = [] {
  std::array<bool, 256> stops{};
  for (std::size_t c = 0; c < stops.size(); ++c)
    stops[c] = c == '"' || c == '\\' || c < 0x20 || c >= 0x7F;
  return stops;
}();

// The longest integer text (sign included) sure to fit a 64-bit integer.
constexpr std::size_t LongestSureInteger = 17;

} // namespace

TYAMLJSONReader::TYAMLJSONReader(std::string_view text, TYAMLNodeArena* arena, TYAMLDuplicateKeyBehavior duplicateKeys)
  : FText(text), FArena(arena), FDuplicateKeys(duplicateKeys)
{}

void TYAMLJSONReader::GiveUp()
{
  throw TGiveUp();
}

IYAMLValuePtr TYAMLJSONReader::Read()
{
  const TYAMLNodeArena::TScope nodeStore(FArena);
  try {
    SkipBlanks();
    IYAMLValuePtr root = ReadValue(nullptr, 1).Node(nullptr);
    SkipBlanks();
    // Text left after the root value, as in "{} x", is not accepted.
    if (FNext != FText.size())
      GiveUp();
    return root;
  } catch (const TGiveUp&) {
    return nullptr;
  }
}

void TYAMLJSONReader::SkipBlanks()
{
  while (FNext < FText.size()) {
    const char c = FText[FNext];
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
      return;
    ++FNext;
  }
}

TYAMLMember TYAMLJSONReader::ReadValue(TYAMLValue* parent, int depth)
{
  // The root has depth 1 and each nested collection adds one, which bounds the recursion as well
  // as the nesting.
  if (depth > MaxDepth)
    GiveUp();
  switch (Peek()) {
  case '{':
    return ReadMapping(parent, depth);
  case '[':
    return ReadSequence(parent, depth);
  case '"':
    return TYAMLMember(TYAMLValueType::vtString, ReadString());
  // The end of the text comes here too, since Peek returns NUL there; ReadLiteral then finds no
  // digit and gives up.
  default:
    return ReadLiteral();
  }
}

template <class TReadItem>
void TYAMLJSONReader::ReadItems(char close, const TReadItem& readItem)
{
  ++FNext;
  SkipBlanks();
  if (Peek() != close) {
    for (;;) {
      // After a comma an item must follow: in "[1,]" the bracket reaches ReadLiteral, and in a
      // mapping a "}" is not the quote a key needs, so both give up.
      readItem();
      SkipBlanks();
      if (Peek() == close)
        break;
      if (Peek() != ',')
        GiveUp();
      ++FNext;
      SkipBlanks();
    }
  }
  ++FNext;
}

IYAMLValuePtr TYAMLJSONReader::ReadSequence(TYAMLValue* parent, int depth)
{
  auto sequence = MakeArenaNode<TYAMLSequence>(parent, std::string_view());
  TYAMLSequence& target = *sequence;
  // The items of the enclosing sequences lie below this index in FItems; this sequence may take
  // just those from here on.
  const std::size_t first = FItems.size();
  const auto take = [&target](std::span<TYAMLMember> items) { target.AddChildren(items); };
  ReadItems(']', [&] {
    FItems.push_back(ReadValue(&target, depth + 1));
    TakeWhenFull(FItems, first, take);
  });
  TakeGathered(FItems, first, take);
  return sequence;
}

IYAMLValuePtr TYAMLJSONReader::ReadMapping(TYAMLValue* parent, int depth)
{
  auto mapping = MakeArenaNode<TYAMLMapping>(parent, std::string_view());
  TYAMLMapping& target = *mapping;
  const std::size_t first = FEntries.size();
  const bool overwriteRepeats = FDuplicateKeys == TYAMLDuplicateKeyBehavior::dkOverwrite;
  const auto take = [&target, overwriteRepeats](std::span<TYAMLMapping::TReadEntry> entries) {
    // A repeated key is an error the general path reports.
    if (!target.StoreEntries(entries, overwriteRepeats))
      GiveUp();
  };
  ReadItems('}', [&] {
    if (Peek() != '"')
      GiveUp();
    // Entries of nested mappings come after this one and are gone again
    // when its value is read, so its place holds.
    const std::size_t entry = FEntries.size();
    // The entry is found again by index, not by reference, because reading its value can push more
    // entries and move the vector's storage.
    FEntries.push_back({ReadKey(), TYAMLMember()});
    SkipBlanks();
    if (Peek() != ':')
      GiveUp();
    ++FNext;
    SkipBlanks();
    TYAMLMember value = ReadValue(&target, depth + 1);
    FEntries[entry].Value = std::move(value);
    TakeWhenFull(FEntries, first, take);
  });
  TakeGathered(FEntries, first, take);
  return mapping;
}

TYAMLMember TYAMLJSONReader::ReadLiteral()
{
  const std::size_t start = FNext;
  const auto skipDigits = [this] {
    const std::size_t from = FNext;
    while (IsDigit(Peek()))
      ++FNext;
    if (FNext == from)
      GiveUp();
  };
  TYAMLValueType valueType = TYAMLValueType::vtInteger;
  const char lead = Peek();
  if (lead >= 'a' && lead <= 'z') {
    // The whole run of lower-case letters is taken before comparing, so "nullx" is not read as
    // null.
    while (Peek() >= 'a' && Peek() <= 'z')
      ++FNext;
    const std::string_view word = FText.substr(start, FNext - start);
    if (word == "true" || word == "false")
      valueType = TYAMLValueType::vtBoolean;
    else if (word == "null")
      valueType = TYAMLValueType::vtNull;
    else
      GiveUp();
  } else {
    if (Peek() == '-')
      ++FNext;
    // A leading zero stands alone. In "01" the 1 is left at the cursor, where the caller expects a
    // comma, a closing bracket or the end, and gives up.
    if (Peek() == '0')
      ++FNext;
    else
      skipDigits();
    if (Peek() == '.') {
      ++FNext;
      skipDigits();
      valueType = TYAMLValueType::vtFloat;
    }
    if (Peek() == 'e' || Peek() == 'E') {
      ++FNext;
      if (Peek() == '+' || Peek() == '-')
        ++FNext;
      skipDigits();
      valueType = TYAMLValueType::vtFloat;
    }
  }
  const std::string_view text = FText.substr(start, FNext - start);
  // A long integer may not fit one: the general typing tells.
  if (valueType == TYAMLValueType::vtInteger && text.size() > LongestSureInteger) {
    valueType = TYAMLScalarTyping::IsScalarValue(text, true);
    if (valueType == TYAMLValueType::vtString)
      GiveUp();
  }
  return TYAMLMember(valueType, text);
}

std::string_view TYAMLJSONReader::ReadKey()
{
  const std::string_view key = ReadString();
  // A string without escapes is a view into FText and needs no copy. A result that starts at
  // FBuffer was decoded.
  if (key.data() != FBuffer.data())
    return key;
  // Decoded: kept apart, as the next string reuses the buffer.
  return FDecodedKeys.emplace_back(key);
}

std::size_t TYAMLJSONReader::PlainRun() const
{
  const char* const begin = FText.data() + FNext;
  const char* const end = FText.data() + FText.size();
  const char* next = begin;
  while (next != end && !StringStops[static_cast<unsigned char>(*next)])
    ++next;
  return static_cast<std::size_t>(next - begin);
}

// A string of plain bytes up to its closing quote is returned as a view into FText. Otherwise the
// text is put together in FBuffer from runs, escapes and non-ASCII characters: "a\nb" takes the
// run a, a line feed, then the run b.
std::string_view TYAMLJSONReader::ReadString()
{
  ++FNext;
  const std::size_t start = FNext;
  FNext += PlainRun();
  if (Peek() == '"') {
    ++FNext;
    return FText.substr(start, FNext - 1 - start);
  }
  FBuffer.assign(FText.substr(start, FNext - start));
  for (;;) {
    // Tested before the byte is indexed, as a string may lack its closing quote.
    if (FNext >= FText.size())
      GiveUp();
    const unsigned char c = static_cast<unsigned char>(FText[FNext]);
    if (c == '"') {
      ++FNext;
      return FBuffer;
    }
    if (c == '\\') {
      ReadEscape();
    } else if (c >= 0x80) {
      ReadNonASCII();
    } else if (c < 0x20 || c == 0x7F) {
      GiveUp();
    } else {
      const std::size_t run = PlainRun();
      FBuffer.append(FText.substr(FNext, run));
      FNext += run;
    }
  }
}

void TYAMLJSONReader::ReadEscape()
{
  ++FNext;
  // If the text ends after the backslash, Peek gives NUL, which matches no case and gives up.
  const char c = Peek();
  ++FNext;
  switch (c) {
  case '"':
  case '\\':
  case '/':
    FBuffer.push_back(c);
    return;
  case 'b':
    FBuffer.push_back('\b');
    return;
  case 'f':
    FBuffer.push_back('\f');
    return;
  case 'n':
    FBuffer.push_back('\n');
    return;
  case 'r':
    FBuffer.push_back('\r');
    return;
  case 't':
    FBuffer.push_back('\t');
    return;
  case 'u':
    break;
  default:
    GiveUp();
  }
  char32_t code = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = HexDigit(Peek());
    if (digit < 0)
      GiveUp();
    code = code * 16 + static_cast<char32_t>(digit);
    ++FNext;
  }
  // NUL and the halves of surrogate pairs are left to the general reader.
  if (code == 0 || (code >= 0xD800 && code <= 0xDFFF))
    GiveUp();
  Platform::AppendUtf8(FBuffer, code);
}

void TYAMLJSONReader::ReadNonASCII()
{
  std::size_t next = FNext;
  const char32_t code = Platform::DecodeUtf8(FText, next);
  if (IsSpecialNonASCII(code))
    GiveUp();
  // The bytes are copied as they stand, which works because anything that decoded to the
  // replacement character has given up above.
  FBuffer.append(FText.substr(FNext, next - FNext));
  FNext = next;
}

} // namespace Kavlo::YAML
