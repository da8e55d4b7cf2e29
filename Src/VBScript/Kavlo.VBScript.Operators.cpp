/*
 * Computes VBScript's binary and unary operators on Variants and picks the type of each result.
 * BinaryOperation settles concatenation, Is and the logical operators first, then lets a Null
 * operand decide, and passes the rest to CompareValues, Arithmetic or its own division and power
 * cases. Arithmetic ranks both operands, works in 64-bit integers or in doubles, and gives the raw
 * number to IntegerResult or FloatResult, which choose the type. Nothing is kept between calls,
 * and errors leave through RaiseRuntimeError.
 */
#include "VBScript/Kavlo.VBScript.Operators.h"

#include "VBScript/Kavlo.VBScript.Conversions.h"
#include "VBScript/Kavlo.VBScript.Errors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Kavlo::VBScript {

using namespace Platform;

namespace {

// The numeric kinds ordered by how wide a result they make.
enum TRank : int { rkByte, rkInteger, rkLong, rkSingle, rkDouble, rkCurrency, rkDate, rkNone };

TRank RankOf(TVarType type)
{
  // Boolean and Empty count as Integer, so True + True gives an Integer. The 64-bit kinds and
  // varLongWord have no integer rank and are worked on as doubles.
  switch (type) {
  case varEmpty:
  case varBoolean:
  case varSmallint:
  case varShortInt:
    return rkInteger;
  case varByte:
    return rkByte;
  case varInteger:
  case varWord:
    return rkLong;
  case varSingle:
    return rkSingle;
  case varDouble:
  case varLongWord:
  case varInt64:
  case varUInt64:
    return rkDouble;
  case varCurrency:
    return rkCurrency;
  case varDate:
    return rkDate;
  default:
    return rkNone;
  }
}

// Gives the rank used for arithmetic, or raises when the value has none, so callers also use it as
// their operand check. Text counts as Double whatever it holds, which makes "2" * 3 a Double. An
// object is ranked by its default value, through recursion.
TRank RankOfValue(const Variant& value)
{
  const TRank rank = RankOf(value.VarType());
  if (rank != rkNone)
    return rank;
  if (VarIsStr(value))
    return rkDouble;
  if (value.IsNull())
    RaiseRuntimeError(reInvalidUseOfNull);
  if (IsObject(value))
    return RankOfValue(DefaultValueOf(value));
  RaiseRuntimeError(reTypeMismatch);
}

TRank Wider(TRank a, TRank b)
{
  // A Single has 24 bits of mantissa and can't hold every Long, for instance 16777217, so this
  // pair goes to Double instead of the higher rank.
  if ((a == rkLong && b == rkSingle) || (a == rkSingle && b == rkLong))
    return rkDouble;
  return a > b ? a : b;
}

// An integer result in the narrowest kind from `rank` up that holds it.
Variant IntegerResult(std::int64_t value, TRank rank)
{
  // The Bytes 200 + 100 give 300, which fails this test and goes on to Integer.
  if (rank == rkByte && value >= 0 && value <= 255)
    return Variant(static_cast<std::uint8_t>(value));
  // The rank is a floor: a Long 5 skips this test and stays Long, while the Integers 32767 + 1
  // make 32768 and fall through to Long.
  if (rank <= rkInteger && value >= -32768 && value <= 32767)
    return Variant(static_cast<std::int16_t>(value));
  if (value >= -2147483648LL && value <= 2147483647LL)
    return Variant(static_cast<std::int32_t>(value));
  // The Longs 2147483647 + 1 end here, so integer results grow into Double instead of raising an
  // overflow.
  return Variant(static_cast<double>(value));
}

Variant FloatResult(double value, TRank rank)
{
  // An infinite or NaN double raises an overflow before the rank is looked at.
  if (!std::isfinite(value))
    RaiseRuntimeError(reOverflow);
  switch (rank) {
  case rkSingle:
    return Variant(static_cast<float>(value));
  case rkCurrency:
    return Variant::FromCurrency(value);
  case rkDate:
    return Variant::FromDate(value);
  default:
    return Variant(value);
  }
}

bool IsIntegerRank(TRank rank)
{
  // Relies on Byte, Integer and Long coming first in TRank.
  return rank <= rkLong;
}

// Serves +, - and *; an operator that is neither of the first two is taken as multiply. The caller
// has to deal with Null first, because RankOfValue raises on it.
Variant Arithmetic(TBinaryOperator op, const Variant& left, const Variant& right)
{
  const TRank rank = Wider(RankOfValue(left), RankOfValue(right));
  if (IsIntegerRank(rank)) {
    // The 64-bit type matters for the product: two 32-bit values multiply to at most 2^62 in size,
    // so nothing overflows before IntegerResult picks the type.
    const std::int64_t a = left.VarType() == varEmpty ? 0 : static_cast<std::int64_t>(ToDouble(left));
    const std::int64_t b = right.VarType() == varEmpty ? 0 : static_cast<std::int64_t>(ToDouble(right));
    switch (op) {
    case TBinaryOperator::boAdd:
      return IntegerResult(a + b, rank);
    case TBinaryOperator::boSubtract:
      return IntegerResult(a - b, rank == rkByte && a < b ? rkInteger : rank);
    default:
      return IntegerResult(a * b, rank);
    }
  }
  const double a = ToDouble(left);
  const double b = ToDouble(right);
  double result;
  switch (op) {
  case TBinaryOperator::boAdd:
    result = a + b;
    break;
  case TBinaryOperator::boSubtract:
    result = a - b;
    break;
  default:
    result = a * b;
    break;
  }
  // Date + 1 stays a Date, but Date * 2 and Date - Date become Doubles, the last being a number of
  // days.
  TRank resultRank = rank;
  if (rank == rkDate && op != TBinaryOperator::boAdd && op != TBinaryOperator::boSubtract)
    resultRank = rkDouble;
  else if (rank == rkDate && op == TBinaryOperator::boSubtract && left.VarType() == varDate &&
           right.VarType() == varDate)
    resultRank = rkDouble;
  return FloatResult(result, resultRank);
}

// Both sides as integers for \, Mod and the logical operators; the result
// kind is Byte, Integer or Long.
TRank IntegerOperands(const Variant& left, const Variant& right, std::int32_t& a, std::int32_t& b)
{
  TRank rank = Wider(RankOfValue(left), RankOfValue(right));
  if (rank > rkLong)
    rank = rkLong;
  a = ToLong(left);
  b = ToLong(right);
  return rank;
}

// The kind the logical operators give a value: Byte, Integer (also
// Boolean), otherwise Long (Empty and texts too).
TRank LogicalRank(const Variant& value)
{
  switch (value.VarType()) {
  case varByte:
    return rkByte;
  case varBoolean:
  case varSmallint:
    return rkInteger;
  default:
    return rkLong;
  }
}

Variant LogicalResult(std::int32_t value, TRank rank)
{
  // The cast keeps the low bits: the Bytes 5 Eqv 3 give ~6 = -7, stored as 249.
  if (rank == rkByte)
    return Variant(static_cast<std::uint8_t>(value));
  if (rank == rkInteger)
    return Variant(static_cast<std::int16_t>(value));
  return Variant(value);
}

// Works in three tiers: two Booleans give a Boolean, a single Null goes through the cases where
// the other side may decide, and the rest is bitwise on 32-bit integers. In the first and last
// switch the default case is Imp.
Variant Logical(TBinaryOperator op, const Variant& left, const Variant& right)
{
  const bool nullLeft = left.IsNull();
  const bool nullRight = right.IsNull();
  if (left.VarType() == varBoolean && right.VarType() == varBoolean) {
    const bool a = left.AsBoolean();
    const bool b = right.AsBoolean();
    switch (op) {
    case TBinaryOperator::boAnd:
      return Variant(a && b);
    case TBinaryOperator::boOr:
      return Variant(a || b);
    case TBinaryOperator::boXor:
      return Variant(a != b);
    case TBinaryOperator::boEqv:
      return Variant(a == b);
    default:
      return Variant(!a || b);
    }
  }
  if (nullLeft || nullRight) {
    // Null is "unknown": the result is known only where the other side decides it.
    if (nullLeft && nullRight)
      return Variant::Null();
    const Variant& other = nullLeft ? right : left;
    const std::int32_t known = ToLong(other);
    const bool isBoolean = other.VarType() == varBoolean;
    const TRank rank = LogicalRank(other);
    switch (op) {
    case TBinaryOperator::boAnd:
      // 0 And x is 0 for any x, so False And Null is False, while 5 And Null stays Null.
      if (known == 0)
        return isBoolean ? Variant(false) : LogicalResult(0, rank);
      return Variant::Null();
    case TBinaryOperator::boOr:
      // Or is decided when the known side has all bits set, which is -1, or 255 for a Byte. 4 Or
      // Null is still unknown.
      if (known == -1 || (rank == rkByte && known == 255))
        return isBoolean ? Variant(true) : LogicalResult(known, rank);
      return Variant::Null();
    case TBinaryOperator::boImp:
      // Imp is ~left Or right, so with the left side Null it follows the same rule as Or: the
      // right side must have all bits set.
      if (nullLeft)
        return known == -1 || (rank == rkByte && known == 255)
          ? (isBoolean ? Variant(true) : LogicalResult(known, rank))
          : Variant::Null();
      if (rank == rkByte)
        return LogicalResult(~known & 0xFF, rank);
      if (known == 0)
        return isBoolean ? Variant(true) : LogicalResult(-1, rank);
      return Variant::Null();
    // Xor and Eqv depend on both sides for every bit, so one Null leaves them unknown.
    default:
      return Variant::Null();
    }
  }
  // A Boolean beside a number works as the bits of -1 or 0: True And the Integer 6 gives the
  // Integer 6.
  const TRank rank = std::max(LogicalRank(left), LogicalRank(right));
  const std::int32_t a = ToLong(left);
  const std::int32_t b = ToLong(right);
  std::int32_t result;
  switch (op) {
  case TBinaryOperator::boAnd:
    result = a & b;
    break;
  case TBinaryOperator::boOr:
    result = a | b;
    break;
  case TBinaryOperator::boXor:
    result = a ^ b;
    break;
  case TBinaryOperator::boEqv:
    result = ~(a ^ b);
    break;
  default:
    result = ~a | b;
    break;
  }
  return LogicalResult(result, rank);
}

template <class T>
int Order(const T& a, const T& b)
{
  // Needs no more than operator<, so it serves texts and numbers alike.
  return a < b ? -1 : b < a ? 1 : 0;
}

} // namespace

