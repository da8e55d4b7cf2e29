/*
 * The class keeps an action definition in memory as plain fields and four lists, holding
 * properties, events, property pages and scripts. Many members read or assign a field or pass the
 * call on to one of the lists, so a setter with an inline body stores what it is given without
 * checking it. Checking is a separate step: Validate takes a message list from the caller.
 * ReadFromXML and WriteToXML move the definition between this state and an XML element, and a
 * definition that has just been constructed starts from the defaults given beside the fields.
 */
#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.DefList.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.PropertyDef.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.PackageDefs.h"

#include <cstdint>
#include <string>

// One user-defined action type: its identity, how it is carried out, what
// it shows, and the named scripts of script-based kinds.
namespace Kavlo {

// An action type as its package defines it; its serialize-as name is the
// one project files store its actions under.
class TZBUserActionDef : public TWeakReferencedObject, public virtual ISerializeAs, public virtual IZBUserActionDef
{
public:
  // fileName: the package file the definition belongs to.
  explicit TZBUserActionDef(std::string fileName = {});

  // The class declares no setter for the file name; a caller supplies it through the constructor.
  std::string GetFileName() override { return FFileName; }
  std::string GetActionName() override { return FActionName; }
  void SetActionName(const std::string& value) override { FActionName = value; }
  std::string GetProgID() override { return FProgID; }
  void SetProgID(const std::string& value) override { FProgID = value; }
  std::string GetAssembly() override { return FAssembly; }
  void SetAssembly(const std::string& value) override { FAssembly = value; }
  std::string GetCategory() override { return FCategory; }
  void SetCategory(const std::string& value) override { FCategory = value; }
  std::string GetSerializeAs() override { return FSerializeAs; }
  void SetSerializeAs(const std::string& value) override { FSerializeAs = value; }
  std::int32_t GetCodePage() override { return FCodePage; }
  void SetCodePage(std::int32_t value) override { FCodePage = value; }
  std::string GetIconString() override { return FIconString; }
  void SetIconString(const std::string& value) override { FIconString = value; }
  std::string GetQuickHelpFilename() override { return FQuickHelpFilename; }
  void SetQuickHelpFilename(const std::string& value) override { FQuickHelpFilename = value; }
  std::int32_t GetHelpTopicID() override { return FHelpTopicID; }
  void SetHelpTopicID(std::int32_t value) override { FHelpTopicID = value; }
  std::string GetSearchKeyWords() override { return FSearchKeyWords; }
  void SetSearchKeyWords(const std::string& value) override { FSearchKeyWords = value; }
  std::string GetActionDescription() override { return FActionDescription; }
  void SetActionDescription(const std::string& value) override { FActionDescription = value; }
  std::string GetActionID() override { return FActionID; }
  void SetActionID(const std::string& value) override { FActionID = value; }
  TZBUserActionImplType GetActionImplType() override { return FActionImplType; }
  // The kind and the base type have setters of their own, and both fields start with a value, so
  // code that builds another sort of action must set them explicitly.
  void SetActionImplType(TZBUserActionImplType value) override;
  TZBUserActionBaseType GetBaseType() override { return FBaseType; }
  void SetBaseType(TZBUserActionBaseType value) override;
  std::int32_t GetActionVersion() override { return FActionVersion; }
  void SetActionVersion(std::int32_t value) override { FActionVersion = value; }

