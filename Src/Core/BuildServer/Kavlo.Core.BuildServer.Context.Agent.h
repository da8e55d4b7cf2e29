#pragma once

#include "Core/BuildServer/Kavlo.Core.BuildServer.Context.Interfaces.h"

// The agent properties and the variables of a build-server context: lists
// that scripts and code also read by name.
namespace Kavlo {

// Empty lists of that minor version, ready to read their elements.
IPontivarContextAgentPropertiesPtr NewPontivarContextAgentProperties(ContextMinorVersion minorVersion);
IPontivarContextVariablesPtr NewPontivarContextVariables(ContextMinorVersion minorVersion);

// A variable's text as the server writes it, with its escapes for ";",
// line breaks and double quotes replaced.
std::string DecodeContextVariableText(std::string text);

} // namespace Kavlo
