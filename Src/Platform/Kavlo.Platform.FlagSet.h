#pragma once

#include <cstdint>
#include <initializer_list>

namespace Kavlo::Platform {

// A set of the values of a small enumeration (at most 32 values), kept as
// bit flags: the host runtime's "set of" types.
template <class TEnum>
class TFlagSet
{
public:
  constexpr TFlagSet() = default;
  constexpr TFlagSet(std::initializer_list<TEnum> values)
  {
    for (TEnum value : values)
      FBits |= Bit(value);
  }

  constexpr bool Contains(TEnum value) const { return (FBits & Bit(value)) != 0; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr TFlagSet& Include(TEnum value)
  {
    FBits |= Bit(value);
    return *this;
  }
  constexpr TFlagSet& Exclude(TEnum value)
  {
    FBits &= ~Bit(value);
    return *this;
  }

  friend constexpr bool operator==(TFlagSet, TFlagSet) = default;

private:
  static constexpr std::uint32_t Bit(TEnum value) { return std::uint32_t{1} << static_cast<unsigned>(value); }
  std::uint32_t FBits = 0;
};

} // namespace Kavlo::Platform
