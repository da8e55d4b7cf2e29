#include "Platform/Services/Kavlo.Platform.Services.XmlAttributeScan.h"

#include "Platform/Services/Kavlo.Platform.Services.Xml.h"
#include "Platform/Services/Kavlo.Platform.Services.XmlLibrary.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <optional>

namespace Kavlo::Platform {

namespace {

// The code units of a document's text, whatever their width and byte order,
// as far as markup needs them: markup characters are ASCII in every encoding
// the parser tells by the document's first bytes.
class TCodeUnits
{
public:
  // The width and byte order the parser tells by the first bytes (as
  // UCS-4, UTF-16 or any encoding of single bytes).
  explicit TCodeUnits(std::string_view bytes) : FBytes(bytes)
  {
    using namespace std::string_view_literals;
    if (bytes.starts_with("\0\0\0<"sv) || bytes.starts_with("<\0\0\0"sv))
      FWidth = 4;
    else if (bytes.starts_with("\0<"sv) || bytes.starts_with("<\0"sv) || bytes.starts_with("\xFE\xFF"sv) ||
             bytes.starts_with("\xFF\xFE"sv))
      FWidth = 2;
    FBigEndian = FWidth > 1 && (bytes[0] == '\0' || bytes[0] == '\xFE');
    FCount = bytes.size() / FWidth;
  }

  std::size_t Width() const { return FWidth; }
  std::size_t Count() const { return FCount; }
  // The unit at index; 0 past the end.
  char32_t operator[](std::size_t index) const
  {
    if (index >= FCount)
      return 0;
    char32_t unit = 0;
    for (std::size_t byte = 0; byte < FWidth; ++byte) {
      const auto value = static_cast<unsigned char>(FBytes[index * FWidth + byte]);
      unit |= static_cast<char32_t>(value) << (8 * (FBigEndian ? FWidth - 1 - byte : byte));
    }
    return unit;
  }

private:
  std::string_view FBytes;
  std::size_t FWidth = 1;
  bool FBigEndian = false;
  std::size_t FCount = 0;
};

// Whether a start tag of the text, read as units, holds more than
// TXmlLimits::MaxAttributes attributes: in a start tag, each "=" outside
// quotes begins an attribute's value. Comments, CDATA sections, processing
// instructions, end tags and declarations are passed over. Takes time in
// proportion to the text's length.
bool HasCrowdedStartTag(const TCodeUnits& units)
{
  enum class TState { Text, StartTag, Value, Comment, CData, Instruction, Declaration };
  TState state = TState::Text;
  TState afterValue = TState::StartTag;
  char32_t quote = 0;
  std::size_t attributes = 0;
  for (std::size_t i = 0; i < units.Count(); ++i) {
    const char32_t unit = units[i];
    switch (state) {
    case TState::Text:
      if (unit != '<')
        break;
      if (const char32_t next = units[i + 1]; next == '?') {
        state = TState::Instruction;
      } else if (next == '!') {
        state = units[i + 2] == '-' && units[i + 3] == '-' ? TState::Comment
          : units[i + 2] == '['                            ? TState::CData
                                                           : TState::Declaration;
        i += 2;
      } else if (next == '/') {
        state = TState::Declaration;
      } else {
        state = TState::StartTag;
        attributes = 0;
      }
      break;
    case TState::StartTag:
    case TState::Declaration:
      if (unit == '"' || unit == '\'') {
        afterValue = state;
        quote = unit;
        state = TState::Value;
      } else if (unit == '>') {
        state = TState::Text;
      } else if (unit == '=' && state == TState::StartTag && ++attributes > TXmlLimits::MaxAttributes) {
        return true;
      }
      break;
    case TState::Value:
      if (unit == quote)
        state = afterValue;
      break;
    case TState::Comment:
    case TState::CData:
    case TState::Instruction: {
      const char32_t closing = state == TState::Comment ? '-' : state == TState::CData ? ']' : '?';
      const bool closed =
        state == TState::Instruction ? units[i - 1] == closing : units[i - 1] == closing && units[i - 2] == closing;
      if (unit == '>' && closed)
        state = TState::Text;
      break;
    }
    }
  }
  return false;
}

// What the parser told of a document's encoding as it reached the end of
// the XML declaration.
struct TParserEncoding
{
  bool Reached = false;
  std::string Name; // "" for UTF-8 read as it is
};

// Stops the probe of ParserEncoding once the parser has read the XML
// declaration, noting the encoding it decodes the rest with.
void NoteEncodingAndStop(void* context)
{
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  auto& found = *static_cast<TParserEncoding*>(parser->_private);
  found.Reached = true;
  const xmlCharEncodingHandler* encoder = parser->input && parser->input->buf ? parser->input->buf->encoder : nullptr;
  if (encoder && encoder->name)
    found.Name = encoder->name;
  xmlStopParser(parser);
}

// What the parser tells of the encoding of a document that starts with the
// bytes.
TParserEncoding ProbeEncoding(std::string_view bytes)
{
  const TErrorCapture quiet; // what the probe finds, the parse reports
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (!context)
    throw EXmlError("Cannot create an XML parser");
  TParserEncoding found;
  context->_private = &found;
  context->sax->startDocument = &NoteEncodingAndStop;
  xmlDocPtr doc = xmlCtxtReadMemory(context, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                    XML_PARSE_NONET | XML_PARSE_BIG_LINES | XML_PARSE_HUGE);
  xmlFreeDoc(doc);
  xmlFreeParserCtxt(context);
  return found;
}

// The name of the encoding the parser decodes the document with, told by
// the parser itself as it reaches the end of the XML declaration (its first
// bytes, a byte-order mark, the declared encoding); "" when it reads UTF-8
// as it is, or fails before (then it parses nothing further either). The
// parser copies what it is given: it is given the document's start, and
// the whole document only when the declaration runs past that.
std::string ParserEncoding(std::string_view bytes)
{
  constexpr std::size_t start = std::size_t{64} << 10;
  if (bytes.size() > start)
    if (const TParserEncoding found = ProbeEncoding(bytes.substr(0, start)); found.Reached)
      return found.Name;
  return ProbeEncoding(bytes).Name;
}

bool StartsWithAny(const std::string& name, std::initializer_list<std::string_view> prefixes)
{
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](std::string_view prefix) { return name.starts_with(prefix); });
}

