#pragma once

#include "Core/Serialization/Kavlo.Core.Serialization.Common.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <memory>
#include <string>
#include <vector>

namespace Kavlo {

// One value a caller hands to a parameter of a called action list, and the
// caller's variable that receives the parameter's value back.
class KAVLO_API ITargetParamValue : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{B4808350-4612-40A5-AC81-4CCB87AF8222}");

  virtual std::string GetVariableName() = 0;
  virtual void SetVariableName(const std::string& value) = 0;
  virtual std::string GetValue() = 0;
  virtual void SetValue(const std::string& value) = 0;
  virtual std::string GetOutVariableName() = 0;
  virtual void SetOutVariableName(const std::string& value) = 0;
};

using ITargetParamValuePtr = std::shared_ptr<ITargetParamValue>;
using TTargetParamValues = std::vector<ITargetParamValuePtr>;

// The values of one call, in call order; duplicates are allowed.
class KAVLO_API ITargetParamValueList : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{D0785748-5FC9-45FF-84BA-B3A8099866D7}");

  virtual int GetCount() = 0;
  virtual ITargetParamValuePtr GetParameterValueItem(int index) = 0;
  virtual void AddParamValue(const std::string& name, const std::string& value) = 0;
  virtual void Add(const ITargetParamValuePtr& value) = 0;
  // Removes the first occurrence of that object.
  virtual void Remove(const ITargetParamValuePtr& value) = 0;
  // The first value whose variable name equals name exactly; -1 when none.
  virtual int IndexOfName(const std::string& name) = 0;
  virtual void Clear() = 0;
  // A new list of the same value objects.
  virtual TTargetParamValues ToList() = 0;
  // Clears the list and takes the value objects of source (shared, not copied).
  virtual void Apply(const std::shared_ptr<ITargetParamValueList>& source) = 0;
};

using ITargetParamValueListPtr = std::shared_ptr<ITargetParamValueList>;

// The persistent class "target.argvalue".
class KAVLO_API TTargetParamValue : public TSerializableObject, public ITargetParamValue
{
public:
  static const TClassMeta& ClassMeta();

  std::string GetVariableName() override;
  void SetVariableName(const std::string& value) override;
  std::string GetValue() override;
  void SetValue(const std::string& value) override;
  std::string GetOutVariableName() override;
  void SetOutVariableName(const std::string& value) override;

private:
  std::string FVariableName;
  std::string FValue;
  std::string FOutVariableName;
};

// The persistent class "target.argvalues": its values are its children.
class KAVLO_API TTargetParamValueList : public TSerializableObject, public ITargetParamValueList
{
public:
  ~TTargetParamValueList() override;

  static const TClassMeta& ClassMeta();
  // Registers both classes for serialization.
  static void RegisterTypes();

  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;

  int GetCount() override;
  ITargetParamValuePtr GetParameterValueItem(int index) override;
  void AddParamValue(const std::string& name, const std::string& value) override;
  void Add(const ITargetParamValuePtr& value) override;
  void Remove(const ITargetParamValuePtr& value) override;
  int IndexOfName(const std::string& name) override;
  void Clear() override;
  TTargetParamValues ToList() override;
  void Apply(const ITargetParamValueListPtr& source) override;

private:
  TTargetParamValues FList;
};

} // namespace Kavlo
