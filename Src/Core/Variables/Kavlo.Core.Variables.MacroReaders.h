#pragma once

#include "Core/Variables/Kavlo.Core.Variables.Interfaces.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace Kavlo {

// Which macros of one namespace read which variables: each macro is filed
// under the keys of the names its default refers to (ReferencedKeys), so
// the macros that a change of one variable can alter are found without
// looking at any other variable. The owning namespace keeps it under its
// table lock: it files and unfiles variables as they enter and leave its
// table, and starts it afresh once a macro's definition changed anywhere
// (TVariableDefinitions::MacroGeneration). No lock of its own.
class KAVLO_API TMacroReaders
{
public:
  // An empty filing, current as of now.
  TMacroReaders();

  // False once a macro's definition changed since the last Restart.
  bool IsCurrent() const;
  // Empties the filing and makes it current; the owner then adds its
  // variables again.
  void Restart();
  // Files the variable when it is a macro (anew when it was filed).
  void Add(const IVariablePtr& variable);
  // Unfiles the variable; nothing when it was not filed.
  void Remove(const IVariablePtr& variable);
  // The macros filed under the key.
  TVariableList Readers(const std::string& key) const;
  // Whether any macro is filed under the key.
  bool Reads(const std::string& key) const;

private:
  std::uint64_t FGeneration;
  std::unordered_map<std::string, TVariableList> FReaders;
  std::unordered_map<const IVariable*, std::vector<std::string>> FKeysOf;
};

} // namespace Kavlo
