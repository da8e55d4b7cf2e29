#pragma once

#include "Core/Options/Kavlo.Core.Options.Def.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertyStores.h"
#include "Platform/Kavlo.Platform.Dispatch.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

// The option object of an options page that an action package adds.
namespace Kavlo {

class IZBUserOptionsDef;

// What custom-action code reads of a package's option object.
class IZBCustomOptionsObject : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{1EDFF1BD-6A04-46A1-9AEE-A5E500398B9A}");

  virtual IPropertyStorePtr GetPropertyStore() = 0;
  virtual std::string GetOptionTypeID() = 0;
};

using IZBCustomOptionsObjectPtr = std::shared_ptr<IZBCustomOptionsObject>;

// Made by the options service for a package's page and told its options ID:
// it then holds one store property per property of the package's options
// definition and keeps them in the option store's section named by the
// options' title. Line breaks of texts are stored as "##_1310_##"; texts of
// properties the definition marks encrypted are stored encrypted. Scripts
// call it late-bound: its store answers, so they read and write the
// properties by name. Takes no lock: the options list calls one object from
// one thread at a time.
class TZBUserOptionsObject : public TZBOptionsObject,
                             public virtual ICustomOptionsObjectConfigure,
                             public virtual IZBCustomOptionsObject,
                             public virtual Platform::IDispatch
{
public:
  TZBUserOptionsObject();

  // ICustomOptionsObjectConfigure; the options of a package no longer
  // loaded give an object without name and properties.
  void SetOptionTypeID(const std::string& optionTypeID) override;
  void SetOptionType(TZBOptionType optionType) override { FCustomOptionType = optionType; }

  // IZBCustomOptionsObject
  IPropertyStorePtr GetPropertyStore() override { return FPropertyStore; }
  std::string GetOptionTypeID() override { return FOptionTypeID; }

  // IZBOptionsObject
  void SaveOptions(const IZBOptionsWriterPtr& writer) override;
  void LoadOptions(const IZBOptionsReaderPtr& reader) override;
  TZBOptionType GetOptionType() override { return FCustomOptionType; }
  // Whether any property differs from what the store holds, or the store
  // lacks it; encrypted values compare decrypted.
  bool IsModified() override;
  std::string GetOptionsName() override { return FName; }
  std::string GetOptionsCategory() override { return FCategory; }
  std::string GetOptionKey() override { return FName; }
  std::string GetSearchKeyWords() override;

  // Platform::IDispatch, the store's.
  Platform::HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<Platform::DISPID> ids) override;
  Platform::TDispMemberKind GetMemberKind(Platform::DISPID member) override;
  Platform::HRESULT Invoke(Platform::DISPID member, Platform::TDispatchFlags flags, Platform::TDispParams& params,
                           Platform::Variant* result, Platform::TExcepInfo* excepInfo, std::uint32_t* argErr) override;

private:
  Platform::IDispatch& StoreDispatch();

  // Whether the options definition marks the property encrypted.
  bool IsEncrypted(const std::string& propertyName) const;
  // The stored value of a property, read as LoadOptions reads it.
  Platform::Variant ReadStored(const IZBOptionsReaderPtr& reader, const IPropertyPtr& property, bool decrypt);

  std::shared_ptr<IZBUserOptionsDef> FOptionDef;
  IPropertyStorePtr FPropertyStore;
  std::string FOptionTypeID;
  std::string FName;
  std::string FCategory;
  TZBOptionType FCustomOptionType = TZBOptionType::ktMachine;
};

} // namespace Kavlo
