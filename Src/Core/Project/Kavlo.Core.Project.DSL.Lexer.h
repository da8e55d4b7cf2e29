#pragma once

#include "Core/Parsing/Kavlo.Core.Parsing.Lexing.BaseLexer.h"
#include "Core/Project/Kavlo.Core.Project.DSL.Interfaces.h"
#include "Core/Project/Kavlo.Core.Project.DSL.Types.h"

#include <string_view>
#include <vector>

namespace Kavlo {

// A token of the text project format as a plain value, for the parser: its
// kind, its index, where it lies and the text errors show for it (null for
// its own text).
struct TDSLToken
{
  TDSLTokenKind Kind = TDSLTokenKind::tkEOF;
  int Index = 0;
  TTokenSpan Span;
  const char* DisplayString = nullptr;
};

// The lexer of the text project format. Between a "beginscript" and the
// next "endscript" keyword a double quote is ordinary text; the flag that
// says so is saved and restored with the lexer's states.
class TDSLLexer final : public TBaseLexer<TDSLTokenKind>, public IDSLLexer
{
public:
  using TBaseLexer::TBaseLexer;

  ITokenPtr<TDSLTokenKind> Next() override;
  // Reads the next token into token, as Next does, without making an object.
  void Scan(TDSLToken& token);
  // The object of a token Scan read.
  ITokenPtr<TDSLTokenKind> ObjectOf(const TDSLToken& token);
  // The text of a token Scan read, valid while the reader's text is.
  std::string_view TextOf(const TDSLToken& token);
  TDSLTokenKind GetEndTokenID() override { return TDSLTokenKind::tkEOF; }
  bool IsNewLineToken(TDSLTokenKind kind) override { return kind == TDSLTokenKind::tkLineEnd; }

  std::string ReadScript(int indent) override;
  std::string ReadLine(int& lineStart) override;

  void Push() override;
  void Pop() override;
  void Drop() override;
  void Reset() override;

private:
  // Closes the current token at the reader's new offset and byte index.
  void Close(TDSLToken& token, TDSLTokenKind kind, int offset, std::size_t byte, bool isLineEnd = false,
             const char* displayString = nullptr)
  {
    token.Kind = kind;
    token.DisplayString = displayString;
    token.Index = CloseTokenAt(offset, byte, isLineEnd, token.Span);
  }
  // The reader stands on the opening quote, at offset and byte.
  void QuotedText(TDSLToken& token, int offset, std::size_t byte);

  bool FReadingScript = false;
  std::vector<bool> FReadingScriptStack;
};

} // namespace Kavlo
