#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.DefList.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.PackageDefs.h"

#include <cstdint>
#include <map>
#include <string>

// An action package in memory, and its files: ".pkg" is the package XML,
// ".pkgx" the same bytes encrypted under the built-in package pass phrase.
namespace Kavlo {

// One package: it owns its definitions, names new ones uniquely, validates
// them and reads and writes its files. It takes no locks: one thread uses a
// package at a time.
class TZBUserActionPackageDef : public TWeakReferencedObject, public virtual IZBUserActionPackageDef
{
public:
  TZBUserActionPackageDef();

  int GetActionCount() override { return FActions.Count(); }
  IZBUserActionDefPtr GetAction(int index) override { return FActions.Get(index); }
  IZBUserActionDefPtr FindAction(const std::string& name) override;
  IZBUserActionDefPtr FindActionByID(const std::string& id) override;
  IZBUserActionDefPtr NewAction(const std::string& name) override;
  void RemoveAction(const IZBUserActionDefPtr& action) override { FActions.Remove(action); }
  void DeleteAction(int index) override { FActions.Delete(index); }
  int GetPropertySetCount() override { return FPropertySets.Count(); }
  IZBUserPropertySetDefPtr GetPropertySet(int index) override { return FPropertySets.Get(index); }
  IZBUserPropertySetDefPtr FindPropertySetByTypeName(const std::string& typeName) override;
  IZBUserPropertySetDefPtr FindPropertySetByID(const std::string& id) override;
  IZBUserPropertySetDefPtr NewPropertySet(const std::string& typeName) override;
  void RemovePropertySet(const IZBUserPropertySetDefPtr& propertySet) override { FPropertySets.Remove(propertySet); }
  void DeletePropertySet(int index) override { FPropertySets.Delete(index); }
  int GetPropertyPageCount() override { return FPropertyPages.Count(); }
  void RemovePropertyPage(const IZBUserPropPageWithScriptDefPtr& page) override;
  void DeletePropertyPage(int index) override { FPropertyPages.Delete(index); }
  IZBUserPropPageWithScriptDefPtr GetPropertyPage(int index) override { return FPropertyPages.Get(index); }
  IZBUserPropPageWithScriptDefPtr FindPropertyPage(const std::string& name) override
  {
    return FPropertyPages.Find(name);
  }
  IZBUserPropPageWithScriptDefPtr NewPropertyPage(const std::string& name) override;
  void AddPropertyPage(const IZBUserPropPageWithScriptDefPtr& page) override { FPropertyPages.Add(page); }
  IZBUserOptionsDefPtr GetOptions() override { return FOptions; }
  std::int32_t GetPackageVersion() override { return FPackageVersion; }
  void SetPackageVersion(std::int32_t value) override { FPackageVersion = value; }
  std::string GetDescription() override { return FDescription; }
  std::string GetName() override { return FName; }
  void SetDescription(const std::string& value) override { FDescription = value; }
  void SetName(const std::string& value) override { FName = value; }
  std::string GetFileName() override { return FFileName; }
  void SetFileName(const std::string& value) override { FFileName = value; }
  bool GetModified() override { return FModified; }
  void SetModified(bool value) override { FModified = value; }
  void Validate(Platform::TStringList& messages) override;
  bool IsValid() override;
  std::string GetAuthor() override { return FAuthor; }
  std::string GetCopyright() override { return FCopyright; }
  void SetAuthor(const std::string& value) override { FAuthor = value; }
  void SetCopyright(const std::string& value) override { FCopyright = value; }
  void ExchangeActions(const IZBUserActionDefPtr& a, const IZBUserActionDefPtr& b) override { FActions.Exchange(a, b); }
  std::string GetCommonScript(const std::string& language) override;
  void SetCommonScript(const std::string& language, const std::string& text) override;
  Platform::TDateTime GetLastLoaded() override { return FLastLoaded; }
  bool SaveToFile(const std::string& fileName, bool newActionIDs) override;
  bool SaveToStream(Platform::TStream& stream, const std::string& password) override;
  bool LoadFromXMLFile(const std::string& fileName, std::string& errorText, bool includeDisabled,
                       bool checkVersion) override;
  bool LoadFromFile(const std::string& fileName, std::string& errorText) override;
  bool LoadFromStream(Platform::TStream& stream, const std::string& password, std::string& errorText) override;
  bool LoadFromNamedStream(const std::string& fileName, Platform::TStream& stream, const std::string& password,
                           std::string& errorText) override;
  bool GetIsEncrypted() override;
  int GetCommonScriptCount() override { return static_cast<int>(FCommonScripts.size()); }
  std::string GetAssociatedMCX() override { return FAssociatedMCX; }
  void SetAssociatedMCX(const std::string& value) override { FAssociatedMCX = value; }

private:
  // Reads the document into the package; false with the reason when it has
  // no name or, with checkVersion, a version above FPackageVersion. The
  // definitions read carry fileName; those that cannot be read raise.
  bool ReadDocument(const TXmlDocumentPtr& document, const std::string& fileName, bool includeDisabled,
                    bool checkVersion, std::string& errorText);
  void ReadCommonScripts(const Platform::TXmlNode& root);
  // A new document holding the package; saving raises auto-incremented
  // versions and, with newActionIDs, gives every action a new ID.
  TXmlDocumentPtr WriteDocument(bool newActionIDs);
  // Reads a document that succeeded in loading, and keeps fileName.
  bool ReadLoaded(const TXmlDocumentPtr& document, const std::string& fileName, bool includeDisabled, bool checkVersion,
                  std::string& errorText);

  std::map<std::string, std::string> FCommonScripts; // by lower-case language
  TDefList<IZBUserActionDef> FActions;
  TDefList<IZBUserPropPageWithScriptDef> FPropertyPages;
  TDefList<IZBUserPropertySetDef> FPropertySets;
  IZBUserOptionsDefPtr FOptions;
  std::string FName;
  std::string FDescription;
  std::string FFileName;
  bool FModified = false;
  std::string FAuthor;
  std::string FCopyright;
  Platform::TDateTime FLastLoaded = 0;
  std::string FAssociatedMCX;
  std::int32_t FPackageVersion = 80;
};

} // namespace Kavlo
