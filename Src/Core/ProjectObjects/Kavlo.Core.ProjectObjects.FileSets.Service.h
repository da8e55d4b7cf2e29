#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Kavlo.Core.DispatchBase.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Interfaces.h"

#include <span>
#include <string>
#include <vector>

namespace Kavlo::Platform {
class Variant;
}

namespace Kavlo {

// One file set for custom actions and scripts. It holds its file set for its
// lifetime, so a released acquisition finds the object again.
//
// Script members (any letter case): "Refresh" 201, "ExpandedBaseDirectory"
// 202, "GetFileListEx" 203, "GetTotalSize" 204, "GetFileList" 205,
// "OutputSeparatorType" 206, "OutputQuoteType" 207, "Name" 208, "Count"
// 209, "FileName" 210, "IsEmpty" 211.
class TZBFileSetWrapperImpl : public TZBInterfacedDispatchWrapper, public virtual IFileSet
{
public:
  explicit TZBFileSetWrapperImpl(IZBFileSetPtr fileSet) : FFileSet(std::move(fileSet)) {}

  void Refresh() override { FFileSet->Refresh(); }
  std::string Get_ExpandedBaseDirectory() override { return FFileSet->GetExpandedBaseDirectory(); }
  std::string GetFileListEx(int quoteType, int separatorType) override;
  std::int64_t GetTotalSize() override { return FFileSet->GetTotalSize(); }
  std::string GetFileList() override { return FFileSet->GetFileListAsString(); }
  int Get_OutputSeparatorType() override { return static_cast<int>(FFileSet->GetOutputSeparator()); }
  // The low byte of value; an ordinal outside the type raises.
  void Set_OutputSeparatorType(int value) override;
  int Get_OutputQuoteType() override { return static_cast<int>(FFileSet->GetOutputQuoting()); }
  void Set_OutputQuoteType(int value) override;
  std::string Get_Name() override { return FFileSet->Get_Name(); }
  int Get_Count() override { return FFileSet->GetCount(); }
  std::string FileName(int index) override { return FFileSet->GetFileName(index); }

  const IZBFileSetPtr& FileSet() const { return FFileSet; }

  // Method calls and property reads; false for an unknown DispID.
  bool InvokeMethodOrGet(Platform::DISPID dispID, Platform::Variant& result,
                         std::span<const Platform::Variant> params) override;
  // Only "OutputSeparatorType" and "OutputQuoteType" take a write.
  bool InvokePropertyPut(Platform::DISPID dispID, const Platform::Variant& value,
                         std::span<const Platform::Variant> index) override;

protected:
  const Platform::TScriptMemberTable& MemberTable() const override;

private:
  const IZBFileSetPtr FFileSet;
};

// A list of file-set wrappers. Script members: "Count" 201,
// "FindFileSetByName" 202, "FileSets" 203.
class TZBFileSetListImpl : public TZBInterfacedDispatchWrapper, public virtual IFileSetList
{
public:
  int Count() override { return static_cast<int>(FFileSets.size()); }
  IFileSetPtr FindFileSetByName(const std::string& name) override;
  IFileSetPtr FileSets(int index) override;
  void AddFileSet(const IFileSetPtr& fileSet) { FFileSets.push_back(fileSet); }

  bool InvokeMethodOrGet(Platform::DISPID dispID, Platform::Variant& result,
                         std::span<const Platform::Variant> params) override;

protected:
  const Platform::TScriptMemberTable& MemberTable() const override;

private:
  std::vector<IFileSetPtr> FFileSets;
};

// The file-set service of a project or of a run's stand-in project: the
// file sets among its project objects, then those of the root project. It
// holds the project-object service weakly; once that is gone, acquisitions
// hand out file sets unlocked. Script members: "GetFileSetList" 200,
// "GetFileSetByName" 201, "GetFileSetByIndex" 202, "GetFileSetIndex" 203.
class TZBFileSetServiceImpl : public TZBInterfacedDispatchWrapper, public virtual IFileSetService
{
public:
  TZBFileSetServiceImpl(IZBProjectObjectListPrvIntfPtr list, std::shared_ptr<IZBProject> rootProject,
                        const IProjectObjectServicePtr& objectService);

  IFileSetListPtr GetFileSetList() override;
  IFileSetPtr GetFileSetByName(const std::string& name) override;
  IFileSetPtr GetFileSetByIndex(int index) override;
  int GetFileSetIndex(const std::string& name) override;
  IFileSetPtr AquireFileSetByName(const std::string& name) override;
  IFileSetPtr AquireFileSetByIndex(int index) override;
  void ReleaseFileSet(const IFileSetPtr& fileSet) override;

  bool InvokeMethodOrGet(Platform::DISPID dispID, Platform::Variant& result,
                         std::span<const Platform::Variant> params) override;
  // The project's file sets, then (with a root project) the root's.
  std::vector<IZBFileSetPtr> CombinedFileSets(bool withRoot);

protected:
  const Platform::TScriptMemberTable& MemberTable() const override;

private:
  const IZBProjectObjectListPrvIntfPtr FList;
  const std::shared_ptr<IZBProject> FRootProject;
  const TWeakReference<IProjectObjectService> FObjectService;
};

// The same file sets as the engine sees them: the objects themselves, in
// the same order, names compared as the script view compares them.
class TZBFileSetAPIImpl : public TWeakReferencedObject, public IZBFileSetService
{
public:
  explicit TZBFileSetAPIImpl(std::shared_ptr<TZBFileSetServiceImpl> service) : FService(std::move(service)) {}

  IZBFileSetListPtr GetFileSetList() override;
  IZBFileSetPtr GetFileSetByName(const std::string& name) override;
  int GetFileSetIndex(const std::string& name) override;
  IZBFileSetPtr GetFileSetByIndex(int index) override;

private:
  const std::shared_ptr<TZBFileSetServiceImpl> FService;
};

} // namespace Kavlo
