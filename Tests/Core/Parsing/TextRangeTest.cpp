/*
 * Pins down how offset ranges, line and character positions, and ranges of positions measure,
 * compare and combine. Much of it concerns reversed ranges, whose start lies after their end: they
 * are kept as given, measured in text order, and swapped when Normalise is called. Tables of cases
 * cover the plain rules; the other tests follow one object through a few calls.
 */
#include "Core/Parsing/Kavlo.Core.Parsing.Lexing.TextPosition.h"
#include "Core/Parsing/Kavlo.Core.Parsing.Lexing.TextRange.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Kavlo;

namespace {

// Keeps the order of its arguments, so Range(7, 3) is a reversed range.
ITextRangePtr Range(int start, int end)
{
  return std::make_shared<TTextRange>(start, end);
}

ITextPositionPtr Position(int offset, int line, int character)
{
  return std::make_shared<TTextPosition>(offset, line, character);
}

} // namespace

TEST(TextRange, MeasuresTheRangeInTextOrder)
{
  struct Case
  {
    std::shared_ptr<TTextRange> range;
    bool normalised;
    int length, absoluteLength, first, last;
  };
  // An unset offset is -1. A range with one unset end has length 0 and not -6, as plain
  // subtraction from 5 would give. A reversed range has a negative length, 3 - 7 = -4. The
  // normalised flag is false for an empty range until Normalise is called.
  const Case cases[] = {
    {std::make_shared<TTextRange>(5, 5), false, 0, 0, 5, 5},  {std::make_shared<TTextRange>(3, 7), true, 4, 4, 3, 7},
    {std::make_shared<TTextRange>(7, 3), false, -4, 4, 3, 7}, {std::make_shared<TTextRange>(5), false, 0, 0, -1, 5},
    {std::make_shared<TTextRange>(), false, 0, 0, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range->ToString());
    EXPECT_EQ(c.range->GetIsNormalised(), c.normalised);
    EXPECT_EQ(c.range->GetLength(), c.length);
    EXPECT_EQ(c.range->GetAbsoluteLength(), c.absoluteLength);
    EXPECT_EQ(c.range->GetIsZeroLength(), c.absoluteLength == 0);
    EXPECT_EQ(c.range->GetFirstOffset(), c.first);
    EXPECT_EQ(c.range->GetLastOffset(), c.last);
  }
  // The second argument is a length, not an end: 4 + 3 = 7.
  EXPECT_EQ(TTextRange::FromSpan(4, 3)->ToString(), "(4,7)");
}

TEST(TextRange, ContainsOffsetsBetweenItsEndsInEitherDirection)
{
  struct Case
  {
    ITextRangePtr range;
    int offset;
    bool contained;
  };
  // Both ends count as inside, also when reversed: (7,3) holds 3 and 7 but not 2 or 8.
  const Case cases[] = {
    {Range(7, 3), 3, true},
    {Range(7, 3), 5, true},
    {Range(7, 3), 7, true},
    {Range(7, 3), 2, false},
    {Range(7, 3), 8, false},
    // An unset end orders first, so the range holds every offset up to its start.
    {std::make_shared<TTextRange>(5), -1, true},
    {std::make_shared<TTextRange>(5), 5, true},
    {std::make_shared<TTextRange>(5), 6, false},
    {std::make_shared<TTextRange>(), -1, true},
    {std::make_shared<TTextRange>(), 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range->ToString() + " " + std::to_string(c.offset));
    EXPECT_EQ(c.range->Contains(c.offset), c.contained);
    EXPECT_EQ(c.range->IntersectsWith(c.offset), c.contained);
  }
}

TEST(TextRange, NormaliseSwapsAReversedRangeInPlaceWhileNormalisedTextRangeCopies)
{
  const ITextRangePtr reversed = Range(7, 3);
  const ITextRangePtr copy = reversed->NormalisedTextRange();
  EXPECT_EQ(copy->ToString(), "(3,7)");
  EXPECT_TRUE(copy->GetIsNormalised());
  EXPECT_EQ(reversed->ToString(), "(7,3)");

  // Taken while the range is still reversed; it keeps (7,3) after the original is swapped, so the
  // two share no state.
  const ITextRangePtr clone = reversed->Clone();
  reversed->Normalise();
  EXPECT_EQ(reversed->ToString(), "(3,7)");
  EXPECT_TRUE(reversed->GetIsNormalised());
  EXPECT_EQ(clone->ToString(), "(7,3)");

  const ITextRangePtr empty = Range(5, 5);
  // There is nothing to swap, yet the call still sets the flag.
  empty->Normalise();
  EXPECT_TRUE(empty->GetIsNormalised());
}

