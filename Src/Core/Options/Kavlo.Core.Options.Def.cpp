/*
 * Keeps the registry of option classes and the live list of option objects loaded from the user
 * and machine stores. Registrations collect in the service's FInfos; the first OptionsList call
 * builds and loads one object per entry, and a later registration adds its object to that list at
 * once. Look-ups walk snapshots of the list, while OptionsListLock orders registering, building
 * and resetting. The service must be registered before it is resolved, and the custom look-up set
 * before the registrations that need it. A reset drops the list but keeps the registrations, so
 * the next OptionsList call loads anew.
 */
#include "Core/Options/Kavlo.Core.Options.Def.h"

#include "Core/Kavlo.Core.IoC.h"
#include "Core/Options/Kavlo.Core.Options.Store.h"
#include "Core/Options/Kavlo.Core.Options.StringExpand.h"
#include "Core/Utils/System/Kavlo.Core.Utils.System.ProductFiles.h"
#include "Core/Utils/System/Kavlo.Core.Utils.System.SysInfo.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.ErrorReporting.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <atomic>
#include <mutex>

namespace Kavlo {

namespace {

// Shared by the whole process rather than kept per options object, so that they all encrypt with
// the same choice; Blowfish applies until another is set.
std::atomic<TCryptoAlgorithm> DefaultAlgorithm{TCryptoAlgorithm::Blowfish};

std::string OptionKey(const std::string& category, const std::string& name)
{
  // Category Quenvale and name Encryption give Quenvale\Encryption, the key that both FInfos and
  // the live list are searched by.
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
  // Recursive, so that code run under it, such as a look-up or an option object's factory, can
  // call back into the service on the same thread; a plain mutex would deadlock there.
  static std::recursive_mutex lock;
  return lock;
}

// The live list; set and cleared under OptionsListLock, read without it.
std::atomic<std::shared_ptr<TZBOptionsList>>& RegisteredList()
{
  static std::atomic<std::shared_ptr<TZBOptionsList>> list;
  return list;
}

std::shared_ptr<TZBOptionsObject> CreateOptionsObject(const TOptionInfo& info)
{
  std::shared_ptr<TZBOptionsObject> object = info.OptionClass.Create();
  // Only a custom registration carries an OptionTypeID. Its object must learn its type here,
  // before loading, since LoadFromStore picks the objects of a store by GetOptionType. Objects of
  // registered classes keep the type they set themselves.
  if (!info.OptionTypeID.empty())
    if (auto configure = std::dynamic_pointer_cast<ICustomOptionsObjectConfigure>(object)) {
      configure->SetOptionTypeID(info.OptionTypeID);
      configure->SetOptionType(info.OptionType);
    }
  return object;
}

// A store with nothing in it: every read gives its default. An option
// object whose stored values cannot be read is loaded from it.
class TEmptyOptionsReader : public TWeakReferencedObject, public IZBOptionsReader
{
public:
  explicit TEmptyOptionsReader(TZBOptionType optionType) : FOptionType(optionType) {}

