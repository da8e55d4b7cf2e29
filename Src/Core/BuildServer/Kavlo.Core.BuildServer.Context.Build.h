#pragma once

#include "Core/BuildServer/Kavlo.Core.BuildServer.Context.Interfaces.h"

// The build node of the build-server context (with its project,
// configuration and version) and the list of the build's repositories.
namespace Kavlo {

// Empty nodes of that minor version, ready to read their elements.
IPontivarContextBuildPtr NewPontivarContextBuild(ContextMinorVersion minorVersion);
IPontivarContextBuildReposPtr NewPontivarContextBuildRepos(ContextMinorVersion minorVersion);

} // namespace Kavlo
