#include "Core/Options/Kavlo.Core.Options.Def.h"

#include "Core/Kavlo.Core.IoC.h"
#include "Core/Options/Kavlo.Core.Options.Store.h"
#include "Core/Options/Kavlo.Core.Options.StringExpand.h"
#include "Core/Utils/Kavlo.Core.Utils.ProductFiles.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

#include <atomic>
#include <mutex>

namespace Kavlo {

namespace {

std::atomic<TCryptoAlgorithm> DefaultAlgorithm{TCryptoAlgorithm::Blowfish};

std::string OptionKey(const std::string& category, const std::string& name)
{
  return category + "\\" + name;
}

// Does the text contain needle, without regard to case.
bool ContainsIgnoringCase(const std::string& text, const std::string& needle)
{
  return Platform::FoldName(text).find(Platform::FoldName(needle)) != std::string::npos;
}

class TZBOptionsList;

// Guards registrations, the live list's creation and its reset.
std::recursive_mutex& OptionsListLock()
{
  static std::recursive_mutex lock;
  return lock;
}

std::shared_ptr<TZBOptionsList>& RegisteredList()
{
  static std::shared_ptr<TZBOptionsList> list;
  return list;
}

std::shared_ptr<TZBOptionsObject> CreateOptionsObject(const TOptionInfo& info)
{
  std::shared_ptr<TZBOptionsObject> object = info.OptionClass.Create();
  if (!info.OptionTypeID.empty())
    if (auto configure = std::dynamic_pointer_cast<ICustomOptionsObjectConfigure>(object)) {
      configure->Configure(info.OptionTypeID);
      configure->ConfigureOptionType(info.OptionType);
    }
  return object;
}

// Loads objects of one store, reading an upgraded section where the current
// one is missing.
void LoadFromStore(const std::vector<IZBOptionsObjectPtr>& objects, TZBOptionType optionType)
{
  const IZBOptionsReaderPtr store = NewOptionsReader(optionType);
  for (const IZBOptionsObjectPtr& object : objects) {
    if (object->GetOptionType() != optionType)
      continue;
    std::string key = object->GetOptionKey();
    const std::string oldKey = object->GetOldVersionOptionKey();
    if (!store->HasKey(key) && !oldKey.empty() && store->HasKey(oldKey)) {
      key = oldKey;
      object->SetWasUpgraded(true);
    }
    store->SetKey(key, false);
    object->LoadOptions(store);
  }
}

class TZBOptionsList : public TWeakReferencedObject, public IZBOptionsList
{
public:
  void Add(const std::string& key, const IZBOptionsObjectPtr& object)
  {
    for (const auto& [existing, _] : FObjects)
      if (Platform::SameName(existing, key))
        return;
    FObjects.emplace_back(key, object);
  }

  void LoadOne(const IZBOptionsObjectPtr& object) { LoadFromStore({object}, object->GetOptionType()); }

  IZBOptionsObjectPtr FindOptions(const std::string& category, const std::string& name) override
  {
    const std::string key = OptionKey(category, name);
    for (const auto& [existing, object] : FObjects)
      if (Platform::SameName(existing, key))
        return object;
    return nullptr;
  }

  int GetCount() override { return static_cast<int>(FObjects.size()); }

  IZBOptionsObjectPtr GetItem(int index) override
  {
    if (index < 0 || index >= GetCount())
      return nullptr;
    return FObjects[static_cast<std::size_t>(index)].second;
  }

  IZBOptionsObjectPtr FindByScriptName(const std::string& name) override
  {
    for (const auto& [_, object] : FObjects)
      if (ContainsIgnoringCase(object->GetScriptOptionsName(), "|" + name + "|") ||
          ContainsIgnoringCase(object->GetOptionKey(), name))
        return object;
    return nullptr;
  }

  bool IsModified() override
  {
    for (const auto& [_, object] : FObjects)
      if (object->IsModified())
        return true;
    return false;
  }

  void LoadOptions() override
  {
    const std::vector<IZBOptionsObjectPtr> objects = Objects();
    LoadFromStore(objects, TZBOptionType::ktUser);
    LoadFromStore(objects, TZBOptionType::ktMachine);
  }

