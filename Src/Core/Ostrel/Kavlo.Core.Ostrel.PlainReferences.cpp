#include "Core/Ostrel/Kavlo.Core.Ostrel.PlainReferences.h"

#include "Core/Ostrel/Kavlo.Core.Ostrel.Lexer.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace Kavlo {

namespace {

// Reads the token kinds the parser would see, over the bytes of a text.
class TPlainReader
{
public:
  explicit TPlainReader(std::string_view text) : FText(text) {}

  std::size_t Position() const { return FPos; }
  bool AtEnd() const { return FPos >= FText.size(); }
  char Current() const { return FText[FPos]; }
  bool At(char ch) const { return FPos < FText.size() && FText[FPos] == ch; }
  void Skip() { ++FPos; }

  // A text token: false when none starts here.
  bool ReadText(std::string_view& text)
  {
    if (FPos >= FText.size() || OstrelTokenKindOf(static_cast<unsigned char>(FText[FPos])) != TTokenKind::tkText)
      return false;
    const std::size_t start = FPos++;
    while (FPos < FText.size() && !EndsOstrelText(static_cast<unsigned char>(FText[FPos])))
      ++FPos;
    text = FText.substr(start, FPos - start);
    return true;
  }

  // Parameters of text tokens separated by commas up to ")", which is read.
  bool ReadParameters(std::string_view& parameters)
  {
    const std::size_t start = FPos;
    std::string_view parameter;
    if (!At(')')) {
      for (;;) {
        if (!ReadText(parameter))
          return false;
        if (!At(','))
          break;
        Skip();
      }
    }
    if (!At(')'))
      return false;
    parameters = FText.substr(start, FPos - start);
    Skip();
    return true;
  }

  // The rest of a reference after its "%" or "$(", up to and with its closing.
  bool ReadReference(char closing, TPlainReference& reference)
  {
    if (At('!')) {
      reference.Expand = false;
      Skip();
    }
    if (!ReadText(reference.Name))
      return false;
    if (At('.')) {
      Skip();
      if (!ReadText(reference.Member))
        return false;
      if (At('(')) {
        Skip();
        if (!ReadParameters(reference.Parameters))
          return false;
      }
    }
    if (!At(closing))
      return false;
    Skip();
    return true;
  }

private:
  std::string_view FText;
  std::size_t FPos = 0;
};

} // namespace

bool ReadPlainReferences(std::string_view text, bool percents, bool dollars, std::vector<TPlainReference>& references)
{
  references.clear();
  TPlainReader reader(text);
  while (!reader.AtEnd()) {
    const char current = reader.Current();
    if (!((percents && current == '%') || (dollars && current == '$'))) {
      if (current == '\0')
        return false; // the parser's text ends there
      reader.Skip();
      continue;
    }
    TPlainReference reference;
    reference.Start = reader.Position();
    reference.Dollar = current == '$';
    reader.Skip();
    if (!reference.Dollar) {
      if (reader.At('%')) {
        reader.Skip();
        reference.Escaped = "%";
      } else if (!reader.ReadReference('%', reference)) {
        return false;
      }
    } else if (reader.At('$')) {
      // "$$(" stands for "$(", "$$" before anything else for itself.
      reader.Skip();
      if (!reader.At('('))
        continue;
      reader.Skip();
      reference.Escaped = "$(";
    } else if (reader.At('(')) {
      reader.Skip();
      if (!reader.ReadReference(')', reference))
        return false;
    } else {
      continue; // a lone "$" is text
    }
    reference.End = reader.Position();
    references.push_back(reference);
  }
  const bool ascii = std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return ascii || Platform::IsValidUtf8(text);
}

std::shared_ptr<const TPlainReading> ReadPlainReferencesCached(std::string_view text, bool percents, bool dollars)
{
  // Texts beyond these bounds are read every time: the cache is for the
  // short property texts that come back again and again.
  constexpr std::size_t MaxEntries = 512;
  constexpr std::size_t MaxTextSize = 1024;
  // One table per kinds read, keyed by the text itself.
  using TTable = std::unordered_map<std::string_view, std::shared_ptr<const TPlainReading>>;
  thread_local TTable tables[2][2];
  const auto read = [&] {
    auto reading = std::make_shared<TPlainReading>();
    reading->Text = text;
    reading->Plain = ReadPlainReferences(reading->Text, percents, dollars, reading->References);
    for (const TPlainReference& reference : reading->References)
      reading->Parameters.push_back(SplitPlainParameters(reference.Parameters));
    return std::shared_ptr<const TPlainReading>(std::move(reading));
  };
  if (text.size() > MaxTextSize)
    return read();
  TTable& table = tables[percents][dollars];
  if (const auto found = table.find(text); found != table.end())
    return found->second;
  if (table.size() >= MaxEntries)
    table.clear();
  std::shared_ptr<const TPlainReading> reading = read();
  table.emplace(reading->Text, reading);
  return reading;
}

std::vector<std::string> SplitPlainParameters(std::string_view parameters)
{
  std::vector<std::string> split;
  if (parameters.empty())
    return split;
  std::size_t start = 0;
  for (std::size_t comma; (comma = parameters.find(',', start)) != std::string_view::npos; start = comma + 1)
    split.emplace_back(parameters.substr(start, comma - start));
  split.emplace_back(parameters.substr(start));
  return split;
}

} // namespace Kavlo
