#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.DefList.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.PackageDefs.h"

#include <string>
#include <vector>

// Property pages: an action's own page, a page with a script language of
// its own (the options' pages) and a page shared by the actions of a package.
namespace Kavlo {

// A page of one action; its scripts take the action, the page and the
// properties, and run in the action's page-script language.
class TZBUserActionPropertyPageDef : public TWeakReferencedObject, public virtual IZBUserActionPropertyPageDef
{
public:
  TZBUserActionPropertyPageDef();

  std::string GetName() override { return FName; }
  void SetName(const std::string& value) override { FName = value; }
  void WriteToXML(const TXmlDocumentPtr& document, const Platform::TXmlNode& parent) override;
  std::string GetXML() override;
  // A page element without "controls" keeps the page's controls.
  void ReadFromXML(const Platform::TXmlNode& element) override;
  TXmlDocumentPtr GetXMLDocument() override;
  void Validate(Platform::TStringList& messages, const std::string& language) override;
  IZBUserActionControlEventDefPtr AddControlEvent(const std::string& controlName, const std::string& eventName,
                                                  const std::string& params) override;
  IZBUserScriptDefPtr GetReadDataScript() override { return FReadDataScript; }
  IZBUserScriptDefPtr GetWriteDataScript() override { return FWriteDataScript; }
  IZBUserScriptDefPtr GetValidateScript() override { return FValidateScript; }
  int GetControlEventCount() override { return FControlEvents.Count(); }
  void RemoveControlEvent(const IZBUserActionControlEventDefPtr& controlEvent) override;
  void DeleteControlEvent(int index) override { FControlEvents.Delete(index); }
  IZBUserActionControlEventDefPtr GetControlEvent(int index) override { return FControlEvents.Get(index); }
  IZBUserActionControlEventDefPtr FindControlEvent(const std::string& eventName) override;
  void RenameControls(const Platform::TStringList& renames) override;
  bool GetIsProxy() override { return false; }
  Platform::TXmlNode GetControlsNode(const TXmlDocumentPtr& document) override;
  void SetControlsXMLSource(const std::string& value) override;

protected:
  // The three scripts take these parameters, in order.
  explicit TZBUserActionPropertyPageDef(const std::vector<std::string>& scriptParams);
  // Adds attributes of a derived page right after "name".
  virtual void WriteAttributes(Platform::TXmlNode&) {}

private:
  std::string FName;
  TDefList<IZBUserActionControlEventDef> FControlEvents;
  IZBUserScriptDefPtr FReadDataScript;
  IZBUserScriptDefPtr FWriteDataScript;
  IZBUserScriptDefPtr FValidateScript;
  // Well-formed XML whose root is "controls".
  std::string FControlsXMLSource = "<controls/>";
};

// A page whose scripts take the page and the properties and run in the
// page's own language, whatever language it is validated with.
class TZBUserActionPropertyPageWithScriptDef : public TZBUserActionPropertyPageDef,
                                               public virtual IZBUserPropPageWithScriptDef
{
public:
  TZBUserActionPropertyPageWithScriptDef();

  void ReadFromXML(const Platform::TXmlNode& element) override;
  void Validate(Platform::TStringList& messages, const std::string& language) override;
  std::string GetScriptLanguage() override { return FScriptLanguage; }
  void SetScriptLanguage(const std::string& value) override { FScriptLanguage = value; }
  void ValidateWithOwnLanguage(Platform::TStringList& messages) override;

protected:
  explicit TZBUserActionPropertyPageWithScriptDef(const std::vector<std::string>& scriptParams);
  void WriteAttributes(Platform::TXmlNode& element) override;

private:
  std::string FScriptLanguage = "JavaScript";
};

// A page declared once for the actions of a package; its scripts also take
// the action.
class TZBUserSharedPropertyPage : public TZBUserActionPropertyPageWithScriptDef,
                                  public virtual IZBUserSharedPropertyPage
{
public:
  TZBUserSharedPropertyPage();
};

} // namespace Kavlo
