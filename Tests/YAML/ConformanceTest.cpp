// Runs the public YAML and JSON test suites copied under Tests/Fixtures.
#include "YAMLRoundTrip.h"
#include "YAMLTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

using namespace Kavlo::YAML;
using namespace Kavlo::YAML::Testing;

namespace {

namespace fs = std::filesystem;

// Why an input of the YAML suite loads differently from what the suite expects.
enum class TRule {
  // Plain scalars are typed by YAML 1.1-style rules: dates and date-times are
  // timestamps.
  ScalarTyping1_1,
  // Lines of block scalars are joined with CR LF (compared here with LF).
  CRLFBlockJoins,
  // Line breaks and indentation inside quoted scalars are kept as written,
  // never folded.
  NoQuotedFolding,
  // "?" lines build a set; a "?" key on a line of its own, or a ":" line
  // after one, is refused.
  QuestionMarkSets,
  // A sequence or mapping used as a mapping key is refused.
  CollectionKeysRefused,
  // A comma before the closing bracket or brace is refused.
  TrailingCommasRefused,
  // An empty stream (or one holding only comments and markers) gives one
  // null document.
  EmptyStreamNull,
  // Tabs are refused wherever they would count as indentation.
  TabIndentRefused,
  // A folded scalar with an explicit indentation takes no more-indented lines.
  FoldedExplicitIndent,
  // An anchor name is defined once per document.
  AnchorsOnce,
  // A tag is resolved by the first directive whose handle starts it, so
  // "!!" stays the core schema's; an unknown named handle is kept as written.
  TagsAsWritten,
  // After a key's ":", a plain scalar runs on over ": " to the end of its line.
  PlainValueToLineEnd,
  // A key right of its mapping's keys, after a value, or left of them but
  // right of an outer mapping's, is a key of the mapping its column reaches.
  KeysByColumn,
  // Directives need no "---" after them; alone they give a null document.
  DirectivesWithoutStart,
};

// Inputs of the YAML suite that load differently on purpose, with the rule
// that decides each.
const std::map<std::string, TRule>& DeliberateDifferences()
{
  // Keys are case folders relative to the suite's root, with a slash before a numbered part, as in
  // 3RLN/00. The map is built on the first call and the same object is returned each time, so an
  // iterator from one call can be compared with end() of another.
  static const std::map<std::string, TRule> table = {
    {"2XXW", TRule::QuestionMarkSets},
    {"35KP", TRule::QuestionMarkSets},
    {"3GZX", TRule::AnchorsOnce},
    {"3RLN/00", TRule::NoQuotedFolding},
    {"3RLN/01", TRule::NoQuotedFolding},
    {"3RLN/02", TRule::NoQuotedFolding},
    {"3RLN/03", TRule::NoQuotedFolding},
    {"3RLN/04", TRule::NoQuotedFolding},
    {"3RLN/05", TRule::NoQuotedFolding},
    {"4ABK", TRule::TrailingCommasRefused},
    {"4CQQ", TRule::NoQuotedFolding},
    {"4FJ6", TRule::CollectionKeysRefused},
    {"4Q9F", TRule::CRLFBlockJoins},
    {"4QFQ", TRule::CRLFBlockJoins},
    {"4WA9", TRule::CRLFBlockJoins},
    {"4ZYM", TRule::NoQuotedFolding},
    {"565N", TRule::CRLFBlockJoins},
    {"5BVJ", TRule::CRLFBlockJoins},
    {"5C5M", TRule::TrailingCommasRefused},
    {"5GBF", TRule::NoQuotedFolding},
    {"5KJE", TRule::TrailingCommasRefused},
    {"5WE3", TRule::QuestionMarkSets},
    {"6BFJ", TRule::CollectionKeysRefused},
    {"6CA3", TRule::TabIndentRefused},
    {"6FWR", TRule::CRLFBlockJoins},
    {"6HB6", TRule::CRLFBlockJoins},
    {"6JQW", TRule::CRLFBlockJoins},
    {"6M2F", TRule::QuestionMarkSets},
    {"6PBE", TRule::QuestionMarkSets},
    {"6VJK", TRule::CRLFBlockJoins},
    {"6WPF", TRule::NoQuotedFolding},
    {"735Y", TRule::CRLFBlockJoins},
    {"7A4E", TRule::NoQuotedFolding},
    {"7T8X", TRule::CRLFBlockJoins},
    {"7W2P", TRule::QuestionMarkSets},
    {"87E4", TRule::TrailingCommasRefused},
    {"8G76", TRule::EmptyStreamNull},
    {"8UDB", TRule::TrailingCommasRefused},
    {"93WF", TRule::CRLFBlockJoins},
    {"96L6", TRule::CRLFBlockJoins},
    {"98YD", TRule::EmptyStreamNull},
    {"9BXH", TRule::NoQuotedFolding},
    {"9MMA", TRule::DirectivesWithoutStart},
    {"9MMW", TRule::CollectionKeysRefused},
    {"9MQT/00", TRule::NoQuotedFolding},
    {"9SA2", TRule::NoQuotedFolding},
    {"9TFX", TRule::NoQuotedFolding},
    {"A2M4", TRule::QuestionMarkSets},
    {"A6F9", TRule::CRLFBlockJoins},
    {"AVM7", TRule::EmptyStreamNull},
    {"B3HG", TRule::CRLFBlockJoins},
    {"B63P", TRule::DirectivesWithoutStart},
    {"CT4Q", TRule::QuestionMarkSets},
    {"DE56/00", TRule::NoQuotedFolding},
    {"DE56/01", TRule::NoQuotedFolding},
    {"DE56/02", TRule::NoQuotedFolding},
    {"DE56/03", TRule::NoQuotedFolding},
    {"DE56/04", TRule::NoQuotedFolding},
    {"DE56/05", TRule::NoQuotedFolding},
    {"DFF7", TRule::QuestionMarkSets},
    {"DK3J", TRule::CRLFBlockJoins},
    {"DK95/00", TRule::TabIndentRefused},
    {"DK95/02", TRule::NoQuotedFolding},
    {"DK95/08", TRule::NoQuotedFolding},
    {"DMG6", TRule::KeysByColumn},
    {"DWX9", TRule::CRLFBlockJoins},
    {"EW3V", TRule::KeysByColumn},
    {"F6MC", TRule::FoldedExplicitIndent},
    {"F8F9", TRule::CRLFBlockJoins},
    {"FP8R", TRule::CRLFBlockJoins},
    {"FRK4", TRule::QuestionMarkSets},
    {"G992", TRule::CRLFBlockJoins},
    {"GH63", TRule::QuestionMarkSets},
    {"H2RW", TRule::CRLFBlockJoins},
    {"HMK4", TRule::CRLFBlockJoins},
    {"HU3P", TRule::KeysByColumn},
    {"HWV9", TRule::EmptyStreamNull},
    {"J3BT", TRule::CRLFBlockJoins},
    {"JEF9/00", TRule::CRLFBlockJoins},
    {"JEF9/01", TRule::CRLFBlockJoins},
    {"JEF9/02", TRule::CRLFBlockJoins},
    {"JTV5", TRule::QuestionMarkSets},
    {"K527", TRule::CRLFBlockJoins},
    {"K858", TRule::CRLFBlockJoins},
    {"KK5P", TRule::QuestionMarkSets},
    {"KSS4", TRule::NoQuotedFolding},
    {"L24T/00", TRule::CRLFBlockJoins},
    {"L24T/01", TRule::CRLFBlockJoins},
    {"L94M", TRule::QuestionMarkSets},
    {"L9U5", TRule::TrailingCommasRefused},
    {"LQZ7", TRule::TrailingCommasRefused},
    {"LX3P", TRule::CollectionKeysRefused},
    {"M29M", TRule::CRLFBlockJoins},
    {"M2N8/01", TRule::CollectionKeysRefused},
    {"M5C3", TRule::CRLFBlockJoins},
    {"M5DY", TRule::QuestionMarkSets},
    {"M6YH", TRule::CRLFBlockJoins},
    {"M7A3", TRule::CRLFBlockJoins},
    {"M9B4", TRule::CRLFBlockJoins},
    {"MJS9", TRule::CRLFBlockJoins},
    {"MZX3", TRule::CRLFBlockJoins},
    {"N4JP", TRule::KeysByColumn},
    {"NAT4", TRule::NoQuotedFolding},
    {"NP9H", TRule::NoQuotedFolding},
    {"P2AD", TRule::FoldedExplicitIndent},
    {"P76L", TRule::TagsAsWritten},
    {"PRH3", TRule::NoQuotedFolding},
    {"PW8X", TRule::AnchorsOnce},
    {"Q5MG", TRule::TabIndentRefused},
    {"Q8AD", TRule::NoQuotedFolding},
    {"Q9WF", TRule::CollectionKeysRefused},
    {"QLJ7", TRule::TagsAsWritten},
    {"QT73", TRule::EmptyStreamNull},
    {"R4YG", TRule::CRLFBlockJoins},
    {"RR7F", TRule::QuestionMarkSets},
    {"RZP5", TRule::QuestionMarkSets},
    {"RZT7", TRule::ScalarTyping1_1},
    {"S9E8", TRule::QuestionMarkSets},
    {"SBG9", TRule::CollectionKeysRefused},
    {"T26H", TRule::CRLFBlockJoins},
    {"T4YY", TRule::NoQuotedFolding},
    {"T5N4", TRule::CRLFBlockJoins},
    {"TL85", TRule::NoQuotedFolding},
    {"TS54", TRule::CRLFBlockJoins},
    {"U44R", TRule::KeysByColumn},
    {"UDR7", TRule::TrailingCommasRefused},
    {"UGM3", TRule::ScalarTyping1_1},
    {"V9D5", TRule::QuestionMarkSets},
    {"W42U", TRule::CRLFBlockJoins},
    {"W4TN", TRule::CRLFBlockJoins},
    {"WZ62", TRule::TrailingCommasRefused},
    {"X38W", TRule::CollectionKeysRefused},
    {"X8DW", TRule::QuestionMarkSets},
    {"XV9V", TRule::NoQuotedFolding},
    {"XW4D", TRule::QuestionMarkSets},
    {"Y79Y/001", TRule::CRLFBlockJoins},
    {"Z67P", TRule::CRLFBlockJoins},
    {"ZCZ6", TRule::PlainValueToLineEnd},
    {"ZWK4", TRule::QuestionMarkSets},
  };
  return table;
}

// The JSON texts of a file holding several JSON values one after another.
std::vector<std::string> SplitJSONValues(const std::string& text)
{
  // Walks the text once, keeping the bracket depth and whether it stands inside a string. start is
  // the first character of the value being read, or npos between values. For {"a": 1} [2] the
  // depth returns to 0 at the closing brace, the first value is cut there, the blank is passed
  // over and the second begins at the bracket. The pieces are not checked here; that is left to
  // the parser that loads them.
  std::vector<std::string> values;
  std::size_t start = std::string::npos;
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // The character after a backslash is passed over, so an escaped quote does not end the
      // string and brackets later in it are not counted.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      --depth;
    }
    const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (start == std::string::npos && !blank)
      start = i;
    // A number or a word has no closing mark, so its end is told by what follows. In 12 3 the
    // digit 1 is followed by 2 and goes on; the 2 is followed by a blank and ends the value. An
    // opening bracket, brace or quote also ends it, so [1][2] gives two values with no blank
    // between them.
    const bool endsHere = i + 1 == text.size() ||
      (!inString && depth == 0 &&
       (text[i + 1] == ' ' || text[i + 1] == '\n' || text[i + 1] == '\r' || text[i + 1] == '\t' || text[i + 1] == '[' ||
        text[i + 1] == '{' || text[i + 1] == '"'));
    // These tests matter at the last character, where endsHere is true by position alone: closing
    // blanks give no empty value, and a text cut off inside a string or bracket gives none either.
    if (start != std::string::npos && !inString && depth == 0 && endsHere) {
      values.push_back(text.substr(start, i + 1 - start));
      start = std::string::npos;
    }
  }
  return values;
}

