#pragma once

#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <memory>
#include <string>

// Which add-on packages the user chose: module packages and action
// definition packages, kept in the option stores.
namespace Kavlo {

// The three lists: known packages as "path=description" (paths absolute,
// relative ones taken from the program's folder), disabled packages and
// removed action definition packages by file name. File names compare
// exactly; extensions ignore case.
class KAVLO_API TZBPackagesList
{
public:
  TZBPackagesList();

  // Reads the known, disabled and removed packages from the option stores.
  void Load();
  // Rewrites the three sections and commits each store.
  void Save();
  std::string GetPackageDescription(int index);
  std::string GetPackageFileName(int index);
  int GetPackageCount();
  void AddPackage(const std::string& fileName, const std::string& description, bool enabled);
  void DeletePackage(int index);
  void EnablePackage(const std::string& fileName);
  void DisablePackage(const std::string& fileName);
  void Clear();
  bool GetPackageEnabled(int index);
  bool IsPackageEnabled(const std::string& fileName);
  bool IsKnownPackage(const std::string& fileName);
  int KnownPackageIndex(const std::string& packageFile);
  bool IsRemovedActionDefPackage(const std::string& packageFile);
  void AddRemovedActionDefPAckage(const std::string& packageFile);

private:
  int DisabledIndex(const std::string& fileName) const;
  int KnownIndexOfPath(const std::string& path) const;

  Platform::TStringList FKnownPackages;
  Platform::TStringList FDisabledPackages;
  Platform::TStringList FRemovedActionDefPackages;
};

// A new, empty list.
KAVLO_API std::shared_ptr<TZBPackagesList> GetPackagesList();

// The path a package list keeps: a relative path is taken from the
// program's folder.
KAVLO_API std::string NormalisePackagePath(const std::string& path);
// Whether the file is an action definition package (".pkg" or ".pkgx").
KAVLO_API bool IsActionDefPackageFile(const std::string& fileName);

} // namespace Kavlo
