#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <cstdint>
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
class KAVLO_API IStringsObject : public virtual IInterface
{
public:
  virtual int Count() = 0;
  // Raises Exception outside 0..Count()-1.
  virtual std::string Item(int index) = 0;
  virtual void Add(const std::string& text) = 0;
  virtual void Clear() = 0;
  // The first index of the text, compared without regard to case; -1 when absent.
  virtual int IndexOf(const std::string& text) = 0;
  // The items, each ended by CR LF; a new text is split at CR LF, LF or CR.
  virtual std::string GetText() = 0;
  virtual void SetText(const std::string& text) = 0;
};

using IStringsObjectPtr = std::shared_ptr<IStringsObject>;

// The value types of store properties, in the order of the package
// definitions' property types.
enum class TPropertyValueType { pvString, pvStrings, pvInteger, pvBoolean, pvDateTime, pvFloat };

// One typed value of a property store, kept as text.
class KAVLO_API IProperty : public virtual IInterface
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
  // The value read as the type asked for; raise EVariantTypeCastError for text
  // that does not read so.
  virtual std::int32_t GetAsInteger() = 0;
  virtual void SetAsInteger(std::int32_t value) = 0;
  virtual bool GetAsBoolean() = 0;
  virtual void SetAsBoolean(bool value) = 0;
  virtual double GetAsFloat() = 0;
  virtual void SetAsFloat(double value) = 0;
  // How editors show the property; the store keeps them for its users.
  virtual bool GetHidden() = 0;
  virtual void SetHidden(bool value) = 0;
  virtual bool GetReadOnly() = 0;
  virtual void SetReadOnly(bool value) = 0;
  virtual std::string GetCategory() = 0;
  virtual void SetCategory(const std::string& value) = 0;
  virtual std::string GetDescription() = 0;
  virtual void SetDescription(const std::string& value) = 0;
  virtual std::string GetAlias() = 0;
  virtual void SetAlias(const std::string& value) = 0;
  // A TZBStringPropertySubtype by its position.
  virtual std::int32_t GetStringSubType() = 0;
  virtual void SetStringSubType(std::int32_t value) = 0;
  virtual std::string GetFileFilter() = 0;
  virtual void SetFileFilter(const std::string& value) = 0;
  virtual bool GetEncrypted() = 0;
  virtual void SetEncrypted(bool value) = 0;
};

using IPropertyPtr = std::shared_ptr<IProperty>;

// Named typed values in the order they were added. Scripts read and write
// the values by property name.
class KAVLO_API IPropertyStore : public virtual IInterface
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
class KAVLO_API IPropertyStoreBuilder : public virtual IInterface
{
public:
  virtual void Clear() = 0;
  // Raises Exception for an empty name or one the store has already.
  virtual IPropertyPtr AddProperty(const std::string& name, TPropertyValueType type,
                                   const Platform::Variant& initial) = 0;
};

class KAVLO_API CoStringsImpl
{
public:
  CoStringsImpl() = delete;
  // An empty list.
  static IStringsObjectPtr Create();
};

class KAVLO_API CoPropertyImpl
{
public:
  CoPropertyImpl() = delete;
  // A property outside any store.
  static IPropertyPtr Create(const std::string& name, TPropertyValueType type);
};

class KAVLO_API CoPropertyStoreImpl
{
public:
  CoPropertyStoreImpl() = delete;
  // An empty store that also offers IPropertyStoreBuilder and, to scripts,
  // its values by property name.
  static IPropertyStorePtr Create();
};

} // namespace Kavlo