std::string WithoutCR(std::string text)
{
  // Drops a CR just where an LF follows. A lone CR is content and stays, so a difference there is
  // still found.
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
      out += text[i];
  return out;
}

double NumberOf(const IYAMLValuePtr& value)
{
  // Brings both kinds of number to a double, so 1 read as an integer equals 1.0 read as a float.
  // SuiteDifference checks IsNumeric on the loaded value before it calls this.
  return value->IsInteger() ? static_cast<double>(value->AsInteger()) : value->AsFloat();
}

// Empty when the value equals the JSON value; else where they differ.
std::string SuiteDifference(const IYAMLValuePtr& expected, const IYAMLValuePtr& actual, bool lineFeeds,
                            const std::string& where = "$")
{
  // where is the path so far, such as $[0].name; the recursion lengthens it by an index or a key.
  // The message is built inside the lambda, so values that agree cost no ToString calls.
  const auto differs = [&](const std::string& what) {
    return where + ": " + what + " (expected " + expected->ToString() + ", got " + actual->ToString() + ")";
  };
  // The expected side picks the check, and the loaded side must be of that kind before its content
  // is read. The first difference found is returned and ends the walk.
  switch (expected->GetValueType()) {
  case TYAMLValueType::vtNull:
    return actual->IsNull() ? "" : differs("not null");
  case TYAMLValueType::vtBoolean:
    return actual->IsBoolean() && actual->AsBoolean() == expected->AsBoolean() ? "" : differs("boolean");
  case TYAMLValueType::vtInteger:
  case TYAMLValueType::vtFloat:
    if (!actual->IsNumeric())
      return differs("not a number");
    return NumberOf(actual) == NumberOf(expected) ? "" : differs("number");
  case TYAMLValueType::vtString: {
    if (!actual->IsString())
      return differs("not a string");
    // The loaded text alone is changed, since the expected text already has plain LF breaks.
    // Mapping keys are looked up unchanged.
    const std::string text = lineFeeds ? WithoutCR(actual->AsString()) : actual->AsString();
    return text == expected->AsString() ? "" : differs("text");
  }
  case TYAMLValueType::vtSequence: {
    // The counts are compared before the items: GetItem past the end gives a null node, which
    // would pass for an expected null. A set is refused even when its members match the list.
    if (!actual->IsSequence() || actual->IsSet() || actual->GetCount() != expected->GetCount())
      return differs("sequence");
    const IYAMLSequencePtr left = std::dynamic_pointer_cast<IYAMLSequence>(expected);
    const IYAMLSequencePtr right = std::dynamic_pointer_cast<IYAMLSequence>(actual);
    for (int i = 0; i < left->GetCount(); ++i) {
      std::string inner =
        SuiteDifference(left->GetItem(i), right->GetItem(i), lineFeeds, where + "[" + std::to_string(i) + "]");
      if (!inner.empty())
        return inner;
    }
    return "";
  }
  case TYAMLValueType::vtMapping: {
    // Equal counts, together with each expected key being found, mean that no extra key is left
    // over, so no second pass from the other side is needed. The order of the keys is not
    // compared.
    if (!actual->IsMapping() || actual->GetCount() != expected->GetCount())
      return differs("mapping");
    const IYAMLMappingPtr left = std::dynamic_pointer_cast<IYAMLMapping>(expected);
    const IYAMLMappingPtr right = std::dynamic_pointer_cast<IYAMLMapping>(actual);
    for (int i = 0; i < left->GetCount(); ++i) {
      const std::string& key = left->GetKey(i);
      IYAMLValuePtr value;
      if (!right->TryGetValue(key, value))
        return differs("missing key \"" + key + "\"");
      std::string inner = SuiteDifference(left->GetValue(key), value, lineFeeds, where + "." + key);
      if (!inner.empty())
        return inner;
    }
    return "";
  }
  default:
    return differs("unexpected JSON type");
  }
}

