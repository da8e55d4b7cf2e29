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

// A stack of names that refuses a name already on it (without regard to
// case), for code that follows references by name and must stop at a cycle.
class IZBAntiRecursionStack : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{F3CD465B-7A22-443F-8D8A-C1AC47243560}");

  // False, changing nothing, when the name is on the stack already.
  virtual bool Push(const std::string& name) = 0;
  // The top name, removed; empty when the stack is empty.
  virtual std::string Pop() = 0;
  virtual void Clear() = 0;
};

using IZBAntiRecursionStackPtr = std::shared_ptr<IZBAntiRecursionStack>;

} // namespace Kavlo
