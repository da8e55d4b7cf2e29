#pragma once

#include "Core/Variables/Kavlo.Core.Variables.Interfaces.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Kavlo {

// The variables of one namespace by key (the folded name). The entries lie
// in one vector in the order they were filed (a removal moves the last one
// into the gap); an open-addressing index of slots, each holding part of a
// key's hash and an entry's position, finds them. Each entry keeps its
// hash, so the index grows without hashing a name again, and a walk over
// the table reads one array. No lock: the owning namespace guards it.
class TVariableTable
{
public:
  // An entry: the key, its variable and the key's hash.
  struct TEntry
  {
    std::string Key;
    IVariablePtr Variable;
    std::size_t Hash = 0;
  };

  // The position a key is not found at.
  static constexpr std::size_t NotFound = static_cast<std::size_t>(-1);

  std::size_t Size() const { return FEntries.size(); }
  const std::vector<TEntry>& Entries() const { return FEntries; }
  // A count of the changes to which keys the table holds and where; it
  // moves with every filing, replacement and removal.
  std::uint64_t Version() const { return FVersion; }

  // The position of the key's entry, or NotFound.
  std::size_t Find(std::string_view key) const;
  // The variable filed under the key, or nullptr.
  IVariablePtr Get(std::string_view key) const;
  // Files the variable under the key; returns the variable it replaces
  // there (keeping its position), or nullptr for a new key.
  IVariablePtr Put(std::string key, IVariablePtr variable);
  // Takes the key's entry out; returns its variable, or nullptr.
  IVariablePtr Remove(std::string_view key);
  // Takes out every entry whose variable the test picks; the others keep
  // their order.
  void RemoveIf(const std::function<bool(const IVariablePtr&)>& picked);
  // Empties the table, handing the entries over to the caller (who may then
  // release them outside any lock).
  std::vector<TEntry> TakeAll();

private:
  static std::size_t HashOf(std::string_view key);
  std::size_t Mask() const { return FSlots.size() - 1; }
  // The slot that holds the key's position, or the empty slot where it would go.
  std::size_t SlotOf(std::string_view key, std::size_t hash) const;
  // The slot that holds the position.
  std::size_t SlotOfPosition(std::size_t position) const;
  void EmptySlot(std::size_t slot);
  void Reindex(std::size_t slotCount);

  std::vector<TEntry> FEntries;
  // 0 when empty, else the hash's high half above the position plus one.
  std::vector<std::uint64_t> FSlots;
  std::uint64_t FVersion = 0;
};

} // namespace Kavlo
