/*
 * Describes a number held as a variant, either an integer or a double, and offers three rounding
 * functions on it. Looking up a function only builds a function descriptor with this number as its
 * parent. The rounding and its range check run when that function is called with a value.
 */
#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Numeric.h"

#include "Platform/Kavlo.Platform.FloatFormat.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

#include <cmath>

namespace Kavlo {

namespace {

using Platform::Variant;

bool IsInteger(const Variant& value)
{
  return value.VarType() == Platform::varInt64;
}

// The integer a rounding gives; integers are returned as they are. A result
// outside the 64-bit range (or no number) raises.
TDescriptorFunction Rounded(double (*round)(double), const char* name)
{
  return [round, name](const Variant& value, const std::vector<std::string>&) {
    // Returned before any conversion, since a double holds integers exactly only up to 2^53:
    // 9007199254740993 would come back as 9007199254740992.
    if (IsInteger(value))
      return value;
    const double rounded = round(value.AsDouble());
    // 2^63 is exact as a double; every double below it converts.
    constexpr double Limit = 9223372036854775808.0;
    // Written as a negated test so that NaN, for which both comparisons are false, raises too;
    // casting it would be undefined. The lower bound is included because -2^63 is a valid integer,
    // the upper excluded because the largest is 2^63 - 1.
    if (!(rounded >= -Limit && rounded < Limit))
      throw Exception(std::string(name) + " of " + Platform::FloatToStr(value.AsDouble()) +
                      " is outside the range of a 64-bit integer");
    return Variant(static_cast<std::int64_t>(rounded));
  };
}

// Halves go to the even neighbour (the default rounding mode).
double RoundHalfEven(double value)
{
  // 2.5 gives 2 and 3.5 gives 4, whereas std::round would give 3 and 4.
  return std::nearbyint(value);
}
double Floor(double value)
{
  return std::floor(value);
}
double Ceil(double value)
{
  return std::ceil(value);
}

} // namespace

TNumericDescriptor::TNumericDescriptor(double value) : FValue(value) {}

TNumericDescriptor::TNumericDescriptor(std::int64_t value) : FValue(value) {}

IDescriptorPtr TNumericDescriptor::Create(double value)
{
  return std::make_shared<TNumericDescriptor>(value);
}

IDescriptorPtr TNumericDescriptor::Create(std::int64_t value)
{
  return std::make_shared<TNumericDescriptor>(value);
}

bool TNumericDescriptor::TryGetValue(const IDescriptorPtr& descriptor, double& value)
{
  const auto numeric = std::dynamic_pointer_cast<INumericDescriptor>(descriptor);
  value = numeric ? numeric->NumericValue() : 0;
  return numeric != nullptr;
}

std::string TNumericDescriptor::GetObjectTypeName()
{
  return "float";
}

std::vector<std::string> TNumericDescriptor::GetMemberNames()
{
  return {"Round", "Floor", "Ceil"};
}

bool TNumericDescriptor::TryGetMember(const std::string& name, IDescriptorPtr& descriptor)
{
  descriptor.reset();
  TDescriptorFunction function;
  if (Platform::SameName(name, "Round"))
    function = Rounded(RoundHalfEven, "Round");
  else if (Platform::SameName(name, "Floor"))
    function = Rounded(Floor, "Floor");
  else if (Platform::SameName(name, "Ceil"))
    function = Rounded(Ceil, "Ceil");
  else
    return false;
  descriptor = std::make_shared<TFunctionDescriptor>(Self(), "integer", std::move(function));
  return true;
}

TDescriptorValue TNumericDescriptor::GetValue()
{
  return FValue;
}

double TNumericDescriptor::NumericValue()
{
  // An integer is converted here, so beyond 2^53 this can differ from what GetValue returns.
  return FValue.AsDouble();
}

} // namespace Kavlo
