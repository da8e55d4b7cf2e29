#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.PackageDefs.h"

#include <string>

// References to the shared pages of a package.
namespace Kavlo {

// The reference to a shared page that an action holds in its page list until
// the package's shared page of that name takes its place. It keeps only the
// name: everything else a page offers answers nothing and does nothing.
class TZBUserActionPropertyPageProxyDef : public TWeakReferencedObject,
                                          public virtual IZBUserActionPropertyPageProxyDef,
                                          public virtual IZBUserPropPageWithScriptDef
{
public:
  std::string GetName() override { return FName; }
  void SetName(const std::string& value) override { FName = value; }
  // A "propertypage" element with the name and "sharedpageproxy".
  void WriteToXML(const TXmlDocumentPtr& document, const Platform::TXmlNode& parent) override;
  std::string GetXML() override;
  void ReadFromXML(const Platform::TXmlNode& element) override;
  TXmlDocumentPtr GetXMLDocument() override { return nullptr; }
  void Validate(Platform::TStringList&, const std::string&) override {}
  IZBUserActionControlEventDefPtr AddControlEvent(const std::string&, const std::string&, const std::string&) override
  {
    return nullptr;
  }
  IZBUserScriptDefPtr GetReadDataScript() override { return nullptr; }
  IZBUserScriptDefPtr GetWriteDataScript() override { return nullptr; }
  IZBUserScriptDefPtr GetValidateScript() override { return nullptr; }
  int GetControlEventCount() override { return 0; }
  void RemoveControlEvent(const IZBUserActionControlEventDefPtr&) override {}
  void DeleteControlEvent(int) override {}
  IZBUserActionControlEventDefPtr GetControlEvent(int) override { return nullptr; }
  IZBUserActionControlEventDefPtr FindControlEvent(const std::string&) override { return nullptr; }
  void RenameControls(const Platform::TStringList&) override {}
  bool GetIsProxy() override { return true; }
  Platform::TXmlNode GetControlsNode(const TXmlDocumentPtr& document) override;
  void SetControlsXMLSource(const std::string&) override {}
  std::string GetScriptLanguage() override { return "VBScript"; }
  void SetScriptLanguage(const std::string&) override {}
  void ValidateWithOwnLanguage(Platform::TStringList&) override {}

private:
  std::string FName;
};

} // namespace Kavlo
