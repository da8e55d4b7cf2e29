#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.PackageDefs.h"

#include <string>

// A named script of an action definition or a property page.
namespace Kavlo {

// A script text with its name, kind and parameters; it remembers that its
// text passed the syntax check until the text changes.
class TZBUserScriptDef : public TWeakReferencedObject, public virtual IZBUserScriptDef
{
public:
  TZBUserScriptDef();
  explicit TZBUserScriptDef(std::string name);
  // Name, text, script type and check result, with a copy of the parameters.
  TZBUserScriptDef(const TZBUserScriptDef& source);
  TZBUserScriptDef& operator=(const TZBUserScriptDef&) = delete;

  IZBUserScriptDefPtr Clone() override;
  std::string GetName() override { return FName; }
  void SetName(const std::string& value) override { FName = value; }
  std::string GetScript() override { return FScript; }
  void SetScript(const std::string& value) override;
  void WriteToXML(const TXmlDocumentPtr& document, const Platform::TXmlNode& parent) override;
  void ReadFromXML(const Platform::TXmlNode& element) override;
  void Validate(Platform::TStringList& messages, const std::string& language) override;
  IZBUserActionScriptParamsDefPtr GetParams() override { return FParams; }
  TZBScriptType GetScriptType() override { return FScriptType; }
  void SetScriptType(TZBScriptType value) override { FScriptType = value; }
  std::string GetHeader(const std::string& language, const std::string& methodPrefix) override;
  std::string GetFooter(const std::string& language) override;

private:
  std::string FScript;
  std::string FName;
  IZBUserActionScriptParamsDefPtr FParams;
  TZBScriptType FScriptType = TZBScriptType::stFunction;
  // The text passed the syntax check since it last changed or was read.
  bool FScriptIsValid = false;
};

} // namespace Kavlo
