/*
 * Implements a hash table whose entries lie densely in a vector, found through a separate array of
 * slots probed linearly. Lookups go from HashOf through SlotOf to a position; every change keeps
 * the slots and the vector's positions in step. The slot count is zero or a power of two, which
 * Mask relies on.
 */
#include "Core/Variables/Kavlo.Core.Variables.Table.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <utility>

namespace Kavlo {

namespace {

constexpr std::size_t MinimumSlots = 16;

// The position is stored plus one, so position 0 gives a low half of 1 and a slot of 0 can mean
// empty. This holds while position + 1 fits in 32 bits.
std::uint64_t SlotValue(std::size_t hash, std::size_t position)
{
  return (static_cast<std::uint64_t>(hash) & 0xFFFFFFFF00000000ULL) | (static_cast<std::uint64_t>(position) + 1);
}

std::size_t PositionIn(std::uint64_t slot)
{
  // Must not be given an empty slot: 0 would wrap round to NotFound.
  return static_cast<std::size_t>(slot & 0xFFFFFFFFULL) - 1;
}

bool HashMatches(std::uint64_t slot, std::size_t hash)
{
  return (slot >> 32) == (static_cast<std::uint64_t>(hash) >> 32);
}

} // namespace

std::size_t TVariableTable::HashOf(std::string_view key)
{
  // Spread so that both halves of the hash carry its bits: the low ones pick
  // the slot, the high ones are kept in it.
  std::uint64_t hash = std::hash<std::string_view>{}(key);
  hash ^= hash >> 29;
  hash *= 0xBF58476D1CE4E5B9ULL;
  hash ^= hash >> 32;
  return static_cast<std::size_t>(hash);
}

std::size_t TVariableTable::SlotOf(std::string_view key, std::size_t hash) const
{
  // Needs at least one empty slot to end on when the key is absent. The stored half hash spares
  // most string comparisons; equal halves still need the key compared.
  for (std::size_t slot = hash & Mask();; slot = (slot + 1) & Mask()) {
    const std::uint64_t value = FSlots[slot];
    if (value == 0 || (HashMatches(value, hash) && FEntries[PositionIn(value)].Key == key))
      return slot;
  }
}

std::size_t TVariableTable::SlotOfPosition(std::size_t position) const
{
  // The position must be indexed, as the walk has no stop at an empty slot. Keys need no
  // comparing, since a position stands in one slot only.
  const std::uint64_t wanted = SlotValue(FEntries[position].Hash, position);
  for (std::size_t slot = FEntries[position].Hash & Mask();; slot = (slot + 1) & Mask())
    if (FSlots[slot] == wanted)
      return slot;
}

std::size_t TVariableTable::Find(std::string_view key) const
{
  // An empty table may have no slots at all, and Mask would then not give a usable index.
  if (FEntries.empty())
    return NotFound;
  const std::uint64_t value = FSlots[SlotOf(key, HashOf(key))];
  return value == 0 ? NotFound : PositionIn(value);
}

IVariablePtr TVariableTable::Get(std::string_view key) const
{
  const std::size_t position = Find(key);
  return position == NotFound ? nullptr : FEntries[position].Variable;
}

IVariablePtr TVariableTable::Put(std::string key, IVariablePtr variable)
{
  ++FVersion;
  // At most half the slots are used, so a probe ends soon.
  if ((FEntries.size() + 1) * 2 > FSlots.size())
    Reindex(std::max(MinimumSlots, std::bit_ceil((FEntries.size() + 1) * 2)));
  // Looked up only after a possible Reindex, which moves the slots. The first filing makes 16
  // slots; the ninth needs 18, so bit_ceil raises the count to 32.
  const std::size_t hash = HashOf(key);
  const std::size_t slot = SlotOf(key, hash);
  if (FSlots[slot] != 0)
    return std::exchange(FEntries[PositionIn(FSlots[slot])].Variable, std::move(variable));
  FSlots[slot] = SlotValue(hash, FEntries.size());
  FEntries.push_back({std::move(key), std::move(variable), hash});
  return nullptr;
}

IVariablePtr TVariableTable::Remove(std::string_view key)
{
  const std::size_t position = Find(key);
  if (position == NotFound)
    return nullptr;
  ++FVersion;
  // Done while the vector is still whole, because EmptySlot reads the hashes of other entries by
  // their positions.
  EmptySlot(SlotOfPosition(position));
  IVariablePtr removed = std::move(FEntries[position].Variable);
  const std::size_t last = FEntries.size() - 1;
  if (position != last) {
    // The last entry's slot is found by its old position before the entry moves. Removing the
    // first of three changes the third's position from 2 to 0, and its slot's low half from 3 to
    // 1.
    FSlots[SlotOfPosition(last)] = SlotValue(FEntries[last].Hash, position);
    FEntries[position] = std::move(FEntries[last]);
  }
  FEntries.pop_back();
  return removed;
}

void TVariableTable::EmptySlot(std::size_t slot)
{
  // Later slots of the same run move back, so no probe meets a hole before
  // its key.
  FSlots[slot] = 0;
  // With homes 3, 3 and 4 lying in slots 3, 4 and 5, emptying 3 moves the second key to 3 and the
  // third to 4, leaving 5 empty.
  for (std::size_t next = (slot + 1) & Mask(); FSlots[next] != 0; next = (next + 1) & Mask()) {
    const std::size_t home = FEntries[PositionIn(FSlots[next])].Hash & Mask();
    // Stays when its home lies cyclically in (slot, next].
    const bool stays = slot <= next ? (slot < home && home <= next) : (slot < home || home <= next);
    if (stays)
      continue;
    FSlots[slot] = std::exchange(FSlots[next], 0);
    slot = next;
  }
}

void TVariableTable::RemoveIf(const std::function<bool(const IVariablePtr&)>& picked)
{
  const auto removed = std::erase_if(FEntries, [&](const TEntry& entry) { return picked(entry.Variable); });
  if (removed == 0)
    return;
  ++FVersion;
  // The erasure shifts positions, so every slot is built again; the slot count stays and the kept
  // hashes are reused.
  Reindex(FSlots.size());
}

std::vector<TVariableTable::TEntry> TVariableTable::TakeAll()
{
  ++FVersion;
  // Leaves no slots, so the next Put builds the index anew.
  FSlots.clear();
  return std::exchange(FEntries, {});
}

void TVariableTable::Reindex(std::size_t slotCount)
{
  // The count must be a power of two greater than the number of entries. Keys are already
  // distinct, so the first empty slot is taken without comparing them.
  FSlots.assign(slotCount, 0);
  for (std::size_t position = 0; position < FEntries.size(); ++position) {
    const TEntry& entry = FEntries[position];
    std::size_t slot = entry.Hash & Mask();
    while (FSlots[slot] != 0)
      slot = (slot + 1) & Mask();
    FSlots[slot] = SlotValue(entry.Hash, position);
  }
}

} // namespace Kavlo