bool SameObject(const Variant& left, const Variant& right)
{
  if (!IsObject(left) || !IsObject(right))
    RaiseRuntimeError(reObjectRequired);
  // Compares the interface pointers; default values aren't asked for.
  return left.AsInterface() == right.AsInterface();
}

// Replaces objects by their default values, refuses arrays and error values, and then has separate
// rules for two texts, a text beside another kind, and two numbers. The literal flags matter just
// for a text beside another kind.
int CompareValues(const Variant& leftIn, const Variant& rightIn, int literals)
{
  const Variant left = IsObject(leftIn) ? DefaultValueOf(leftIn) : leftIn;
  const Variant right = IsObject(rightIn) ? DefaultValueOf(rightIn) : rightIn;
  if (left.IsArray() || right.IsArray() || left.VarType() == varError || right.VarType() == varError)
    RaiseRuntimeError(reTypeMismatch);
  for (const TVarType type : {left.VarType(), right.VarType()})
    if (type == varWord || type == varLongWord || type == varUInt64)
      RaiseRuntimeError(reUnsupportedType);
  const std::string* leftText = left.TextData();
  const std::string* rightText = right.TextData();
  if (leftText && rightText)
    return Order(*leftText, *rightText);
  if (leftText || rightText) {
    const Variant& other = leftText ? right : left;
    const std::string& text = leftText ? *leftText : *rightText;
    const bool textLiteral = (literals & (leftText ? LeftLiteral : RightLiteral)) != 0;
    const bool otherLiteral = (literals & (leftText ? RightLiteral : LeftLiteral)) != 0;
    // The rules below order the text against the other value; the sign turns the answer round when
    // the text is the right operand.
    const int sign = leftText ? 1 : -1;
    if (other.IsEmpty())
      return sign * Order(text, std::string());
    if (other.VarType() == varBoolean) {
      // A Boolean is compared by its text when either side is a literal; between two variables the
      // text is greater.
      if (textLiteral || otherLiteral)
        return sign * Order(text, ToText(other));
      return sign;
    }
    // A literal number turns the text into a number: with s = "10", s > 9 compares 10 with 9 and
    // is true. Text that is no number raises a type mismatch. Two literals are also handled here,
    // since this test comes before the one for a literal text.
    if (otherLiteral) {
      double number;
      if (!TryTextToNumber(text, number))
        RaiseRuntimeError(reTypeMismatch);
      return sign * Order(number, ToDouble(other));
    }
    // A literal text turns the number into text: n = 9 beside "10" compares "9" with "10", and n
    // is the greater.
    if (textLiteral)
      return sign * Order(text, ToText(other));
    // A text orders after any number.
    return sign;
  }
  // Rounding both sides to float, as done below, makes a Single 0.1 equal a Double 0.1. Merely
  // widened, the Single would be about 0.1000000015 and count as greater.
  const TVarType lt = left.VarType(), rt = right.VarType();
  if ((lt == varSmallint || lt == varInteger) && (rt == varSmallint || rt == varInteger))
    return Order(left.AsInt64(), right.AsInt64());
  // A Single meets a Double at the Single's precision.
  if ((lt == varSingle && rt == varDouble) || (lt == varDouble && rt == varSingle))
    return Order(static_cast<double>(static_cast<float>(ToDouble(left))),
                 static_cast<double>(static_cast<float>(ToDouble(right))));
  return Order(ToDouble(left), ToDouble(right));
}

