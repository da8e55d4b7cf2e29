#pragma once

#include <cstdint>
#include <initializer_list>

namespace Kavlo::Platform {

// A set of values of an enumeration (at most 64 values), kept as bit flags:
// value v is bit 1 << ordinal(v), as the host runtime lays sets out.
template <class E>
class TSet
{
public:
  // Set operations on the bits; none raises.
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> values)
  {
    for (E value : values)
      Include(value);
  }

  static constexpr TSet FromBits(std::uint64_t bits)
  {
    TSet set;
    set.FBits = bits;
    return set;
  }
  constexpr std::uint64_t Bits() const { return FBits; }

  constexpr bool Contains(E value) const { return (FBits & Bit(value)) != 0; }
  constexpr bool IsEmpty() const { return FBits == 0; }
  constexpr TSet& Include(E value)
  {
    FBits |= Bit(value);
    return *this;
  }
  constexpr TSet& Exclude(E value)
  {
    FBits &= ~Bit(value);
    return *this;
  }

  friend constexpr TSet operator|(TSet a, TSet b) { return FromBits(a.FBits | b.FBits); }
  friend constexpr TSet operator&(TSet a, TSet b) { return FromBits(a.FBits & b.FBits); }
  friend constexpr TSet operator-(TSet a, TSet b) { return FromBits(a.FBits & ~b.FBits); }
  friend constexpr bool operator==(TSet a, TSet b) = default;

private:
  static constexpr std::uint64_t Bit(E value) { return std::uint64_t{1} << static_cast<unsigned>(value); }

  std::uint64_t FBits = 0;
};

} // namespace Kavlo::Platform