  // The property calls go straight to FProperties, so that list decides what happens on an index
  // out of range, a null pointer or an unknown name.
  int GetPropertyCount() override { return FProperties.Count(); }
  void RemoveProperty(const IZBUserActionPropertyDefPtr& property) override { FProperties.Remove(property); }
  void DeleteProperty(int index) override { FProperties.Delete(index); }
  IZBUserActionPropertyDefPtr GetProperty(int index) override { return FProperties.Get(index); }
  IZBUserActionPropertyDefPtr FindProperty(const std::string& name) override { return FProperties.Find(name); }
  // NewProperty takes the parts of a property and returns a definition, whereas AddProperty takes
  // a definition that the caller already holds.
  IZBUserActionPropertyDefPtr NewProperty(const std::string& name, TZBUserActionPropertyType propertyType,
                                          bool required) override;
  void AddProperty(const IZBUserActionPropertyDefPtr& property) override { FProperties.Add(property); }
  // The position is given as an existing definition and not as an index, so a caller need not look
  // up an index that may shift after a removal.
  IZBUserActionPropertyDefPtr InsertProperty(const IZBUserActionPropertyDefPtr& before, const std::string& name,
                                             TZBUserActionPropertyType propertyType, bool required) override;
  int IndexOfProperty(const IZBUserActionPropertyDefPtr& property) override { return FProperties.IndexOf(property); }
  std::string GetDescriptionFormat() override { return FDescriptionFormat; }
  void SetDescriptionFormat(const std::string& value) override { FDescriptionFormat = value; }
  std::string GetFormattedDescription() override;

  // The event calls mirror the property calls, but an event is created from its name alone, with
  // no type or required flag.
  int GetEventCount() override { return FEvents.Count(); }
  void RemoveEvent(const IZBUserActionEventDefPtr& event) override { FEvents.Remove(event); }
  void DeleteEvent(int index) override { FEvents.Delete(index); }
  IZBUserActionEventDefPtr GetEvent(int index) override { return FEvents.Get(index); }
  IZBUserActionEventDefPtr FindEvent(const std::string& name) override { return FEvents.Find(name); }
  IZBUserActionEventDefPtr NewEvent(const std::string& name) override;
  void AddEvent(const IZBUserActionEventDefPtr& event) override { FEvents.Add(event); }
  IZBUserActionEventDefPtr InsertEvent(const IZBUserActionEventDefPtr& before, const std::string& name) override;
  int IndexOfEvent(const IZBUserActionEventDefPtr& event) override { return FEvents.IndexOf(event); }

  // Pages can be added, removed and exchanged, but this class declares no insert or index lookup
  // for them, so ExchangePropertyPages is the call for changing the order of two existing pages.
  int GetPropertyPageCount() override { return FPropertyPages.Count(); }
  void RemovePropertyPage(const IZBUserActionPropertyPageDefPtr& page) override { FPropertyPages.Remove(page); }
  void DeletePropertyPage(int index) override { FPropertyPages.Delete(index); }
  IZBUserActionPropertyPageDefPtr GetPropertyPage(int index) override { return FPropertyPages.Get(index); }
  IZBUserActionPropertyPageDefPtr FindPropertyPage(const std::string& name) override
  {
    return FPropertyPages.Find(name);
  }
  std::string GetPropertyPageFactory() override { return FPropertyPageFactory; }
  void SetPropertyPageFactory(const std::string& value) override { FPropertyPageFactory = value; }
  IZBUserActionPropertyPageDefPtr NewPropertyPage(const std::string& name) override;
  // The result is the page type that has a script, not the general page type that NewPropertyPage
  // returns.
  IZBUserPropPageWithScriptDefPtr NewSharedPageProxy(const std::string& name) override;
  // The class has no field for its package, so the caller must hand in the package to resolve
  // against.
  void ResolveSharedPages(const IZBUserActionPackageDefPtr& package) override;
  void AddPropertyPage(const IZBUserActionPropertyPageDefPtr& page) override { FPropertyPages.Add(page); }

  void WriteToXML(const TXmlDocumentPtr& document, const Platform::TXmlNode& parent) override;
  void ReadFromXML(const Platform::TXmlNode& element) override;
  std::string GetXML() override;
  // There is no return value; the caller has to look in the message list to learn the outcome, and
  // can pass the same list to several definitions to gather their messages together.
  void Validate(Platform::TStringList& messages) override;

