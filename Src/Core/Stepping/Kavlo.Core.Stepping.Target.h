#pragma once

#include "Core/Variables/Kavlo.Core.Variable.h"
#include "Core/Variables/Kavlo.Core.Variables.Namespace.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Kavlo {

// Failures while parameters are passed to or from a called action list.
class ETargetParameterException : public Exception
{
public:
  using Exception::Exception;
};

enum class TTargetParamType : std::uint8_t { paString, paInteger, paFloat, paBoolean, paDateTime };

template <>
const TEnumMeta& EnumMetaOf<TTargetParamType>();

// A parameter of an action list: a variable that never leaves the
// parameter scope, whose type follows its parameter type.
class ITargetParameter : public virtual IVariable
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{59FC8B6C-9673-412C-812B-E302763A03C9}");

  virtual TTargetParamType GetParamType() = 0;
  virtual void SetParamType(TTargetParamType newValue) = 0;
  // The caller's variable that receives the value when the list ends.
  virtual std::string GetReturnValueToVariable() = 0;
  virtual void SetReturnValueToVariable(const std::string& value) = 0;
  virtual int GetDisplayOrder() = 0;
  virtual void SetDisplayOrder(int value) = 0;
};

using ITargetParameterPtr = std::shared_ptr<ITargetParameter>;
using TTargetParameterList = std::vector<ITargetParameterPtr>;

// The parameters of one action list: a namespace of scope vtParameters
// between the list's actions and the project's variables.
class ITargetParametersCollection : public virtual IVariableNameSpace
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{BC00E2F2-259C-45DB-9194-9CBCB9E67C6E}");

  virtual ITargetParameterPtr AddNewParameter(const std::string& AName) = 0;
  virtual void AddExistingParameter(const ITargetParameterPtr& value) = 0;
  // Nothing for nullptr.
  virtual void RemoveParam(const ITargetParameterPtr& value) = 0;
  // nullptr when the namespace has no variable of that name.
  virtual ITargetParameterPtr GetParamByName(const std::string& index) = 0;
  // The parameters in the namespace's order.
  virtual TTargetParameterList ToList() = 0;
  // A deep copy named "ClonedTargetParameters", without parent, channel or project.
  virtual std::shared_ptr<ITargetParametersCollection> Clone() = 0;
};

using ITargetParametersCollectionPtr = std::shared_ptr<ITargetParametersCollection>;

// The persistent class "target.arg".
class TTargetParameter : public TCustomVariable, public ITargetParameter
{
public:
  TTargetParameter();
  TTargetParameter(const TTargetParameter& source);

  static const TClassMeta& ClassMeta();

  TVariableScope GetVariableScope() override;
  void SetVariableScope(TVariableScope value) override;
  IVariablePtr Clone() override;

  TTargetParamType GetParamType() override;
  void SetParamType(TTargetParamType newValue) override;
  std::string GetReturnValueToVariable() override;
  void SetReturnValueToVariable(const std::string& value) override;
  int GetDisplayOrder() override;
  void SetDisplayOrder(int value) override;

private:
  TTargetParamType FParamType = TTargetParamType::paString;
  std::string FReturnValueTo;
  int FDisplayOrder = 0;
};

// The persistent class "target.args": its parameters are its children.
class TTargetParametersCollection : public TVariableNamespace, public ITargetParametersCollection
{
public:
  TTargetParametersCollection();
  ~TTargetParametersCollection() override;

  static const TClassMeta& ClassMeta();

  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;

  ITargetParameterPtr AddNewParameter(const std::string& AName) override;
  void AddExistingParameter(const ITargetParameterPtr& value) override;
  void RemoveParam(const ITargetParameterPtr& value) override;
  ITargetParameterPtr GetParamByName(const std::string& index) override;
  TTargetParameterList ToList() override;
  ITargetParametersCollectionPtr Clone() override;

protected:
  IVariableNameSpacePtr DoThreadSafeClone() override;
};

} // namespace Kavlo
