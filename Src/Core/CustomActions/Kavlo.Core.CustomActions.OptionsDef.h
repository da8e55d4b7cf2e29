/*
 * Keeps the description of one options page as two ordered lists, for properties and for pages,
 * beside a set of plain values. Calls on the lists are passed straight to them, so what happens
 * with an unknown name or a bad index is decided by the list classes. A package definition owns
 * one such object and passes its own validating, writing and reading on to it.
 * TZBUserOptionsObject later takes the title, the category and the properties from it to build the
 * live options.
 */
#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.DefList.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.PropertyDef.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.PackageDefs.h"

#include <cstdint>
#include <string>

// The options page of a package: where its values live in the option store,
// the option properties and the pages that edit them.
namespace Kavlo {

// The options page definition; a new one has a GUID of its own and the
// machine store as location.
class TZBUserOptionsDef : public TWeakReferencedObject, public virtual IZBUserOptionsDef
{
public:
  TZBUserOptionsDef();

  int GetPropertyCount() override { return FProperties.Count(); }
  void RemoveProperty(const IZBUserActionPropertyDefPtr& property) override { FProperties.Remove(property); }
  void DeleteProperty(int index) override { FProperties.Delete(index); }
  IZBUserActionPropertyDefPtr GetProperty(int index) override { return FProperties.Get(index); }
  // TZBUserOptionsObject tests the result for null before it asks for the encrypted mark, so there
  // an unknown name counts as not encrypted.
  IZBUserActionPropertyDefPtr FindProperty(const std::string& name) override { return FProperties.Find(name); }
  IZBUserActionPropertyDefPtr NewProperty(const std::string& name, TZBUserActionPropertyType propertyType,
                                          bool required) override
  {
    return FProperties.New(name, propertyType, required);
  }
  void AddProperty(const IZBUserActionPropertyDefPtr& property) override { FProperties.Add(property); }
  // The place matters beyond the editor: TZBUserOptionsObject adds its store properties in the
  // index order of this list.
  IZBUserActionPropertyDefPtr InsertProperty(const IZBUserActionPropertyDefPtr& before, const std::string& name,
                                             TZBUserActionPropertyType propertyType, bool required) override
  {
    return FProperties.InsertNew(before, name, propertyType, required);
  }
  int IndexOfProperty(const IZBUserActionPropertyDefPtr& property) override { return FProperties.IndexOf(property); }
  std::string GetSearchKeyWords() override { return FSearchKeyWords; }
  void SetSearchKeyWords(const std::string& value) override { FSearchKeyWords = value; }
  int GetOptionPageCount() override { return FOptionPages.Count(); }
  // Gives no result, so a caller that must know whether the page was listed has to look for it
  // first.
  void RemoveOptionPage(const IZBUserPropPageWithScriptDefPtr& page) override { FOptionPages.Remove(page); }
  void DeleteOptionPage(int index) override { FOptionPages.Delete(index); }
  IZBUserPropPageWithScriptDefPtr GetOptionPage(int index) override { return FOptionPages.Get(index); }
  IZBUserPropPageWithScriptDefPtr FindOptionPage(const std::string& name) override { return FOptionPages.Find(name); }
  IZBUserPropPageWithScriptDefPtr NewOptionPage(const std::string& name) override;
  void AddOptionPage(const IZBUserPropPageWithScriptDefPtr& page) override { FOptionPages.Add(page); }
  void WriteToXML(const TXmlDocumentPtr& document, const Platform::TXmlNode& parent) override;
  // The package passes whatever its search for the options child gives, so the element can be an
  // empty node when a package file has none.
  void ReadFromXML(const Platform::TXmlNode& element) override;
  // Adds to the caller's list. The package counts as valid only while that list stays empty, so a
  // mere hint added here would make the whole package invalid.
  void Validate(Platform::TStringList& messages) override;
  void ExchangeProperties(const IZBUserActionPropertyDefPtr& a, const IZBUserActionPropertyDefPtr& b) override
  {
    FProperties.Exchange(a, b);
  }
  void ExchangeOptionPages(const IZBUserPropPageWithScriptDefPtr& a, const IZBUserPropPageWithScriptDefPtr& b) override
  {
    FOptionPages.Exchange(a, b);
  }
  std::string GetGUID() override { return FOptionGUID; }
  std::string GetTitle() override { return FOptionTitle; }
  void SetGUID(const std::string& value) override { FOptionGUID = value; }
  // The title is also the key of the stored values. After a change from "Tools" to "Build Tools",
  // an options object set up from this definition looks under "Build Tools" and does not find what
  // was saved under "Tools".
  void SetTitle(const std::string& value) override { FOptionTitle = value; }
  std::string GetCategory() override { return FCategory; }
  void SetCategory(const std::string& value) override { FCategory = value; }
  std::string GetOptionsKeyName() override { return FOptionsKeyName; }
  void SetOptionsKeyName(const std::string& value) override { FOptionsKeyName = value; }
  TZBOptionsSaveLocation GetOptionsLocation() override { return FOptionsLocation; }
  void SetOptionsLocation(TZBOptionsSaveLocation value) override { FOptionsLocation = value; }
  std::string GetIconString() override { return FIconString; }
  void SetIconString(const std::string& value) override { FIconString = value; }
  std::int32_t GetOptionsFrameHelpTopic() override { return FOptionsFrameHelpTopic; }
  void SetOptionsFrameHelpTopic(std::int32_t value) override { FOptionsFrameHelpTopic = value; }
  void NewGUID() override;

private:
  TPropertyDefList FProperties;
  TDefList<IZBUserPropPageWithScriptDef> FOptionPages;
  std::string FOptionGUID;
  // Because the title serves as the store key, two definitions left at this default give their
  // options objects the same key.
  std::string FOptionTitle = "Options Title";
  std::string FCategory;
  std::string FIconString;
  std::string FOptionsKeyName;
  TZBOptionsSaveLocation FOptionsLocation = TZBOptionsSaveLocation::olMachine;
  std::int32_t FOptionsFrameHelpTopic = 0;
  std::string FSearchKeyWords;
};

} // namespace Kavlo
