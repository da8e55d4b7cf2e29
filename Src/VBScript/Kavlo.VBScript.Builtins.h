#pragma once

#include "Platform/Kavlo.Platform.Variant.h"

#include <span>
#include <string_view>

// The table of built-in functions and constants that every script sees.
// A function receives its arguments first argument first; the runtime
// checks their count against the entry before the call.
namespace Kavlo::VBScript {

class TRuntime;

using TBuiltinFunction = Platform::Variant (*)(TRuntime& runtime, std::span<Platform::Variant> args);

struct TBuiltin
{
  std::string_view Name;
  int MinArgs;
  int MaxArgs;
  TBuiltinFunction Function;
};

// The index of a built-in function by name (any case), -1 when none.
int FindBuiltin(std::string_view name);
const TBuiltin& BuiltinAt(int index);
int BuiltinCount();
// A built-in constant's value by name (any case).
bool FindBuiltinConstant(std::string_view name, Platform::Variant& value);

} // namespace Kavlo::VBScript
