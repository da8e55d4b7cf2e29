/*
 * Declares the event definition, which keeps its name, description and parameter list in memory
 * and hands the simple calls straight to that list. The calls that create parameters or deal with
 * XML have their bodies in the source file. Parameters are shared pointers, so one handed out
 * stays valid after it is removed here.
 */
#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.DefList.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.PackageDefs.h"

#include <string>

// An event an action definition declares, with its parameters.
namespace Kavlo {

// An event with its ordered parameters, whose names are unique without
// regard to case.
class TZBUserActionEventDef : public TWeakReferencedObject, public virtual IZBUserActionEventDef
{
public:
  std::string GetName() override { return FName; }
  // Takes any text, even blank or with spaces; such a name is noticed only when Validate is
  // called.
  void SetName(const std::string& value) override { FName = value; }
  std::string GetDescription() override { return FEventDescription; }
  void SetDescription(const std::string& value) override { FEventDescription = value; }
  int GetParameterCount() override { return FParameters.Count(); }
  IZBUserActionScriptParamDefPtr GetParameter(int index) override { return FParameters.Get(index); }
  IZBUserActionScriptParamDefPtr FindParameter(const std::string& name) override { return FParameters.Find(name); }
  IZBUserActionScriptParamDefPtr AddParameter(const std::string& name, TZBEventParamType paramType) override;
  IZBUserActionScriptParamDefPtr InsertParameter(const IZBUserActionScriptParamDefPtr& before, const std::string& name,
                                                 TZBEventParamType paramType) override;
  void MoveParameter(const IZBUserActionScriptParamDefPtr& param, int index) override;
  // Deletes by position, whereas RemoveParameter takes the parameter object itself.
  void DeleteParameter(int index) override { FParameters.Delete(index); }
  void RemoveParameter(const IZBUserActionScriptParamDefPtr& param) override { FParameters.Remove(param); }
  int IndexOfParameter(const IZBUserActionScriptParamDefPtr& param) override { return FParameters.IndexOf(param); }
  void ClearParameters() override { FParameters.Clear(); }
  void WriteToXML(const TXmlDocumentPtr& document, const Platform::TXmlNode& parent) override;
  std::string GetXML() override;
  void ReadFromXML(const Platform::TXmlNode& element) override;
  // Adds its findings to messages and leaves what is already there, so one list can gather the
  // results of several definitions.
  void Validate(Platform::TStringList& messages) override;

private:
  // A new parameter; raises "Parameter : <name> - already exists!" for a name taken.
  IZBUserActionScriptParamDefPtr NewParameter(const std::string& name, TZBEventParamType paramType);

  // The order here is the order in which WriteToXML writes the parameters, so moving one changes
  // the stored definition.
  TDefList<IZBUserActionScriptParamDef> FParameters;
  std::string FName;
  std::string FEventDescription;
};

} // namespace Kavlo
