#pragma once

#include "Platform/Kavlo.Platform.Variant.h"

// VBScript's RegExp class over the engine's regular expressions: Pattern,
// IgnoreCase, Global and Multiline, with Test, Execute (a collection of
// matches with their sub-matches) and Replace. Positions count UTF-16 code
// units from 0, as scripts count characters.
namespace Kavlo {

// A new RegExp object, as New RegExp makes it.
Platform::IDispatchPtr NewVBScriptRegExp();

} // namespace Kavlo
