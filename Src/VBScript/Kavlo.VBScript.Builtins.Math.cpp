// The built-in functions over numbers, the random-number generator and the
// facts about the engine itself.
#include "VBScript/Kavlo.VBScript.BuiltinSupport.h"

#include "VBScript/Kavlo.VBScript.Conversions.h"
#include "VBScript/Kavlo.VBScript.Errors.h"
#include "VBScript/Kavlo.VBScript.Operators.h"
#include "VBScript/Kavlo.VBScript.Runtime.h"

#include <bit>
#include <cmath>
#include <ctime>

namespace Kavlo::VBScript {

using namespace Platform;

namespace {

using TArgs = TBuiltinArgs;

// A function of one number that gives a Double; Null gives Null.
template <double (*Function)(double)>
Variant RealFunction(TRuntime&, TArgs a)
{
  // Null is passed on before NumberArg or the function sees it. The functions below raise their
  // own domain errors, so what is left for the finite check is a result too large for a Double, as
  // with Exp(710).
  if (a[0].IsNull())
    return a[0];
  const double result = Function(NumberArg(a[0]));
  if (!std::isfinite(result))
    RaiseRuntimeError(reOverflow);
  return Variant(result);
}

double SquareRoot(double x)
{
  // Without this test the NaN of a negative number would reach RealFunction and be reported as an
  // overflow.
  if (x < 0)
    RaiseRuntimeError(reInvalidCall);
  return std::sqrt(x);
}

double Logarithm(double x)
{
  // Zero is refused too: its logarithm is minus infinity, which RealFunction would call an
  // overflow.
  if (x <= 0)
    RaiseRuntimeError(reInvalidCall);
  return std::log(x);
}

// Gives the overloaded std::exp one plain double signature, as the template parameter of
// RealFunction takes it. The four functions below do the same.
double Exponential(double x)
{
  return std::exp(x);
}
double Sine(double x)
{
  return std::sin(x);
}
double Cosine(double x)
{
  return std::cos(x);
}
double Tangent(double x)
{
  return std::tan(x);
}
double ArcTangent(double x)
{
  return std::atan(x);
}

// Int and Fix keep the kind of a number (whole numbers stay as they are):
// Empty and Boolean become Integer, texts Double.
Variant KeepingKind(const Variant& argument, double (*function)(double))
{
  const Variant value = ValueArg(argument);
  switch (value.VarType()) {
  case varNull:
    return value;
  case varEmpty:
    return Variant(std::int16_t{0});
  case varBoolean:
    // True counts as -1, so Abs(True) is 1 while Int(True) and Fix(True) are -1.
    return Variant(static_cast<std::int16_t>(function(value.AsBoolean() ? -1 : 0)));
  case varByte:
  case varSmallint:
  case varInteger:
    // The function isn't called for these kinds. That suits Int and Fix, but FnAbs has to deal
    // with negative whole numbers before it comes here.
    return value;
  case varSingle:
    return Variant(static_cast<float>(function(value.AsDouble())));
  case varCurrency:
    return Variant::FromCurrency(function(value.AsDouble()));
  case varDate:
    return Variant::FromDate(function(value.AsDouble()));
  default:
    return Variant(function(NumberArg(value)));
  }
}

Variant FnAbs(TRuntime&, TArgs a)
{
  const Variant value = ValueArg(a[0]);
  const TVarType type = value.VarType();
  // KeepingKind would return these unchanged, sign included. Byte needs no test because it has no
  // negative values.
  if ((type == varSmallint || type == varInteger) && value.AsInt64() < 0)
    return Negate(value);
  return KeepingKind(value, std::fabs);
}
Variant FnInt(TRuntime&, TArgs a)
{
  // Rounds down, so -2.5 becomes -3, where Fix cuts towards zero and gives -2.
  return KeepingKind(a[0], std::floor);
}
Variant FnFix(TRuntime&, TArgs a)
{
  return KeepingKind(a[0], std::trunc);
}

Variant FnSgn(TRuntime&, TArgs a)
{
  const double number = NumberArg(a[0]);
  return Variant(static_cast<std::int16_t>(number > 0 ? 1 : number < 0 ? -1 : 0));
}

// Round(number[, decimals]): half to even; whole-number kinds unchanged.
Variant FnRound(TRuntime&, TArgs a)
{
  const Variant value = ValueArg(a[0]);
  const std::int32_t decimals = a.size() > 1 ? IntArg(a[1]) : 0;
  // Checked before the kind of the number, so negative decimals are an error even when the number
  // is Null.
  if (decimals < 0)
    RaiseRuntimeError(reInvalidCall);
  switch (value.VarType()) {
  case varNull:
  // A Boolean stays a Boolean here, while Int and Fix turn it into an Integer.
  case varBoolean:
  case varByte:
  case varSmallint:
  case varInteger:
    return value;
  case varEmpty:
    return Variant(std::int16_t{0});
  default:
    break;
  }
  const double scale = std::pow(10.0, decimals);
  const double number = NumberArg(value);
  // nearbyint rounds halves to even in the default rounding mode: 0.125 with 2 decimals becomes
  // 12.5, then 12, then 0.12.
  const double rounded = std::nearbyint(number * scale) / scale;
  switch (value.VarType()) {
  case varSingle:
    return Variant(static_cast<float>(rounded));
  case varCurrency:
    return Variant::FromCurrency(rounded);
  default:
    // A Date ends here as well and comes out as a Double.
    return Variant(rounded);
  }
}

// RGB(red, green, blue): each part 0..255 (larger ones count as 255).
Variant FnRGB(TRuntime&, TArgs a)
{
  std::int32_t color = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::int32_t part = IntArg(a[i]);
    if (part < 0)
      RaiseRuntimeError(reInvalidCall);
    // Red goes into the lowest byte and blue into the third: RGB(1, 2, 3) is 1 + 512 + 196608 =
    // 197121.
    color |= std::min(part, 255) << (8 * i);
  }
  return Variant(color);
}

// The generator: a 24-bit linear congruential sequence.
std::uint32_t NextSeed(std::uint32_t seed)
{
  // The unsigned product may wrap at 32 bits. This does no harm, as the mask keeps just the low 24
  // bits.
  return (seed * 0x43FD43FDu + 0xC39EC3u) & 0xFFFFFFu;
}

// Rnd([number]): below 0 restarts from a seed made of the number, 0
// repeats the last number, above 0 or none gives the next one.
Variant FnRnd(TRuntime& runtime, TArgs a)
{
  // A reference into the runtime's state, which Randomize changes too, so each runtime has its own
  // sequence.
  std::uint32_t& seed = runtime.BuiltinState().RandomSeed;
  const double number = a.empty() ? 1 : NumberArg(a[0]);
  if (number < 0) {
    // The old seed plays no part, so the same negative number restarts the same sequence. The top
    // byte of the Single's bits is added to the low ones because the mask would otherwise drop it.
    const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(number));
    seed = NextSeed((bits + (bits >> 24)) & 0xFFFFFFu);
  } else if (number > 0) {
    seed = NextSeed(seed);
  }
  // NextSeed keeps the seed below 2^24, which a float holds exactly. Dividing by 2^24 therefore
  // gives at least 0 and less than 1, without rounding up to 1.
  return Variant(static_cast<float>(seed) / 16777216.0f);
}

