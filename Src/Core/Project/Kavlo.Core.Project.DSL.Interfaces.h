#pragma once

#include "Core/Parsing/Kavlo.Core.Parsing.Lexing.Interfaces.h"
#include "Core/Project/Kavlo.Core.Project.DSL.Types.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <memory>
#include <string>

// The lexer of the text project format as hosts use it: its tokens, and
// line-based reading of a script body.
namespace Kavlo {

// Line-based reading of a script body, for hosts. The same object is the
// format's ILexer<TDSLTokenKind> (reach it by casting), whose tokens lead to
// the body: a script's text starts after the line end that follows its
// "beginscript".
class KAVLO_API IDSLLexer : public virtual IInterface
{
public:
  // The lines up to the one that starts with "endscript" (after its blanks),
  // joined by CR LF, each without its first indent - 1 blanks when it has
  // them; empty lines before the first other one are dropped. The lexer is
  // left at the start of the "endscript" line, or at the end of the text.
  // Never raises.
  virtual std::string ReadScript(int indent) = 0;
  // The characters up to the next line end, NUL or the end of the text; the
  // line end is consumed but not returned. lineStart: the 1-based offset
  // where the line starts. Never raises.
  virtual std::string ReadLine(int& lineStart) = 0;
};

using IDSLLexerPtr = std::shared_ptr<IDSLLexer>;

// A lexer at the start of the text (UTF-8). Never raises.
KAVLO_API IDSLLexerPtr NewDSLLexer(std::string text);

} // namespace Kavlo
