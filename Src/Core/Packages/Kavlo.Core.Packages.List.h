#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <memory>
#include <string>

// Which add-on packages the user chose: module packages and action
// definition packages, kept in the option stores.
namespace Kavlo {

class IZBPackagesList : public virtual IInterface
{
public:
  // Reads the known, disabled and removed packages from the option stores.
  virtual void Load() = 0;
  // Rewrites the three sections and commits each store.
  virtual void Save() = 0;
  virtual std::string GetPackageDescription(int index) = 0;
  virtual std::string GetPackageFileName(int index) = 0;
  virtual int GetPackageCount() = 0;
  virtual void AddPackage(const std::string& fileName, const std::string& description, bool enabled) = 0;
  virtual void DeletePackage(int index) = 0;
  virtual void EnablePackage(const std::string& fileName) = 0;
  virtual void DisablePackage(const std::string& fileName) = 0;
  virtual void Clear() = 0;
  virtual bool GetPackageEnabled(int index) = 0;
  virtual bool IsPackageEnabled(const std::string& fileName) = 0;
  virtual bool IsKnownPackage(const std::string& fileName) = 0;
  virtual int KnownPackageIndex(const std::string& packageFile) = 0;
  virtual bool IsRemovedActionDefPackage(const std::string& packageFile) = 0;
  virtual void AddRemovedActionDefPAckage(const std::string& packageFile) = 0;
};

using IZBPackagesListPtr = std::shared_ptr<IZBPackagesList>;

// The three lists: known packages as "path=description" (paths absolute,
// relative ones taken from the program's folder), disabled packages and
// removed action definition packages by file name. File names compare
// exactly; extensions ignore case.
class TZBPackagesList : public TWeakReferencedObject, public virtual IZBPackagesList
{
public:
  TZBPackagesList();

  void Load() override;
  void Save() override;
  std::string GetPackageDescription(int index) override;
  std::string GetPackageFileName(int index) override;
  int GetPackageCount() override;
  void AddPackage(const std::string& fileName, const std::string& description, bool enabled) override;
  void DeletePackage(int index) override;
  void EnablePackage(const std::string& fileName) override;
  void DisablePackage(const std::string& fileName) override;
  void Clear() override;
  bool GetPackageEnabled(int index) override;
  bool IsPackageEnabled(const std::string& fileName) override;
  bool IsKnownPackage(const std::string& fileName) override;
  int KnownPackageIndex(const std::string& packageFile) override;
  bool IsRemovedActionDefPackage(const std::string& packageFile) override;
  void AddRemovedActionDefPAckage(const std::string& packageFile) override;

private:
  int DisabledIndex(const std::string& fileName) const;
  int KnownIndexOfPath(const std::string& path) const;

  Platform::TStringList FKnownPackages;
  Platform::TStringList FDisabledPackages;
  Platform::TStringList FRemovedActionDefPackages;
};

// A new, empty list.
IZBPackagesListPtr GetPackagesList();

// The path a package list keeps: a relative path is taken from the
// program's folder.
std::string NormalisePackagePath(const std::string& path);
// Whether the file is an action definition package (".pkg" or ".pkgx").
bool IsActionDefPackageFile(const std::string& fileName);

} // namespace Kavlo
