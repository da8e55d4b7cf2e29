/*
 * Converts option text to typed values for ConvertOptionValue and marks options as found. The
 * numeric conversions share ParseNumber, which takes a text whole or raises; Invoke passes the
 * text to SetValue, where the conversion and the host's callback run.
 */
#include "CommandLine/Kavlo.CommandLine.OptionDef.h"

#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace Kavlo::CommandLine {

namespace {

// Parses the whole text with from_chars; a leading "+" is accepted.
template <class T>
T ParseNumber(std::string_view text, const char* notANumber)
{
  // from_chars takes no leading plus, so "+5" is read as "5"; "+-5" keeps its plus and fails.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-')
    text.remove_prefix(1);
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // On overflow from_chars still moves end past the digits, so 99999999999999999999 is out of
  // range for 64 bits, but with a trailing "x" it is not an integer.
  if (error == std::errc::result_out_of_range && end == text.data() + text.size())
    RaiseOutOfRange();
  if (error != std::errc() || end != text.data() + text.size())
    throw Exception(notANumber);
  return value;
}

} // namespace

bool StringToBoolean(std::string_view text)
{
  const auto matches = [text](std::string_view candidate) { return Platform::SameName(text, candidate); };
  if (std::any_of(trueStrings.begin(), trueStrings.end(), matches))
    return true;
  if (std::any_of(falseStrings.begin(), falseStrings.end(), matches))
    return false;
  throw Exception("Invalid value, not boolean");
}

std::int64_t StringToInt64(std::string_view text)
{
  return ParseNumber<std::int64_t>(text, "Invalid value, not integer");
}

std::uint64_t StringToUInt64(std::string_view text)
{
  // An unsigned from_chars rejects a minus, so the signed parse decides: "-0" gives 0, "-5" is out
  // of range, "-x" is not an integer.
  if (text.starts_with('-')) {
    if (StringToInt64(text) != 0)
      RaiseOutOfRange();
    return 0;
  }
  return ParseNumber<std::uint64_t>(text, "Invalid value, not integer");
}

double StringToDouble(std::string_view text)
{
  const double value = ParseNumber<double>(text, "Invalid value, not a number");
  // from_chars also accepts "inf" and "nan", which are refused here.
  if (!std::isfinite(value))
    throw Exception("Invalid value, not a number");
  return value;
}

void RaiseOutOfRange()
{
  throw Exception("Invalid value, out of range");
}

TOptionDefinitionBase::TOptionDefinitionBase(std::string longName, std::string shortName, std::string helpText,
                                             bool hasValue, bool isUnnamed)
  : FLongName(std::move(longName)),
    FShortName(std::move(shortName)),
    FHelpText(std::move(helpText)),
    FHasValue(hasValue),
    FIsUnnamed(isUnnamed)
{}

void TOptionDefinitionBase::Invoke(const std::string& value)
{
  // Set before the conversion, so WasFound is true even when SetValue raises.
  FWasFound = true;
  SetValue(value);
}

} // namespace Kavlo::CommandLine