Variant BinaryOperation(TBinaryOperator op, const Variant& left, const Variant& right, int literals)
{
  // The operators in this first switch have their own rules for Null; for those after it one Null
  // operand makes the result Null.
  switch (op) {
  case TBinaryOperator::boConcat: {
    // Beside another value Null joins as ""; it takes two Nulls to give Null.
    if (left.IsNull() && right.IsNull())
      return Variant::Null();
    std::string text = left.IsNull() ? std::string() : ToText(left);
    if (!right.IsNull()) {
      if (const std::string* rightText = right.TextData())
        text += *rightText;
      else
        text += ToText(right);
    }
    return Variant(std::move(text));
  }
  case TBinaryOperator::boIs:
    return Variant(SameObject(left, right));
  case TBinaryOperator::boAnd:
  case TBinaryOperator::boOr:
  case TBinaryOperator::boXor:
  case TBinaryOperator::boEqv:
  case TBinaryOperator::boImp:
    return Logical(op, left, right);
  default:
    break;
  }
  // Comes before the Null test, so comparing an array with Null is an error and not Null. The
  // range relies on the six comparison operators standing together in TBinaryOperator.
  if (op >= TBinaryOperator::boEqual && op <= TBinaryOperator::boGreaterEqual && (left.IsArray() || right.IsArray()))
    RaiseRuntimeError(reTypeMismatch);
  if (left.IsNull() || right.IsNull())
    return Variant::Null();
  switch (op) {
  case TBinaryOperator::boEqual:
    return Variant(CompareValues(left, right, literals) == 0);
  case TBinaryOperator::boNotEqual:
    return Variant(CompareValues(left, right, literals) != 0);
  case TBinaryOperator::boLess:
    return Variant(CompareValues(left, right, literals) < 0);
  case TBinaryOperator::boGreater:
    return Variant(CompareValues(left, right, literals) > 0);
  case TBinaryOperator::boLessEqual:
    return Variant(CompareValues(left, right, literals) <= 0);
  case TBinaryOperator::boGreaterEqual:
    return Variant(CompareValues(left, right, literals) >= 0);
  case TBinaryOperator::boAdd:
    // Two texts are joined, so "1" + "2" is "12", but "1" + 2 goes on to Arithmetic and gives the
    // Double 3.
    if (VarIsStr(left) && VarIsStr(right))
      return Variant(*left.TextData() + *right.TextData());
    // Empty counts as "" here, so the text comes back unchanged and needn't be a number.
    if ((VarIsStr(left) && right.IsEmpty()) || (left.IsEmpty() && VarIsStr(right)))
      return VarIsStr(left) ? left : right;
    return Arithmetic(op, left, right);
  case TBinaryOperator::boSubtract:
  case TBinaryOperator::boMultiply:
    return Arithmetic(op, left, right);
  case TBinaryOperator::boDivide: {
    const TRank rank = Wider(RankOfValue(left), RankOfValue(right));
    const double a = ToDouble(left);
    const double b = ToDouble(right);
    // 0 / 0 is reported as an overflow, 1 / 0 as a division by zero.
    if (b == 0)
      RaiseRuntimeError(a == 0 ? reOverflow : reDivisionByZero);
    // Integer kinds divide to Double, so 4 / 2 is the Double 2; Single and Currency keep their
    // kind.
    return FloatResult(a / b, rank == rkSingle || rank == rkCurrency ? rank : rkDouble);
  }
  case TBinaryOperator::boIntDivide:
  case TBinaryOperator::boMod: {
    std::int32_t a, b;
    const TRank rank = IntegerOperands(left, right, a, b);
    if (b == 0)
      RaiseRuntimeError(reDivisionByZero);
    const std::int64_t result =
      op == TBinaryOperator::boMod ? static_cast<std::int64_t>(a) % b : static_cast<std::int64_t>(a) / b;
    return IntegerResult(result, rank);
  }
  case TBinaryOperator::boPower: {
    // Called for the errors they raise; the ranks are dropped, as the result is a Double anyway.
    RankOfValue(left);
    RankOfValue(right);
    const double a = ToDouble(left);
    const double b = ToDouble(right);
    // Here pow would give infinity, which FloatResult would report as an overflow and not as an
    // invalid call.
    if (a == 0 && b < 0)
      RaiseRuntimeError(reInvalidCall);
    const double result = std::pow(a, b);
    // A negative base with a fractional exponent has no real result, as in (-8) ^ 0.5.
    if (std::isnan(result))
      RaiseRuntimeError(reInvalidCall);
    return FloatResult(result, rkDouble);
  }
  default:
    RaiseRuntimeError(reTypeMismatch);
  }
}