  void SaveOptions(bool force, bool /*second*/, bool writeVersion) override
  {
    std::string failures;
    const auto saveOne = [](const IZBOptionsWriterPtr& store, const IZBOptionsObjectPtr& object) {
      if (object->GetWasUpgraded())
        store->SetKey(object->GetOldVersionOptionKey(), true);
      store->SetKey(object->GetOptionKey(), true);
      object->SaveOptions(store);
    };

    const IZBOptionsWriterPtr user = NewOptionsWriter(TZBOptionType::ktUser);
    for (const IZBOptionsObjectPtr& object : Objects()) {
      if (object->GetOptionType() != TZBOptionType::ktUser)
        continue;
      try {
        saveOne(user, object);
      } catch (const Exception&) {
        failures += "\r\n" + object->GetOptionsName() + " (failed writing to Quenvale User INI)";
      }
    }
    user->Commit();

    const IZBOptionsWriterPtr machine = NewOptionsWriter(TZBOptionType::ktMachine);
    const bool writable = IsZarnbuildINIWritable();
    for (const IZBOptionsObjectPtr& object : Objects()) {
      if (object->GetOptionType() != TZBOptionType::ktMachine)
        continue;
      if (writable || force)
        saveOne(machine, object);
      else
        failures += "\r\n" + object->GetOptionsName() + " (failed writing to Quenvale INI)";
    }
    machine->Commit();

    // The mark is informative only: it is not tried where it cannot be
    // written, as the store would report the failed write when it goes.
    if (writeVersion && writable) {
      try {
        machine->SetKey("Zarnbuild", false);
        machine->WriteString("ZBVersion", "7.0.0.2101");
        machine->Commit();
      } catch (const std::exception&) {
        // Nothing depends on the mark.
      }
    }
    if (!force && !failures.empty())
      throw Exception("\r\nThe following options could not be saved: " + failures);
  }

  void ResetList() { FObjects.clear(); }

private:
  std::vector<IZBOptionsObjectPtr> Objects() const
  {
    std::vector<IZBOptionsObjectPtr> objects;
    objects.reserve(FObjects.size());
    for (const auto& [_, object] : FObjects)
      objects.push_back(object);
    return objects;
  }

