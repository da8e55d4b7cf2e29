/*
 * Holds one property-set type in memory: its ID, type name, description, package file name and
 * list of properties. The property methods pass straight through to FProperties, which therefore
 * decides how a bad index, an unknown name or a null property is treated. The plain setters store
 * what they are given without checking it; Validate is the separate step that reports blank
 * values.
 */
#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.PropertyDef.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.PackageDefs.h"

#include <string>

// A property-set type declared by a package: a type name, an ID and the
// properties every set of the type has.
namespace Kavlo {

// A property-set type; a new one has a GUID as ID and a type name asking to
// be renamed.
class TZBUserPropertySetDef : public TWeakReferencedObject, public virtual IZBUserPropertySetDef
{
public:
  // fileName: the package file the type belongs to.
  explicit TZBUserPropertySetDef(std::string fileName = {});

  int GetPropertyCount() override { return FProperties.Count(); }
  void RemoveProperty(const IZBUserActionPropertyDefPtr& property) override { FProperties.Remove(property); }
  void DeleteProperty(int index) override { FProperties.Delete(index); }
  IZBUserActionPropertyDefPtr GetProperty(int index) override { return FProperties.Get(index); }
  IZBUserActionPropertyDefPtr FindProperty(const std::string& name) override { return FProperties.Find(name); }
  IZBUserActionPropertyDefPtr NewProperty(const std::string& name, TZBUserActionPropertyType propertyType,
                                          bool required) override
  {
    return FProperties.New(name, propertyType, required);
  }
  void AddProperty(const IZBUserActionPropertyDefPtr& property) override { FProperties.Add(property); }
  IZBUserActionPropertyDefPtr InsertProperty(const IZBUserActionPropertyDefPtr& before, const std::string& name,
                                             TZBUserActionPropertyType propertyType, bool required) override
  {
    return FProperties.InsertNew(before, name, propertyType, required);
  }
  int IndexOfProperty(const IZBUserActionPropertyDefPtr& property) override { return FProperties.IndexOf(property); }
  std::string GetID() override { return FGUID; }
  // Takes any text, even an empty one, which Validate then reports as a blank ID.
  void SetID(const std::string& value) override { FGUID = value; }
  void NewID() override;
  std::string GetTypeName() override { return FTypeName; }
  void SetTypeName(const std::string& value) override { FTypeName = value; }
  std::string GetFileName() override { return FFileName; }
  std::string GetDescription() override { return FDescription; }
  void SetDescription(const std::string& value) override { FDescription = value; }
  // Worked out from FTypeName at each call, so SetTypeName changes the serialize name as well.
  std::string GetSerializeName() override;
  void WriteToXML(const TXmlDocumentPtr& document, const Platform::TXmlNode& parent) override;
  void ReadFromXML(const Platform::TXmlNode& element) override;
  std::string GetXML() override;
  void Validate(Platform::TStringList& messages) override;
  void ClearProperties() override { FProperties.Clear(); }

private:
  std::string FGUID;
  // The default is not blank, so a type nobody has renamed passes the blank-name test of Validate.
  std::string FTypeName = "New Property Set - Rename Me!";
  std::string FDescription;
  TPropertyDefList FProperties;
  // Set by the constructor alone: there is no setter, and WriteToXML does not save it, so a
  // definition read from XML keeps the file name it was constructed with.
  std::string FFileName;
};

} // namespace Kavlo
