/*
 * Holds the parameters a script or event takes and the ordered list that owns them for a script.
 * The list hands out shared pointers to its own objects, so a change made through GetParam or
 * FindParam shows in the list at once. Use Clone where independent parameters are needed.
 */
#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.DefList.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.PackageDefs.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <string>

// The parameters of events and scripts, and the parameter list of a script.
namespace Kavlo {

// A named parameter with its direction and the value a run gives it.
class TZBUserActionScriptParamDef : public TWeakReferencedObject, public virtual IZBUserActionScriptParamDef
{
public:
  explicit TZBUserActionScriptParamDef(std::string name = {}, TZBEventParamType paramType = TZBEventParamType::ptIn);

  IZBUserActionScriptParamDefPtr Clone() override;
  std::string GetName() override { return FName; }
  void SetName(const std::string& value) override { FName = value; }
  Platform::Variant GetValue() override { return FValue; }
  void SetValue(const Platform::Variant& value) override { FValue = value; }
  TZBEventParamType GetParamType() override { return FParamType; }
  void SetParamType(TZBEventParamType value) override { FParamType = value; }
  void WriteToXML(const TXmlDocumentPtr& document, const Platform::TXmlNode& parent) override;
  // Takes nothing from the element, so name and type have to be given through the constructor or
  // the setters.
  void ReadFromXML(const Platform::TXmlNode&) override {}

private:
  std::string FName;
  TZBEventParamType FParamType;
  // Clone copies the value, but WriteToXML leaves it out: it belongs to a run and not to the
  // definition.
  Platform::Variant FValue;
};

// The ordered parameters of a script, names compared without regard to case.
class TZBUserActionScriptParamsDef : public TWeakReferencedObject, public virtual IZBUserActionScriptParamsDef
{
public:
  IZBUserActionScriptParamsDefPtr Clone() override;
  int GetCount() override { return FParams.Count(); }
  IZBUserActionScriptParamDefPtr GetParam(int index) override { return FParams.Get(index); }
  IZBUserActionScriptParamDefPtr FindParam(const std::string& name) override { return FParams.Find(name); }
  // Returns the parameter that now bears the name, whether it was new or already there.
  IZBUserActionScriptParamDefPtr AddParam(const std::string& name, TZBEventParamType paramType) override;
  void RemoveParam(const IZBUserActionScriptParamDefPtr& param) override { FParams.Remove(param); }
  // Looks the name up as FindParam does, so the case of the name given here does not matter.
  void RemoveParamByName(const std::string& name) override { FParams.Remove(FParams.Find(name)); }

private:
  TDefList<IZBUserActionScriptParamDef> FParams;
};

} // namespace Kavlo
