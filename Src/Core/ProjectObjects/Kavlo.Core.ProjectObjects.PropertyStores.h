#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"

#include <memory>
#include <string>

namespace Kavlo::Platform {
class Variant;
}

// The strings objects and property stores of the action-context server: the
// containers in which custom actions and package-defined property sets keep
// name lists and typed values.
namespace Kavlo {

// An ordered list of texts.
class IStringsObject : public virtual IInterface
{
public:
  virtual int Count() = 0;
  virtual std::string Item(int index) = 0;
  virtual void Add(const std::string& text) = 0;
  virtual void Clear() = 0;
  // The first index of the text, compared without regard to case; -1 when absent.
  virtual int IndexOf(const std::string& text) = 0;
};

using IStringsObjectPtr = std::shared_ptr<IStringsObject>;

// The value types of store properties, in the order of the package
// definitions' property types.
enum class TPropertyValueType { pvString, pvStrings, pvInteger, pvBoolean, pvDateTime, pvFloat };

// One typed value of a property store, kept as text.
class IProperty : public virtual IInterface
{
public:
  virtual std::string Name() = 0;
  virtual TPropertyValueType ValueType() = 0;
  virtual std::string GetValueAsString() = 0;
  virtual void SetValueAsString(const std::string& value) = 0;
  // The text as a variant of the property's type; text that does not read
  // as that type stays text.
  virtual Platform::Variant GetValue() = 0;
  virtual void SetValue(const Platform::Variant& value) = 0;
};

using IPropertyPtr = std::shared_ptr<IProperty>;

// Named typed values in the order they were added.
class IPropertyStore : public virtual IInterface
{
public:
  virtual int Count() = 0;
  // nullptr outside the store.
  virtual IPropertyPtr Item(int index) = 0;
  // Names compare without regard to case; nullptr or -1 when absent.
  virtual IPropertyPtr ByName(const std::string& name) = 0;
  virtual int IndexOf(const std::string& name) = 0;
};

using IPropertyStorePtr = std::shared_ptr<IPropertyStore>;

// Offered by a property store that may be reshaped.
class IPropertyStoreBuilder : public virtual IInterface
{
public:
  virtual void Clear() = 0;
  // Raises for an empty name or one the store has already.
  virtual void AddProperty(const std::string& name, TPropertyValueType type, const Platform::Variant& initial) = 0;
};

class CoStringsImpl
{
public:
  CoStringsImpl() = delete;
  static IStringsObjectPtr Create();
};

class CoPropertyStoreImpl
{
public:
  CoPropertyStoreImpl() = delete;
  // An empty store that also offers IPropertyStoreBuilder.
  static IPropertyStorePtr Create();
};

} // namespace Kavlo
