#pragma once

#include "Platform/Kavlo.Platform.Variant.h"

// VBScript's operators over variants: the result types grow from Byte to
// Integer, Long and Double as values need, Null propagates, Empty counts as
// 0 or "", texts compare binary.
namespace Kavlo::VBScript {

enum class TBinaryOperator : std::uint8_t {
  boAdd,
  boSubtract,
  boMultiply,
  boDivide,
  boIntDivide,
  boMod,
  boPower,
  boConcat,
  boEqual,
  boNotEqual,
  boLess,
  boGreater,
  boLessEqual,
  boGreaterEqual,
  boIs,
  boAnd,
  boOr,
  boXor,
  boEqv,
  boImp,
};

// Flags of the comparison operators' operands: a text compared with a number
// converts the side that is no literal (two variables: the text is greater).
inline constexpr int LeftLiteral = 1;
inline constexpr int RightLiteral = 2;

Platform::Variant BinaryOperation(TBinaryOperator op, const Platform::Variant& left, const Platform::Variant& right,
                                  int literals = 0);
Platform::Variant Negate(const Platform::Variant& value);
Platform::Variant LogicalNot(const Platform::Variant& value);

// -1, 0 or 1 for the order of two values (neither Null), as the comparison
// operators see them.
int CompareValues(const Platform::Variant& left, const Platform::Variant& right, int literals = 0);
// a Is b: both objects (else error 424), the same one.
bool SameObject(const Platform::Variant& left, const Platform::Variant& right);

} // namespace Kavlo::VBScript
