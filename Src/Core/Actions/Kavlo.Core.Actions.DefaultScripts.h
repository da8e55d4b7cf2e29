#pragma once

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

class TZBDefaultActionScriptProvider
{
public:
  // Raises "Error loading DefaultActionScripts.xml : " + the parser's reason.
  explicit TZBDefaultActionScriptProvider(const std::string& fileName);

  // The default text, or "" when the file has none.
  std::string GetDefaultScript(const std::string& language, const std::string& actionType,
                               const std::string& scriptName);

private:
  std::shared_ptr<Platform::TXmlDocument> FDocument;
};

// The process-wide provider over the file beside the host program, made on
// first use; a failed load raises, and the next call tries again.
std::shared_ptr<TZBDefaultActionScriptProvider> ZBDefaultActionScriptProvider();

} // namespace Kavlo
