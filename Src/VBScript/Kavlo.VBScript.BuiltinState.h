#pragma once

#include <cstdint>
#include <memory>

// What the built-in functions keep per engine: the objects the host offers
// to New and CreateObject, the script's locale and the random-number
// generator's state.
namespace Kavlo::VBScript {

class IObjectFactory;

// The locale every engine starts in (English, United States): texts of
// dates and numbers follow fixed settings, not the machine's.
inline constexpr std::int32_t DefaultLocale = 1033;

struct TBuiltinState
{
  std::shared_ptr<IObjectFactory> Objects;
  std::int32_t Locale = DefaultLocale;
  // Rnd's 24-bit state.
  std::uint32_t RandomSeed = 0x50000;
};

} // namespace Kavlo::VBScript
