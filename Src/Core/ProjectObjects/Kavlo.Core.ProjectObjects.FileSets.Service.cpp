#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Service.h"

#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.List.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Service.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <iterator>

namespace Kavlo {

using Platform::TDispMemberKind;

namespace {

const std::string FileSetCategory = "FileSetObject";

void CheckArguments(std::span<const Platform::Variant> params, std::size_t count)
{
  if (params.size() < count)
    throw Exception("Expected " + std::to_string(count) + " arguments, got " + std::to_string(params.size()));
}

// The ordinal in the low byte of value; raises when the type has no such value.
template <class E>
E OrdinalOf(int value, E last, const char* what)
{
  const int ordinal = value & 0xFF;
  if (ordinal > static_cast<int>(last))
    throw Exception("Invalid " + std::string(what) + " : " + std::to_string(value));
  return static_cast<E>(ordinal);
}

IFileSetPtr Wrap(const IZBFileSetPtr& fileSet)
{
  return fileSet ? std::make_shared<TZBFileSetWrapperImpl>(fileSet) : nullptr;
}

} // namespace

// The wrapper

std::string TZBFileSetWrapperImpl::GetFileListEx(int quoteType, int separatorType)
{
  return FFileSet->GetFileListAsString(OrdinalOf(quoteType, TFileSetQuoteType::qtNone, "quote type"),
                                       OrdinalOf(separatorType, TFileSetSepType::spNone, "separator type"));
}

void TZBFileSetWrapperImpl::Set_OutputSeparatorType(int value)
{
  FFileSet->SetOutputSeparator(OrdinalOf(value, TFileSetSepType::spNone, "separator type"));
}

void TZBFileSetWrapperImpl::Set_OutputQuoteType(int value)
{
  FFileSet->SetOutputQuoting(OrdinalOf(value, TFileSetQuoteType::qtNone, "quote type"));
}

std::span<const TScriptMember> TZBFileSetWrapperImpl::Members() const
{
  static constexpr TScriptMember members[] = {
    {"Refresh", 201, TDispMemberKind::dmkMethod},
    {"ExpandedBaseDirectory", 202, TDispMemberKind::dmkProperty},
    {"GetFileListEx", 203, TDispMemberKind::dmkMethod},
    {"GetTotalSize", 204, TDispMemberKind::dmkMethod},
    {"GetFileList", 205, TDispMemberKind::dmkMethod},
    {"OutputSeparatorType", 206, TDispMemberKind::dmkProperty},
    {"OutputQuoteType", 207, TDispMemberKind::dmkProperty},
    {"Name", 208, TDispMemberKind::dmkProperty},
    {"Count", 209, TDispMemberKind::dmkProperty},
    {"FileName", 210, TDispMemberKind::dmkMethod},
    {"IsEmpty", 211, TDispMemberKind::dmkProperty},
  };
  return members;
}

bool TZBFileSetWrapperImpl::InvokeMethodOrGet(Platform::DISPID dispID, Platform::Variant& result,
                                              std::span<const Platform::Variant> params)
{
  switch (dispID) {
  case 201:
    Refresh();
    result = Platform::Variant();
    return true;
  case 202:
    result = Get_ExpandedBaseDirectory();
    return true;
  case 203:
    CheckArguments(params, 2);
    result = GetFileListEx(params[0].AsInteger(), params[1].AsInteger());
    return true;
  case 204:
    result = GetTotalSize();
    return true;
  case 205:
    result = GetFileList();
    return true;
  case 206:
    result = Get_OutputSeparatorType();
    return true;
  case 207:
    result = Get_OutputQuoteType();
    return true;
  case 208:
    result = Get_Name();
    return true;
  case 209:
    result = Get_Count();
    return true;
  case 210:
    CheckArguments(params, 1);
    result = FileName(params[0].AsInteger());
    return true;
  case 211:
    result = Get_Count() == 0;
    return true;
  default:
    return false;
  }
}

bool TZBFileSetWrapperImpl::InvokePropertyPut(Platform::DISPID dispID, const Platform::Variant& value,
                                              std::span<const Platform::Variant> /*index*/)
{
  switch (dispID) {
  case 206:
    Set_OutputSeparatorType(value.AsInteger());
    return true;
  case 207:
    Set_OutputQuoteType(value.AsInteger());
    return true;
  default:
    return false;
  }
}

// The list

IFileSetPtr TZBFileSetListImpl::FindFileSetByName(const std::string& name)
{
  for (const IFileSetPtr& fileSet : FFileSets)
    if (SameAsciiText(fileSet->Get_Name(), name))
      return fileSet;
  return nullptr;
}

IFileSetPtr TZBFileSetListImpl::FileSets(int index)
{
  return index >= 0 && index < Count() ? FFileSets[static_cast<std::size_t>(index)] : nullptr;
}

std::span<const TScriptMember> TZBFileSetListImpl::Members() const
{
  static constexpr TScriptMember members[] = {
    {"Count", 201, TDispMemberKind::dmkProperty},
    {"FindFileSetByName", 202, TDispMemberKind::dmkMethod},
    {"FileSets", 203, TDispMemberKind::dmkMethod},
  };
  return members;
}

bool TZBFileSetListImpl::InvokeMethodOrGet(Platform::DISPID dispID, Platform::Variant& result,
                                           std::span<const Platform::Variant> params)
{
  switch (dispID) {
  case 201:
    result = Count();
    return true;
  case 202:
    CheckArguments(params, 1);
    result = IInterfacePtr(FindFileSetByName(params[0].AsString()));
    return true;
  case 203:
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

std::vector<IZBFileSetPtr> TZBFileSetServiceImpl::CombinedFileSets(bool withRoot)
{
  std::vector<IZBFileSetPtr> result;
  const auto addFrom = [&](IProjectObjectList& list) {
    for (int i = 0; i < list.Get_Count(); ++i) {
      const IProjectObjectPtr object = list.ProjectObjects(i);
      if (!object || !SameAsciiText(object->Get_Category(), FileSetCategory))
        continue;
      const auto fileSet = std::dynamic_pointer_cast<IZBFileSet>(object);
      if (!fileSet)
        throw Exception("Interface not supported: the project object \"" + object->Get_Name() + "\" of category " +
                        FileSetCategory + " is no file set");
      result.push_back(fileSet);
    }
  };
  if (const auto own = std::dynamic_pointer_cast<IProjectObjectList>(FList))
    addFrom(*own);
  if (withRoot && FRootProject)
    if (const IProjectObjectListPtr rootList = FRootProject->GetProjectObjectList())
      addFrom(*rootList);
  return result;
}

IFileSetListPtr TZBFileSetServiceImpl::GetFileSetList()
{
  auto list = std::make_shared<TZBFileSetListImpl>();
  for (const IZBFileSetPtr& fileSet : CombinedFileSets(false))
    list->AddFileSet(Wrap(fileSet));
  return list;
}

IFileSetPtr TZBFileSetServiceImpl::GetFileSetByName(const std::string& name)
{
  for (const IZBFileSetPtr& fileSet : CombinedFileSets(true))
    if (SameAsciiText(fileSet->Get_Name(), name))
      return Wrap(fileSet);
  return nullptr;
}

IFileSetPtr TZBFileSetServiceImpl::GetFileSetByIndex(int index)
{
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
  const IFileSetPtr found = GetFileSetByName(name);
  if (!found)
    return nullptr;
  const IProjectObjectServicePtr service = FObjectService.Data();
  if (!service)
    return found;
  return Wrap(AquireProjectObjectAs<IZBFileSet>(*service, found->Get_Name(), FileSetCategory));
}

IFileSetPtr TZBFileSetServiceImpl::AquireFileSetByIndex(int index)
{
  const IFileSetPtr found = GetFileSetByIndex(index);
  return found ? AquireFileSetByName(found->Get_Name()) : nullptr;
}

void TZBFileSetServiceImpl::ReleaseFileSet(const IFileSetPtr& fileSet)
{
  const IProjectObjectServicePtr service = FObjectService.Data();
  if (const auto* wrapper = dynamic_cast<const TZBFileSetWrapperImpl*>(fileSet.get()); service && wrapper)
    service->ReleaseObject(wrapper->FileSet());
}

std::span<const TScriptMember> TZBFileSetServiceImpl::Members() const
{
  static constexpr TScriptMember members[] = {
    {"GetFileSetList", 200, TDispMemberKind::dmkMethod},
    {"GetFileSetByName", 201, TDispMemberKind::dmkMethod},
    {"GetFileSetByIndex", 202, TDispMemberKind::dmkMethod},
    {"GetFileSetIndex", 203, TDispMemberKind::dmkMethod},
  };
  return members;
}

bool TZBFileSetServiceImpl::InvokeMethodOrGet(Platform::DISPID dispID, Platform::Variant& result,
                                              std::span<const Platform::Variant> params)
{
  switch (dispID) {
  case 200:
    result = IInterfacePtr(GetFileSetList());
    return true;
  case 201:
    CheckArguments(params, 1);
    result = IInterfacePtr(GetFileSetByName(params[0].AsString()));
    return true;
  case 202:
    CheckArguments(params, 1);
    result = IInterfacePtr(GetFileSetByIndex(params[0].AsInteger()));
    return true;
  case 203:
    CheckArguments(params, 1);
    result = GetFileSetIndex(params[0].AsString());
    return true;
  default:
    return false;
  }
}

IZBFileSetListPtr TZBFileSetAPIImpl::GetFileSetList()
{
  const auto list = std::make_shared<TZBFileSetList>();
  for (const IZBFileSetPtr& fileSet : FService->CombinedFileSets(true))
    list->AddFileSet(fileSet);
  return list;
}

IZBFileSetPtr TZBFileSetAPIImpl::GetFileSetByName(const std::string& name)
{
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
  const std::vector<IZBFileSetPtr> fileSets = FService->CombinedFileSets(true);
  return index >= 0 && index < static_cast<int>(fileSets.size()) ? fileSets[static_cast<std::size_t>(index)] : nullptr;
}

} // namespace Kavlo
