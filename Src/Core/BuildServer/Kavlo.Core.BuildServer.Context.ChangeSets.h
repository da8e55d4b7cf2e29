#pragma once

#include "Core/BuildServer/Kavlo.Core.BuildServer.Context.Interfaces.h"

// The change sets of a build-server context with their files, issues,
// repository, branch and user.
namespace Kavlo {

// An empty list of that minor version, ready to read its element.
IPontivarContextChangeSetsPtr NewPontivarContextChangeSets(ContextMinorVersion minorVersion);

} // namespace Kavlo
