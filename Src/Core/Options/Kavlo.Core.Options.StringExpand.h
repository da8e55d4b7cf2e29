#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Kavlo.Core.Interfaces.h"

namespace Kavlo {

// Expands the texts of option editors against clones of the process-wide
// Application namespace under the Environment namespace, with no project.
// Each call works on clones of its own.
class TOptionStringExpand : public TWeakReferencedObject, public IStringExpand
{
public:
  // "" for an empty text, without touching the namespaces.
  std::string ExpandString(const std::string& s, bool ARaiseExceptions) override;
  std::string ExpandStringWithDefaultValues(const std::string& s, bool ARaiseExceptions) override;
  // Without a scope given, updatable means local, parameters, project or
  // environment.
  void GetVariablesList(Platform::TStringList& list, bool updatableOnly, TVariableScopes UpdatableScopes,
                        bool includeTypeInfo, TVariableTypes typeFilter) override;
  // Sorted, duplicates ignored.
  void GetVariablesNameDefaultValuePairs(Platform::TStringList& list) override;
};

} // namespace Kavlo
