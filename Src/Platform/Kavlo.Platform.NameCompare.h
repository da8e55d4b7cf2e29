#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <cstddef>
#include <string>
#include <string_view>

// Case-insensitive comparison of names (variables, sections, serialize names,
// service keys...) by Unicode simple case folding. File names never go through
// here: they compare exactly.
namespace Kavlo::Platform {

// Names compare without regard to case, by Unicode case folding: the folded
// form, whether two names fold alike, and a hash of the folded form.
KAVLO_API std::string FoldName(std::string_view name);

KAVLO_API bool SameName(std::string_view a, std::string_view b);
// <0, 0 or >0 as a orders before, with or after b once both are folded.
KAVLO_API int CompareNames(std::string_view a, std::string_view b);
KAVLO_API std::size_t NameHash(std::string_view name);

// Function objects for containers keyed by names.
struct KAVLO_API TNameHash
{
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const { return NameHash(name); }
};

struct KAVLO_API TNameEqual
{
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return SameName(a, b); }
};

struct KAVLO_API TNameLess
{
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return CompareNames(a, b) < 0; }
};

} // namespace Kavlo::Platform
