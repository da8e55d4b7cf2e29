/*
 * Keeps the user's choice of packages in three string lists and moves them between memory and the
 * option stores. Known and removed packages live in the machine store, disabled ones in the user
 * store. Paths are made absolute on the way in and shortened again on saving, while the disabled
 * and removed lists work with bare file names. Look-ups try several spellings of a name, and the
 * methods that change one list keep the others in step.
 */
#include "Core/Packages/Kavlo.Core.Packages.List.h"

#include "Core/Options/Kavlo.Core.Options.Store.h"
#include "Core/Utils/Files/Kavlo.Core.Utils.Files.Paths.h"
#include "Platform/Kavlo.Platform.FileNames.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

#include <functional>

namespace Kavlo {

namespace {

using Platform::ExtractFileExt;
using Platform::ExtractFileName;
using Platform::TStringList;

constexpr const char* cKnownPackages = "KnownPackages";
constexpr const char* cDisabledPackages = "DisabledPackages";
constexpr const char* cRemovedActionDefPackages = "RemovedActionDefPackages";

// Package files are told apart by exact case, so "A.so" and "a.so" are two entries.
void Exact(TStringList& list)
{
  list.SetCaseSensitive(true);
}

// Every key of one section of an option store, in order.
TStringList SectionKeys(TZBOptionsStore& store, const std::string& section)
{
  store.SetKey(section, false);
  TStringList keys;
  store.ReadCurrentSectionNames(keys);
  return keys;
}

// Replaces one section of an option store by one key per item.
void WriteSection(TZBOptionType optionType, const std::string& section, int count,
                  const std::function<std::pair<std::string, std::string>(int)>& item)
{
  TZBOptionsStore store(optionType);
  store.SetKey(section, true);
  for (int i = 0; i < count; ++i) {
    const auto [key, value] = item(i);
    store.WriteString(key, value);
  }
  // Each section has its own store object, committed before the next section is opened.
  store.Commit();
}

// Searches afresh after each deletion, because deleting shifts the later indexes; this removes
// duplicates too.
void DeleteAll(TStringList& list, const std::string& text)
{
  for (int i = list.IndexOf(text); i >= 0; i = list.IndexOf(text))
    list.Delete(i);
}

bool HasExtension(const std::string& fileName, std::string_view extension)
{
  return Platform::SameName(ExtractFileExt(fileName), extension);
}

} // namespace

// With the program in /opt/app, "mods/a.so" becomes "/opt/app/mods/a.so". The trailing delimiter
// is dropped and added back so that exactly one stands between the parts, whichever way the folder
// is given.
std::string NormalisePackagePath(const std::string& path)
{
  if (!path.empty() && path.front() == Platform::PathDelim)
    return path;
  return Platform::ExcludeTrailingPathDelimiter(TPathUtils::GetAppPath()) + Platform::PathDelim + path;
}

bool IsActionDefPackageFile(const std::string& fileName)
{
  return HasExtension(fileName, ".pkg") || HasExtension(fileName, ".pkgx");
}

std::shared_ptr<TZBPackagesList> GetPackagesList()
{
  return std::make_shared<TZBPackagesList>();
}

TZBPackagesList::TZBPackagesList()
{
  Exact(FKnownPackages);
  Exact(FDisabledPackages);
  Exact(FRemovedActionDefPackages);
}

// The order matters: DisablePackage ignores packages that are not known yet, and AddPackage
// strikes names off the removed list, so known packages come first and removed ones last. Nothing
// is cleared beforehand, so entries are added to those the list already holds.
void TZBPackagesList::Load()
{
  TZBOptionsStore machine(TZBOptionType::ktMachine);
  const TStringList known = SectionKeys(machine, cKnownPackages);
  for (int i = 0; i < known.Count(); ++i) {
    const std::string& key = known.Strings(i);
    const std::string description = machine.ReadString(key, {});
    // A key without a description is shown by its own name.
    AddPackage(key, description.empty() ? key : description, true);
  }

  TZBOptionsStore user(TZBOptionType::ktUser);
  const TStringList disabled = SectionKeys(user, cDisabledPackages);
  // A stored name that matches no known package is dropped here, and so is missing from the
  // section the next Save writes.
  for (int i = 0; i < disabled.Count(); ++i)
    DisablePackage(disabled.Strings(i));

  // Kept as stored: whether the file still exists does not matter here.
  const TStringList removed = SectionKeys(machine, cRemovedActionDefPackages);
  for (int i = 0; i < removed.Count(); ++i)
    FRemovedActionDefPackages.Add(removed.Strings(i));
}

void TZBPackagesList::Save()
{
  // The trailing delimiter keeps a sibling folder from matching: "/opt/app2/a.so" does not start
  // with "/opt/app/". A path inside the folder is stored relative, "mods/a.so", and
  // NormalisePackagePath restores it on loading; others stay absolute.
  const std::string appFolder = Platform::IncludeTrailingPathDelimiter(TPathUtils::GetAppPath());
  WriteSection(TZBOptionType::ktMachine, cKnownPackages, FKnownPackages.Count(), [&](int i) {
    std::string path = FKnownPackages.Names(i);
    if (path.compare(0, appFolder.size(), appFolder) == 0)
      path.erase(0, appFolder.size());
    return std::pair{path, FKnownPackages.ValueFromIndex(i)};
  });
  WriteSection(TZBOptionType::ktUser, cDisabledPackages, FDisabledPackages.Count(), [&](int i) {
    return std::pair{FDisabledPackages.Strings(i), std::string()};
  });
  WriteSection(TZBOptionType::ktMachine, cRemovedActionDefPackages, FRemovedActionDefPackages.Count(), [&](int i) {
    return std::pair{FRemovedActionDefPackages.Strings(i), std::string()};
  });
}

std::string TZBPackagesList::GetPackageDescription(int index)
{
  return FKnownPackages.ValueFromIndex(index);
}

std::string TZBPackagesList::GetPackageFileName(int index)
{
  return FKnownPackages.Names(index);
}

int TZBPackagesList::GetPackageCount()
{
  return FKnownPackages.Count();
}

// Adding a package again takes back its earlier removal. The disabled list is only added to:
// passing true for enabled does not lift an existing entry, which is the work of EnablePackage.
void TZBPackagesList::AddPackage(const std::string& fileName, const std::string& description, bool enabled)
{
  const std::string path = NormalisePackagePath(fileName);
  const std::string name = ExtractFileName(path);
  DeleteAll(FRemovedActionDefPackages, name);
  FKnownPackages.Add(path + "=" + description);
  if (!enabled)
    FDisabledPackages.Add(name);
}

void TZBPackagesList::DeletePackage(int index)
{
  // Taken before the deletion, since the steps below still need the path.
  const std::string path = FKnownPackages.Names(index);
  FKnownPackages.Delete(index);
  // Only action definition packages are remembered as removed; a module package simply disappears
  // from the list.
  if (IsActionDefPackageFile(path))
    FRemovedActionDefPackages.Add(ExtractFileName(path));
  for (int i = DisabledIndex(path); i >= 0; i = DisabledIndex(path))
    FDisabledPackages.Delete(i);
}

// An unknown package is added, with its file name as the description.
void TZBPackagesList::EnablePackage(const std::string& fileName)
{
  if (KnownPackageIndex(fileName) < 0) {
    AddPackage(fileName, fileName, true);
    return;
  }
  // DisabledIndex accepts several spellings, so the loop runs until none of them is left.
  for (int i = DisabledIndex(fileName); i >= 0; i = DisabledIndex(fileName))
    FDisabledPackages.Delete(i);
}

void TZBPackagesList::DisablePackage(const std::string& fileName)
{
  const int index = KnownPackageIndex(fileName);
  if (index < 0)
    return;
  // The name stored is that of the known entry, not the one asked for: disabling "a.pkg" when the
  // program's folder holds the known "a.pkgx" records "a.pkgx".
  const std::string path = FKnownPackages.Names(index);
  if (DisabledIndex(path) < 0)
    FDisabledPackages.Add(ExtractFileName(path));
}

// Goes through DeletePackage so that each action definition package is also noted as removed.
void TZBPackagesList::Clear()
{
  while (FKnownPackages.Count() > 0)
    DeletePackage(0);
}

bool TZBPackagesList::GetPackageEnabled(int index)
{
  return DisabledIndex(FKnownPackages.Names(index)) < 0;
}

bool TZBPackagesList::IsPackageEnabled(const std::string& fileName)
{
  // An unknown package counts as not enabled, even though it is not on the disabled list.
  return KnownPackageIndex(fileName) >= 0 && DisabledIndex(fileName) < 0;
}

bool TZBPackagesList::IsKnownPackage(const std::string& fileName)
{
  return KnownPackageIndex(fileName) >= 0;
}

int TZBPackagesList::KnownPackageIndex(const std::string& packageFile)
{
  // A known file of exactly the name given wins over the path look-ups.
  for (int i = 0; i < FKnownPackages.Count(); ++i)
    if (ExtractFileName(FKnownPackages.Names(i)) == packageFile)
      return i;
  const std::string path = NormalisePackagePath(packageFile);
  int index = KnownIndexOfPath(path);
  if (index < 0)
    index = KnownIndexOfPath(ExtractFileName(path));
  // An old ".pkg" name also finds its ".pkgx" form, but not the other way round.
  if (index < 0 && HasExtension(path, ".pkg"))
    index = KnownIndexOfPath(path + "x");
  return index;
}

// Only the file name counts, so the same file in another folder is reported as removed too.
bool TZBPackagesList::IsRemovedActionDefPackage(const std::string& packageFile)
{
  return FRemovedActionDefPackages.IndexOf(ExtractFileName(packageFile)) >= 0;
}

void TZBPackagesList::AddRemovedActionDefPAckage(const std::string& packageFile)
{
  FRemovedActionDefPackages.Add(ExtractFileName(packageFile));
}

// Looks for the bare file name first, then for an entry that carries the program's path, and last
// for the ".pkgx" form of a ".pkg" name. Returns -1 when none is listed.
int TZBPackagesList::DisabledIndex(const std::string& fileName) const
{
  const std::string name = ExtractFileName(fileName);
  int index = FDisabledPackages.IndexOf(name);
  if (index < 0)
    index = FDisabledPackages.IndexOf(TPathUtils::GetAppPath() + fileName);
  if (index < 0 && HasExtension(name, ".pkg"))
    index = FDisabledPackages.IndexOf(name + "x");
  return index;
}

int TZBPackagesList::KnownIndexOfPath(const std::string& path) const
{
  for (int i = 0; i < FKnownPackages.Count(); ++i)
    if (FKnownPackages.Names(i) == path)
      return i;
  return -1;
}

} // namespace Kavlo
