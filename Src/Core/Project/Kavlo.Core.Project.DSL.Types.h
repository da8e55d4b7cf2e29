#pragma once

#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.Set.h"

#include <cstdint>
#include <string_view>

// The vocabulary of the text project format: its token kinds, parse errors
// and syntax-tree node types, and the keyword table the lexer and the
// writer share.
namespace Kavlo {

enum class TDSLTokenKind : std::uint8_t {
  tkProject,     // "project" as the first seven characters of the text
  tkDoubleQuote, // never produced
  tkEquals,
  tkText,       // a run up to the next blank, tab, line end or end of text
  tkQuotedText, // what stands between double quotes, escapes unresolved
  tkBegin,
  tkBeginScript,
  tkEnd,
  tkEndScript,
  tkWhiteSpace,
  tkLineEnd, // CR LF, a lone CR or a lone LF
  tkGreaterThan,
  tkPlus,
  tkEOF,     // the end of the text, or a NUL character
  tkUnknown, // never produced
};

using TDSLTokenKinds = Platform::TSet<TDSLTokenKind>;

enum class TDSLParserErrorType : std::uint8_t {
  ExpectedProject,
  ExpectedBegin,
  ExpectedScriptBegin,
  ExpectedEnd,
  ExpectedScriptEnd,
  ExpectedEquals,
  ExpectedLineEnd,
  ExpectedEqualsOrGreaterThanOrLineEnd,
  ExpectedText,
  ExpectedPropertyName,
  ProjectClassNotFound,
  ObjectsNestTooDeep,
  ObjectNotClosed, // the text ends inside an object's body
};

enum class TDSLASTNodeType : std::uint8_t {
  atProject,
};

// The keyword kind of text in any case, else tkText; "project" is a keyword
// only when allowProject is set.
KAVLO_API TDSLTokenKind GetKeyword(std::string_view text, bool allowProject);

} // namespace Kavlo
