#pragma once

#include "Core/Rtl/Kavlo.Core.Rtl.IniFiles.h"

namespace Kavlo {

// The read-through INI file without length limits on values and section lists.
using TKavloIniFile = TIniFile;

} // namespace Kavlo