  std::vector<std::pair<std::string, IZBOptionsObjectPtr>> FObjects;
};

TCustomOptionsLookup& CustomOptionsLookup()
{
  static TCustomOptionsLookup lookup;
  return lookup;
}

class TOptionsService : public TWeakReferencedObject,
                        public IOptionsService,
                        public IZBOptionsDef,
                        public ICustomOptionsService
{
public:
  void RegisterOptionClass(const TOptionClass& optionClass, const std::string& bitmapResourceID) override
  {
    std::lock_guard lock(OptionsListLock());
    const std::string key = OptionKey(optionClass.Category, optionClass.Name);
    if (Find(key))
      return;
    TOptionInfo& info = FInfos.emplace_back();
    info.OptionClass = optionClass;
    info.Name = key;
    info.Category = optionClass.Category;
    info.SearchKeyWords = optionClass.SearchKeyWords;
    info.BitmapResourceID = bitmapResourceID;
    info.OptionType = TZBOptionType::ktMachine;
    // The options already live stay as they are; the new class joins them.
    if (const std::shared_ptr<TZBOptionsList>& list = RegisteredList()) {
      const std::shared_ptr<TZBOptionsObject> object = CreateOptionsObject(info);
      list->Add(key, object);
      list->LoadOne(object);
    }
  }

  void RegisterCustomOptions(const std::string& optionDefinitionID, const std::string& searchKeyWords,
                             const std::string& bitmapResourceID) override
  {
    std::lock_guard lock(OptionsListLock());
    const TCustomOptionsLookup& lookup = CustomOptionsLookup();
    const std::optional<TCustomOptionsDefinition> definition =
        lookup ? lookup(optionDefinitionID) : std::optional<TCustomOptionsDefinition>();
    if (!definition)
      throw Exception("No option definition is registered with the ID " + optionDefinitionID);
    TOptionInfo& info = FInfos.emplace_back();
    info.OptionClass = {definition->Name, definition->Category, searchKeyWords, definition->Create};
    info.Name = OptionKey(definition->Category, definition->Name);
    info.Category = definition->Category;
    info.SearchKeyWords = searchKeyWords;
    info.BitmapResourceID = bitmapResourceID;
    info.OptionTypeID = optionDefinitionID;
    info.OptionType = definition->PerUser ? TZBOptionType::ktUser : TZBOptionType::ktMachine;
  }

  void AddOptionPages(const TOptionClass& optionClass, const std::vector<std::string>& pageClasses) override
  {
    AddPages(OptionKey(optionClass.Category, optionClass.Name), pageClasses);
  }

  void AddOptionPages(const IZBOptionsObjectPtr& options, const std::vector<std::string>& pageClasses) override
  {
    AddPages(OptionKey(options->GetOptionsCategory(), options->GetOptionsName()), pageClasses);
  }

  IZBOptionsObjectPtr GetOptions(const std::string& category, const std::string& name) override
  {
    return OptionsList()->FindOptions(category, name);
  }

  IZBOptionsObjectPtr FindOptionsByScriptName(const std::string& name) override
  {
    return OptionsList()->FindByScriptName(name);
  }

  IStringExpandPtr NewStringExpander() override { return std::make_shared<TOptionStringExpand>(); }

  std::optional<TOptionInfo> GetOptionInfo(int index) override
  {
    std::lock_guard lock(OptionsListLock());
    if (index < 0 || index >= static_cast<int>(FInfos.size()))
      return std::nullopt;
    return FInfos[static_cast<std::size_t>(index)];
  }

  std::optional<TOptionInfo> FindOptionInfo(const IZBOptionsObjectPtr& options) override
  {
    std::lock_guard lock(OptionsListLock());
    if (const TOptionInfo* info = Find(OptionKey(options->GetOptionsCategory(), options->GetOptionsName())))
      return *info;
    return std::nullopt;
  }

  int GetCount() override
  {
    std::lock_guard lock(OptionsListLock());
    return static_cast<int>(FInfos.size());
  }

  // Makes the live list: one object per registration, loaded.
  std::shared_ptr<TZBOptionsList> CreateList()
  {
    auto list = std::make_shared<TZBOptionsList>();
    for (const TOptionInfo& info : FInfos)
      list->Add(info.Name, CreateOptionsObject(info));
    list->LoadOptions();
    return list;
  }

private:
  TOptionInfo* Find(const std::string& key)
  {
    for (TOptionInfo& info : FInfos)
      if (Platform::SameName(info.Name, key))
        return &info;
    return nullptr;
  }

  void AddPages(const std::string& key, const std::vector<std::string>& pageClasses)
  {
    std::lock_guard lock(OptionsListLock());
    if (TOptionInfo* info = Find(key))
      info->PageClasses.insert(info->PageClasses.end(), pageClasses.begin(), pageClasses.end());
  }

  std::vector<TOptionInfo> FInfos;
};

[[maybe_unused]] const bool Registered = [] {
  TCoreIoCRegister::RegisterType<IOptionsService, TOptionsService>(true);
  return true;
}();

} // namespace

std::string TZBOptionsObject::GetScriptOptionsName()
{
  std::string name = "|";
  name += GetOptionsName();
  name += '|';
  return name;
}

void TZBOptionsObject::SaveOptions(const IZBOptionsWriterPtr& /*writer*/)
{
  FModified = false;
}

void TZBOptionsObject::LoadOptions(const IZBOptionsReaderPtr& /*reader*/)
{
  FModified = false;
}

TCryptoAlgorithm TZBOptionsObject::DefaultCryptoAlgorithm()
{
  return DefaultAlgorithm.load();
}

void TZBOptionsObject::SetDefaultCryptoAlgorithm(TCryptoAlgorithm algorithm)
{
  DefaultAlgorithm.store(algorithm);
}

std::string TZBOptionsObject::EncryptString(const std::string& value)
{
  return TCryptoUtils::EncryptString(DefaultCryptoAlgorithm(), value);
}

std::string TZBOptionsObject::DecryptString(const std::string& value)
{
  return TCryptoUtils::DecryptString(DefaultCryptoAlgorithm(), value);
}

std::shared_ptr<IOptionsService> OptionsService()
{
  return TCoreIoC::Resolve<IOptionsService>();
}

std::shared_ptr<IZBOptionsDef> OptionsDef()
{
  return Supports<IZBOptionsDef>(OptionsService());
}

std::shared_ptr<ICustomOptionsService> CustomOptionsService()
{
  return Supports<ICustomOptionsService>(OptionsService());
}

void SetCustomOptionsLookup(TCustomOptionsLookup lookup)
{
  std::lock_guard lock(OptionsListLock());
  CustomOptionsLookup() = std::move(lookup);
}

IZBOptionsListPtr OptionsList()
{
  std::lock_guard lock(OptionsListLock());
  std::shared_ptr<TZBOptionsList>& list = RegisteredList();
  if (!list)
    list = std::dynamic_pointer_cast<TOptionsService>(OptionsService())->CreateList();
  return list;
}

void ResetRegisteredOptionsList()
{
  std::lock_guard lock(OptionsListLock());
  if (std::shared_ptr<TZBOptionsList>& list = RegisteredList()) {
    list->ResetList();
    list.reset();
  }
}

void ShutDownOptionsService()
{
  ResetRegisteredOptionsList();
}

IZBOptionsReaderPtr NewOptionsReader(TZBOptionType optionType)
{
  return std::make_shared<TZBOptionsStore>(optionType);
}

IZBOptionsWriterPtr NewOptionsWriter(TZBOptionType optionType)
{
  return std::make_shared<TZBOptionsStore>(optionType);
}

} // namespace Kavlo
