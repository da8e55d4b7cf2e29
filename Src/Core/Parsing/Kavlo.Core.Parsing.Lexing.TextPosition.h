#pragma once

#include "Core/Parsing/Kavlo.Core.Parsing.Lexing.Interfaces.h"

#include <utility>

namespace Kavlo {

// An immutable offset, line and character.
class TTextPosition final : public ITextPosition
{
public:
  TTextPosition(int offset, int line, int character);

  // All three values -1.
  static ITextPositionPtr Empty();
  // All three values 0.
  static ITextPositionPtr Zero();
  // The earlier of the two by line, then character; position1 on a tie.
  static ITextPositionPtr First(const ITextPositionPtr& position1, const ITextPositionPtr& position2);
  // The later of the two; position2 on a tie.
  static ITextPositionPtr Last(const ITextPositionPtr& position1, const ITextPositionPtr& position2);

  int GetCharacter() override;
  int GetLine() override;
  // The line is unset.
  bool GetIsEmpty() override;
  int GetOffset() override;
  ITextPositionPtr Clone() override;
  int CompareTo(const ITextPositionPtr& position) override;
  // Same line and character; the offset is not compared.
  bool IsEqualTo(const ITextPositionPtr& position) override;
  std::string ToString() override;

private:
  int FLine;
  int FCharacter;
  int FOffset;
};

// A start and an end position. The constructors hold copies of the positions
// they are given; the setters, called for every node a parser makes, keep the
// position itself, as no position ever changes. The operations marked "Not
// Implemented" raise an exception with that text.
class TTextPositionRange final : public ITextPositionRange
{
public:
  // All six values -1. Positions never change, so both ends share one empty
  // position made once for all ranges.
  TTextPositionRange();
  // Start and end are copies of position.
  explicit TTextPositionRange(const ITextPositionPtr& position);
  TTextPositionRange(const ITextPositionPtr& startPosition, const ITextPositionPtr& endPosition);
  TTextPositionRange(int startOffset, int startLine, int startCharacter, int endOffset, int endLine, int endCharacter);

  // From the start of range1 to the end of range2, both normalised.
  static ITextPositionRangePtr Union(const ITextPositionRangePtr& range1, const ITextPositionRangePtr& range2);

  ITextPositionPtr GetEndPosition() override;
  void SetEndPosition(const ITextPositionPtr& position) override;
  ITextPositionPtr GetFirstPosition() override; // Not Implemented
  // Both positions are empty.
  bool GetIsEmpty() override;
  bool GetIsNormalised() override;
  // Both positions are at the same line and character.
  bool GetIsZeroLength() override;
  ITextPositionPtr GetLastPosition() override; // Not Implemented
  // The number of lines between start and end.
  int GetLines() override;
  ITextPositionPtr GetStartPosition() override;
  void SetStartPosition(const ITextPositionPtr& position) override;
  // End offset minus start offset, in text order.
  int GetLength() override;
  ITextPositionRangePtr NormalisedTextPositionRange() override;
  bool BordersOn(const ITextPositionPtr& position) override;   // Not Implemented
  bool BordersOn(const ITextPositionRangePtr& range) override; // Not Implemented
  ITextPositionRangePtr Clone() override;
  bool Contains(const ITextPositionPtr& position) override;   // Not Implemented
  bool Contains(const ITextPositionRangePtr& range) override; // Not Implemented
  bool Contains(int offset) override;
  bool EqualTo(const ITextPositionRangePtr& range) override;        // Not Implemented
  bool IntersectsWith(const ITextPositionPtr& position) override;   // Not Implemented
  bool IntersectsWith(const ITextPositionRangePtr& range) override; // Not Implemented
  // Puts the end after the start when it lies before it.
  void Normalise() override;
  bool OverlapsWith(const ITextPositionRangePtr& range) override; // Not Implemented
  std::string ToString() override;

private:
  // Start and end in text order.
  std::pair<ITextPosition*, ITextPosition*> InTextOrder() const;

  ITextPositionPtr FStartPosition;
  ITextPositionPtr FEndPosition;
  bool FIsNormalised = false;
};

} // namespace Kavlo