// Randomize([number]): mixes the number (the timer when none) into the
// generator's state.
Variant FnRandomize(TRuntime& runtime, TArgs a)
{
  // The timer is the count of seconds into the UTC day, 0 to 86399.
  const double number = a.empty() ? std::fmod(static_cast<double>(std::time(nullptr)), 86400.0) : NumberArg(a[0]);
  const auto high = static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(number) >> 32);
  std::uint32_t& seed = runtime.BuiltinState().RandomSeed;
  // Folds the upper half of the Double's bits to 16 and puts them in bits 8 to 23. The low byte of
  // the old seed stays, so the same number can start different sequences. For 1.0 the upper half
  // is 0x3FF00000, which folds to 0x3FF0, and a seed of 0x0000AB becomes 0x3FF0AB.
  seed = (seed & 0xFF0000FFu) | ((((high & 0xFFFFu) ^ (high >> 16)) << 8) & 0xFFFF00u);
  return Variant();
}

Variant FnScriptEngine(TRuntime&, TArgs)
{
  return Variant("VBScript");
}
Variant FnScriptEngineMajorVersion(TRuntime&, TArgs)
{
  return Variant(std::int32_t{5});
}
Variant FnScriptEngineMinorVersion(TRuntime&, TArgs)
{
  return Variant(std::int32_t{8});
}
Variant FnScriptEngineBuildVersion(TRuntime&, TArgs)
{
  return Variant(std::int32_t{1});
}

// The RealFunction entries share its handling of Null and overflow, so a new function of that sort
// needs just the calculation and its domain check.
constexpr TBuiltin MathBuiltinTable[] = {
  {"abs", 1, 1, FnAbs},
  {"atn", 1, 1, RealFunction<ArcTangent>},
  {"cos", 1, 1, RealFunction<Cosine>},
  {"exp", 1, 1, RealFunction<Exponential>},
  {"fix", 1, 1, FnFix},
  {"int", 1, 1, FnInt},
  {"log", 1, 1, RealFunction<Logarithm>},
  {"randomize", 0, 1, FnRandomize},
  {"rgb", 3, 3, FnRGB},
  {"rnd", 0, 1, FnRnd},
  {"round", 1, 2, FnRound},
  {"scriptengine", 0, 0, FnScriptEngine},
  {"scriptenginebuildversion", 0, 0, FnScriptEngineBuildVersion},
  {"scriptenginemajorversion", 0, 0, FnScriptEngineMajorVersion},
  {"scriptengineminorversion", 0, 0, FnScriptEngineMinorVersion},
  {"sgn", 1, 1, FnSgn},
  {"sin", 1, 1, RealFunction<Sine>},
  {"sqr", 1, 1, RealFunction<SquareRoot>},
  {"tan", 1, 1, RealFunction<Tangent>},
};

} // namespace

std::span<const TBuiltin> MathBuiltins()
{
  return MathBuiltinTable;
}

} // namespace Kavlo::VBScript