  void SetKey(const std::string&, bool) override {}
  void PushKey(const std::string&, bool) override {}
  void PopKey() override {}
  TZBOptionType GetOptionType() override { return FOptionType; }
  bool HasKey(const std::string&) override { return false; }
  void Commit() override {}
  bool ReadBool(const std::string&, bool defaultValue) override { return defaultValue; }
  double ReadDate(const std::string&, double defaultValue) override { return defaultValue; }
  double ReadDateTime(const std::string&, double defaultValue) override { return defaultValue; }
  double ReadFloat(const std::string&, double defaultValue) override { return defaultValue; }
  std::int32_t ReadInteger(const std::string&, std::int32_t defaultValue) override { return defaultValue; }
  std::string ReadString(const std::string&, const std::string& defaultValue) override { return defaultValue; }
  double ReadTime(const std::string&, double defaultValue) override { return defaultValue; }
  void ReadCurrentSectionNames(Platform::TStringList& list) override { list.Clear(); }
  void GetSectionNames(Platform::TStringList& list) override { list.Clear(); }
  bool ValueExists(const std::string&) override { return false; }

private:
  const TZBOptionType FOptionType;
};

// Loads an object from the store; when its stored values cannot be read, it
// falls back to its defaults and the failure is reported, so one bad value
// never keeps the other options (or later look-ups) from working.
void LoadOrFallBack(const IZBOptionsObjectPtr& object, const IZBOptionsReaderPtr& store)
{
  // Carries the message out of the handler, so that the second load runs outside the try: an
  // exception from that one reaches the caller.
  std::string failure;
  try {
    object->LoadOptions(store);
    return;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  object->LoadOptions(std::make_shared<TEmptyOptionsReader>(store->GetOptionType()));
  try {
    ReportGlobalError("The options \"" + object->GetOptionsName() + "\" could not be read from " +
                      OptionsFileName(store->GetOptionType()) + " and fall back to their defaults: " + failure);
  } catch (const std::exception&) {
    // Without a host to report to, the defaults alone remain.
  }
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
    // The old section is used only when the current one is absent and the store has the old one.
    // With neither present the current key stays, and the reads find nothing stored there.
    if (!store->HasKey(key) && !oldKey.empty() && store->HasKey(oldKey)) {
      key = oldKey;
      object->SetWasUpgraded(true);
    }
    // The reader is shared by all objects of the loop, so it must be moved to this object's
    // section before each load.
    store->SetKey(key, false);
    LoadOrFallBack(object, store);
  }
}

// Look-ups walk a snapshot of the objects; Add and ResetList publish a new
// one. Lock order: OptionsListLock before FWriteLock.
class TZBOptionsList : public TWeakReferencedObject, public IZBOptionsList
{
public:
  // Adds the object under key unless the key is taken; loads it first when
  // asked, so that no reader sees it unloaded.
  void Add(const std::string& key, const IZBOptionsObjectPtr& object, bool load)
  {
    // Held from the duplicate check to the store, so that two adds cannot both miss the same key
    // or lose each other's entry. It is not recursive: an object loaded under it must not add to
    // this list.
    std::lock_guard lock(FWriteLock);
    const std::shared_ptr<const TEntries> current = FEntries.load();
    for (const auto& [existing, _] : *current)
      if (Platform::SameName(existing, key))
        return;
    if (load)
      LoadFromStore({object}, object->GetOptionType());
    // Copies the vector instead of growing it, since readers may be walking the current one. Both
    // share the option objects, and the old vector goes when its last reader lets go.
    auto next = std::make_shared<TEntries>(*current);
    next->emplace_back(key, object);
    FEntries.store(std::move(next));
  }

  IZBOptionsObjectPtr FindOptions(const std::string& category, const std::string& name) override
  {
    const std::string key = OptionKey(category, name);
    // The local pointer keeps this snapshot alive for the walk, even if Add or ResetList publishes
    // another meanwhile.
    const std::shared_ptr<const TEntries> entries = FEntries.load();
    for (const auto& [existing, object] : *entries)
      if (Platform::SameName(existing, key))
        return object;
    return nullptr;
  }

  int GetCount() override { return static_cast<int>(FEntries.load()->size()); }

  IZBOptionsObjectPtr GetItem(int index) override
  {
    // GetCount and GetItem each load their own snapshot, so an index that was in range may no
    // longer be after a reset; the caller then gets nullptr.
    const std::shared_ptr<const TEntries> entries = FEntries.load();
    if (index < 0 || index >= static_cast<int>(entries->size()))
      return nullptr;
    return (*entries)[static_cast<std::size_t>(index)].second;
  }

  IZBOptionsObjectPtr FindByScriptName(const std::string& name) override
  {
    // The first match in list order wins. The script name must contain the whole name between
    // bars, but any part of the option key will do: Encryption, crypt and ENCRYPTION all match the
    // key Quenvale\Encryption.
    const std::shared_ptr<const TEntries> entries = FEntries.load();
    for (const auto& [_, object] : *entries)
      if (ContainsIgnoringCase(object->GetScriptOptionsName(), "|" + name + "|") ||
          ContainsIgnoringCase(object->GetOptionKey(), name))
        return object;
    return nullptr;
  }

