#pragma once

#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.Guid.h"
#include "Platform/Kavlo.Platform.Interface.h"

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace Kavlo::CommandLine {

using Platform::IInterface;
using Platform::TGUID;

// One option of a command line as the parser and the usage printer see it.
class KAVLO_API IOptionDefinition : public virtual IInterface
{
public:
  // The option's names, help and flags; plain fields that never raise.
  virtual const std::string& LongName() = 0;
  // A second name; for an unnamed option, the name shown in usage and errors.
  virtual const std::string& ShortName() = 0;
  virtual bool HasValue() = 0;
  virtual void SetHasValue(bool value) = 0;
  virtual const std::string& HelpText() = 0;
  virtual void SetHelpText(const std::string& value) = 0;
  virtual bool Required() = 0;
  virtual void SetRequired(bool value) = 0;
  // The value is a secret: error texts show it masked.
  virtual bool Secret() = 0;
  virtual void SetSecret(bool value) = 0;
  // Usage marks the option with " +".
  virtual bool PlusMarked() = 0;
  virtual void SetPlusMarked(bool value) = 0;
  // The option names a parameter file.
  virtual bool IsOptionFile() = 0;
  virtual void SetIsOptionFile(bool value) = 0;
  // The option is positional: it takes a bare argument instead of a name.
  virtual bool IsUnnamed() = 0;
};

using IOptionDefinitionPtr = std::shared_ptr<IOptionDefinition>;

// How the parser hands an option its value; every registered option has it.
class KAVLO_API IOptionDefInvoke : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{580B5B40-CD7B-41B8-AE53-2C6890141FF0}");

  // Gives the option its value as written; raises for a value it cannot take.
  virtual void Invoke(const std::string& value) = 0;
  // Invoke was called since the option was made.
  virtual bool WasFound() = 0;
};

inline constexpr std::array<std::string_view, 11> trueStrings = {"True",   "T",       "+", "Yes", "Y", "On",
                                                                 "Enable", "Enabled", "1", "-1",  ""};
inline constexpr std::array<std::string_view, 9> falseStrings = {"False", "F",       "-",        "No", "N",
                                                                 "Off",   "Disable", "Disabled", "0"};

// Case-insensitive match against trueStrings and falseStrings; raises
// Kavlo::Exception "Invalid value, not boolean" for any other text.
KAVLO_API bool StringToBoolean(std::string_view text);

// Decimal conversions of option values; they raise Kavlo::Exception
// ("Invalid value, not integer", "Invalid value, not a number",
// "Invalid value, out of range"). The messages never repeat the value.
KAVLO_API std::int64_t StringToInt64(std::string_view text);
KAVLO_API std::uint64_t StringToUInt64(std::string_view text);
KAVLO_API double StringToDouble(std::string_view text);
// Raises Kavlo::Exception "Invalid value, out of range".
[[noreturn]] KAVLO_API void RaiseOutOfRange();

// Converts an option's text to the type of the variable it sets: std::string,
// bool, any other integral type or a floating-point type. Raises as the
// conversions above, and "Invalid value, out of range" beyond T's range.
template <class T>
T ConvertOptionValue(std::string_view text)
{
  if constexpr (std::is_same_v<T, std::string>)
    return std::string(text);
  else if constexpr (std::is_same_v<T, bool>)
    return StringToBoolean(text);
  else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    const std::int64_t value = StringToInt64(text);
    if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max())
      RaiseOutOfRange();
    return static_cast<T>(value);
  } else if constexpr (std::is_integral_v<T>) {
    const std::uint64_t value = StringToUInt64(text);
    if (value > std::numeric_limits<T>::max())
      RaiseOutOfRange();
    return static_cast<T>(value);
  } else {
    static_assert(std::is_floating_point_v<T>, "options take text, boolean, integer or floating-point values");
    const double value = StringToDouble(text);
    if (value > std::numeric_limits<T>::max() || value < std::numeric_limits<T>::lowest())
      RaiseOutOfRange();
    return static_cast<T>(value);
  }
}

// The common part of the options this library makes: names, flags and the
// found mark. Invoke marks the option found, then hands the text on.
class KAVLO_API TOptionDefinitionBase : public IOptionDefinition, public IOptionDefInvoke
{
public:
  // IOptionDefinition and IOptionDefInvoke, documented there.
  const std::string& LongName() override { return FLongName; }
  const std::string& ShortName() override { return FShortName; }
  bool HasValue() override { return FHasValue; }
  void SetHasValue(bool value) override { FHasValue = value; }
  const std::string& HelpText() override { return FHelpText; }
  void SetHelpText(const std::string& value) override { FHelpText = value; }
  bool Required() override { return FRequired; }
  void SetRequired(bool value) override { FRequired = value; }
  bool Secret() override { return FSecret; }
  void SetSecret(bool value) override { FSecret = value; }
  bool PlusMarked() override { return FPlusMarked; }
  void SetPlusMarked(bool value) override { FPlusMarked = value; }
  bool IsOptionFile() override { return FIsOptionFile; }
  void SetIsOptionFile(bool value) override { FIsOptionFile = value; }
  bool IsUnnamed() override { return FIsUnnamed; }

  void Invoke(const std::string& value) override;
  bool WasFound() override { return FWasFound; }

protected:
  TOptionDefinitionBase(std::string longName, std::string shortName, std::string helpText, bool hasValue,
                        bool isUnnamed);

  // Converts and hands on the value; raises for a value it cannot take.
  virtual void SetValue(const std::string& value) = 0;

private:
  std::string FLongName;
  std::string FShortName;
  std::string FHelpText;
  bool FHasValue;
  bool FRequired = false;
  bool FSecret = false;
  bool FPlusMarked = false;
  bool FIsOptionFile = false;
  const bool FIsUnnamed;
  bool FWasFound = false;
};

// An option that converts its text to T and passes it to the host's callback.
// A boolean option is a switch (it takes no value; given alone it is true); an
// unnamed option takes its bare argument as the value.
template <class T>
class TOptionDefinition final : public TOptionDefinitionBase
{
public:
  using TProc = std::function<void(const T& value)>;

  // proc may be empty: the value is then converted (and checked) only.
  TOptionDefinition(std::string longName, std::string shortName, std::string helpText, TProc proc,
                    bool isUnnamed = false)
    : TOptionDefinitionBase(std::move(longName), std::move(shortName), std::move(helpText),
                            isUnnamed || !std::is_same_v<T, bool>, isUnnamed),
      FProc(std::move(proc))
  {}

private:
  void SetValue(const std::string& value) override
  {
    const T converted = ConvertOptionValue<T>(value);
    if (FProc)
      FProc(converted);
  }

  TProc FProc;
};

} // namespace Kavlo::CommandLine
