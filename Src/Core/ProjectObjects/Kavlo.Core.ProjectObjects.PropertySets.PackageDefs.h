#pragma once

#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertyStores.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Common.h"

#include <memory>
#include <string>

// What action packages declare beyond their actions, as the property sets
// read it.
namespace Kavlo {

enum class TZBUserActionPropertyType { ptString, ptStrings, ptInteger, ptBoolean, ptDateTime, ptDouble };

// One property of a package-defined property-set type.
class IZBUserActionPropertyDef : public virtual IInterface
{
public:
  virtual std::string GetName() = 0;
  virtual TZBUserActionPropertyType GetPropertyType() = 0;
  virtual std::string GetDefaultValue() = 0;
};

using IZBUserActionPropertyDefPtr = std::shared_ptr<IZBUserActionPropertyDef>;

// A property-set type declared by an action package.
class IZBUserPropertySetDef : public virtual IInterface
{
public:
  virtual int GetPropertyCount() = 0;
  // nullptr outside 0 to count - 1.
  virtual IZBUserActionPropertyDefPtr GetProperty(int index) = 0;
  virtual std::string GetTypeName() = 0;
  // "propertyset." followed by the type name in lower case without blanks and dots.
  virtual std::string GetSerializeName() = 0;
};

using IZBUserPropertySetDefPtr = std::shared_ptr<IZBUserPropertySetDef>;

// The store value type of a definition's property type: the same position.
inline TPropertyValueType UserPropTypeToConst(TZBUserActionPropertyType type)
{
  return static_cast<TPropertyValueType>(type);
}

// How the project writers store a value of a store type.
TCustomPropType ConstToXMLPropType(TPropertyValueType type);

} // namespace Kavlo
