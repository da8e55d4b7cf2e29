#pragma once

#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Interfaces.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <string>

// What a designer reaches of file sets: the file sets of the project it has
// open, the filter registry, and what its completion lists show.
namespace Kavlo {

class TClassMeta;

// Process-wide accessors of the file-set services.
class KAVLO_API TCoreFileSets
{
public:
  TCoreFileSets() = delete;

  // The file sets of the project the installed project-object design
  // service names (SetZBProjectObjectDesignServices); an empty list without
  // one.
  static IZBFileSetDesignServicesPtr DesignService();
  // The filter types by name, and the host's editing frames of each.
  static IZBFileSetFilterRegistryPtr FilterRegistry();
};

// What the designer's completion lists show of file sets.
class KAVLO_API TFileSetCodeCompletion
{
public:
  TFileSetCodeCompletion() = delete;

  // True for the file-set class only.
  static bool IsFileSetClass(const TClassMeta& cls);
  // False for the members edited only through the designer's own editors
  // ("BaseDirectory", "PatternList", "ExcludePatternList", "FilterList", in
  // any case).
  static bool ShowInCodeCompletion(const std::string& name);
};

} // namespace Kavlo
