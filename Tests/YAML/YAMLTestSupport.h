/*
 * Gives the YAML tests short ways to build options and to turn a string into a document, a root
 * value, a list of documents or an error message. The parsing helpers set up a string reader, a
 * lexer and a parser in that order and pass the same options to lexer and parser.
 */
#pragma once

#include "Support/TempFolder.h"
#include "Support/TestPaths.h"
#include "YAML/Kavlo.YAML.Classes.Document.h"
#include "YAML/Kavlo.YAML.Classes.Mapping.h"
#include "YAML/Kavlo.YAML.IO.h"
#include "YAML/Kavlo.YAML.Lexer.h"
#include "YAML/Kavlo.YAML.Parser.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Kavlo::YAML::Testing {

// The folder of the copied test suites, and one of their files' text.
inline const std::filesystem::path Fixtures = Kavlo::Testing::FixturePath();

inline std::string ReadFile(const std::filesystem::path& file)
{
  return Kavlo::Testing::TTempFolder::Read(file.string());
}

// An empty mapping without a parent.
inline std::shared_ptr<TYAMLMapping> NewMapping()
{
  return std::make_shared<TYAMLMapping>(nullptr, "");
}

// By default a repeated key overwrites the earlier one instead of being an error.
inline IYAMLParserOptionsPtr MakeOptions(bool json,
                                         TYAMLDuplicateKeyBehavior keys = TYAMLDuplicateKeyBehavior::dkOverwrite)
{
  auto options = std::make_shared<TYAMLParserOptions>();
  options->SetJSONMode(json);
  options->SetDuplicateKeyBehavior(keys);
  return options;
}

// Without options both the lexer and the parser are given a null pointer.
inline IYAMLDocumentPtr ParseText(const std::string& text, const IYAMLParserOptionsPtr& options = nullptr)
{
  TYAMLLexer lexer(TInputReaderFactory::CreateFromString(text), options);
  TYAMLParser parser(lexer, options);
  return parser.Parse();
}

// Goes through MakeOptions, so unlike a bare ParseText call it always passes explicit options.
inline IYAMLValuePtr ParseRoot(const std::string& text, bool json = false)
{
  return ParseText(text, MakeOptions(json))->GetRoot();
}

inline std::vector<IYAMLDocumentPtr> ParseAllText(const std::string& text, bool json = false)
{
  const IYAMLParserOptionsPtr options = MakeOptions(json);
  TYAMLLexer lexer(TInputReaderFactory::CreateFromString(text), options);
  TYAMLParser parser(lexer, options);
  return parser.ParseAll();
}

// The message of the parse error text raises; empty when it parses.
inline std::string ParseError(const std::string& text, bool json = false)
{
  // Only parse errors become text; any other exception reaches the test.
  try {
    ParseRoot(text, json);
  } catch (const EYAMLParseException& error) {
    return error.Message();
  }
  return {};
}

} // namespace Kavlo::YAML::Testing
