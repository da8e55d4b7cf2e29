#pragma once

#include "Core/Variables/Kavlo.Core.Variables.Interfaces.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// The values of password variables masked out of the texts a run records.
namespace Kavlo {

// What a password's value becomes in a recorded text: the mask of safe
// expansion.
inline constexpr const char* PasswordValueMask = "*****";

// The text with each stretch that an occurrence of a non-empty secret covers
// replaced by the mask; occurrences that overlap or touch become one mask,
// so no part of any secret shows. An empty secret masks nothing.
std::string MaskSecrets(std::string_view text, const std::vector<std::string>& secrets,
                        std::string_view mask = PasswordValueMask);

// Masks the values (current and default) of the password variables of a
// namespace and the namespaces around it out of texts. The variables are
// listed again when the namespace or a variable definition changed
// (TVariableDefinitions); their values are read at each use, so a password
// set during a run is masked from then on. Thread-safe: FLock guards the
// list and is held only to read or replace it.
class TPasswordMask
{
public:
  std::string Apply(const IVariableNameSpacePtr& nameSpace, std::string text);

private:
  using TPasswordList = std::vector<IVariablePtr>;

  // The list, shared with the callers reading it: a list once made never
  // changes, a new one replaces it.
  std::shared_ptr<const TPasswordList> PasswordsOf(const IVariableNameSpacePtr& nameSpace);

  std::mutex FLock;
  // The namespace listed, compared by address only while FNameSpaceAlive
  // says it lives.
  const IVariableNameSpace* FNameSpace = nullptr;
  std::weak_ptr<IVariableNameSpace> FNameSpaceAlive;
  std::uint64_t FGeneration = 0;
  std::shared_ptr<const TPasswordList> FPasswords;
};

} // namespace Kavlo
