#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Kavlo.Core.Picture.h"
#include "Core/Options/Kavlo.Core.Options.Interfaces.h"
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Crypto.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Kavlo {

class IStringExpand;

// Base of every option object. Descendants name their category and name
// (through TZBOptionsObjectOf), their section (GetOptionKey) and their store
// (GetOptionType), call the inherited LoadOptions/SaveOptions first and mark
// themselves modified in their setters.
class KAVLO_API TZBOptionsObject : public TWeakReferencedObject, public virtual IZBOptionsObject
{
public:
  // IZBOptionsObject, documented there. The base's load and save only clear
  // the modified mark.
  TZBOptionsObject* GetImplementation() override { return this; }
  std::string GetScriptOptionsName() override;
  void SaveOptions(const IZBOptionsWriterPtr& writer) override;
  void LoadOptions(const IZBOptionsReaderPtr& reader) override;
  bool IsModified() override { return FModified; }
  bool GetWasUpgraded() override { return FWasUpgraded; }
  void SetWasUpgraded(bool value) override { FWasUpgraded = value; }
  TZBOptionType GetOptionType() override { return FOptionType; }
  std::string GetOldVersionOptionKey() override { return {}; }

  // Plain fields; never raise.
  bool Modified() const { return FModified; }
  void SetModified(bool value) { FModified = value; }
  void SetOptionType(TZBOptionType value) { FOptionType = value; }

  // The algorithm every option object encrypts its secret values with.
  static TCryptoAlgorithm DefaultCryptoAlgorithm();
  static void SetDefaultCryptoAlgorithm(TCryptoAlgorithm algorithm);
  // Under DefaultCryptoAlgorithm; decrypting raises ECryptoError for a text
  // that does not decrypt.
  static std::string EncryptString(const std::string& value);
  static std::string DecryptString(const std::string& value);

protected:
  // Sets a value and marks the object modified when it changes.
  template <class V>
  void Change(V& field, const V& value)
  {
    if (field != value) {
      field = value;
      FModified = true;
    }
  }

private:
  bool FModified = false;
  bool FWasUpgraded = false;
  TZBOptionType FOptionType = TZBOptionType::ktMachine;
};

// Reads the category, name and search key words of T from its class
// functions GetCategory(), GetName() and, when T has one, RegGetSearchKeyWords().
template <class T>
class TZBOptionsObjectOf : public TZBOptionsObject
{
public:
  // The class functions' answers.
  std::string GetOptionsName() override { return T::GetName(); }
  std::string GetOptionsCategory() override { return T::GetCategory(); }
  std::string GetSearchKeyWords() override { return SearchKeyWords(); }

  static std::string SearchKeyWords()
  {
    if constexpr (requires { T::RegGetSearchKeyWords(); })
      return T::RegGetSearchKeyWords();
    else
      return {};
  }
};

// An option class as the options service keeps it: what the class functions
// answer, and how to make an object.
struct KAVLO_API TOptionClass
{
  std::string Name;
  std::string Category;
  std::string SearchKeyWords;
  std::function<std::shared_ptr<TZBOptionsObject>()> Create;

  // The entry of option class T.
  template <class T>
  static TOptionClass Of()
  {
    return {T::GetName(), T::GetCategory(), TZBOptionsObjectOf<T>::SearchKeyWords(),
            [] { return std::shared_ptr<TZBOptionsObject>(std::make_shared<T>()); }};
  }
};

// Implemented by option objects that action packages contribute: configured
// after creation with the package's option type ID and store.
class KAVLO_API ICustomOptionsObjectConfigure : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{93B05E27-1B6C-48E4-ABB2-0268E73140B9}");

  virtual void SetOptionTypeID(const std::string& optionTypeID) = 0;
  virtual void SetOptionType(TZBOptionType optionType) = 0;
};

struct KAVLO_API TOptionInfo
{
  TOptionClass OptionClass;
  std::string Name; // category, "\", name: the registration key
  std::string Category;
  std::string BitmapResourceID;
  // In a designer, the 16 by 16 picture BitmapResourceID names; else none.
  TActionBitmapPtr Bitmap;
  int ImageIndex = -1;
  std::vector<std::string> PageClasses;
  std::string OptionTypeID; // set for option pages of action packages
  TZBOptionType OptionType = TZBOptionType::ktMachine;
  std::string SearchKeyWords;
};

// The live option objects of the process, one per registered class. Run
// threads read it while packages register classes: look-ups walk a snapshot
// that a registration replaces, never a list being changed.
class KAVLO_API IZBOptionsList : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{80381CFA-BA6E-4188-81F7-3D9EFAACBF01}");

  // By category and name (without regard to case); nullptr when none.
  virtual IZBOptionsObjectPtr FindOptions(const std::string& category, const std::string& name) = 0;
  virtual int GetCount() = 0;
  // nullptr outside 0..GetCount()-1.
  virtual IZBOptionsObjectPtr GetItem(int index) = 0;
  // The first object with that script name or whose section holds the text;
  // nullptr when none.
  virtual IZBOptionsObjectPtr FindByScriptName(const std::string& name) = 0;
  // Any object is modified.
  virtual bool IsModified() = 0;
  // Loads every object from its store; a failure goes to the global error
  // report and leaves the object's defaults.
  virtual void LoadOptions() = 0;
  // Raises, unless forced, naming every option that could not be saved.
  // A file that cannot be locked or written raises Exception even forced.
  virtual void SaveOptions(bool force, bool second, bool writeVersion) = 0;
};

