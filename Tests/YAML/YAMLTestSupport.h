#pragma once

#include "YAML/Kavlo.YAML.Classes.Document.h"
#include "YAML/Kavlo.YAML.IO.h"
#include "YAML/Kavlo.YAML.Lexer.h"
#include "YAML/Kavlo.YAML.Parser.h"

#include <string>
#include <vector>

namespace Kavlo::YAML::Testing {

inline IYAMLParserOptionsPtr MakeOptions(bool json,
                                         TYAMLDuplicateKeyBehavior keys = TYAMLDuplicateKeyBehavior::dkOverwrite)
{
  auto options = std::make_shared<TYAMLParserOptions>();
  options->SetJSONMode(json);
  options->SetDuplicateKeyBehavior(keys);
  return options;
}

inline IYAMLDocumentPtr ParseText(const std::string& text, const IYAMLParserOptionsPtr& options = nullptr)
{
  TYAMLLexer lexer(TInputReaderFactory::CreateFromString(text), options);
  TYAMLParser parser(lexer, options);
  return parser.Parse();
}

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
  try {
    ParseRoot(text, json);
  } catch (const EYAMLParseException& error) {
    return error.Message();
  }
  return {};
}

} // namespace Kavlo::YAML::Testing