TEST(TextRange, CompareToIsPositiveWhenTheReceiverStartsFirst)
{
  // The sign is the opposite of the usual compare convention, so a sort that expects a negative
  // value for "comes first" would run backwards.
  EXPECT_EQ(Range(3, 7)->CompareTo(Range(5, 9)), 1);
  EXPECT_EQ(Range(5, 9)->CompareTo(Range(3, 7)), -1);
  // Only the first offsets are compared. Both ranges begin at 3 in text order, so they are equal
  // here despite their different ends.
  EXPECT_EQ(Range(7, 3)->CompareTo(Range(3, 10)), 0);
  EXPECT_EQ(Range(3, 10)->CompareTo(Range(12, 2)), -1);
}

TEST(TextRange, UnionSpansBothRangesWhicheverIsReversed)
{
  for (const auto& [a, b] : {std::pair{Range(7, 3), Range(10, 12)}, std::pair{Range(10, 12), Range(7, 3)},
                             std::pair{Range(12, 10), Range(3, 7)}}) {
    const ITextRangePtr united = TTextRange::Union(a, b);
    // Runs from the smallest offset, 3, to the largest, 12, and takes in the gap between 7 and 10.
    EXPECT_EQ(united->ToString(), "(3,12)");
    EXPECT_TRUE(united->GetIsNormalised());
  }
}

TEST(TextRange, EqualityBordersAndIntersections)
{
  const ITextRangePtr range = Range(3, 7);
  EXPECT_TRUE(range->IsEqualTo(Range(3, 7)));
  EXPECT_TRUE(range->IsEqualTo(Range(7, 3)));
  EXPECT_FALSE(range->IsEqualTo(Range(3, 8)));

  // To border means to share an end offset: (7,9) does at 7, while (8,9) starts one later and does
  // not.
  EXPECT_TRUE(range->BordersOn(Range(7, 9)));
  EXPECT_TRUE(range->BordersOn(Range(1, 3)));
  EXPECT_FALSE(range->BordersOn(Range(8, 9)));
  EXPECT_TRUE(range->BordersOn(3));
  EXPECT_TRUE(range->BordersOn(7));
  EXPECT_FALSE(range->BordersOn(5));

  struct Case
  {
    ITextRangePtr other;
    bool shared;
  };
  // One shared offset is enough, so (7,9) meets (3,7) at 7. OverlapsWith gives the same answers as
  // IntersectsWith, touching ranges included.
  const Case cases[] = {
    {Range(7, 9), true},  {Range(9, 7), true},  {Range(8, 9), false},
    {Range(1, 2), false}, {Range(1, 10), true}, {Range(5, 4), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.other->ToString());
    EXPECT_EQ(range->IntersectsWith(c.other), c.shared);
    EXPECT_EQ(range->OverlapsWith(c.other), c.shared);
    EXPECT_EQ(c.other->IntersectsWith(range), c.shared);
  }
}

TEST(TextPosition, ComparesByLineThenCharacterAndIgnoresTheOffset)
{
  // Has the larger offset but the lower line, so a comparison by offset would give the opposite
  // result.
  const ITextPositionPtr early = Position(10, 1, 10);
  const ITextPositionPtr late = Position(3, 2, 1);
  EXPECT_EQ(early->CompareTo(late), 1);
  EXPECT_EQ(late->CompareTo(early), -1);
  EXPECT_EQ(early->CompareTo(Position(99, 1, 10)), 0);
  EXPECT_TRUE(early->IsEqualTo(Position(99, 1, 10)));
  EXPECT_FALSE(early->IsEqualTo(Position(10, 1, 9)));

  EXPECT_EQ(TTextPosition::First(late, early), early);
  EXPECT_EQ(TTextPosition::Last(late, early), late);
  const ITextPositionPtr twin = Position(10, 1, 10);
  // On a tie First returns its first argument and Last its second; the pointers tell the equal
  // positions apart.
  EXPECT_EQ(TTextPosition::First(early, twin), early);
  EXPECT_EQ(TTextPosition::Last(early, twin), twin);

  EXPECT_TRUE(TTextPosition::Empty()->GetIsEmpty());
  EXPECT_FALSE(TTextPosition::Zero()->GetIsEmpty());
  EXPECT_EQ(Position(10, 2, 3)->ToString(), "( Char :3, Line:2, Offset:10) ");
  EXPECT_EQ(Position(10, 2, 3)->Clone()->ToString(), "( Char :3, Line:2, Offset:10) ");
}

