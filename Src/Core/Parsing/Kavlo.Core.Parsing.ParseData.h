#pragma once

#include "Core/Parsing/Kavlo.Core.Parsing.Lexing.TextRange.h"
#include "Core/Parsing/Kavlo.Core.Parsing.ParseError.h"

namespace Kavlo {

// The result of one parse: range (-1,-1), no tree and no errors until the
// parse fills them in.
template <class N, class E>
class TParseResult final : public IParseData<N, E>
{
public:
  TParseResult() : FRange(std::make_shared<TTextRange>()), FErrors(std::make_shared<TParseErrors<E>>()) {}

  ITextRangePtr GetRange() override { return FRange; }
  void SetRange(const ITextRangePtr& range) override { FRange = range; }
  IASTNodePtr<N> GetAST() override { return FAST; }
  void SetAST(const IASTNodePtr<N>& ast) override { FAST = ast; }
  IParseErrorsPtr<E> GetErrors() override { return FErrors; }
  bool GetHasErrors() override { return FErrors->GetCount() > 0; }

private:
  ITextRangePtr FRange;
  IASTNodePtr<N> FAST;
  IParseErrorsPtr<E> FErrors;
};

} // namespace Kavlo
