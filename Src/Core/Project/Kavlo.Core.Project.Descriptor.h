#pragma once

#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Base.h"

namespace Kavlo {

class IZBProject;

// The project as the root object "QV": members Name (the project's name)
// and Path (the folder part of the name, with its trailing delimiter; empty
// when the name has none). Its value is the project's name.
class TProjectDescriptor : public TBaseDescriptor, public IProjectDescriptor
{
public:
  explicit TProjectDescriptor(std::shared_ptr<IZBProject> project);

  std::string GetObjectTypeName() override;
  std::vector<std::string> GetMemberNames() override;
  bool TryGetMember(const std::string& name, IDescriptorPtr& descriptor) override;
  TDescriptorValue GetValue() override;
  IInterfacePtr GetProject() override;

private:
  std::shared_ptr<IZBProject> FProject;
};

// Registers the root objects of a project: "QV", then its property sets,
// then its file sets, then the trigger files as "ZBTriggerFiles"; the first
// registration of a name wins. Start-up
// installs it as the reference language's provider of runtime members.
void RegisterProjectRootMembers(const IInterfacePtr& project, IRootDescriptor& root);

} // namespace Kavlo
