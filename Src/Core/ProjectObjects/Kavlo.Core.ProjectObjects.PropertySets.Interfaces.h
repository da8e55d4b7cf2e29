#pragma once

#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Interfaces.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertyStores.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <memory>
#include <string>
#include <string_view>

namespace Kavlo::Platform {
class TStringList;
class Variant;
} // namespace Kavlo::Platform

namespace Kavlo {

class TClassMeta;
class TZBPropertySetObject;
class IZBUserPropertySetDef;
using IZBUserPropertySetDefPtr = std::shared_ptr<IZBUserPropertySetDef>;

// The category of property sets among the project objects.
inline constexpr const char* PropertySetCategory = "PropertySetObject";

class KAVLO_API EPropertySetException : public Exception
{
public:
  using Exception::Exception;
};

// A named group of typed values, read and written by property name as text.
class KAVLO_API IPropertySet : public virtual IProjectObject
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{D836BDF4-78EE-43C9-8F98-D83FD7A81961}");

  virtual std::string TypeName() = 0;
  // An excluded name always raises; a name the set lacks raises only with
  // RaiseExceptions and else gives "".
  virtual std::string GetPropertyAsString(const std::string& APropertyName, bool RaiseExceptions) = 0;
  virtual bool HasProperty(const std::string& APropertyName) = 0;
  virtual void SetPropertyAsString(const std::string& APropertyName, const std::string& Value,
                                   bool RaiseExceptions) = 0;
  // The script object of the set.
  virtual Platform::Variant GetObject() = 0;
  // The visible property names as comma text.
  virtual std::string GetPropertyList() = 0;
  // Whether the text is a valid value of the property; ATypeName receives
  // the property's type name ("" for none).
  virtual bool CanAcceptValue(const std::string& APropertyName, const std::string& Value, std::string& ATypeName) = 0;
  virtual std::string ToString() = 0;
  // The names callers must neither see nor change; callers may add to it.
  virtual IStringsObjectPtr Get_ExcludedProperties() = 0;
  // A new list of the visible property names.
  virtual IStringsObjectPtr Get_GetMemberNames() = 0;
  virtual std::string GetPropertyAlias(const std::string& APropertyName) = 0;
  virtual std::string GetPropertyListEx(bool ExcludeOptions) = 0;
};

using IPropertySetPtr = std::shared_ptr<IPropertySet>;

class IPropertySetPrivate : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{0460DF9A-2682-474D-BF5E-1A05049482E7}");

  virtual TZBPropertySetObject* GetPropertySetObject() = 0;
  // The store of a package-defined set; nullptr for the others.
  virtual IPropertyStorePtr GetPropertyStore() = 0;
};

// A list of property sets for scripts. Script members (any letter case):
// "Count" 201, "FindPropertySetByName" 202, "PropertySets" 203.
class KAVLO_API IPropertySetList : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{F22F6469-E48E-4FBD-9651-394799A72EC4}");

  virtual int Count() = 0;
  // The first set of that name without regard to case; nullptr when none.
  virtual IPropertySetPtr FindPropertySetByName(const std::string& name) = 0;
  // Raises for an index outside the list.
  virtual IPropertySetPtr PropertySets(int index) = 0;
};

using IPropertySetListPtr = std::shared_ptr<IPropertySetList>;

class IZBPropertySetListPrivate : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{43722FB7-0CF2-4B0C-A975-F93E676F3102}");

  virtual void Add(const IPropertySetPtr& propertySet) = 0;
};

// The property sets of a project (and, for a run's stand-in project, of its
// root project) for custom actions and scripts.
class KAVLO_API IPropertySetService : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{E51CEAE0-5E6A-4E16-A009-EDA22493A232}");

  // The own sets, all of them or those whose type is among the comma text.
  virtual IPropertySetListPtr GetPropertySetList(const std::string& typeNames) = 0;
  virtual IPropertySetPtr GetPropertySetByName(const std::string& name) = 0;
  virtual int GetPropertySetIndex(const std::string& name) = 0;
  virtual IPropertySetPtr GetPropertySetByIndex(int index) = 0;
};

using IPropertySetServicePtr = std::shared_ptr<IPropertySetService>;

// The property sets of the project open in the designer.
class KAVLO_API IPropertySetDesignService : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{D7E4916B-61F4-4AF4-BE42-ACACDDB895F5}");

  virtual IPropertySetListPtr GetPropertySetList(const std::string& typeNames) = 0;
};

using IPropertySetDesignServicePtr = std::shared_ptr<IPropertySetDesignService>;

// A property-set class: its metadata (which creates instances) and the type
// name it answers.
struct TPropertySetClass
{
  const TClassMeta* Meta = nullptr;
  std::string TypeName;
};

// A property-set class of T, which gives its type name as ClassTypeName.
template <class T>
TPropertySetClass PropertySetClassOf()
{
  return {&T::ClassMeta(), T::ClassTypeName()};
}

// The property-set types by name, built-in and package-defined.
class KAVLO_API IZBPropertySetTypeRegistry : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{9EC3DC95-FD25-41E9-99C9-DBEBD4074D7C}");

  // A type name registered already keeps its first registration.
  virtual void RegisterPropertySetClass(const TPropertySetClass& AClass) = 0;
  virtual void RegisterUserPropertySet(const IZBUserPropertySetDefPtr& def) = 0;
  // Replaces the list's items by the type names in registration order.
  virtual void GetPropertySetTypes(Platform::TStringList& AList) = 0;
  // nullptr for a name nobody registered.
  virtual IPropertySetPtr CreatePropertySet(const std::string& ATypeName) = 0;
  virtual IZBUserPropertySetDefPtr GetPropertySetDef(const std::string& ATypeName) = 0;
};

using IZBPropertySetTypeRegistryPtr = std::shared_ptr<IZBPropertySetTypeRegistry>;

// The process-wide property-set services from the service container.
class KAVLO_API TPropertySetServices
{
public:
  TPropertySetServices() = delete;

  static IPropertySetDesignServicePtr DesignService();
  static IZBPropertySetTypeRegistryPtr TypeRegistry();
};

// The serialize name of sets of a package-defined type: "propertyset."
// followed by the type name in lower case without blanks and dots.
KAVLO_API std::string PropertySetSerializeName(const std::string& typeName);
// Whether a class name has that form: "propertyset." (any case) and more.
KAVLO_API bool IsPropertySetSerializeName(std::string_view className);

// The built-in type names as quoted comma text, for GetPropertySetList.
KAVLO_API std::string GetWin32PropertySetsStrs();
KAVLO_API std::string GetDotNetPropertySetStrs();

} // namespace Kavlo