Variant Negate(const Variant& value)
{
  switch (value.VarType()) {
  case varNull:
    return value;
  case varEmpty:
    return Variant(std::int16_t{0});
  case varBoolean:
    // True is -1 as a number, so -True is 1.
    return Variant(static_cast<std::int16_t>(value.AsBoolean() ? 1 : 0));
  case varByte:
  case varSmallint:
    // Starts at Integer because a Byte can't hold a negative; -(-32768) grows to a Long. In the
    // same way the smallest Long below becomes a Double.
    return IntegerResult(-value.AsInt64(), rkInteger);
  case varInteger:
    return IntegerResult(-value.AsInt64(), rkLong);
  case varCurrency:
    return Variant::FromCurrency(-value.AsDouble());
  case varDate:
    return Variant::FromDate(-value.AsDouble());
  case varSingle:
    return Variant(static_cast<float>(-value.AsDouble()));
  default:
    return Variant(-ToDouble(value));
  }
}

// A Boolean flips as a truth value, other kinds bit by bit: Not 5 is 250 for a Byte and -6 for an
// Integer. Empty and texts go through ToLong, so Not Empty is the Long -1.
Variant LogicalNot(const Variant& value)
{
  switch (value.VarType()) {
  case varNull:
    return value;
  case varBoolean:
    return Variant(!value.AsBoolean());
  case varByte:
    return Variant(static_cast<std::uint8_t>(~value.AsInt64()));
  case varSmallint:
    return Variant(static_cast<std::int16_t>(~value.AsInt64()));
  default:
    return Variant(static_cast<std::int32_t>(~ToLong(value)));
  }
}

} // namespace Kavlo::VBScript
