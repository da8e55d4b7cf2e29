#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"

#include <memory>
#include <string>
#include <vector>

namespace Kavlo::Platform {
class TStringList;
}

namespace Kavlo {

// The environment a child process starts with: this process's environment
// with name=value changes on top, handed to the child as an explicit envp
// vector. Names match exactly, as Linux has them; an empty value removes a
// variable that is there and adds one that is not with an empty value.
class IEnvironmentBlock : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{38F128A2-AA63-4D65-A182-DC4BDB80F554}");

  virtual void Clear() = 0;
  // Replaces the variables by this process's current environment.
  virtual void LoadCurrentEnvironmentBlock() = 0;
  // Raises EArgumentException for a name that is empty or holds "=" or NUL,
  // or a value holding NUL.
  virtual void AddOrSet(const std::string& name, const std::string& value) = 0;
  // AddOrSet for every line holding "=", split at its first "="; other
  // lines and no list change nothing. Raises EArgumentException for a name
  // AddOrSet refuses.
  virtual void ApplyValues(const Platform::TStringList* values) = 0;
  virtual void RemoveVariable(const std::string& name) = 0;
  // The NULL-ended "name=value" vector for execve; valid until the block
  // changes or goes.
  virtual char* const* GetEnvironmentBlock() = 0;
  // One line per variable, each ended by CR LF.
  virtual std::string GetEnvironmentBlockText() = 0;
};

using IEnvironmentBlockPtr = std::shared_ptr<IEnvironmentBlock>;

// The variables in the order of the process environment, added names at the
// end. The vector is rebuilt only after a change.
class TEnvBlock : public IEnvironmentBlock
{
public:
  TEnvBlock() = default;

  void Clear() override;
  void LoadCurrentEnvironmentBlock() override;
  void AddOrSet(const std::string& name, const std::string& value) override;
  void ApplyValues(const Platform::TStringList* values) override;
  void RemoveVariable(const std::string& name) override;
  char* const* GetEnvironmentBlock() override;
  std::string GetEnvironmentBlockText() override;

private:
  std::vector<std::string>::iterator Find(const std::string& name);

  bool FChanged = true;
  std::vector<std::string> FVariables; // "name=value" lines
  std::vector<std::string> FData;      // the lines the vector points into
  std::vector<char*> FPointers;
};

class TEnvironmentBlockFactory
{
public:
  TEnvironmentBlockFactory() = delete;

  // A block of the current environment with values (may be nullptr) applied.
  static IEnvironmentBlockPtr Create(const Platform::TStringList* values);
  // A block of exactly the values' variables (none for nullptr).
  static IEnvironmentBlockPtr CreateExact(const Platform::TStringList* values);
};

} // namespace Kavlo
