#pragma once

#include "YAML/Kavlo.YAML.Classes.Value.h"
#include "YAML/Kavlo.YAML.IO.h"
#include "YAML/Kavlo.YAML.JSONReader.h"
#include "YAML/Kavlo.YAML.Lexer.h"
#include "YAML/Kavlo.YAML.NodeArena.h"
#include "YAML/Kavlo.YAML.Parser.h"

#include <memory>
#include <string>

// Reads a JSON text both ways the parser has: straight from its bytes and
// through the lexer's tokens, and tells where the two differ. Shared by the
// tests and the JSONLoad fuzz target.
namespace Kavlo::YAML::Testing {

// What a read gave: a document, or the message of the error it raised.
struct TJSONReadResult
{
  IYAMLDocumentPtr Document;
  std::string Error;
};

// Reads text in JSON mode; given the text too, the parser may read it directly.
inline TJSONReadResult ReadJSONText(const std::string& text, TYAMLDuplicateKeyBehavior duplicateKeys, bool direct)
{
  const IYAMLParserOptionsPtr options = TYAML::CreateParserOptions();
  options->SetJSONMode(true);
  options->SetDuplicateKeyBehavior(duplicateKeys);
  TJSONReadResult result;
  try {
    TYAMLLexer lexer(TInputReaderFactory::CreateFromString(text), options);
    TYAMLParser parser(lexer, options, direct ? std::string_view(text) : std::string_view());
    result.Document = parser.Parse();
  } catch (const EYAMLParseException& error) {
    result.Error = error.Message();
  }
  return result;
}

// Where two trees first differ in node type, raw text, tag, comment, keys
// and their order, or parent links; "" when they agree throughout.
inline std::string NodeDifference(const IYAMLValuePtr& expected, const IYAMLValuePtr& actual,
                                  const IYAMLValue* expectedParent, const IYAMLValue* actualParent,
                                  const std::string& where)
{
  if (!expected || !actual)
    return expected || actual ? where + ": a node is missing" : "";
  if (expected->GetValueType() != actual->GetValueType())
    return where + ": value type " + std::to_string(static_cast<int>(expected->GetValueType())) + " became " +
      std::to_string(static_cast<int>(actual->GetValueType()));
  if (expected->GetRawValue() != actual->GetRawValue())
    return where + ": raw text \"" + expected->GetRawValue() + "\" became \"" + actual->GetRawValue() + "\"";
  if (expected->GetTag() != actual->GetTag())
    return where + ": tag \"" + expected->GetTag() + "\" became \"" + actual->GetTag() + "\"";
  if (expected->GetComment() != actual->GetComment())
    return where + ": comment \"" + expected->GetComment() + "\" became \"" + actual->GetComment() + "\"";
  if ((expected->GetParent().get() == expectedParent) != (actual->GetParent().get() == actualParent))
    return where + ": the parent link differs";
  if (expected->GetCount() != actual->GetCount())
    return where + ": " + std::to_string(expected->GetCount()) + " children became " +
      std::to_string(actual->GetCount());
  if (expected->IsMapping()) {
    const IYAMLMappingPtr left = expected->AsMapping();
    const IYAMLMappingPtr right = actual->AsMapping();
    for (int i = 0; i < left->GetCount(); ++i) {
      if (left->GetKey(i) != right->GetKey(i))
        return where + ": key \"" + left->GetKey(i) + "\" became \"" + right->GetKey(i) + "\"";
      std::string difference = NodeDifference(left->GetValue(left->GetKey(i)), right->GetValue(right->GetKey(i)),
                                              expected.get(), actual.get(), where + "." + left->GetKey(i));
      if (!difference.empty())
        return difference;
    }
  } else if (expected->IsSequence() || expected->IsSet()) {
    // A set is a sequence too, which its AsSequence refuses.
    const IYAMLSequencePtr left = std::dynamic_pointer_cast<IYAMLSequence>(expected);
    const IYAMLSequencePtr right = std::dynamic_pointer_cast<IYAMLSequence>(actual);
    for (int i = 0; i < left->GetCount(); ++i) {
      std::string difference = NodeDifference(left->GetItem(i), right->GetItem(i), expected.get(), actual.get(),
                                              where + "[" + std::to_string(i) + "]");
      if (!difference.empty())
        return difference;
    }
  }
  return "";
}

// Where the two reads of text differ, or "". The direct reader either gives
// up or builds the tree the tokens build; through the parser, either way
// gives the same document or the same error. direct tells whether the
// direct reader took the text.
inline std::string JSONReadsDifference(const std::string& text, TYAMLDuplicateKeyBehavior duplicateKeys,
                                       bool* direct = nullptr)
{
  const TJSONReadResult general = ReadJSONText(text, duplicateKeys, false);
  const TJSONReadResult parsed = ReadJSONText(text, duplicateKeys, true);
  if (general.Error != parsed.Error)
    return "error \"" + general.Error + "\" became \"" + parsed.Error + "\"";
  if (general.Document) {
    std::string difference =
      NodeDifference(general.Document->GetRoot(), parsed.Document->GetRoot(), nullptr, nullptr, "$");
    if (!difference.empty())
      return "through the parser: " + difference;
  }
  TYAMLNodeArena* const arena = TYAMLNodeArena::Create();
  const IYAMLValuePtr root = TYAMLJSONReader(text, arena, duplicateKeys).Read();
  arena->Release();
  if (direct)
    *direct = root != nullptr;
  if (!root)
    return "";
  if (!general.Document)
    return "read directly, but the tokens give the error \"" + general.Error + "\"";
  return NodeDifference(general.Document->GetRoot(), root, nullptr, nullptr, "$");
}

} // namespace Kavlo::YAML::Testing