// Empty when the input loads as the suite expects; else what differs.
std::string CheckYAMLCase(const fs::path& folder, bool lineFeeds)
{
  // The folder tells what to expect: an entry named error means the input must be refused, in.json
  // holds the expected values, and with neither it is enough that in.yaml loads.
  const std::string text = ReadFile(folder / "in.yaml");
  const bool mustFail = fs::exists(folder / "error");
  TYAMLDocuments documents;
  try {
    // The whole stream is loaded, as one in.yaml can hold several documents, each matched by one
    // value of in.json.
    documents = TYAML::LoadAllFromString(text, ParserOptions(false));
  } catch (const EYAMLParseException& error) {
    // A parse exception is the one form of refusal that counts. Another exception leaves this
    // function and is reported by the caller, even for an input that must fail.
    return mustFail ? "" : "refused: " + error.Message();
  }
  if (mustFail)
    return "accepted an input the suite refuses";
  if (!fs::exists(folder / "in.json"))
    return "";
  const std::string json = ReadFile(folder / "in.json");
  TYAMLDocuments expected;
  // The expected values are read by the same library, so both sides are trees of the same node
  // types. This stands outside the try block above: a failure to read in.json reaches the caller
  // as an exception and does not pass for a refusal of the YAML.
  for (const std::string& value : SplitJSONValues(json))
    expected.push_back(TYAML::LoadFromString(value, ParserOptions(true)));
  // An in.json without values gives 0 expected documents while an empty stream loads as one null
  // document, so such a case ends here. Equal sizes also let the loop below index both lists with
  // i.
  if (expected.size() != documents.size())
    return std::to_string(documents.size()) + " documents instead of " + std::to_string(expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    std::string difference = SuiteDifference(expected[i]->GetRoot(), documents[i]->GetRoot(), lineFeeds);
    if (!difference.empty())
      return "document " + std::to_string(i + 1) + ": " + difference;
  }
  return "";
}

