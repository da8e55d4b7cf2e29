/*
 * Gives scripts, custom actions and the engine their views of a project's file sets.
 * TZBFileSetServiceImpl::CombinedFileSets gathers them from the project-object lists anew at each
 * call, and the lookups by name and by index search that fresh result, so an index holds only as
 * long as the lists stay unchanged. The script side gets the objects inside wrappers, while
 * TZBFileSetAPIImpl passes on the objects themselves. Script calls arrive as numbers at
 * InvokeMethodOrGet or InvokePropertyPut, which check the argument count where arguments are
 * needed and then call the typed methods. Acquiring goes through the weakly held project-object
 * service, and ReleaseFileSet has to end it.
 */
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Service.h"

#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.List.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Service.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <iterator>

namespace Kavlo {

using Platform::TDispMemberKind;

namespace {

// Selects the entries in CombinedFileSets and is also the category under which AquireFileSetByName
// asks for the lock, so both must go on using the same text.
const std::string FileSetCategory = "FileSetObject";

// Has to run before params is indexed, because a span's operator[] does not report a missing
// element. Surplus arguments are accepted: with count 1, three arguments pass and none raises.
void CheckArguments(std::span<const Platform::Variant> params, std::size_t count)
{
  if (params.size() < count)
    throw Exception("Expected " + std::to_string(count) + " arguments, got " + std::to_string(params.size()));
}

// The ordinal in the low byte of value; raises when the type has no such value.
template <class E>
E OrdinalOf(int value, E last, const char* what)
{
  // Higher bytes are dropped before the check: 257 (0x101) becomes ordinal 1, and -1 becomes 255.
  // The message still shows the value as it was passed.
  const int ordinal = value & 0xFF;
  // Only the upper end is tested, so E's values must run from 0 to last without gaps for the cast
  // to give a named value.
  if (ordinal > static_cast<int>(last))
    throw Exception("Invalid " + std::string(what) + " : " + std::to_string(value));
  return static_cast<E>(ordinal);
}

// Null stays null, so callers can test the wrapper instead of the file set. Each call makes a new
// wrapper: two lookups of one file set give different pointers, and identity has to be compared
// through FileSet().
IFileSetPtr Wrap(const IZBFileSetPtr& fileSet)
{
  return fileSet ? std::make_shared<TZBFileSetWrapperImpl>(fileSet) : nullptr;
}

} // namespace

// The wrapper

std::string TZBFileSetWrapperImpl::GetFileListEx(int quoteType, int separatorType)
{
  // Both ordinals are checked before the file set builds its list. When both are out of range, the
  // language leaves open which of them the exception names.
  return FFileSet->GetFileListAsString(OrdinalOf(quoteType, TFileSetQuoteType::qtNone, "quote type"),
                                       OrdinalOf(separatorType, TFileSetSepType::spNone, "separator type"));
}

void TZBFileSetWrapperImpl::Set_OutputSeparatorType(int value)
{
  // A bad value raises before the setter is called, so the former separator stays. The setting
  // belongs to the file set and is seen through its other wrappers too.
  FFileSet->SetOutputSeparator(OrdinalOf(value, TFileSetSepType::spNone, "separator type"));
}

void TZBFileSetWrapperImpl::Set_OutputQuoteType(int value)
{
  FFileSet->SetOutputQuoting(OrdinalOf(value, TFileSetQuoteType::qtNone, "quote type"));
}

namespace {

// The table below ties these numbers to names and the two Invoke methods switch on them. A new
// member needs a table entry and a case; without the case its call returns false.
enum class TFileSetWrapperMember : Platform::DISPID {
  Refresh = 201,
  ExpandedBaseDirectory = 202,
  GetFileListEx = 203,
  GetTotalSize = 204,
  GetFileList = 205,
  OutputSeparatorType = 206,
  OutputQuoteType = 207,
  Name = 208,
  Count = 209,
  FileName = 210,
  IsEmpty = 211,
};

constexpr Platform::TScriptMember FileSetWrapperMembers[] = {
  Platform::ScriptMethod("refresh", TFileSetWrapperMember::Refresh),
  Platform::ScriptProperty("expandedbasedirectory", TFileSetWrapperMember::ExpandedBaseDirectory),
  Platform::ScriptMethod("getfilelistex", TFileSetWrapperMember::GetFileListEx),
  Platform::ScriptMethod("gettotalsize", TFileSetWrapperMember::GetTotalSize),
  Platform::ScriptMethod("getfilelist", TFileSetWrapperMember::GetFileList),
  Platform::ScriptProperty("outputseparatortype", TFileSetWrapperMember::OutputSeparatorType),
  Platform::ScriptProperty("outputquotetype", TFileSetWrapperMember::OutputQuoteType),
  Platform::ScriptProperty("name", TFileSetWrapperMember::Name),
  Platform::ScriptProperty("count", TFileSetWrapperMember::Count),
  Platform::ScriptMethod("filename", TFileSetWrapperMember::FileName),
  Platform::ScriptProperty("isempty", TFileSetWrapperMember::IsEmpty),
};
const Platform::TScriptMemberTable FileSetWrapperMemberTable("project objects FileSetWrapper", FileSetWrapperMembers);

} // namespace

// The table is one constant shared by all wrappers; nothing in it depends on the file set held.
const Platform::TScriptMemberTable& TZBFileSetWrapperImpl::MemberTable() const
{
  return FileSetWrapperMemberTable;
}

bool TZBFileSetWrapperImpl::InvokeMethodOrGet(Platform::DISPID dispID, Platform::Variant& result,
                                              std::span<const Platform::Variant> params)
{
  // The enum has DISPID as its underlying type, so casting a number without an enumerator is well
  // defined and simply reaches the default branch.
  switch (static_cast<TFileSetWrapperMember>(dispID)) {
  case TFileSetWrapperMember::Refresh:
    Refresh();
    // A method without a value clears result, so that nothing the caller had in it passes for an
    // answer.
    result = Platform::Variant();
    return true;
  case TFileSetWrapperMember::ExpandedBaseDirectory:
    result = Get_ExpandedBaseDirectory();
    return true;
  case TFileSetWrapperMember::GetFileListEx:
    CheckArguments(params, 2);
    // The quote type comes first and the separator type second, both as ordinals.
    result = GetFileListEx(params[0].AsInteger(), params[1].AsInteger());
    return true;
  case TFileSetWrapperMember::GetTotalSize:
    result = GetTotalSize();
    return true;
  case TFileSetWrapperMember::GetFileList:
    result = GetFileList();
    return true;
  case TFileSetWrapperMember::OutputSeparatorType:
    result = Get_OutputSeparatorType();
    return true;
  case TFileSetWrapperMember::OutputQuoteType:
    result = Get_OutputQuoteType();
    return true;
  case TFileSetWrapperMember::Name:
    result = Get_Name();
    return true;
  case TFileSetWrapperMember::Count:
    result = Get_Count();
    return true;
  case TFileSetWrapperMember::FileName:
    CheckArguments(params, 1);
    result = FileName(params[0].AsInteger());
    return true;
  case TFileSetWrapperMember::IsEmpty:
    // Has no getter of its own: it is derived from the count, so it agrees with "Count" read at
    // the same moment.
    result = Get_Count() == 0;
    return true;
  default:
    return false;
  }
}

// Writing a read-only member such as "Name" gives false, just as an unknown number does. The index
// arguments are ignored, since neither writable property is indexed.
bool TZBFileSetWrapperImpl::InvokePropertyPut(Platform::DISPID dispID, const Platform::Variant& value,
                                              std::span<const Platform::Variant> /*index*/)
{
  switch (static_cast<TFileSetWrapperMember>(dispID)) {
  case TFileSetWrapperMember::OutputSeparatorType:
    Set_OutputSeparatorType(value.AsInteger());
    return true;
  case TFileSetWrapperMember::OutputQuoteType:
    Set_OutputQuoteType(value.AsInteger());
    return true;
  default:
    return false;
  }
}

// The list

IFileSetPtr TZBFileSetListImpl::FindFileSetByName(const std::string& name)
{
  // The first match in list order wins. A list made by GetFileSetList holds no file sets of the
  // root project, so a name that the service's GetFileSetByName finds may be missing here.
  for (const IFileSetPtr& fileSet : FFileSets)
    if (SameAsciiText(fileSet->Get_Name(), name))
      return fileSet;
  return nullptr;
}

IFileSetPtr TZBFileSetListImpl::FileSets(int index)
{
  // An index outside the list gives nullptr instead of raising: with three entries, 0 to 2 are
  // valid and -1 and 3 give nullptr. The test for negatives must precede the cast, which would
  // turn -1 into a huge position.
  return index >= 0 && index < Count() ? FFileSets[static_cast<std::size_t>(index)] : nullptr;
}

namespace {

enum class TFileSetListMember : Platform::DISPID {
  Count = 201,
  FindFileSetByName = 202,
  FileSets = 203,
};

constexpr Platform::TScriptMember FileSetListMembers[] = {
  Platform::ScriptProperty("count", TFileSetListMember::Count),
  Platform::ScriptMethod("findfilesetbyname", TFileSetListMember::FindFileSetByName),
  Platform::ScriptMethod("filesets", TFileSetListMember::FileSets),
};
const Platform::TScriptMemberTable FileSetListMemberTable("project objects FileSetList", FileSetListMembers);

} // namespace

const Platform::TScriptMemberTable& TZBFileSetListImpl::MemberTable() const
{
  return FileSetListMemberTable;
}

bool TZBFileSetListImpl::InvokeMethodOrGet(Platform::DISPID dispID, Platform::Variant& result,
                                           std::span<const Platform::Variant> params)
{
  switch (static_cast<TFileSetListMember>(dispID)) {
  case TFileSetListMember::Count:
    result = Count();
    return true;
  case TFileSetListMember::FindFileSetByName:
    CheckArguments(params, 1);
    // A name that is not found still returns true with a null interface as the result; false is
    // kept for a member number that is not known.
    result = IInterfacePtr(FindFileSetByName(params[0].AsString()));
    return true;
  case TFileSetListMember::FileSets:
    CheckArguments(params, 1);
    result = IInterfacePtr(FileSets(params[0].AsInteger()));
    return true;
  default:
    return false;
  }
}

// The service

TZBFileSetServiceImpl::TZBFileSetServiceImpl(IZBProjectObjectListPrvIntfPtr list,
                                             std::shared_ptr<IZBProject> rootProject,
                                             const IProjectObjectServicePtr& objectService)
  : FList(std::move(list)),
    FRootProject(std::move(rootProject)),
    FObjectService(objectService ? TWeakReference<IProjectObjectService>(objectService)
                                 : TWeakReference<IProjectObjectService>())
{}

// Duplicates are kept. With A and B in the project and B and C in the root, the result is A, B, B,
// C: a lookup of "B" gives index 1, the project's own, and the root's B is reached by index 2. The
// lookups rely on this order to let a project's file set hide one of the root.
std::vector<IZBFileSetPtr> TZBFileSetServiceImpl::CombinedFileSets(bool withRoot)
{
  std::vector<IZBFileSetPtr> result;
  const auto addFrom = [&](IProjectObjectList& list) {
    for (int i = 0; i < list.Get_Count(); ++i) {
      const IProjectObjectPtr object = list.ProjectObjects(i);
      // Empty slots and objects of other categories are passed over, so indexes count file sets
      // only and differ from positions in the project-object list.
      if (!object || !SameAsciiText(object->Get_Category(), FileSetCategory))
        continue;
      // An object that carries the category but lacks the interface raises instead of being
      // skipped. Skipping it would silently shift the indexes of the file sets behind it.
      const auto fileSet = std::dynamic_pointer_cast<IZBFileSet>(object);
      if (!fileSet)
        throw Exception("Interface not supported: the project object \"" + object->Get_Name() + "\" of category " +
                        FileSetCategory + " is no file set");
      result.push_back(fileSet);
    }
  };
  // The private list interface has no access by index, so the public one is asked for. A null
  // list, or one without that interface, adds nothing.
  if (const auto own = std::dynamic_pointer_cast<IProjectObjectList>(FList))
    addFrom(*own);
  if (withRoot && FRootProject)
    if (const IProjectObjectListPtr rootList = FRootProject->GetProjectObjectList())
      addFrom(*rootList);
  return result;
}

IFileSetListPtr TZBFileSetServiceImpl::GetFileSetList()
{
  // Only the project's own file sets go in, as a snapshot that later additions do not change. With
  // two of its own and one in the root, the list counts 2, while GetFileSetByIndex(2) still finds
  // the root's.
  auto list = std::make_shared<TZBFileSetListImpl>();
  for (const IZBFileSetPtr& fileSet : CombinedFileSets(false))
    list->AddFileSet(Wrap(fileSet));
  return list;
}

IFileSetPtr TZBFileSetServiceImpl::GetFileSetByName(const std::string& name)
{
  // The project's file sets come first, so the root is reached only when the project has none of
  // that name.
  for (const IZBFileSetPtr& fileSet : CombinedFileSets(true))
    if (SameAsciiText(fileSet->Get_Name(), name))
      return Wrap(fileSet);
  return nullptr;
}

IFileSetPtr TZBFileSetServiceImpl::GetFileSetByIndex(int index)
{
  // The local copy makes the bounds check and the access see the same list; calling
  // CombinedFileSets twice could give two different sizes.
  const std::vector<IZBFileSetPtr> fileSets = CombinedFileSets(true);
  return index >= 0 && index < static_cast<int>(fileSets.size()) ? Wrap(fileSets[static_cast<std::size_t>(index)])
                                                                 : nullptr;
}

int TZBFileSetServiceImpl::GetFileSetIndex(const std::string& name)
{
  const std::vector<IZBFileSetPtr> fileSets = CombinedFileSets(true);
  for (std::size_t i = 0; i < fileSets.size(); ++i)
    if (SameAsciiText(fileSets[i]->Get_Name(), name))
      return static_cast<int>(i);
  return -1;
}

IFileSetPtr TZBFileSetServiceImpl::AquireFileSetByName(const std::string& name)
{
  // This lookup takes no lock; it settles whether the name exists and gives the name as the file
  // set itself spells it.
  const IFileSetPtr found = GetFileSetByName(name);
  if (!found)
    return nullptr;
  // The strong pointer taken here keeps the service alive until the acquisition has returned.
  const IProjectObjectServicePtr service = FObjectService.Data();
  if (!service)
    return found;
  // The result is what the service returns under that name and category, in a new wrapper; found
  // has only supplied the name. This call may wait while another thread holds the object.
  return Wrap(AquireProjectObjectAs<IZBFileSet>(*service, found->Get_Name(), FileSetCategory));
}

IFileSetPtr TZBFileSetServiceImpl::AquireFileSetByIndex(int index)
{
  const IFileSetPtr found = GetFileSetByIndex(index);
  // The index serves only to find the name, because the project-object service acquires by name
  // and category.
  return found ? AquireFileSetByName(found->Get_Name()) : nullptr;
}

void TZBFileSetServiceImpl::ReleaseFileSet(const IFileSetPtr& fileSet)
{
  const IProjectObjectServicePtr service = FObjectService.Data();
  // The lock belongs to the wrapped object, not to the wrapper, so another wrapper of the same
  // file set can end the acquisition. Null, a foreign IFileSet implementation or a vanished
  // service makes this do nothing.
  if (const auto* wrapper = dynamic_cast<const TZBFileSetWrapperImpl*>(fileSet.get()); service && wrapper)
    service->ReleaseObject(wrapper->FileSet());
}

namespace {

// Acquiring and releasing have no number here, so scripts cannot reach them by this route.
// Numbering starts at 200, one below the wrapper's and the list's.
enum class TFileSetServiceMember : Platform::DISPID {
  GetFileSetList = 200,
  GetFileSetByName = 201,
  GetFileSetByIndex = 202,
  GetFileSetIndex = 203,
};

constexpr Platform::TScriptMember FileSetServiceMembers[] = {
  Platform::ScriptMethod("getfilesetlist", TFileSetServiceMember::GetFileSetList),
  Platform::ScriptMethod("getfilesetbyname", TFileSetServiceMember::GetFileSetByName),
  Platform::ScriptMethod("getfilesetbyindex", TFileSetServiceMember::GetFileSetByIndex),
  Platform::ScriptMethod("getfilesetindex", TFileSetServiceMember::GetFileSetIndex),
};
const Platform::TScriptMemberTable FileSetServiceMemberTable("project objects FileSetService", FileSetServiceMembers);

} // namespace

const Platform::TScriptMemberTable& TZBFileSetServiceImpl::MemberTable() const
{
  return FileSetServiceMemberTable;
}

bool TZBFileSetServiceImpl::InvokeMethodOrGet(Platform::DISPID dispID, Platform::Variant& result,
                                              std::span<const Platform::Variant> params)
{
  switch (static_cast<TFileSetServiceMember>(dispID)) {
  case TFileSetServiceMember::GetFileSetList:
    result = IInterfacePtr(GetFileSetList());
    return true;
  case TFileSetServiceMember::GetFileSetByName:
    CheckArguments(params, 1);
    result = IInterfacePtr(GetFileSetByName(params[0].AsString()));
    return true;
  case TFileSetServiceMember::GetFileSetByIndex:
    CheckArguments(params, 1);
    result = IInterfacePtr(GetFileSetByIndex(params[0].AsInteger()));
    return true;
  case TFileSetServiceMember::GetFileSetIndex:
    CheckArguments(params, 1);
    // A missing name is an ordinary result of -1 and not an error, so the call still returns true.
    result = GetFileSetIndex(params[0].AsString());
    return true;
  default:
    return false;
  }
}

IZBFileSetListPtr TZBFileSetAPIImpl::GetFileSetList()
{
  const auto list = std::make_shared<TZBFileSetList>();
  // Includes the root project's file sets, unlike the script service's list, so positions here
  // agree with GetFileSetByIndex.
  for (const IZBFileSetPtr& fileSet : FService->CombinedFileSets(true))
    list->AddFileSet(fileSet);
  return list;
}

IZBFileSetPtr TZBFileSetAPIImpl::GetFileSetByName(const std::string& name)
{
  // Both steps gather the list anew; an index beyond the second one gives nullptr.
  const int index = GetFileSetIndex(name);
  return index < 0 ? nullptr : GetFileSetByIndex(index);
}

int TZBFileSetAPIImpl::GetFileSetIndex(const std::string& name)
{
  const std::vector<IZBFileSetPtr> fileSets = FService->CombinedFileSets(true);
  for (std::size_t i = 0; i < fileSets.size(); ++i)
    if (SameAsciiText(fileSets[i]->Get_Name(), name))
      return static_cast<int>(i);
  return -1;
}

IZBFileSetPtr TZBFileSetAPIImpl::GetFileSetByIndex(int index)
{
  // Uses the same combined order as the script service, so one index means the same file set in
  // both views while the lists are unchanged.
  const std::vector<IZBFileSetPtr> fileSets = FService->CombinedFileSets(true);
  return index >= 0 && index < static_cast<int>(fileSets.size()) ? fileSets[static_cast<std::size_t>(index)] : nullptr;
}

} // namespace Kavlo
