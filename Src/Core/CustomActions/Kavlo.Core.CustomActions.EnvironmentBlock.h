#pragma once

#include "Core/Kavlo.Core.DispatchBase.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertyStores.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <memory>
#include <string>

// The environment of a child process as custom-action code edits it.
namespace Kavlo {

class IEnvironmentBlock;
class IProcess;

// What the action's code calls. Every call marks the block altered.
class KAVLO_API ICustomEnvironmentBlock : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{00B49375-B2DA-40C2-9CFA-391A88449EA0}");

  virtual void Clear() = 0;
  // Takes this process's current environment.
  virtual void LoadCurrentEnvironmentBlock() = 0;
  // Raises for a name that is empty or holds "=" or NUL, or a value holding NUL.
  virtual void AddOrSet(const std::string& name, const std::string& value) = 0;
  virtual void RemoveVariable(const std::string& name) = 0;
};

using ICustomEnvironmentBlockPtr = std::shared_ptr<ICustomEnvironmentBlock>;

// What the host reads back.
class KAVLO_API ICustomEnvironmentBlockPrivate : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{825427C2-B08A-49F9-BA16-F968FD69293D}");

  // A new list, one "name=value" line per variable.
  virtual IStringsObjectPtr PrivateGetEnvironmentVars() = 0;
  virtual bool PrivateGetIsAltered() = 0;
  // Applies the "name=value" lines; leaves the altered flag as it is.
  virtual void SetEnvironment(const IStringsObjectPtr& values) = 0;
};

// A block that starts as this process's environment, not altered. Scripts
// call the members by name, written in any case as every script object's
// names are: Clear, LoadCurrentEnvironmentBlock, AddOrSet(name, value),
// RemoveVariable(name), PrivateGetEnvironmentVars and PrivateGetIsAltered.
// Takes no lock: one action's code uses it at a time.
class KAVLO_API TCustomEnvironmentBlock : public TZBInterfacedDispatchWrapper,
                                          public virtual ICustomEnvironmentBlock,
                                          public virtual ICustomEnvironmentBlockPrivate
{
public:
  TCustomEnvironmentBlock();

  void Clear() override;
  void LoadCurrentEnvironmentBlock() override;
  void AddOrSet(const std::string& name, const std::string& value) override;
  void RemoveVariable(const std::string& name) override;

  IStringsObjectPtr PrivateGetEnvironmentVars() override;
  bool PrivateGetIsAltered() override { return FIsAltered; }
  void SetEnvironment(const IStringsObjectPtr& values) override;

  // The members above, their names resolved in any case ("addorset" and
  // "ADDORSET" name AddOrSet).
  const Platform::TScriptMemberTable& MemberTable() const override;
  bool InvokeMethodOrGet(Platform::DISPID dispID, Platform::Variant& result,
                         std::span<const Platform::Variant> params) override;

private:
  std::shared_ptr<IEnvironmentBlock> FEnvironmentBlock;
  bool FIsAltered = false;
};

class KAVLO_API CoEnvironmentBlock
{
public:
  CoEnvironmentBlock() = delete;
  static ICustomEnvironmentBlockPtr Create() { return std::make_shared<TCustomEnvironmentBlock>(); }
};

// Gives the process the environment code edited in the block: once the
// block reports it was altered, exactly the block's variables (what was
// removed stays away, a cleared block gives none); otherwise, and without a
// block, the process keeps its own. Raises nothing.
KAVLO_API void ApplyEnvironmentBlock(const ICustomEnvironmentBlockPtr& block, IProcess& process);

} // namespace Kavlo
