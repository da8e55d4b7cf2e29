#pragma once

#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The ordered lists in which definitions hold their parts, with the
// look-ups, edits, unique names and duplicate checks they all offer.
namespace Kavlo {

// The wanted name when no item has it, else the first of wanted + "1",
// wanted + "2", ... that no item has.
std::string UniqueName(const std::string& wanted, const std::function<bool(const std::string&)>& taken);

// "List index out of bounds (index)".
[[noreturn]] void RaiseListIndexError(int index);

// Items held by reference count, in order. Getters answer nullptr and
// deletions do nothing outside the list.
template <class T>
class TDefList
{
public:
  using TItem = std::shared_ptr<T>;

  int Count() const { return static_cast<int>(FItems.size()); }
  bool Empty() const { return FItems.empty(); }
  TItem Get(int index) const { return InRange(index) ? FItems[static_cast<std::size_t>(index)] : nullptr; }
  int IndexOf(const TItem& item) const
  {
    const auto found = std::find(FItems.begin(), FItems.end(), item);
    return found == FItems.end() ? -1 : static_cast<int>(found - FItems.begin());
  }

  void Add(TItem item) { FItems.push_back(std::move(item)); }
  // An index from 0 to Count.
  void Insert(int index, TItem item)
  {
    if (index < 0 || index > Count())
      RaiseListIndexError(index);
    FItems.insert(FItems.begin() + index, std::move(item));
  }
  // In front of before, or appended when before is not in the list.
  void InsertBefore(const TItem& before, TItem item)
  {
    const int index = IndexOf(before);
    Insert(index < 0 ? Count() : index, std::move(item));
  }
  // Puts the item at index, an index from 0 to Count - 1; nothing when the
  // item is not in the list. A bad index raises before the list changes.
  void Move(const TItem& item, int index)
  {
    const int from = IndexOf(item);
    if (from < 0)
      return;
    if (!InRange(index))
      RaiseListIndexError(index);
    const auto at = [this](int position) { return FItems.begin() + position; };
    if (from < index)
      std::rotate(at(from), at(from + 1), at(index + 1));
    else
      std::rotate(at(index), at(from), at(from + 1));
  }
  // False when the item is not in the list.
  bool Remove(const TItem& item)
  {
    const int index = IndexOf(item);
    Delete(index);
    return index >= 0;
  }
  void Delete(int index)
  {
    if (InRange(index))
      FItems.erase(FItems.begin() + index);
  }
  void Set(int index, TItem item) { FItems[static_cast<std::size_t>(index)] = std::move(item); }
  void Clear() { FItems.clear(); }
  // Nothing when either is not in the list.
  void Exchange(const TItem& a, const TItem& b)
  {
    const int indexA = IndexOf(a);
    const int indexB = IndexOf(b);
    if (indexA >= 0 && indexB >= 0)
      std::swap(FItems[static_cast<std::size_t>(indexA)], FItems[static_cast<std::size_t>(indexB)]);
  }

  // The first item whose key equals the text without regard to case.
  template <class Key>
  TItem FindBy(const Key& keyOf, std::string_view text) const
  {
    for (const TItem& item : FItems)
      if (Platform::SameName(keyOf(*item), text))
        return item;
    return nullptr;
  }
  TItem Find(std::string_view name) const
  {
    return FindBy([](T& item) { return item.GetName(); }, name);
  }
  // name, or name with the first number that makes it unique by Find.
  std::string UniqueName(const std::string& name) const
  {
    return Kavlo::UniqueName(name, [this](const std::string& candidate) { return Find(candidate) != nullptr; });
  }

  // For each item in order: duplicateText + name for every later item of
  // exactly the same name, then the item's own validation.
  template <class Validate>
  void ValidateEach(Platform::TStringList& messages, std::string_view duplicateText, const Validate& validate) const
  {
    for (std::size_t i = 0; i < FItems.size(); ++i) {
      const std::string name = FItems[i]->GetName();
      for (std::size_t later = i + 1; later < FItems.size(); ++later)
        if (FItems[later]->GetName() == name)
          messages.Add(std::string(duplicateText) + name);
      validate(*FItems[i]);
    }
  }

  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

private:
  bool InRange(int index) const { return index >= 0 && index < Count(); }

  std::vector<TItem> FItems;
};

} // namespace Kavlo
