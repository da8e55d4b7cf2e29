#include "Core/Parsing/Kavlo.Core.Parsing.Lexing.TextPosition.h"

#include <cstdlib>

namespace Kavlo {

namespace {

// Whether a comes before b, by line and then character.
bool IsBefore(ITextPosition& a, ITextPosition& b)
{
  return a.GetLine() < b.GetLine() || (a.GetLine() == b.GetLine() && a.GetCharacter() < b.GetCharacter());
}

[[noreturn]] void RaiseNotImplemented()
{
  throw Exception("Not Implemented");
}

} // namespace

TTextPosition::TTextPosition(int offset, int line, int character) : FLine(line), FCharacter(character), FOffset(offset)
{}

ITextPositionPtr TTextPosition::Empty()
{
  return std::make_shared<TTextPosition>(-1, -1, -1);
}

ITextPositionPtr TTextPosition::Zero()
{
  return std::make_shared<TTextPosition>(0, 0, 0);
}

ITextPositionPtr TTextPosition::First(const ITextPositionPtr& position1, const ITextPositionPtr& position2)
{
  return IsBefore(*position2, *position1) ? position2 : position1;
}

ITextPositionPtr TTextPosition::Last(const ITextPositionPtr& position1, const ITextPositionPtr& position2)
{
  return IsBefore(*position2, *position1) ? position1 : position2;
}

int TTextPosition::GetCharacter()
{
  return FCharacter;
}

int TTextPosition::GetLine()
{
  return FLine;
}

bool TTextPosition::GetIsEmpty()
{
  return FLine == -1;
}

int TTextPosition::GetOffset()
{
  return FOffset;
}

ITextPositionPtr TTextPosition::Clone()
{
  return std::make_shared<TTextPosition>(FOffset, FLine, FCharacter);
}

int TTextPosition::CompareTo(const ITextPositionPtr& position)
{
  if (IsEqualTo(position))
    return 0;
  return IsBefore(*this, *position) ? 1 : -1;
}

bool TTextPosition::IsEqualTo(const ITextPositionPtr& position)
{
  return FLine == position->GetLine() && FCharacter == position->GetCharacter();
}

std::string TTextPosition::ToString()
{
  std::string result = "( Char :";
  result.append(std::to_string(FCharacter)).append(", Line:").append(std::to_string(FLine));
  result.append(", Offset:").append(std::to_string(FOffset)).append(") ");
  return result;
}

TTextPositionRange::TTextPositionRange()
{
  // Made once and never freed, and held without a reference count, so
  // ranges made on several threads at once do not contend for its count.
  static const ITextPositionPtr empty(ITextPositionPtr(), new TTextPosition(-1, -1, -1));
  FStartPosition = empty;
  FEndPosition = empty;
}

TTextPositionRange::TTextPositionRange(const ITextPositionPtr& position) : TTextPositionRange(position, position) {}

TTextPositionRange::TTextPositionRange(const ITextPositionPtr& startPosition, const ITextPositionPtr& endPosition)
  : FStartPosition(startPosition->Clone()), FEndPosition(endPosition->Clone())
{}

TTextPositionRange::TTextPositionRange(int startOffset, int startLine, int startCharacter, int endOffset, int endLine,
                                       int endCharacter)
  : FStartPosition(std::make_shared<TTextPosition>(startOffset, startLine, startCharacter)),
    FEndPosition(std::make_shared<TTextPosition>(endOffset, endLine, endCharacter))
{}

ITextPositionRangePtr TTextPositionRange::Union(const ITextPositionRangePtr& range1,
                                                const ITextPositionRangePtr& range2)
{
  return std::make_shared<TTextPositionRange>(range1->NormalisedTextPositionRange()->GetStartPosition(),
                                              range2->NormalisedTextPositionRange()->GetEndPosition());
}

std::pair<ITextPosition*, ITextPosition*> TTextPositionRange::InTextOrder() const
{
  if (!FIsNormalised && IsBefore(*FEndPosition, *FStartPosition))
    return {FEndPosition.get(), FStartPosition.get()};
  return {FStartPosition.get(), FEndPosition.get()};
}

ITextPositionPtr TTextPositionRange::GetEndPosition()
{
  return FEndPosition;
}

void TTextPositionRange::SetEndPosition(const ITextPositionPtr& position)
{
  FEndPosition = position;
  FIsNormalised = false;
}

ITextPositionPtr TTextPositionRange::GetFirstPosition()
{
  RaiseNotImplemented();
}

bool TTextPositionRange::GetIsEmpty()
{
  return FStartPosition->GetIsEmpty() && FEndPosition->GetIsEmpty();
}

bool TTextPositionRange::GetIsNormalised()
{
  return FIsNormalised;
}

bool TTextPositionRange::GetIsZeroLength()
{
  return FStartPosition->IsEqualTo(FEndPosition);
}

ITextPositionPtr TTextPositionRange::GetLastPosition()
{
  RaiseNotImplemented();
}

int TTextPositionRange::GetLines()
{
  return std::abs(FEndPosition->GetLine() - FStartPosition->GetLine());
}

ITextPositionPtr TTextPositionRange::GetStartPosition()
{
  return FStartPosition;
}

void TTextPositionRange::SetStartPosition(const ITextPositionPtr& position)
{
  FStartPosition = position;
  FIsNormalised = false;
}

int TTextPositionRange::GetLength()
{
  const auto [first, last] = InTextOrder();
  return last->GetOffset() - first->GetOffset();
}

ITextPositionRangePtr TTextPositionRange::NormalisedTextPositionRange()
{
  auto result = std::make_shared<TTextPositionRange>(FStartPosition, FEndPosition);
  result->Normalise();
  return result;
}

bool TTextPositionRange::BordersOn(const ITextPositionPtr&)
{
  RaiseNotImplemented();
}

bool TTextPositionRange::BordersOn(const ITextPositionRangePtr&)
{
  RaiseNotImplemented();
}

ITextPositionRangePtr TTextPositionRange::Clone()
{
  return std::make_shared<TTextPositionRange>(FStartPosition, FEndPosition);
}

bool TTextPositionRange::Contains(const ITextPositionPtr&)
{
  RaiseNotImplemented();
}

bool TTextPositionRange::Contains(const ITextPositionRangePtr&)
{
  RaiseNotImplemented();
}

bool TTextPositionRange::Contains(int offset)
{
  const auto [first, last] = InTextOrder();
  if (last->GetOffset() == -1)
    return offset == first->GetOffset();
  return first->GetOffset() <= offset && offset <= last->GetOffset();
}

bool TTextPositionRange::EqualTo(const ITextPositionRangePtr&)
{
  RaiseNotImplemented();
}

bool TTextPositionRange::IntersectsWith(const ITextPositionPtr&)
{
  RaiseNotImplemented();
}

bool TTextPositionRange::IntersectsWith(const ITextPositionRangePtr&)
{
  RaiseNotImplemented();
}

void TTextPositionRange::Normalise()
{
  if (FIsNormalised)
    return;
  if (IsBefore(*FEndPosition, *FStartPosition))
    std::swap(FStartPosition, FEndPosition);
  FIsNormalised = true;
}

bool TTextPositionRange::OverlapsWith(const ITextPositionRangePtr&)
{
  RaiseNotImplemented();
}

std::string TTextPositionRange::ToString()
{
  std::string result = "[";
  result.append(FStartPosition->ToString()).append(",").append(FEndPosition->ToString()).append(")");
  return result;
}

} // namespace Kavlo
