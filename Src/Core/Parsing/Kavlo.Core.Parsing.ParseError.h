/*
 * Holds parse errors and the ordered list that collects them. An error takes its description, kind
 * and text range at construction and offers no way to replace them later. The list shares its
 * errors with whoever added them and hands them out by zero-based index.
 */
#pragma once

#include "Core/Parsing/Kavlo.Core.Parsing.Interfaces.h"
#include "Core/Parsing/Kavlo.Core.Parsing.Lexing.TextPosition.h"

namespace Kavlo {

template <class E>
class TParseError final : public IParseError<E>
{
public:
  // Keeps a copy of range.
  TParseError(std::string errorDescription, E errorType, const ITextPositionRangePtr& range)
    : FErrorDescription(std::move(errorDescription)), FTextPositionRange(range->Clone()), FErrorType(errorType)
  {}

  // Keeps a range over copies of both positions.
  TParseError(std::string errorDescription, E errorType, const ITextPositionPtr& startPosition,
              const ITextPositionPtr& endPosition)
    : FErrorDescription(std::move(errorDescription)),
      FTextPositionRange(std::make_shared<TTextPositionRange>(startPosition, endPosition)),
      FErrorType(errorType)
  {}

  std::string GetErrorDescription() override { return FErrorDescription; }
  // Hands out the error's own range object, not a fresh copy, so all callers share it.
  ITextPositionRangePtr GetTextPositionRange() override { return FTextPositionRange; }
  E GetErrorType() override { return FErrorType; }

private:
  std::string FErrorDescription;
  ITextPositionRangePtr FTextPositionRange;
  E FErrorType;
};

template <class E>
class TParseErrors final : public IParseErrors<E>
{
public:
  int GetCount() override { return static_cast<int>(FErrors.size()); }

  IParseErrorPtr<E> GetItem(int index) override
  {
    // An index outside 0 to GetCount() - 1 gives nullptr instead of reading past the vector.
    return index >= 0 && index < GetCount() ? FErrors[static_cast<std::size_t>(index)] : nullptr;
  }

  int Add(const IParseErrorPtr<E>& error) override
  {
    FErrors.push_back(error);
    // The index of the error just added: with two errors already held, the third Add returns 2.
    return GetCount() - 1;
  }

private:
  std::vector<IParseErrorPtr<E>> FErrors;
};

} // namespace Kavlo