using IZBOptionsListPtr = std::shared_ptr<IZBOptionsList>;

class KAVLO_API IOptionsService : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{86FBD8CD-FB8F-42AA-BC1C-03D643FEE2C4}");

  // A class registered twice (by category and name) keeps its first entry.
  // In a designer (_ISIDE) the entry's Bitmap is the picture the resource
  // ID names, when that is 16 by 16 (see SetOptionPictureLookup).
  // Once the live list exists, a new class's object is made, loaded and
  // added to it; the objects already there stay as they are.
  virtual void RegisterOptionClass(const TOptionClass& optionClass, const std::string& bitmapResourceID) = 0;
  // Names the editor pages of a registered class or object.
  virtual void AddOptionPages(const TOptionClass& optionClass, const std::vector<std::string>& pageClasses) = 0;
  virtual void AddOptionPages(const IZBOptionsObjectPtr& options, const std::vector<std::string>& pageClasses) = 0;
  // The live object by category and name, or by script name; nullptr when
  // none. Makes the live list on first use.
  virtual IZBOptionsObjectPtr GetOptions(const std::string& category, const std::string& name) = 0;
  virtual IZBOptionsObjectPtr FindOptionsByScriptName(const std::string& name) = 0;
  // An expander of option texts over the global namespaces.
  virtual std::shared_ptr<IStringExpand> NewStringExpander() = 0;

  template <class T>
  void RegisterOptionClass(const std::string& bitmapResourceID)
  {
    RegisterOptionClass(TOptionClass::Of<T>(), bitmapResourceID);
  }
};

class KAVLO_API IZBOptionsDef : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{744FE559-FC59-46F4-9375-A5B02094DEC7}");

  // A copy of the registration; empty outside 0..Count-1 or when unknown.
  virtual std::optional<TOptionInfo> GetOptionInfo(int index) = 0;
  virtual std::optional<TOptionInfo> FindOptionInfo(const IZBOptionsObjectPtr& options) = 0;
  virtual int GetCount() = 0;
};

// An option definition of an action package, as the custom-action services
// describe it: where its option object lives and how to make one.
struct KAVLO_API TCustomOptionsDefinition
{
  std::string Category;
  std::string Name;
  bool PerUser = false;
  std::function<std::shared_ptr<TZBOptionsObject>()> Create;
};

// Finds the option definition of an ID; installed by the custom-action
// services when they load.
using TCustomOptionsLookup = std::function<std::optional<TCustomOptionsDefinition>(const std::string& id)>;
KAVLO_API void SetCustomOptionsLookup(TCustomOptionsLookup lookup);

// Finds a picture by its resource name: the engine's named pictures
// (TActionImageResources), which start-up installs. Without one, or when it
// raises, an option class has no picture.
using TOptionPictureLookup = std::function<TActionBitmapPtr(const std::string& name)>;
KAVLO_API void SetOptionPictureLookup(TOptionPictureLookup lookup);

// Registers the option pages that action packages contribute.
class KAVLO_API ICustomOptionsService : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{6B0669C2-2E90-449C-9BEF-83DF3B54B3F0}");

  // Raises when no definition of that ID is known. The picture is taken as
  // by RegisterOptionClass. Once the live list exists, the page's object is
  // made, configured, loaded and added to it.
  virtual void RegisterCustomOptions(const std::string& optionDefinitionID, const std::string& searchKeyWords,
                                     const std::string& bitmapResourceID) = 0;
};

// Registers the options service as the singleton IOptionsService.
KAVLO_API void RegisterOptionsService();
// The options service of the process, from the service container.
// Raises Exception before RegisterOptionsService.
KAVLO_API std::shared_ptr<IOptionsService> OptionsService();
// The options service as its other interfaces.
KAVLO_API std::shared_ptr<IZBOptionsDef> OptionsDef();
KAVLO_API std::shared_ptr<ICustomOptionsService> CustomOptionsService();
// The live option objects, made and loaded on first use. An object whose
// stored values cannot be read falls back to its defaults (as if nothing
// were stored), and the failure goes to the global error report.
KAVLO_API IZBOptionsListPtr OptionsList();
// Drop the live objects; the next OptionsList makes them anew.
KAVLO_API void ResetRegisteredOptionsList();
KAVLO_API void ShutDownOptionsService();

// A store of the user or machine file; changes made through it are
// committed when it goes, a failure then reported, not raised.
KAVLO_API IZBOptionsReaderPtr NewOptionsReader(TZBOptionType optionType);
KAVLO_API IZBOptionsWriterPtr NewOptionsWriter(TZBOptionType optionType);

} // namespace Kavlo
