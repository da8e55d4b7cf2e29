/*
 * Gathers the file sets of the project open in the designer into an ordered list that is searched
 * by index or by name. GetFileSets resolves an IZBFileSetList from the container and fills it
 * through its IZBFileSetListPrivate side, so the registrations here have to be in place first.
 * SameAsciiText is the shared rule for name lookup and for hiding properties from code completion.
 */
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.List.h"

#include "Core/Kavlo.Core.IoC.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.FileSetObject.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <algorithm>

namespace Kavlo {

bool SameAsciiText(std::string_view a, std::string_view b)
{
  const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
  // The four-iterator form of std::equal also compares lengths, so "Files" does not match
  // "FilesOld".
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return fold(x) == fold(y); });
}

void TZBFileSetList::RegisterTypes()
{
  TCoreIoCRegister::RegisterType<IZBFileSetList, TZBFileSetList>(false);
}

IZBFileSetPtr TZBFileSetList::GetFileSet(int index)
{
  if (index < 0 || index >= GetCount())
    throw Platform::EStringListError("List index out of bounds (" + std::to_string(index) + ")");
  return FFileSets[static_cast<std::size_t>(index)];
}

IZBFileSetPtr TZBFileSetList::FindFileSet(const std::string& name)
{
  // With names that differ only in case the first one added wins. Entries are dereferenced
  // unchecked, so the list must not hold null.
  for (const IZBFileSetPtr& fileSet : FFileSets) {
    if (SameAsciiText(fileSet->Get_Name(), name))
      return fileSet;
  }
  return nullptr;
}

void TZBFileSetDesignServices::RegisterTypes()
{
  TCoreIoCRegister::RegisterType<IZBFileSetDesignServices, TZBFileSetDesignServices>(true);
}

IZBFileSetListPtr TZBFileSetDesignServices::GetFileSets()
{
  const IZBFileSetListPtr result = TCoreIoC::Resolve<IZBFileSetList>();
  const IProjectObjectDesignServicePtr design = ZBProjectObjectDesignServices();
  // Without a design service the caller gets the empty list, not null.
  if (!design)
    return result;
  const auto adder = std::dynamic_pointer_cast<IZBFileSetListPrivate>(result);
  const IProjectObjectListPtr objects = design->GetObjectList("FileSetObject");
  for (int i = 0; adder && objects && i < objects->Get_Count(); ++i)
    if (const auto fileSet = std::dynamic_pointer_cast<IZBFileSet>(objects->ProjectObjects(i)))
      adder->AddFileSet(fileSet);
  return result;
}

IZBFileSetDesignServicesPtr TCoreFileSets::DesignService()
{
  return TCoreIoC::Resolve<IZBFileSetDesignServices>();
}

IZBFileSetFilterRegistryPtr TCoreFileSets::FilterRegistry()
{
  return TCoreIoC::Resolve<IZBFileSetFilterRegistry>();
}

bool TFileSetCodeCompletion::IsFileSetClass(const TClassMeta& cls)
{
  // Compares metadata by address, so a class derived from TZBFileSetObject does not count.
  return &cls == &TZBFileSetObject::ClassMeta();
}

bool TFileSetCodeCompletion::ShowInCodeCompletion(const std::string& name)
{
  for (const char* hidden : {"BaseDirectory", "PatternList", "ExcludePatternList", "FilterList"})
    if (SameAsciiText(name, hidden))
      return false;
  return true;
}

} // namespace Kavlo