  bool IsModified() override
  {
    const std::shared_ptr<const TEntries> entries = FEntries.load();
    for (const auto& [_, object] : *entries)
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
    // What is collected here is raised only after both stores are committed, so that the options
    // that could be saved are kept.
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
    // Asked once for the whole pass. Where the file is not writable, each machine object is listed
    // as failed without being tried, unless force asks for the attempt.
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
      // Written after the options are committed and in a commit of its own, so a failure here does
      // not hold them back.
      try {
        machine->SetKey("Zarnbuild", false);
        machine->WriteString("ZBVersion", "7.0.0.2101");
        machine->Commit();
      } catch (const std::exception&) {
        // Nothing depends on the mark.
      }
    }
    // With force, the collected failures are dropped without a word to the caller.
    if (!force && !failures.empty())
      throw Exception("\r\nThe following options could not be saved: " + failures);
  }

  void ResetList()
  {
    std::lock_guard lock(FWriteLock);
    // Publishes an empty vector rather than clearing the old one, so a look-up under way finishes
    // on its snapshot. Callers that still hold this list find it empty afterwards.
    FEntries.store(std::make_shared<const TEntries>());
  }

private:
  using TEntries = std::vector<std::pair<std::string, IZBOptionsObjectPtr>>;

  std::vector<IZBOptionsObjectPtr> Objects() const
  {
    // Copies the object pointers, so that loading and saving call into the objects without
    // FWriteLock while each object stays alive.
    const std::shared_ptr<const TEntries> entries = FEntries.load();
    std::vector<IZBOptionsObjectPtr> objects;
    objects.reserve(entries->size());
    for (const auto& [_, object] : *entries)
      objects.push_back(object);
    return objects;
  }

  std::mutex FWriteLock;
  std::atomic<std::shared_ptr<const TEntries>> FEntries{std::make_shared<const TEntries>()};
};

TCustomOptionsLookup& CustomOptionsLookup()
{
  static TCustomOptionsLookup lookup;
  return lookup;
}

// Set and read under OptionsListLock.
TOptionPictureLookup& PictureLookup()
{
  static TOptionPictureLookup lookup;
  return lookup;
}

// In a designer, the 16 by 16 picture of that resource name; nothing
// elsewhere, for no name, for a picture of another size or when the
// look-up fails. Called under OptionsListLock.
TActionBitmapPtr DesignerPicture(const std::string& resourceID)
{
  const TOptionPictureLookup& lookup = PictureLookup();
  if (!_ISIDE() || resourceID.empty() || !lookup)
    return nullptr;
  TActionBitmapPtr picture;
  try {
    picture = lookup(resourceID);
  } catch (const std::exception&) {
    return nullptr;
  }
  return picture && picture->IsIconSized() ? picture : nullptr;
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
    // A repeated registration changes nothing: the first one's class, key words and picture stay.
    if (Find(key))
      return;
    TOptionInfo& info = FInfos.emplace_back();
    info.OptionClass = optionClass;
    info.Name = key;
    info.Category = optionClass.Category;
    info.SearchKeyWords = optionClass.SearchKeyWords;
    info.BitmapResourceID = bitmapResourceID;
    info.Bitmap = DesignerPicture(bitmapResourceID);
    info.OptionType = TZBOptionType::ktMachine;
    JoinLiveList(info);
  }

