#pragma once

#include "Core/Variables/Kavlo.Core.Variables.Interfaces.h"
#include "Platform/Kavlo.Platform.Exception.h"

#include <memory>
#include <string>

namespace Kavlo::Platform {
class TStringList;
}

namespace Kavlo {

// A namespace reset met variables whose defaults refer to each other in a
// circle.
class EZBVariableRecursionException : public Exception
{
public:
  using Exception::Exception;
};

// Expands texts for an editor or a log export, and lists the variables it
// expands with.
class IStringExpand : public virtual IInterface
{
public:
  virtual std::string ExpandString(const std::string& s, bool ARaiseExceptions) = 0;
  virtual std::string ExpandStringWithDefaultValues(const std::string& s, bool ARaiseExceptions) = 0;
  // Replaces the list's items by the names of the variables, each followed
  // by "=" and its type's identifier when includeTypeInfo; updatableOnly
  // keeps the variables of UpdatableScopes that are no macros, and a
  // non-empty typeFilter the variables of those types.
  virtual void GetVariablesList(Platform::TStringList& list, bool updatableOnly, TVariableScopes UpdatableScopes,
                                bool includeTypeInfo, TVariableTypes typeFilter) = 0;
  // Replaces the list's items by "name=default value" of every variable.
  virtual void GetVariablesNameDefaultValuePairs(Platform::TStringList& list) = 0;
};

using IStringExpandPtr = std::shared_ptr<IStringExpand>;

class IProjectObjectService;
class IPropertySetService;
class IFileSetService;

// The root of a project's object tree. Declared with the operations actions
// use, in slot order; the project model adds the others in their places.
class IZBProject : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{3B12441F-CE26-4D17-AFA7-708570206835}");

  virtual IVariableNameSpacePtr GetVariables() = 0;
  virtual std::shared_ptr<IProjectObjectService> GetProjectObjectService() = 0;
  virtual std::shared_ptr<IPropertySetService> GetPropertySetService() = 0;
  virtual std::shared_ptr<IFileSetService> GetFileSetService() = 0;
  virtual TCryptoAlgorithm GetCryptoAlgorithm() = 0;
  // Values an action keeps outside the project file, keyed by its original ID.
  virtual void ProjectInfoActionPersistValue(const std::string& AActionID, const std::string& AValueName,
                                             const std::string& AValue) = 0;
  // "" when nothing is stored.
  virtual std::string ProjectInfoActionRetrieveValue(const std::string& AActionID, const std::string& AValueName) = 0;
  virtual void ProjectInfoActionClearPersistValues(const std::string& AActionID) = 0;
};

using IZBProjectPtr = std::shared_ptr<IZBProject>;

} // namespace Kavlo
