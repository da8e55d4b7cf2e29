// Trees a host builds by hand, far deeper than any text reads.
#include "YAMLTestSupport.h"

#include "YAML/Kavlo.YAML.Classes.Mapping.h"
#include "YAML/Kavlo.YAML.Path.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Kavlo::YAML;
using namespace Kavlo::YAML::Testing;

namespace {

// A mapping and a sequence by turns, levels deep, ending in the text "leaf"
// (or in an empty mapping).
IYAMLDocumentPtr DeepDocument(int levels, bool leaf = true)
{
  const IYAMLDocumentPtr document = TYAML::CreateMapping();
  IYAMLValuePtr node = document->GetRoot();
  for (int level = 1; level < levels; ++level) {
    if (node->IsMapping())
      node = node->AsMapping()->AddOrSetSequence("k", "");
    else
      node = node->AsSequence()->AddMapping("");
  }
  if (leaf) {
    if (node->IsMapping())
      node->AsMapping()->AddOrSetValue("k", std::string("leaf"), "");
    else
      node->AsSequence()->AddValue(std::string("leaf"), "");
  }
  return document;
}

std::string WriteError(const std::function<void()>& write)
{
  try {
    write();
  } catch (const Kavlo::Exception& error) {
    return error.Message();
  }
  return "written";
}

} // namespace

TEST(YAMLDeepTrees, WritersAndQueriesRefuseWhatNoReaderTakesAndReleaseNeverOverflows)
{
  const std::string writeLimit = "Cannot write collections nested deeper than 1000 levels";
  const std::string queryLimit =
    "Recursive descent (..) in YAML path cannot search collections nested deeper than 1000 levels.";
  {
    const IYAMLDocumentPtr document = DeepDocument(100000);
    for (const TYAMLOutputFormat format :
         {TYAMLOutputFormat::yofBlock, TYAMLOutputFormat::yofFlow, TYAMLOutputFormat::yofMixed}) {
      document->GetOptions()->SetFormat(format);
      EXPECT_EQ(WriteError([&] { TYAML::WriteToString(document); }), writeLimit);
    }
    EXPECT_EQ(WriteError([&] { TYAML::WriteToJSONString(document); }), writeLimit);
    EXPECT_EQ(WriteError([&] { document->GetRoot()->AsMapping()->Query("$..*"); }), queryLimit);
    // A path without descent walks only as deep as it is long.
    EXPECT_EQ(document->GetRoot()->AsMapping()->Query("$.k[0].k[0]")->GetCount(), 1);
  } // The whole tree is released here.

  // A subtree let go of, and a cleared collection, go the same way.
  const IYAMLDocumentPtr kept = DeepDocument(100000);
  kept->GetRoot()->AsMapping()->AddOrSetValue("k", std::string("replaced"), "");
  const IYAMLDocumentPtr cleared = DeepDocument(100000);
  cleared->GetRoot()->AsMapping()->Clear();
  EXPECT_EQ(cleared->GetRoot()->GetCount(), 0);

  // As deep as the readers read, the output reads back: YAML, and JSON.
  const IYAMLDocumentPtr deepest = DeepDocument(TYAMLParser::MaxNestingDepth, false);
  const IYAMLDocumentPtr yaml = TYAML::LoadFromString(TYAML::WriteToString(deepest));
  EXPECT_EQ(TYAML::WriteToJSONString(yaml), TYAML::WriteToJSONString(deepest));
  const IYAMLParserOptionsPtr json = TYAML::CreateParserOptions();
  json->SetJSONMode(true);
  EXPECT_EQ(TYAML::WriteToJSONString(TYAML::LoadFromString(TYAML::WriteToJSONString(deepest), json)),
            TYAML::WriteToJSONString(deepest));
  EXPECT_EQ(deepest->GetRoot()->AsMapping()->Query("$..*")->GetCount(), TYAMLParser::MaxNestingDepth - 1);
  EXPECT_EQ(WriteError([&] { TYAML::WriteToString(DeepDocument(TYAMLParser::MaxNestingDepth + 1, false)); }),
            writeLimit);
}
