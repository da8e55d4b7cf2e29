#pragma once

#include "Core/Serialization/Kavlo.Core.Serialization.Common.h"
#include "Core/Variables/Kavlo.Core.Variables.TargetParamValues.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <memory>
#include <string>
#include <vector>

namespace Kavlo {

// An action list that another list requires to run first, with the
// parameter values it is handed.
class KAVLO_API ITargetDependency : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{F2B3E950-2094-463D-8FAC-E86D9CFAC0DD}");

  virtual bool GetEnabled() = 0;
  virtual void SetEnabled(bool Value) = 0;
  virtual bool GetResetDependencyChain() = 0;
  virtual void SetResetDependencyChain(bool Value) = 0;
  virtual std::string GetTargetID() = 0;
  virtual void SetTargetID(const std::string& ATargetID) = 0;
  virtual ITargetParamValueListPtr GetParams() = 0;
  // Takes the value objects of AParams into the dependency's own list.
  virtual void SetParams(const ITargetParamValueListPtr& AParams) = 0;
  // A new dependency with its own list holding the same value objects.
  virtual std::shared_ptr<ITargetDependency> Clone() = 0;
};

using ITargetDependencyPtr = std::shared_ptr<ITargetDependency>;
using TTargetDependencyList = std::vector<ITargetDependencyPtr>;

// The dependencies of one action list, in dependency order.
class KAVLO_API ITargetDependencies : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{AA42A2B5-6C85-4928-A720-A85CC7C1CF53}");

  virtual int GetCount() = 0;
  // The list itself, not a copy.
  virtual TTargetDependencyList& GetItems() = 0;
  virtual ITargetDependencyPtr GetItem(int AIndex) = 0;
  virtual void SetItem(int AIndex, const ITargetDependencyPtr& ATargetDependency) = 0;
  // Takes the dependency objects of the other collection (shared, not copied).
  virtual void Assign(const std::shared_ptr<ITargetDependencies>& ATargetDependencies) = 0;
  // The first dependency on that target ID (without regard to case); -1 when none.
  virtual int IndexOf(const std::string& AKey) = 0;
  virtual void Clear() = 0;
  // Removes that very object; nothing when it is not in the list.
  virtual void Delete(const ITargetDependencyPtr& ATargetDependency) = 0;
  virtual void Add(const std::string& ATargetID, const ITargetParamValueListPtr& AParams, bool AResetDependencyChain,
                   bool AEnabled) = 0;
  // A new collection of clones of every dependency.
  virtual std::shared_ptr<ITargetDependencies> Clone() = 0;
};

using ITargetDependenciesPtr = std::shared_ptr<ITargetDependencies>;

// The persistent class "target.dependency"; its parameter values are its
// children.
class KAVLO_API TTargetDependency : public TSerializableObject, public ITargetDependency
{
public:
  TTargetDependency();
  TTargetDependency(const std::string& ATargetID, const ITargetParamValueListPtr& AParams, bool AResetDependencyChain,
                    bool AEnabled);

  static const TClassMeta& ClassMeta();

  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;

  bool GetEnabled() override;
  void SetEnabled(bool Value) override;
  bool GetResetDependencyChain() override;
  void SetResetDependencyChain(bool Value) override;
  std::string GetTargetID() override;
  void SetTargetID(const std::string& ATargetID) override;
  ITargetParamValueListPtr GetParams() override;
  void SetParams(const ITargetParamValueListPtr& AParams) override;
  ITargetDependencyPtr Clone() override;

private:
  std::string FTargetID;
  const ITargetParamValueListPtr FParams;
  bool FResetDependencyChain = false;
  bool FEnabled = true;
};

// The persistent class "target.dependencies"; TTarget::RegisterTypes
// registers it for serialization.
class KAVLO_API TTargetDependencies : public TSerializableObject, public ITargetDependencies
{
public:
  TTargetDependencies() = default;
  // Clones of every dependency of the list.
  explicit TTargetDependencies(const TTargetDependencyList& dependencies);

  static const TClassMeta& ClassMeta();

  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;

  int GetCount() override;
  TTargetDependencyList& GetItems() override;
  ITargetDependencyPtr GetItem(int AIndex) override;
  void SetItem(int AIndex, const ITargetDependencyPtr& ATargetDependency) override;
  void Assign(const ITargetDependenciesPtr& ATargetDependencies) override;
  int IndexOf(const std::string& AKey) override;
  void Clear() override;
  void Delete(const ITargetDependencyPtr& ATargetDependency) override;
  void Add(const std::string& ATargetID, const ITargetParamValueListPtr& AParams, bool AResetDependencyChain,
           bool AEnabled) override;
  ITargetDependenciesPtr Clone() override;

private:
  TTargetDependencyList FDependencies;
};

} // namespace Kavlo
