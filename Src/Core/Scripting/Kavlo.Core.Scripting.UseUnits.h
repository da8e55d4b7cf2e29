#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <string>
#include <string_view>
#include <vector>

// The USEUNIT directive: a line that starts with the language's comment
// token and "USEUNIT " names a file whose text is appended to the script.
namespace Kavlo {

// "'USEUNIT " for VBScript, "//USEUNIT " for every other language.
KAVLO_API std::string GetUseUnitString(std::string_view language);
// "'" for VBScript, "//" for every other language.
KAVLO_API std::string GetUseUnitComment(std::string_view language);

// The unit names of the text's directive lines, in order. A name in double
// quotes may hold any path; an unquoted one is the leading run of letters,
// digits and the characters . : \ / _.
KAVLO_API std::vector<std::string> GetUsedUnits(std::string_view text, std::string_view language);

// Where a unit's own lines are in the text it was appended to.
struct TUnitLines
{
  std::string Name;  // as the directive names it
  int FirstLine = 0; // 1-based, in the whole text
  int LineCount = 0;
};

// The text with every unit it names appended after it: for each unit an
// empty line, a comment line naming it and the file's lines, so the text's
// own line numbers stay as they are. A relative name is looked for in each
// folder in turn. Units named inside units are not followed. Raises
// "Unabled to load file : " + name for a unit no folder holds. With units,
// where each unit's lines went.
KAVLO_API std::string AppendUsedUnits(const std::string& text, std::string_view language,
                                      const std::vector<std::string>& folders,
                                      std::vector<TUnitLines>* units = nullptr);

} // namespace Kavlo
