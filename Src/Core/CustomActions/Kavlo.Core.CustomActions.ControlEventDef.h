#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.PackageDefs.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <string>

// A script bound to one event of one control of a property page.
namespace Kavlo {

// The control and event a script is bound to, the parameter names and the
// script, which remembers that it passed the syntax check.
class TZBUserActionControlEventDef : public TWeakReferencedObject, public virtual IZBUserActionControlEventDef
{
public:
  std::string GetControlName() override { return FControlName; }
  std::string GetName() override { return FName; }
  void SetControlName(const std::string& value) override { FControlName = value; }
  void SetName(const std::string& value) override { FName = value; }
  Platform::TStringList& GetParameters() override { return FParameters; }
  std::string GetScript() override { return FScript; }
  void SetScript(const std::string& value) override;
  std::string GetHeader(const std::string& language, const std::string& methodPrefix) override;
  std::string GetFooter(const std::string& language) override;
  void WriteToXML(const TXmlDocumentPtr& document, const Platform::TXmlNode& parent) override;
  void ReadFromXML(const Platform::TXmlNode& element) override;
  // PowerShell scripts pass unchecked.
  void Validate(Platform::TStringList& messages, const std::string& language) override;

private:
  std::string FName;
  std::string FControlName;
  Platform::TStringList FParameters;
  std::string FScript;
  // The script passed the syntax check since it last changed or was read.
  bool FScriptIsValid = false;
};

} // namespace Kavlo