TEST(TextPositionRange, KeepsSixIntegersAsGivenAndMeasuresInTextOrder)
{
  // The start lies on a later line than the end.
  TTextPositionRange range(10, 2, 3, 4, 1, 4);
  EXPECT_EQ(range.GetStartPosition()->ToString(), "( Char :3, Line:2, Offset:10) ");
  EXPECT_EQ(range.GetEndPosition()->ToString(), "( Char :4, Line:1, Offset:4) ");
  // Measured without a sign: 10 - 4 = 6 offsets and 2 - 1 = 1 line, although the range is
  // reversed.
  EXPECT_EQ(range.GetLength(), 6);
  EXPECT_EQ(range.GetLines(), 1);
  EXPECT_TRUE(range.Contains(7));
  EXPECT_FALSE(range.Contains(11));
  EXPECT_FALSE(range.GetIsNormalised());

  range.Normalise();
  EXPECT_TRUE(range.GetIsNormalised());
  EXPECT_EQ(range.ToString(), "[( Char :4, Line:1, Offset:4) ,( Char :3, Line:2, Offset:10) )");
}

TEST(TextPositionRange, StoresCopiesOfThePositionsItIsGiven)
{
  const ITextPositionPtr position = Position(5, 1, 5);
  // One position serves for both ends, but each end gets a copy of its own, so the pointers differ
  // from the original and from each other.
  TTextPositionRange range(position);
  EXPECT_NE(range.GetStartPosition(), position);
  EXPECT_NE(range.GetStartPosition(), range.GetEndPosition());
  EXPECT_TRUE(range.GetIsZeroLength());
  EXPECT_FALSE(range.GetIsEmpty());

  range.Normalise();
  // Setting an end clears the flag that Normalise had just set, even though 5 to 9 is in text
  // order.
  range.SetEndPosition(Position(9, 1, 9));
  EXPECT_FALSE(range.GetIsNormalised());
  EXPECT_EQ(range.GetLength(), 4);
  EXPECT_FALSE(range.GetIsZeroLength());

  const ITextPositionRangePtr clone = range.Clone();
  range.SetStartPosition(Position(1, 1, 1));
  // The clone keeps its own start, so moving the original's to 1 leaves it at 5.
  EXPECT_EQ(clone->GetStartPosition()->GetOffset(), 5);

  EXPECT_TRUE(TTextPositionRange(TTextPosition::Empty()).GetIsEmpty());
}

TEST(TextPositionRange, UnionRunsFromTheFirstStartToTheSecondEnd)
{
  const auto reversed = std::make_shared<TTextPositionRange>(8, 1, 8, 3, 1, 3);
  const auto later = std::make_shared<TTextPositionRange>(10, 1, 10, 14, 1, 14);
  const ITextPositionRangePtr united = TTextPositionRange::Union(reversed, later);
  // The first range is reversed, 8 to 3, so its start in text order is 3.
  EXPECT_EQ(united->GetStartPosition()->GetOffset(), 3);
  EXPECT_EQ(united->GetEndPosition()->GetOffset(), 14);
  EXPECT_FALSE(reversed->GetIsNormalised()); // the operands stay as they were
}

TEST(TextPositionRange, UnprovidedOperationsRaiseNotImplemented)
{
  const auto range = std::make_shared<TTextPositionRange>(1, 1, 1, 5, 1, 5);
  const ITextPositionPtr position = Position(2, 1, 2);
  // One call for each overload; passing the range as ITextPositionRangePtr to Contains names the
  // overload that is meant.
  const std::function<void()> calls[] = {
    [&] { range->GetFirstPosition(); },    [&] { range->GetLastPosition(); },
    [&] { range->BordersOn(position); },   [&] { range->BordersOn(range); },
    [&] { range->Contains(position); },    [&] { range->Contains(ITextPositionRangePtr(range)); },
    [&] { range->EqualTo(range); },        [&] { range->IntersectsWith(position); },
    [&] { range->IntersectsWith(range); }, [&] { range->OverlapsWith(range); },
  };
  for (const auto& call : calls) {
    try {
      call();
      // Reached when the call returns. It records a failure without throwing, so the loop goes on
      // to the remaining calls.
      ADD_FAILURE() << "no exception";
    } catch (const Exception& error) {
      EXPECT_EQ(error.Message(), "Not Implemented");
    }
  }
}