// Whether units of the width read the markup of a text the parser decodes
// with the encoding as ASCII: UTF-8, UTF-16 and UCS-4 of that width, and
// the single-byte encodings that keep ASCII as it is. Stateful and EBCDIC
// encodings (UTF-7, IBM037) and multi-byte ones whose trailing bytes may
// look like markup are not read so.
bool ReadsAsStored(std::string encoding, std::size_t width)
{
  std::transform(encoding.begin(), encoding.end(), encoding.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  switch (width) {
  case 1:
    return encoding.empty() || encoding == "UTF-8" || encoding == "UTF8" || encoding == "ASCII" ||
      encoding == "US-ASCII" || encoding == "HTML" ||
      StartsWithAny(encoding, {"ISO-8859-", "ISO8859-", "ISO_8859-", "WINDOWS-125", "CP125"});
  case 2:
    return StartsWithAny(encoding, {"UTF-16", "UTF16", "UCS-2", "UCS2"});
  case 4:
    return StartsWithAny(encoding, {"UCS-4", "UCS4", "ISO-10646-UCS-4", "UTF-32", "UTF32"});
  default:
    return false;
  }
}

// The bytes decoded from the encoding to UTF-8 from the start, as far as
// they decode (the parser stops where they stop decoding); nullopt when
// the encoding is unknown here.
std::optional<std::string> DecodedToUtf8(std::string_view bytes, const std::string& encoding)
{
  const iconv_t converter = iconv_open("UTF-8", encoding.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1))
    return std::nullopt;
  std::string text;
  std::array<char, 1 << 16> chunk;
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char* out = chunk.data();
    std::size_t outLeft = chunk.size();
    const std::size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    text.append(chunk.data(), chunk.size() - outLeft);
    if (result == static_cast<std::size_t>(-1) && errno != E2BIG)
      break; // a sequence that does not decode, or one cut off at the end
  }
  iconv_close(converter);
  return text;
}

} // namespace

std::string TooManyAttributesText()
{
  return "The document holds an element with more than " + std::to_string(TXmlLimits::MaxAttributes) +
    " attributes, the most an element may have";
}

std::string AttributeCountBreach(std::string_view bytes)
{
  const TCodeUnits stored(bytes);
  const std::string encoding = ParserEncoding(bytes);
  bool crowded = false;
  if (ReadsAsStored(encoding, stored.Width())) {
    crowded = HasCrowdedStartTag(stored);
  } else if (const std::optional<std::string> decoded = DecodedToUtf8(bytes, encoding)) {
    crowded = HasCrowdedStartTag(TCodeUnits(*decoded));
  } else {
    return "The document's encoding " + encoding + " cannot be read to count its attributes";
  }
  return crowded ? TooManyAttributesText() : std::string();
}

} // namespace Kavlo::Platform
