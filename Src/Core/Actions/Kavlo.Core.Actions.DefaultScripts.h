#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"

#include <memory>
#include <string>

namespace Kavlo::Platform {
class TXmlDocument;
}

// Default texts of event scripts for package-defined actions, read from
// "DefaultActionScripts.xml" beside the host program:
// defaultscripts / scripts[language] / action[type] / script[name], the text
// in the script element's first CDATA section.
namespace Kavlo {

class IZBDefaultActionScriptProvider : public virtual IInterface
{
public:
  // The default text, or "" when the file has none.
  virtual std::string GetDefaultScript(const std::string& language, const std::string& actionType,
                                       const std::string& scriptName) = 0;
};

using IZBDefaultActionScriptProviderPtr = std::shared_ptr<IZBDefaultActionScriptProvider>;

class TZBDefaultActionScriptProvider : public TWeakReferencedObject, public virtual IZBDefaultActionScriptProvider
{
public:
  // Raises "Error loading DefaultActionScripts.xml : " + the parser's reason.
  explicit TZBDefaultActionScriptProvider(const std::string& fileName);

  std::string GetDefaultScript(const std::string& language, const std::string& actionType,
                               const std::string& scriptName) override;

private:
  std::shared_ptr<Platform::TXmlDocument> FDocument;
};

// The process-wide provider over the file beside the host program, made on
// first use; a failed load raises, and the next call tries again.
IZBDefaultActionScriptProviderPtr ZBDefaultActionScriptProvider();

} // namespace Kavlo
