#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"

#include <memory>
#include <string>

// The parameters an Include Project action hands to the project it runs.
namespace Kavlo {

class ISerializable;

// One parameter: a variable of the included project (or a parameter of the
// list it runs) with its value, and the host variable that receives the
// list parameter's value back.
class IProjectParameter : public virtual IInterface
{
public:
  // Copies name, value and out-variable name.
  virtual void Assign(const std::shared_ptr<IProjectParameter>& source) = 0;
  virtual std::string GetName() = 0;
  virtual void SetName(const std::string& value) = 0;
  virtual std::string GetValue() = 0;
  virtual void SetValue(const std::string& value) = 0;
  virtual std::string GetOutVariableName() = 0;
  virtual void SetOutVariableName(const std::string& value) = 0;
};

using IProjectParameterPtr = std::shared_ptr<IProjectParameter>;

// The parameters of one action, in order.
class IProjectParameterCollection : public virtual IInterface
{
public:
  // nullptr outside the list.
  virtual IProjectParameterPtr GetParamByIndex(int index) = 0;
  virtual void SetParamByIndex(int index, const IProjectParameterPtr& value) = 0;
  virtual void Add(const IProjectParameterPtr& value) = 0;
  virtual IProjectParameterPtr Add(const std::string& name, const std::string& value,
                                   const std::string& outVariableName) = 0;
  virtual void Clear() = 0;
  virtual std::shared_ptr<ISerializable> AsObject() = 0;
  virtual int Count() = 0;
  // Clears, then adds a copy of each parameter of source.
  virtual void Assign(const std::shared_ptr<IProjectParameterCollection>& source) = 0;
};

using IProjectParameterCollectionPtr = std::shared_ptr<IProjectParameterCollection>;

// What an included run takes over from its host; Include Project fills the
// first three.
struct TProjectMergeVariableValues
{
  bool IsConsole = false;
  bool IsAutoBuild = false;
  bool IsInteractiveBuild = false;
  int IgnoredErrors = 0;
  int ErrorCount = 0;
  bool IsServerBuild = false;
  std::string RemoteProjectName;
  std::string ServerBuildID;
};

} // namespace Kavlo
