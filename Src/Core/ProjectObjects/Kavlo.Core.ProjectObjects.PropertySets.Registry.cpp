/*
 * Maps property-set type names to the classes that serve them and creates sets by name.
 * RegisterTypes binds the registry in the container, then RegisterPropertySetTypes fills the
 * instance that TPropertySetServices hands out. Both kinds of registration go through Add and both
 * lookups by name go through Find, so the lock and the name comparison stay in those two and in
 * GetPropertySetTypes.
 */
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Registry.h"

#include "Core/Kavlo.Core.IoC.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Custom.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.PackageDefs.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <algorithm>

namespace Kavlo {

namespace {

// What GetPropertySetTypes attaches to each type name: the class serving it.
class TTypeRegEntry : public IInterface
{
public:
  explicit TTypeRegEntry(const TClassMeta* cls) : Class(cls) {}
  const TClassMeta* const Class;
};

} // namespace

void TZBPropertySetTypeRegistry::RegisterTypes()
{
  TSerializationRegistry::RegisterClass(TZBCustomPropertySetObject::ClassMeta(), {}, true);
  TSerializationRegistry::RegisterClasses<TZBWin32VersionNumberPropertySetObject, TZBWin32VersionInfoPropertySet,
                                          TZBDotNetVersionNumberPropertySetObject,
                                          TZBDotNetVersionInfoPropertySetObject>();
  TCoreIoCRegister::RegisterType<IZBPropertySetTypeRegistry, TZBPropertySetTypeRegistry>(true);
  TZBCustomPropertySetObject::RegisterScriptObject();
}

void TZBPropertySetTypeRegistry::RegisterPropertySetTypes()
{
  const IZBPropertySetTypeRegistryPtr registry = TPropertySetServices::TypeRegistry();
  registry->RegisterPropertySetClass(PropertySetClassOf<TZBWin32VersionNumberPropertySetObject>());
  registry->RegisterPropertySetClass(PropertySetClassOf<TZBWin32VersionInfoPropertySet>());
  registry->RegisterPropertySetClass(PropertySetClassOf<TZBDotNetVersionNumberPropertySetObject>());
  registry->RegisterPropertySetClass(PropertySetClassOf<TZBDotNetVersionInfoPropertySetObject>());
}

// Copies the entry out under the lock, so the caller can go on using it after the lock is
// released. When no name matches, entry is left as it was.
bool TZBPropertySetTypeRegistry::Find(const std::string& ATypeName, TZBPropertySetTypeReg& entry)
{
  std::lock_guard lock(FLock);
  const auto found = std::ranges::find_if(FClasses, [&](const TZBPropertySetTypeReg& candidate) {
    return Platform::SameName(candidate.ATypeName, ATypeName);
  });
  if (found == FClasses.end())
    return false;
  entry = *found;
  return true;
}

// The name check and the insertion share one lock, so two threads cannot both add the same name.
// With "Alpha" present, "ALPHA" is refused and the first entry stays.
bool TZBPropertySetTypeRegistry::Add(TZBPropertySetTypeReg entry)
{
  std::lock_guard lock(FLock);
  if (std::ranges::any_of(FClasses, [&](const TZBPropertySetTypeReg& candidate) {
        return Platform::SameName(candidate.ATypeName, entry.ATypeName);
      }))
    return false;
  FClasses.push_back(std::move(entry));
  return true;
}

void TZBPropertySetTypeRegistry::RegisterPropertySetClass(const TPropertySetClass& AClass)
{
  // The null definition marks a type that needs no Setup. A name already taken is ignored without
  // an error.
  Add({AClass.Meta, nullptr, AClass.TypeName});
}

void TZBPropertySetTypeRegistry::RegisterUserPropertySet(const IZBUserPropertySetDefPtr& def)
{
  // Package types all share one class, and only the definition tells them apart. The serialize
  // name is registered only if the type name was free, so a refused duplicate leaves serialization
  // untouched.
  if (Add({&TZBCustomPropertySetObject::ClassMeta(), def, def->GetTypeName()}))
    TSerializationRegistry::RegisterClass(TZBCustomPropertySetObject::ClassMeta(), def->GetSerializeName(), true);
}

void TZBPropertySetTypeRegistry::GetPropertySetTypes(Platform::TStringList& AList)
{
  std::lock_guard lock(FLock);
  AList.Clear();
  for (const TZBPropertySetTypeReg& entry : FClasses)
    AList.AddObject(entry.ATypeName, std::make_shared<TTypeRegEntry>(entry.AClass));
}

IPropertySetPtr TZBPropertySetTypeRegistry::CreatePropertySet(const std::string& ATypeName)
{
  TZBPropertySetTypeReg entry;
  if (!Find(ATypeName, entry))
    return nullptr;
  // An unknown name gives null, but a known name without a class is an error.
  if (!entry.AClass)
    throw EPropertySetException("Invalid property set type : " + ATypeName);
  const IPropertySetPtr result = InterfaceCast<IPropertySet>(entry.AClass->Create());
  // Setup runs before the set is handed out, so callers never see a package set without its
  // definition.
  if (entry.APropertySetDef)
    InterfaceCast<IZBCustomPropertySet>(result)->Setup(entry.APropertySetDef);
  return result;
}

IZBUserPropertySetDefPtr TZBPropertySetTypeRegistry::GetPropertySetDef(const std::string& ATypeName)
{
  TZBPropertySetTypeReg entry;
  // Null means either an unknown name or a type registered without a definition.
  return Find(ATypeName, entry) ? entry.APropertySetDef : nullptr;
}

} // namespace Kavlo
