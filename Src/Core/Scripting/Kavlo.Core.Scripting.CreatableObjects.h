#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Kavlo::Platform {
class IDispatch;
}

// The objects scripts create by name: VBScript's CreateObject and
// JavaScript's new ActiveXObject read this one table, so every language
// offers the same objects. Names match in any case and are unique in it.
// Start-up registers the objects; scripts on any thread create them.
// Threads: FLock guards the table; a leaf, never held while a factory runs.
namespace Kavlo {

class KAVLO_API TCreatableObjects
{
public:
  using TFactory = std::function<std::shared_ptr<Platform::IDispatch>()>;

  // Adds the name; raises Exception when it is empty or already taken (in
  // any case), so two objects never answer one name.
  static void Register(std::string name, TFactory factory);
  // A new object of the name; null for a name nobody registered. Raises
  // what the factory raises.
  static std::shared_ptr<Platform::IDispatch> Create(std::string_view name);
  // The registered names as registered, sorted without regard to case.
  static std::vector<std::string> Names();
};

} // namespace Kavlo
