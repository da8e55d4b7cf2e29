// Every document of the public suites that loads is written by both writers
// and read back with the same values and types.
#include "YAMLRoundTrip.h"
#include "YAMLTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace Kavlo::YAML;
using namespace Kavlo::YAML::Testing;

namespace {

namespace fs = std::filesystem;
} // namespace

// The two loops feed one shared count: the first loads every in.yaml under YAMLTestSuite, where a
// file may hold several documents, and the second loads one document from each file of
// JSONTestSuite with the JSON option on.
TEST(YAMLRoundTrip, EverySuiteDocumentReadsBackFromBothWriters)
{
  int documents = 0;
  for (const auto& entry : fs::recursive_directory_iterator(Fixtures / "YAMLTestSuite")) {
    if (entry.path().filename() != "in.yaml")
      continue;
    TYAMLDocuments loaded;
    try {
      loaded = TYAML::LoadAllFromString(ReadFile(entry.path()), ParserOptions(false));
    } catch (const EYAMLParseException&) {
      // Input the parser refuses is skipped, since only loaded documents can be written back. An
      // exception of another type is not caught here and fails the test.
      continue;
    }
    for (const IYAMLDocumentPtr& document : loaded) {
      ++documents;
      const std::string failure = RoundTrip(document->GetRoot());
      // An empty string from RoundTrip means success. The parent folder names the case, because
      // every file of this suite is called in.yaml.
      EXPECT_TRUE(failure.empty()) << entry.path().parent_path().filename() << ": " << failure;
    }
  }
  for (const auto& entry : fs::directory_iterator(Fixtures / "JSONTestSuite" / "test_parsing")) {
    IYAMLDocumentPtr loaded;
    try {
      loaded = TYAML::LoadFromString(ReadFile(entry.path()), ParserOptions(true));
    } catch (const EYAMLParseException&) {
      continue;
    }
    ++documents;
    const std::string failure = RoundTrip(loaded->GetRoot());
    EXPECT_TRUE(failure.empty()) << entry.path().filename() << ": " << failure;
  }
  // Without this floor the test would pass if almost nothing loaded, as no expectation would then
  // run.
  EXPECT_GT(documents, 400);
}
