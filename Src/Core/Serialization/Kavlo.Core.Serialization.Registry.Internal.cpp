#include "Core/Serialization/Kavlo.Core.Serialization.Registry.Internal.h"

namespace Kavlo {

TSerializationTables& TSerializationRegistryInternal::Tables()
{
  static TSerializationTables tables;
  return tables;
}

bool TSerializationRegistryInternal::ClassNotFound(const std::string& name)
{
  // The hook is copied out under the lock and run after its release, so it may itself use the
  // registry.
  const TClassNotFoundProc proc = TSerializationRegistry::GetClassNotFoundProc();
  bool raiseException = false;
  if (proc)
    proc(name, raiseException);
  return raiseException;
}

void TSerializationRegistryInternal::SetClassStandIns(std::shared_ptr<IClassStandIns> standIns)
{
  TSerializationTables& tables = Tables();
  std::unique_lock lock(tables.Lock);
  tables.ClassStandIns = std::move(standIns);
}

std::shared_ptr<IClassStandIns> TSerializationRegistryInternal::ClassStandIns()
{
  TSerializationTables& tables = Tables();
  std::shared_lock lock(tables.Lock);
  return tables.ClassStandIns;
}

void TSerializationRegistryInternal::Clear()
{
  TSerializationTables& tables = Tables();
  std::unique_lock lock(tables.Lock);
  tables.SerializeNames.clear();
  tables.RegisteredClasses.clear();
  tables.RegisteredTypes.clear();
  tables.ClassAliases.clear();
  tables.EnumAliases.clear();
  tables.TypeConversions.clear();
  tables.ClassNotFoundProc = nullptr;
  tables.ClassStandIns = nullptr;
}

} // namespace Kavlo