std::vector<fs::path> YAMLCases()
{
  std::vector<fs::path> folders;
  // Searches at every depth, because a case can have numbered parts in folders of their own; each
  // folder holding an in.yaml is one case.
  for (const auto& entry : fs::recursive_directory_iterator(Fixtures / "YAMLTestSuite"))
    if (entry.path().filename() == "in.yaml")
      folders.push_back(entry.path().parent_path());
  // Directory order is unspecified; sorting keeps the failures in the same order from run to run.
  std::sort(folders.begin(), folders.end());
  return folders;
}

std::string CaseName(const fs::path& folder)
{
  // generic_string writes the separator as a slash on each platform, which is the form of the keys
  // in the table.
  return fs::relative(folder, Fixtures / "YAMLTestSuite").generic_string();
}

} // namespace

TEST(YAMLConformance, YAMLSuiteAgreesExceptForDeliberateDifferences)
{
  const std::vector<fs::path> folders = YAMLCases();
  // Pins the number of cases: with some folders not copied, the loop would check less and could
  // still pass. A change of the fixtures needs a new number here.
  ASSERT_EQ(folders.size(), 402u);
  int agreeing = 0;
  for (const fs::path& folder : folders) {
    const std::string name = CaseName(folder);
    const auto deliberate = DeliberateDifferences().find(name);
    const bool lineFeeds = deliberate != DeliberateDifferences().end() && deliberate->second == TRule::CRLFBlockJoins;
    std::string difference;
    try {
      // Turning an exception into a difference lets the remaining cases run, and lets the table
      // excuse it like another difference.
      difference = CheckYAMLCase(folder, lineFeeds);
    } catch (const std::exception& error) {
      difference = std::string("raised: ") + error.what();
    }
    // A listed case is excused from agreeing, apart from those under CRLFBlockJoins: they were
    // compared with LF breaks and have to agree just like the unlisted ones.
    const bool excepted = deliberate != DeliberateDifferences().end() && !lineFeeds;
    if (difference.empty()) {
      ++agreeing;
      // An excused case that begins to agree fails the test, so an entry cannot outlive the
      // difference it explains.
      EXPECT_FALSE(excepted) << name << " agrees with the suite: take it out of the table";
      continue;
    }
    if (excepted)
      continue;
    ADD_FAILURE() << name << ": " << difference;
  }
  std::cout << "YAML suite: " << agreeing << " of " << folders.size() << " agree\n";
}

