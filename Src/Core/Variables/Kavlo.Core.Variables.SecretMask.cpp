#include "Core/Variables/Kavlo.Core.Variables.SecretMask.h"

#include "Core/Variables/Kavlo.Core.Variables.AntiRecursion.h"
#include "Core/Variables/Kavlo.Core.Variables.Definitions.h"
#include "Core/Variables/Kavlo.Core.Variables.Namespace.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace Kavlo {

namespace {

// The stretches of the text that occurrences of the secrets cover, as
// sorted [start, end) pairs, overlapping and touching ones joined.
std::vector<std::pair<std::size_t, std::size_t>> CoveredStretches(std::string_view text,
                                                                  const std::vector<std::string>& secrets)
{
  std::vector<std::pair<std::size_t, std::size_t>> found;
  for (const std::string& secret : secrets)
    if (!secret.empty())
      for (std::size_t at = text.find(secret); at != std::string_view::npos; at = text.find(secret, at + 1))
        found.emplace_back(at, at + secret.size());
  std::ranges::sort(found);
  std::vector<std::pair<std::size_t, std::size_t>> joined;
  for (const auto& stretch : found)
    if (!joined.empty() && stretch.first <= joined.back().second)
      joined.back().second = std::max(joined.back().second, stretch.second);
    else
      joined.push_back(stretch);
  return joined;
}

// The current and the default value of a password variable; the current
// value of a macro is left out, as reading it would run its expansion.
void AddValuesOf(IVariable& password, std::vector<std::string>& values)
{
  try {
    values.push_back(password.GetDefaultValue());
    if (!password.GetIsMacro())
      values.push_back(password.GetAsString(TVariableAntiRecursion::Create(), false));
  } catch (const std::exception&) {
    // A value that cannot be read is not written anywhere either.
  }
}

} // namespace

std::string MaskSecrets(std::string_view text, const std::vector<std::string>& secrets, std::string_view mask)
{
  const auto stretches = CoveredStretches(text, secrets);
  if (stretches.empty())
    return std::string(text);
  std::string masked;
  std::size_t from = 0;
  for (const auto& [start, end] : stretches) {
    masked.append(text.substr(from, start - from)).append(mask);
    from = end;
  }
  return masked.append(text.substr(from));
}

std::string TPasswordMask::Apply(const IVariableNameSpacePtr& nameSpace, std::string text)
{
  if (text.empty() || !nameSpace)
    return text;
  const std::shared_ptr<const TPasswordList> passwords = PasswordsOf(nameSpace);
  if (passwords->empty())
    return text;
  std::vector<std::string> values;
  for (const IVariablePtr& password : *passwords)
    AddValuesOf(*password, values);
  return MaskSecrets(text, values);
}

std::shared_ptr<const TPasswordMask::TPasswordList> TPasswordMask::PasswordsOf(const IVariableNameSpacePtr& nameSpace)
{
  const std::uint64_t generation = TVariableDefinitions::Generation();
  {
    const std::lock_guard lock(FLock);
    if (FPasswords && generation == FGeneration && FNameSpace == nameSpace.get() && !FNameSpaceAlive.expired())
      return FPasswords;
  }
  // Every namespace of the chain, shadowed variables too: each may be shown.
  // Their order does not matter to the masking.
  auto passwords = std::make_shared<TPasswordList>();
  for (IVariableNameSpacePtr current = nameSpace; current; current = current->GetParentNamespace()) {
    if (TVariableNamespace* const own = TVariableNamespace::Of(current.get())) {
      std::ranges::move(own->Passwords(), std::back_inserter(*passwords));
      continue;
    }
    for (IVariablePtr& variable : current->Variables())
      if (variable->GetIsPassword())
        passwords->push_back(std::move(variable));
  }
  const std::lock_guard lock(FLock);
  FNameSpace = nameSpace.get();
  FNameSpaceAlive = nameSpace;
  FGeneration = generation;
  FPasswords = passwords;
  return passwords;
}

} // namespace Kavlo
