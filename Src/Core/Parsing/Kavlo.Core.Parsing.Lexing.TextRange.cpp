#include "Core/Parsing/Kavlo.Core.Parsing.Lexing.TextRange.h"

#include <algorithm>

namespace Kavlo {

namespace {

// The offsets of a range in ascending order; an unset end (-1) moves first.
struct TOrderedOffsets
{
  int First;
  int Last;
};

TOrderedOffsets Ordered(ITextRange& range)
{
  return {range.GetFirstOffset(), range.GetLastOffset()};
}

bool Share(const TOrderedOffsets& a, const TOrderedOffsets& b)
{
  return a.First <= b.Last && b.First <= a.Last;
}

} // namespace

TTextRange::TTextRange() : TTextRange(-1, -1) {}

TTextRange::TTextRange(int startOffset) : TTextRange(startOffset, -1) {}

TTextRange::TTextRange(int startOffset, int endOffset)
  : FStartOffset(startOffset), FEndOffset(endOffset), FIsNormalised(startOffset < endOffset)
{}

ITextRangePtr TTextRange::CreateWithLength(int startOffset, int length)
{
  return std::make_shared<TTextRange>(startOffset, startOffset + length);
}

ITextRangePtr TTextRange::FromSpan(int startOffset, int length)
{
  return CreateWithLength(startOffset, length);
}

ITextRangePtr TTextRange::Union(const ITextRangePtr& range1, const ITextRangePtr& range2)
{
  return std::make_shared<TTextRange>(std::min(range1->GetFirstOffset(), range2->GetFirstOffset()),
                                      std::max(range1->GetLastOffset(), range2->GetLastOffset()));
}

int TTextRange::GetAbsoluteLength()
{
  return FEndOffset == -1 ? 0 : GetLastOffset() - GetFirstOffset();
}

int TTextRange::GetEndOffset()
{
  return FEndOffset;
}

int TTextRange::GetStartOffset()
{
  return FStartOffset;
}

bool TTextRange::GetIsNormalised()
{
  return FIsNormalised;
}

int TTextRange::GetFirstOffset()
{
  return std::min(FStartOffset, FEndOffset);
}

int TTextRange::GetLastOffset()
{
  return std::max(FStartOffset, FEndOffset);
}

int TTextRange::GetLength()
{
  return FEndOffset == -1 ? 0 : FEndOffset - FStartOffset;
}

bool TTextRange::GetIsZeroLength()
{
  return GetAbsoluteLength() == 0;
}

bool TTextRange::BordersOn(const ITextRangePtr& range)
{
  return range->GetStartOffset() == FEndOffset || range->GetEndOffset() == FStartOffset;
}

bool TTextRange::BordersOn(int offset)
{
  return offset == FStartOffset || offset == FEndOffset;
}

ITextRangePtr TTextRange::Clone()
{
  return std::make_shared<TTextRange>(FStartOffset, FEndOffset);
}

int TTextRange::CompareTo(const ITextRangePtr& range)
{
  const int start = GetFirstOffset();
  const int otherStart = range->GetFirstOffset();
  if (start == otherStart)
    return 0;
  return start < otherStart ? 1 : -1;
}

bool TTextRange::Contains(int offset)
{
  const TOrderedOffsets range = Ordered(*this);
  // Ordered, an unset end only stays last when both offsets are unset.
  if (range.Last == -1)
    return offset == range.First;
  return range.First <= offset && offset <= range.Last;
}

bool TTextRange::IsEqualTo(const ITextRangePtr& range)
{
  const int start = range->GetStartOffset();
  const int end = range->GetEndOffset();
  return (start == FStartOffset && end == FEndOffset) || (start == FEndOffset && end == FStartOffset);
}

bool TTextRange::IntersectsWith(const ITextRangePtr& range)
{
  return Share(Ordered(*this), Ordered(*range));
}

bool TTextRange::IntersectsWith(int offset)
{
  return Contains(offset);
}

void TTextRange::Normalise()
{
  if (FIsNormalised)
    return;
  if (FEndOffset < FStartOffset)
    std::swap(FStartOffset, FEndOffset);
  FIsNormalised = true;
}

ITextRangePtr TTextRange::NormalisedTextRange()
{
  return std::make_shared<TTextRange>(GetFirstOffset(), GetLastOffset());
}

bool TTextRange::OverlapsWith(const ITextRangePtr& range)
{
  return IntersectsWith(range);
}

std::string TTextRange::ToString()
{
  std::string result = "(";
  result.append(std::to_string(FStartOffset)).append(",").append(std::to_string(FEndOffset)).append(")");
  return result;
}

} // namespace Kavlo
