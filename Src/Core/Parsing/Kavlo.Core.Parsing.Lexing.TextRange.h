#pragma once

#include "Core/Parsing/Kavlo.Core.Parsing.Lexing.Interfaces.h"

namespace Kavlo {

// A start and an end offset. The comparisons look at the range as if it were
// normalised (first offset before last), without changing it.
class TTextRange final : public ITextRange
{
public:
  // Both offsets unset.
  TTextRange();
  // The end unset.
  explicit TTextRange(int startOffset);
  // Normalised exactly when startOffset < endOffset.
  TTextRange(int startOffset, int endOffset);

  static ITextRangePtr CreateWithLength(int startOffset, int length);
  static ITextRangePtr FromSpan(int startOffset, int length);
  // From the smaller start to the larger end of both ranges, normalised.
  static ITextRangePtr Union(const ITextRangePtr& range1, const ITextRangePtr& range2);

  int GetAbsoluteLength() override;
  int GetEndOffset() override;
  int GetStartOffset() override;
  bool GetIsNormalised() override;
  int GetFirstOffset() override;
  int GetLastOffset() override;
  int GetLength() override;
  bool GetIsZeroLength();
  bool BordersOn(const ITextRangePtr& range) override;
  bool BordersOn(int offset) override;
  ITextRangePtr Clone() override;
  int CompareTo(const ITextRangePtr& range) override;
  bool Contains(int offset) override;
  bool IsEqualTo(const ITextRangePtr& range) override;
  // Both ranges share at least one offset.
  bool IntersectsWith(const ITextRangePtr& range) override;
  // The same as Contains.
  bool IntersectsWith(int offset) override;
  void Normalise() override;
  ITextRangePtr NormalisedTextRange() override;
  // The same as IntersectsWith.
  bool OverlapsWith(const ITextRangePtr& range) override;
  // "(start,end)".
  std::string ToString() override;

private:
  int FStartOffset;
  int FEndOffset;
  bool FIsNormalised;
};

} // namespace Kavlo
