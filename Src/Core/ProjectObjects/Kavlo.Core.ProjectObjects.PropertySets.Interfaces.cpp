/*
 * Holds the helpers shared by property-set code: access to two container services, the
 * serialize-name rule and the quoted built-in type names.
 */
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Interfaces.h"

#include "Core/Kavlo.Core.IoC.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <algorithm>

namespace Kavlo {

IPropertySetDesignServicePtr TPropertySetServices::DesignService()
{
  return TCoreIoC::Resolve<IPropertySetDesignService>();
}

IZBPropertySetTypeRegistryPtr TPropertySetServices::TypeRegistry()
{
  return TCoreIoC::Resolve<IZBPropertySetTypeRegistry>();
}

std::string PropertySetSerializeName(const std::string& typeName)
{
  std::string name = Platform::Utf8LowerCase(typeName);
  // "My Set.V2" becomes "propertyset.mysetv2". Type names that differ only in case, blanks or dots
  // therefore get the same serialize name.
  std::erase_if(name, [](char c) { return c == ' ' || c == '.'; });
  return "propertyset." + name;
}

bool IsPropertySetSerializeName(std::string_view className)
{
  constexpr std::string_view prefix = "propertyset.";
  // The size must exceed the prefix's 12 characters, so "propertyset." alone is refused; the test
  // also keeps substr within the text.
  return className.size() > prefix.size() && Platform::SameName(className.substr(0, prefix.size()), prefix);
}

std::string GetWin32PropertySetsStrs()
{
  // The quotes keep each name one item when the text is split; without them the blanks would
  // separate its words.
  return "\"Win32 Version Numbers\",\"Win32 Version Info\"";
}

std::string GetDotNetPropertySetStrs()
{
  return "\".Net Assembly Numbers\",\".Net Assembly Info\"";
}

} // namespace Kavlo
