#pragma once

#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.DesignService.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Interfaces.h"

#include <string>
#include <string_view>
#include <vector>

namespace Kavlo {

// A plain ordered list of file sets.
class TZBFileSetList : public TWeakReferencedObject, public virtual IZBFileSetList, public virtual IZBFileSetListPrivate
{
public:
  // Joins the service container.
  static void RegisterTypes();

  int GetCount() override { return static_cast<int>(FFileSets.size()); }
  IZBFileSetPtr GetFileSet(int index) override;
  IZBFileSetPtr FindFileSet(const std::string& name) override;
  void AddFileSet(const IZBFileSetPtr& fileSet) override { FFileSets.push_back(fileSet); }

private:
  std::vector<IZBFileSetPtr> FFileSets;
};

// The file sets of the project open in the designer, through the design
// service the host installed.
class TZBFileSetDesignServices : public TWeakReferencedObject, public virtual IZBFileSetDesignServices
{
public:
  // Joins the service container.
  static void RegisterTypes();

  IZBFileSetListPtr GetFileSets() override;
};

// Whether two project-object names or categories are equal with ASCII
// letters folded.
bool SameAsciiText(std::string_view a, std::string_view b);

} // namespace Kavlo