  // Scripts can be read, looked up and reset from outside, but there is no public call here that
  // adds, removes or reorders one. FScripts is thus maintained by the class itself.
  IZBUserScriptDefPtr GetScript(int index) override { return FScripts.Get(index); }
  IZBUserScriptDefPtr FindScript(const std::string& name, bool copy) override;
  int GetScriptCount() override { return FScripts.Count(); }
  std::string GetCommonScript() override;
  void ResetScripts() override;
  std::string GetAuthor() override { return FAuthor; }
  std::string GetCopyright() override { return FCopyright; }
  void SetAuthor(const std::string& value) override { FAuthor = value; }
  void SetCopyright(const std::string& value) override { FCopyright = value; }
  std::string GetScriptLanguage() override { return FScriptLanguage; }
  void SetScriptLanguage(const std::string& value) override { FScriptLanguage = value; }
  // The user interface language has its own field, which starts empty, while FScriptLanguage
  // starts as JavaScript. Keep the two apart when changing either.
  std::string GetUIScriptLanguage() override;
  void SetUIScriptLanguage(const std::string& value) override;
  void SetAutoIncVer(bool value) override { FAutoIncVer = value; }
  bool GetAutoIncVer() override { return FAutoIncVer; }
  void NewActionID() override;
  // The exchange calls name both entries by pointer, so callers need no indexes to swap two
  // neighbours.
  void ExchangeProperties(const IZBUserActionPropertyDefPtr& a, const IZBUserActionPropertyDefPtr& b) override
  {
    FProperties.Exchange(a, b);
  }
  void ExchangeEvents(const IZBUserActionEventDefPtr& a, const IZBUserActionEventDefPtr& b) override
  {
    FEvents.Exchange(a, b);
  }
  void ExchangePropertyPages(const IZBUserActionPropertyPageDefPtr& a,
                             const IZBUserActionPropertyPageDefPtr& b) override
  {
    FPropertyPages.Exchange(a, b);
  }
  bool GetEnabled() override { return FEnabled; }
  void SetEnabled(bool value) override { FEnabled = value; }

private:
  // This is const, so asking for the kind cannot change the definition.
  bool IsScriptKind() const;
  void ReadAttributes(const Platform::TXmlNode& element);
  void ReadScripts(const Platform::TXmlNode& element);
  // This takes the same sort of message list as Validate, so its findings can join the others in
  // one list.
  void ValidateDescriptionFormat(Platform::TStringList& messages);

  // The serialize-as name is stored apart from the action name, so changing the display name
  // through SetActionName leaves it as it was.
  std::string FSerializeAs;
  std::int32_t FCodePage = 1;
  // Properties have a list type of their own, while events, pages and scripts share the TDefList
  // template; a change to that template reaches all three.
  TPropertyDefList FProperties;
  TDefList<IZBUserActionEventDef> FEvents;
  TDefList<IZBUserActionPropertyPageDef> FPropertyPages;
  TDefList<IZBUserScriptDef> FScripts;
  // A new definition starts as a .NET action with the standard base type until a setter or a read
  // changes that.
  TZBUserActionImplType FActionImplType = TZBUserActionImplType::atDotNet;
  TZBUserActionBaseType FBaseType = TZBUserActionBaseType::StandardAction;
  std::string FActionName;
  std::string FActionID;
  // The version starts at 0, and FAutoIncVer is off by default.
  std::int32_t FActionVersion = 0;
  std::string FActionDescription;
  std::string FFileName;
  std::string FProgID;
  std::string FIconString;
  std::string FAuthor;
  std::string FCopyright;
  std::string FAssembly;
  std::string FCategory;
  bool FAutoIncVer = false;
  std::string FQuickHelpFilename;
  std::int32_t FHelpTopicID = 0;
  std::string FPropertyPageFactory;
  // The default is a placeholder in braces, not finished text; SetDescriptionFormat stores a
  // replacement unchecked, and GetFormattedDescription is the call that returns the formatted
  // text.
  std::string FDescriptionFormat = "{Action Name}";
  // Definitions are enabled by default, so one that should be off must be switched off explicitly.
  bool FEnabled = true;
  std::string FSearchKeyWords;
  std::string FScriptLanguage = "JavaScript";
  std::string FUIScriptLanguage;
};

} // namespace Kavlo
