/*
 * Looks up default script texts in an XML document that the constructor loads once and keeps for
 * later lookups. Three nested searches narrow from language to action type to script name, and the
 * CDATA text of the match is returned. The function at the bottom shares one instance, built under
 * a lock.
 */
#include "Core/Actions/Kavlo.Core.Actions.DefaultScripts.h"

#include "Core/Utils/System/Kavlo.Core.Utils.System.ProductFiles.h"
#include "Platform/Services/Kavlo.Platform.Services.Xml.h"

#include <mutex>

namespace Kavlo {

namespace {

using Platform::TXmlNode;
using Platform::TXmlNodeType;

// The first child element of that name whose attribute has exactly that value.
template <class F>
TXmlNode FindChild(const TXmlNode& parent, const char* element, const char* attribute, const std::string& value,
                   const F& accept)
{
  // An empty answer from accept does not end the search; the loop moves on to the next sibling. If
  // two "scripts" elements carry the same language and the first lacks the wanted action, the
  // second is searched as well.
  for (const TXmlNode& child : parent.ChildNodes())
    if (child.NodeType() == TXmlNodeType::Element && child.NodeName() == element &&
        child.GetAttribute(attribute) == value)
      if (TXmlNode found = accept(child))
        return found;
  return {};
}

} // namespace

TZBDefaultActionScriptProvider::TZBDefaultActionScriptProvider(const std::string& fileName)
  : FDocument(Platform::TXmlDocument::Create())
{
  if (!FDocument->Load(fileName))
    throw Exception("Error loading DefaultActionScripts.xml : " + FDocument->ParseError().Reason);
}

std::string TZBDefaultActionScriptProvider::GetDefaultScript(const std::string& language, const std::string& actionType,
                                                             const std::string& scriptName)
{
  const TXmlNode root = FDocument->DocumentElement();
  if (!root || root.NodeName() != "defaultscripts")
    return {};
  // The first script element in document order that matches all three.
  const TXmlNode script = FindChild(root, "scripts", "language", language, [&](const TXmlNode& scripts) {
    return FindChild(scripts, "action", "type", actionType, [&](const TXmlNode& action) {
      return FindChild(action, "script", "name", scriptName, [](const TXmlNode& found) { return found; });
    });
  });
  if (!script)
    return {};
  // Plain text in the element is passed over, so a script written without CDATA yields the empty
  // string.
  for (const TXmlNode& child : script.ChildNodes())
    if (child.NodeType() == TXmlNodeType::CDataSection)
      return child.NodeValue();
  return {};
}

std::shared_ptr<TZBDefaultActionScriptProvider> ZBDefaultActionScriptProvider()
{
  static std::mutex lock;
  static std::shared_ptr<TZBDefaultActionScriptProvider> provider;
  // Covers both the test and the load, so two first callers cannot each parse the file.
  std::lock_guard guard(lock);
  if (!provider)
    provider = std::make_shared<TZBDefaultActionScriptProvider>(FindProductDataFile("DefaultActionScripts.xml"));
  return provider;
}

} // namespace Kavlo
