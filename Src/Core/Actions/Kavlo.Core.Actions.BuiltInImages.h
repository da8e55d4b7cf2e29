#pragma once

#include "Core/Actions/Kavlo.Core.Actions.ImageManager.h"

#include <string>
#include <utility>
#include <vector>

namespace Kavlo {

// The pictures of the built-in action types and option pages, one per image
// resource name their registrations give: a few drawn shapes, each in the
// colours of the names that use it. Made anew at each call; never raises.
std::vector<std::pair<std::string, TActionBitmap>> BuiltInPictures();

} // namespace Kavlo
