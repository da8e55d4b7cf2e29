#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Interfaces.h"

#include <mutex>
#include <string>
#include <vector>

namespace Kavlo {

// The property-set types by name (compared without regard to case), in
// registration order; package types also carry their definition. Its lock
// guards the entries only and is never held while a set is created.
class TZBPropertySetTypeRegistry : public TWeakReferencedObject, public IZBPropertySetTypeRegistry
{
public:
  // Registers the property-set classes for serialization and the registry
  // as the container's IZBPropertySetTypeRegistry singleton.
  static void RegisterTypes();
  // The four built-in types, numbers before info, Win32 before .NET.
  static void RegisterPropertySetTypes();

  void RegisterPropertySetClass(const TPropertySetClass& AClass) override;
  void RegisterUserPropertySet(const IZBUserPropertySetDefPtr& def) override;
  void GetPropertySetTypes(Platform::TStringList& AList) override;
  IPropertySetPtr CreatePropertySet(const std::string& ATypeName) override;
  IZBUserPropertySetDefPtr GetPropertySetDef(const std::string& ATypeName) override;

private:
  struct TZBPropertySetTypeReg
  {
    const TClassMeta* AClass = nullptr;
    IZBUserPropertySetDefPtr APropertySetDef;
    std::string ATypeName;
  };

  // The entry of that name, copied; false when none.
  bool Find(const std::string& ATypeName, TZBPropertySetTypeReg& entry);
  // Adds the entry unless its name is taken; false when it was.
  bool Add(TZBPropertySetTypeReg entry);

  std::mutex FLock;
  std::vector<TZBPropertySetTypeReg> FClasses;
};

} // namespace Kavlo