// The start of a file name gives the verdict: y_ must load, n_ must be refused unless listed
// below. A file with another prefix may do either, but has to end in a load or a parse exception,
// since another exception is not caught here and ends the whole test as a failure.
TEST(YAMLConformance, JSONSuiteAcceptsAndRefusesAsNamed)
{
  // "n_" inputs the library accepts on purpose.
  static const std::map<std::string, std::string> acceptedOnPurpose = {
    // Unquoted text is read as a string, as in YAML.
    {"n_array_a_invalid_utf8.json", "unquoted text"},
    {"n_array_invalid_utf8.json", "unquoted text"},
    {"n_incomplete_false.json", "unquoted text"},
    {"n_incomplete_null.json", "unquoted text"},
    {"n_incomplete_true.json", "unquoted text"},
    {"n_number_++.json", "unquoted text"},
    {"n_number_+1.json", "unquoted text"},
    {"n_number_+Inf.json", "unquoted text"},
    {"n_number_-1.0..json", "unquoted text"},
    {"n_number_-2..json", "unquoted text"},
    {"n_number_-NaN.json", "unquoted text"},
    {"n_number_.-1.json", "unquoted text"},
    {"n_number_0.1.2.json", "unquoted text"},
    {"n_number_0.e1.json", "unquoted text"},
    {"n_number_2.e+3.json", "unquoted text"},
    {"n_number_2.e-3.json", "unquoted text"},
    {"n_number_2.e3.json", "unquoted text"},
    {"n_number_Inf.json", "unquoted text"},
    {"n_number_NaN.json", "unquoted text"},
    {"n_number_U+FF11_fullwidth_digit_one.json", "unquoted text"},
    {"n_number_expression.json", "unquoted text"},
    {"n_number_infinity.json", "unquoted text"},
    {"n_number_invalid-negative-real.json", "unquoted text"},
    {"n_number_invalid-utf-8-in-bigger-int.json", "unquoted text"},
    {"n_number_invalid-utf-8-in-exponent.json", "unquoted text"},
    {"n_number_invalid-utf-8-in-int.json", "unquoted text"},
    {"n_number_minus_infinity.json", "unquoted text"},
    {"n_number_minus_sign_with_trailing_garbage.json", "unquoted text"},
    {"n_number_neg_real_without_int_part.json", "unquoted text"},
    {"n_number_neg_with_garbage_at_end.json", "unquoted text"},
    {"n_number_real_without_fractional_part.json", "unquoted text"},
    {"n_number_with_alpha.json", "unquoted text"},
    {"n_number_with_alpha_char.json", "unquoted text"},
    {"n_string_accentuated_char_no_quotes.json", "unquoted text"},
    {"n_string_no_quotes_with_bad_escape.json", "unquoted text"},
    {"n_string_single_string_no_double_quotes.json", "unquoted text"},
    {"n_structure_U+2060_word_joined.json", "unquoted text"},
    {"n_structure_angle_bracket_null.json", "unquoted text"},
    {"n_structure_ascii-unicode-identifier.json", "unquoted text"},
    {"n_structure_lone-invalid-utf-8.json", "unquoted text"},
    {"n_structure_number_with_trailing_garbage.json", "unquoted text"},
    {"n_structure_single_eacute.json", "unquoted text"},
    {"n_structure_unicode-identifier.json", "unquoted text"},
    {"n_structure_whitespace_U+2060_word_joiner.json", "unquoted text"},
    // An empty stream gives one null document.
    {"n_single_space.json", "empty stream"},
    {"n_structure_UTF8_BOM_no_data.json", "empty stream"},
    {"n_structure_no_data.json", "empty stream"},
  };
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(Fixtures / "JSONTestSuite" / "test_parsing")) {
    const std::string name = entry.path().filename().string();
    const std::string text = ReadFile(entry.path());
    bool loaded = true;
    std::string message;
    try {
      TYAML::LoadFromString(text, ParserOptions(true));
    } catch (const EYAMLParseException& error) {
      loaded = false;
      message = error.Message();
    }
    ++checked;
    if (name.starts_with("y_")) {
      // message is filled when the parser refused the file, so the failure shows the reason.
      EXPECT_TRUE(loaded) << name << ": " << message;
    } else if (name.starts_with("n_") && !acceptedOnPurpose.count(name)) {
      // A listed name is looked up by count alone, and its text is for the reader. Listed files
      // are not required to load.
      EXPECT_FALSE(loaded) << name;
    }
  }
  // Counts files of every prefix, so a missing or extra fixture shows even when the others behave
  // as named.
  EXPECT_EQ(checked, 318);
}
