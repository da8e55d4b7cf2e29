/*
 * Keeps a filing in two directions: from a key to the macros that read it, and from a macro back
 * to the keys it stands under. The second lets Remove take a macro out without its default, which
 * may have changed since it was filed.
 */
#include "Core/Variables/Kavlo.Core.Variables.MacroReaders.h"

#include "Core/Variables/Kavlo.Core.Variables.Definitions.h"
#include "Core/Variables/Kavlo.Core.Variables.References.h"

namespace Kavlo {

TMacroReaders::TMacroReaders() : FGeneration(TVariableDefinitions::MacroGeneration()) {}

bool TMacroReaders::IsCurrent() const
{
  return FGeneration == TVariableDefinitions::MacroGeneration();
}

void TMacroReaders::Restart()
{
  // Read first: a change made while the owner refiles leaves the filing stale.
  FGeneration = TVariableDefinitions::MacroGeneration();
  FReaders.clear();
  FKeysOf.clear();
}

void TMacroReaders::Add(const IVariablePtr& variable)
{
  // Unfiled first, so a variable that is no longer a macro drops out as well.
  Remove(variable);
  if (!variable->GetIsMacro())
    return;
  std::vector<std::string> keys = ReferencedKeys(variable->GetDefaultValue());
  for (const std::string& key : keys)
    FReaders[key].push_back(variable);
  FKeysOf[variable.get()] = std::move(keys);
}

void TMacroReaders::Remove(const IVariablePtr& variable)
{
  const auto filed = FKeysOf.find(variable.get());
  if (filed == FKeysOf.end())
    return;
  for (const std::string& key : filed->second) {
    const auto readers = FReaders.find(key);
    std::erase(readers->second, variable);
    // An emptied list has to go, since Reads just tests whether the key is there.
    if (readers->second.empty())
      FReaders.erase(readers);
  }
  FKeysOf.erase(filed);
}

TVariableList TMacroReaders::Readers(const std::string& key) const
{
  const auto found = FReaders.find(key);
  return found == FReaders.end() ? TVariableList{} : found->second;
}

bool TMacroReaders::Reads(const std::string& key) const
{
  return FReaders.contains(key);
}

} // namespace Kavlo
