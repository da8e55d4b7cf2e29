// The direct JSON reader against the token parser: both build the same
// document, and the direct one gives up on whatever it does not handle.
#include "JSONReaderCheck.h"

#include "Support/TestPaths.h"
#include "YAML/Kavlo.YAML.Classes.Mapping.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace Kavlo::YAML;
using namespace Kavlo::YAML::Testing;

namespace {

namespace fs = std::filesystem;

constexpr TYAMLDuplicateKeyBehavior BothDuplicateKeyBehaviors[] = {TYAMLDuplicateKeyBehavior::dkOverwrite,
                                                                   TYAMLDuplicateKeyBehavior::dkError};

std::string FileText(const fs::path& path)
{
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

} // namespace

TEST(YAMLJSONReader, BuildsWhatTheTokensBuildForEveryConformanceInput)
{
  // The JSON suite's inputs, and the JSON forms of the YAML suite's.
  const fs::path fixtures = Kavlo::Testing::FixturePath();
  std::vector<fs::path> inputs;
  for (const auto& entry : fs::directory_iterator(fixtures / "JSONTestSuite" / "test_parsing"))
    inputs.push_back(entry.path());
  for (const auto& entry : fs::recursive_directory_iterator(fixtures / "YAMLTestSuite"))
    if (entry.path().filename() == "in.json")
      inputs.push_back(entry.path());
  int read = 0;
  int accepted = 0;
  for (const fs::path& input : inputs) {
    const std::string text = FileText(input);
    for (const TYAMLDuplicateKeyBehavior duplicateKeys : BothDuplicateKeyBehaviors) {
      bool direct = false;
      EXPECT_EQ(JSONReadsDifference(text, duplicateKeys, &direct), "") << input;
      read += direct;
      accepted += ReadJSONText(text, duplicateKeys, false).Document != nullptr;
    }
  }
  // The reader takes most of what the tokens accept (all but odd characters,
  // escapes and numbers), so the comparison covers it.
  EXPECT_GT(read, accepted / 2);
}

TEST(YAMLJSONReader, TakesPlainJSONAndLeavesTheRestToTheTokens)
{
  // "0, 1, ...", "\"k0\": 0, \"k1\": 1, ..." and count copies of text, all
  // separated by commas.
  const auto joined = [](int count, const auto& item) {
    std::string text;
    for (int i = 0; i < count; ++i)
      text += (i > 0 ? ", " : "") + item(std::to_string(i));
    return text;
  };
  const auto numbers = [&](int count) { return joined(count, [](const std::string& n) { return n; }); };
  const auto members = [&](int count) {
    return joined(count, [](const std::string& n) { return "\"k" + n + "\": " + n; });
  };
  const auto copies = [&](int count, const std::string& text) {
    return joined(count, [&](const std::string&) { return text; });
  };
  struct TCase
  {
    std::string Text;
    bool Direct;
  };
  const TCase cases[] = {
    {R"({"a": 1, "b": [true, false, null], "c": {"d": -1.5e3}})", true},
    {"[\r\n\t1 ,\n  2\r\n]\n", true},
    {R"("a\"b\\c\/d\b\f\n\r\t\u00e9\u4e2d")", true},
    {"[\"caf\xC3\xA9\", \"\xF0\x9F\x98\x80\"]", true},
    {R"({"a": 1, "a": 2, "b": {}})", true},
    {"  42  ", true},
    {"[0, -0, 0.5, 1E+2, 1e-2, 12345678901234567890]", true},
    // Integers on both sides of the lengths and values a 64-bit integer holds.
    {"[99999999999999999, -9999999999999999, 999999999999999999, -99999999999999999, 9223372036854775807, "
     "9223372036854775808, -9223372036854775808, -9223372036854775809, 18446744073709551615, "
     "18446744073709551616, 0e0, -0.0]",
     true},
    {R"({"": ""})", true},
    // Keys with escapes, nested and beside values with escapes.
    {R"({"k\n1": {"k\t2": "v\t", "k\u00e93": [{"\"": "\\"}]}, "k\n1x": 3, "\u0041": 4})", true},
    // Errors and forms the reader does not handle.
    {"", false},
    {"[1, 2,]", false},
    {"[01]", false},
    {"{\"a\" 1}", false},
    {"{a: 1}", false},
    {"[1] [2]", false},
    {"\xEF\xBB\xBF[1]", false},
    {R"(["\ud83d\ude00"])", false},
    {R"(["\u0000"])", false},
    {"[\"a\x01\"]", false},
    {"[\"\xC3\"]", false},
    {"[\"\xC2\x85\"]", false},
    {"[1] # note", false},
    {"[tru]", false},
    {"[\"open", false},
    // Read by the tokens as a set.
    {"? a", false},
    {std::string(600, '[') + std::string(600, ']'), false},
    // Collections longer than the reader gathers before handing items over,
    // nested, and with a key repeated across those batches.
    {"[" + numbers(100) + "]", true},
    {"{\"a\": 1, " + members(70) + ", \"a\": 2}", true},
    {"[" + copies(40, "{" + members(40) + ", \"list\": [" + numbers(40) + "]}") + "]", true},
    {"{" + joined(70, [](const std::string& n) { return "\"k\\t" + n + "\": \"v\\t" + n + "\""; }) + "}", true},
  };
  for (const TCase& test : cases) {
    for (const TYAMLDuplicateKeyBehavior duplicateKeys : BothDuplicateKeyBehaviors) {
      bool direct = false;
      EXPECT_EQ(JSONReadsDifference(test.Text, duplicateKeys, &direct), "") << test.Text;
      // A repeated key is an error the tokens report.
      const bool repeated = test.Text.find("\"a\": 2") != std::string::npos;
      EXPECT_EQ(direct, test.Direct && !(repeated && duplicateKeys == TYAMLDuplicateKeyBehavior::dkError)) << test.Text;
    }
  }
}

TEST(YAMLJSONReader, NodesReadDirectlyOutliveTheirDocumentAndStayEditable)
{
  auto options = TYAML::CreateParserOptions();
  options->SetJSONMode(true);
  IYAMLDocumentPtr document = TYAML::LoadFromString(R"({"list": [1, {"k": "v"}], "n": null})", options);
  const IYAMLMappingPtr root = document->GetRoot()->AsMapping();
  const IYAMLValuePtr list = root->GetValue("list");
  EXPECT_EQ(list->GetParent(), document->GetRoot());
  const IYAMLValuePtr inner = list->AsSequence()->GetItem(1);
  EXPECT_EQ(inner->GetParent(), list);
  inner->AsMapping()->AddOrSetValue("added", std::string("text"), std::string());
  list->AsSequence()->AddValue(std::int32_t{3}, std::string());
  std::dynamic_pointer_cast<IYAMLValuePrivate>(inner)->ClearParent();
  EXPECT_EQ(inner->GetParent(), nullptr);
  document.reset();
  EXPECT_EQ(inner->AsMapping()->GetObjectString("k"), "v");
  EXPECT_EQ(inner->AsMapping()->GetObjectString("added"), "text");
  EXPECT_EQ(list->GetCount(), 3);
  EXPECT_EQ(list->AsSequence()->GetInt(0), 1);
}
