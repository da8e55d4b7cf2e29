#pragma once

#include <mutex>
#include <vector>

namespace Kavlo::Platform {

// The objects of a type made so far, in the order they were made, for
// objects that list themselves on construction (tables defined once at
// namespace scope, which a test walks). Objects are never taken off: list
// only objects that live as long as the program. The list takes a lock of
// its own, held only while it is read or extended. Use it from one library
// only (the one that defines T's constructor), so there is one list.
template <class T>
class TInstanceList
{
public:
  static void Add(const T* instance)
  {
    TState& state = State();
    const std::lock_guard lock(state.Lock);
    state.Instances.push_back(instance);
  }

  static std::vector<const T*> All()
  {
    TState& state = State();
    const std::lock_guard lock(state.Lock);
    return state.Instances;
  }

private:
  struct TState
  {
    std::mutex Lock;
    std::vector<const T*> Instances;
  };

  static TState& State()
  {
    static TState state;
    return state;
  }
};

} // namespace Kavlo::Platform