  void RegisterCustomOptions(const std::string& optionDefinitionID, const std::string& searchKeyWords,
                             const std::string& bitmapResourceID) override
  {
    std::lock_guard lock(OptionsListLock());
    const TCustomOptionsLookup& lookup = CustomOptionsLookup();
    // Having no look-up installed counts as an unknown ID: both leave the definition empty and
    // raise below, before FInfos is touched.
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
    info.Bitmap = DesignerPicture(bitmapResourceID);
    info.OptionTypeID = optionDefinitionID;
    info.OptionType = definition->PerUser ? TZBOptionType::ktUser : TZBOptionType::ktMachine;
    JoinLiveList(info);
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
    // Returned as a copy, since a later registration may move the entries once the lock is
    // released.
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
    // The caller must hold OptionsListLock, as FInfos is read here without taking it. The objects
    // are added unloaded and then loaded together, which opens one reader per store instead of one
    // per object.
    auto list = std::make_shared<TZBOptionsList>();
    for (const TOptionInfo& info : FInfos)
      list->Add(info.Name, CreateOptionsObject(info), false);
    list->LoadOptions();
    return list;
  }

private:
  // Once the live list exists, a new registration's object joins it; the
  // objects already there stay as they are (with their unsaved changes).
  static void JoinLiveList(const TOptionInfo& info)
  {
    // Before the live list is made there is nothing to join, and CreateList will take the
    // registration from FInfos. Afterwards the object is loaded on its own as it is added.
    if (const std::shared_ptr<TZBOptionsList> list = RegisteredList().load())
      list->Add(info.Name, CreateOptionsObject(info), true);
  }

  TOptionInfo* Find(const std::string& key)
  {
    // Needs OptionsListLock held. The pointer found must not be kept past the next registration,
    // which may move the entries.
    for (TOptionInfo& info : FInfos)
      if (Platform::SameName(info.Name, key))
        return &info;
    return nullptr;
  }

  void AddPages(const std::string& key, const std::vector<std::string>& pageClasses)
  {
    std::lock_guard lock(OptionsListLock());
    // An unknown key is passed over silently, so options must be registered before their pages.
    // Pages are appended without a check, so one added twice is listed twice.
    if (TOptionInfo* info = Find(key))
      info->PageClasses.insert(info->PageClasses.end(), pageClasses.begin(), pageClasses.end());
  }

  std::vector<TOptionInfo> FInfos;
};

} // namespace

std::string TZBOptionsObject::GetScriptOptionsName()
{
  // An options name of Mail gives |Mail|; the bars let FindByScriptName tell a whole name from a
  // part of a longer one.
  std::string name = "|";
  name += GetOptionsName();
  name += '|';
  return name;
}

void TZBOptionsObject::SaveOptions(const IZBOptionsWriterPtr& /*writer*/)
{
  // Only clears FModified. Writing the values is up to the overrides, and one that does not call
  // this leaves the mark set after a save.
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

void RegisterOptionsService()
{
  // The registrations live in the service object's FInfos, so they are found again only if each
  // resolve gives the same object.
  TCoreIoCRegister::RegisterType<IOptionsService, TOptionsService>(true);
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

void SetOptionPictureLookup(TOptionPictureLookup lookup)
{
  // Pictures are fetched during registration, so entries registered before this call keep the
  // picture they got then, or none.
  std::lock_guard lock(OptionsListLock());
  PictureLookup() = std::move(lookup);
}

IZBOptionsListPtr OptionsList()
{
  // Once the list exists, callers return here without taking the lock.
  if (std::shared_ptr<TZBOptionsList> list = RegisteredList().load())
    return list;
  std::lock_guard lock(OptionsListLock());
  // Another thread may have made it meanwhile: all share one list.
  std::shared_ptr<TZBOptionsList> list = RegisteredList().load();
  if (!list) {
    // CreateList belongs to the class, not to an interface, so the resolved service must be a
    // TOptionsService. The list is published only after it is loaded, so the path without the lock
    // never returns one half built.
    list = std::dynamic_pointer_cast<TOptionsService>(OptionsService())->CreateList();
    RegisteredList().store(list);
  }
  return list;
}

void ResetRegisteredOptionsList()
{
  std::lock_guard lock(OptionsListLock());
  // Taken out of RegisteredList first, so that later look-ups build a fresh list from the kept
  // registrations, while the old one is emptied for those still holding it.
  if (const std::shared_ptr<TZBOptionsList> list = RegisteredList().exchange(nullptr))
    list->ResetList();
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
