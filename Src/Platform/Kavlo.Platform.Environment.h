#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <string>
#include <string_view>
#include <vector>

// The live process environment. Every read and write of it in the process
// goes through here, under one lock, so no reader ever sees a value that a
// writer on another thread is replacing.
namespace Kavlo::Platform {

class KAVLO_API TEnvironment
{
public:
  TEnvironment() = delete;

  // False (value untouched) when the variable is not set.
  static bool TryGetVariable(std::string_view name, std::string& value);
  // "" when the variable is not set.
  static std::string GetVariable(std::string_view name);
  // Raises EOSError carrying the system's reason when the system refuses
  // (an empty name, a name holding "=" or a NUL character).
  static void SetVariable(std::string_view name, std::string_view value);
  // Removing a variable that is not set does nothing.
  static void DeleteVariable(std::string_view name);
  // Every variable as "name=value", in the order of the environment block.
  static std::vector<std::string> Strings();
};

} // namespace Kavlo::Platform
