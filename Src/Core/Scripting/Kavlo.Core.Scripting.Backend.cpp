/*
 * Keeps one process-wide, mutex-guarded table from language to backend factory. Registering,
 * removing and creating all turn the language into its key with ScriptLanguageKey, so they meet on
 * the same entry.
 */
#include "Core/Scripting/Kavlo.Core.Scripting.Backend.h"

#include "Core/Scripting/Kavlo.Core.Scripting.Types.h"

#include <map>
#include <mutex>

namespace Kavlo {

namespace {

struct TBackendTable
{
  std::mutex Lock;
  std::map<std::string, TScriptBackendFactory> Factories; // by ScriptLanguageKey
};

TBackendTable& Backends()
{
  static TBackendTable table;
  return table;
}

} // namespace

void TScriptBackends::Register(const std::string& language, TScriptBackendFactory factory)
{
  TBackendTable& table = Backends();
  std::lock_guard lock(table.Lock);
  table.Factories[ScriptLanguageKey(language)] = std::move(factory);
}

void TScriptBackends::Unregister(const std::string& language)
{
  TBackendTable& table = Backends();
  std::lock_guard lock(table.Lock);
  table.Factories.erase(ScriptLanguageKey(language));
}

std::unique_ptr<IScriptBackend> TScriptBackends::Create(const std::string& language)
{
  TScriptBackendFactory factory;
  {
    TBackendTable& table = Backends();
    std::lock_guard lock(table.Lock);
    const auto found = table.Factories.find(ScriptLanguageKey(language));
    if (found == table.Factories.end())
      return nullptr;
    // Copied out so that the factory runs after the lock is released; a factory that itself used
    // this table would otherwise lock the same non-recursive mutex twice.
    factory = found->second;
  }
  return factory();
}

} // namespace Kavlo
