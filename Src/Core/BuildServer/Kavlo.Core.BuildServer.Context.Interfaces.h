#pragma once

#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.DateTime.h"
#include "Platform/Kavlo.Platform.Dispatch.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Kavlo::Platform {
class TXmlNode;
}

// The build-server context: what the build server that started a run tells
// it about the build (identity, timing, repositories, the change sets that
// triggered it, the agent's properties, variables). Every node is also a
// script object; scripts only read.
namespace Kavlo {

// The minor version of the context file, kept in every node; vUnknown for
// a version this engine does not know.
enum class ContextMinorVersion : std::int8_t { vUnknown = -1, v0, v1, v2, v3, v4, v5, v6, v7, v8, v9, v10 };

class IPontivarContextBuild;
class IPontivarContextBuildRepos;
class IPontivarContextBuildRepo;
class IPontivarContextProject;
class IPontivarContextVersion;
class IPontivarContextVersionDotNet;
class IPontivarContextVersionWindows;
class IPontivarContextChangeSets;
class IPontivarContextChangeSet;
class IPontivarContextFiles;
class IPontivarContextFile;
class IPontivarContextIssues;
class IPontivarContextIssue;
class IPontivarContextRepository;
class IPontivarContextBranch;
class IPontivarContextUser;
class IPontivarContextAgentProperties;
class IPontivarContextAgentProperty;
class IPontivarContextVariables;
class IPontivarContextVariable;

using IPontivarContextBuildPtr = std::shared_ptr<IPontivarContextBuild>;
using IPontivarContextBuildReposPtr = std::shared_ptr<IPontivarContextBuildRepos>;
using IPontivarContextBuildRepoPtr = std::shared_ptr<IPontivarContextBuildRepo>;
using IPontivarContextProjectPtr = std::shared_ptr<IPontivarContextProject>;
using IPontivarContextVersionPtr = std::shared_ptr<IPontivarContextVersion>;
using IPontivarContextVersionDotNetPtr = std::shared_ptr<IPontivarContextVersionDotNet>;
using IPontivarContextVersionWindowsPtr = std::shared_ptr<IPontivarContextVersionWindows>;
using IPontivarContextChangeSetsPtr = std::shared_ptr<IPontivarContextChangeSets>;
using IPontivarContextChangeSetPtr = std::shared_ptr<IPontivarContextChangeSet>;
using IPontivarContextFilesPtr = std::shared_ptr<IPontivarContextFiles>;
using IPontivarContextFilePtr = std::shared_ptr<IPontivarContextFile>;
using IPontivarContextIssuesPtr = std::shared_ptr<IPontivarContextIssues>;
using IPontivarContextIssuePtr = std::shared_ptr<IPontivarContextIssue>;
using IPontivarContextRepositoryPtr = std::shared_ptr<IPontivarContextRepository>;
using IPontivarContextBranchPtr = std::shared_ptr<IPontivarContextBranch>;
using IPontivarContextUserPtr = std::shared_ptr<IPontivarContextUser>;
using IPontivarContextAgentPropertiesPtr = std::shared_ptr<IPontivarContextAgentProperties>;
using IPontivarContextAgentPropertyPtr = std::shared_ptr<IPontivarContextAgentProperty>;
using IPontivarContextVariablesPtr = std::shared_ptr<IPontivarContextVariables>;
using IPontivarContextVariablePtr = std::shared_ptr<IPontivarContextVariable>;

// Every node reads itself from its element of the file; false when there is
// no element (a variable element without a name raises
// EArgumentOutOfRangeException). The getters of the nodes below answer what
// the file held ("" or 0 where it held nothing; nullptr for an index outside
// a collection) and never raise.
class KAVLO_API IPontivarContextNode : public virtual Platform::IDispatch
{
public:
  virtual bool LoadFromElement(const Platform::TXmlNode& element) = 0;
};

// The root: the loaded file's nodes and the outcome of the last load.
class KAVLO_API IPontivarContext : public virtual IPontivarContextNode
{
public:
  // Why the last load was refused; empty when it was not.
  virtual std::string GetErrors() = 0;
  virtual IPontivarContextBuildPtr GetBuild() = 0;
  virtual IPontivarContextBuildReposPtr GetRepos() = 0;
  virtual IPontivarContextAgentPropertiesPtr GetAgentProperties() = 0;
  // True from a successful load until a later load is refused.
  virtual bool GetIsRunningUnderPontivar() = 0;
  virtual IPontivarContextVariablesPtr GetVariables() = 0;
  virtual bool GetAutoLoadVariables() = 0;
  // Reads a context file: false for a missing or unreadable file, a file
  // without a context element and a context of another major version (with
  // the reason in GetErrors); the nodes change only when the load succeeds.
  virtual bool LoadFromFile(const std::string& fileName) = 0;
};

using IPontivarContextPtr = std::shared_ptr<IPontivarContext>;

class KAVLO_API IPontivarContextBuild : public virtual IPontivarContextNode
{
public:
  virtual std::int32_t GetBuildNumber() = 0;
  virtual std::int32_t GetElasped() = 0;
  virtual bool GetHasNewChanges() = 0;
  virtual std::int32_t GetID() = 0;
  virtual std::string GetPriority() = 0;
  virtual Platform::TDateTime GetStartedAt() = 0;
  virtual std::int32_t GetTimeOnQueue() = 0;
  virtual std::string GetStartedBy() = 0;
  virtual std::string GetWorkspacePath() = 0;
  virtual IPontivarContextChangeSetsPtr GetChangesSet() = 0;
  virtual IPontivarContextProjectPtr GetProject() = 0;
  virtual IPontivarContextProjectPtr GetConfiguration() = 0;
  virtual IPontivarContextVersionPtr GetVersion() = 0;
  // The version as the file writes it.
  virtual std::string GetVersionText() = 0;
};

class KAVLO_API IPontivarContextBuildRepos : public virtual IPontivarContextNode
{
public:
  virtual int GetCount() = 0;
  virtual IPontivarContextBuildRepoPtr GetRepo(int index) = 0;
};

class KAVLO_API IPontivarContextBuildRepo : public virtual IPontivarContextNode
{
public:
  virtual std::string GetBranch() = 0;
  virtual std::string GetBranchDisplayName() = 0;
  virtual std::string GetRepoName() = 0;
  virtual std::string GetRepoType() = 0;
  virtual std::string GetURL() = 0;
};

// A project, or a configuration: the same three texts.
class KAVLO_API IPontivarContextProject : public virtual IPontivarContextNode
{
public:
  virtual std::string GetID() = 0;
  virtual std::string GetName() = 0;
  virtual std::string GetSlug() = 0;
};

using IPontivarContextConfiguration = IPontivarContextProject;

class KAVLO_API IPontivarContextVersion : public virtual Platform::IDispatch
{
public:
  // Gives both version objects the numbers of "a.b.c.d" (missing parts 0;
  // more than four parts make every number 0).
  virtual void SetVersionString(const std::string& text) = 0;
  virtual IPontivarContextVersionDotNetPtr GetDotNet() = 0;
  virtual IPontivarContextVersionWindowsPtr GetWindows() = 0;
};

class KAVLO_API IPontivarContextVersionDotNet : public virtual Platform::IDispatch
{
public:
  virtual void Init(std::int32_t major, std::int32_t minor, std::int32_t build, std::int32_t revision) = 0;
  virtual std::int32_t GetMajor() = 0;
  virtual std::int32_t GetMinor() = 0;
  virtual std::int32_t GetBuild() = 0;
  virtual std::int32_t GetRevision() = 0;
};

class KAVLO_API IPontivarContextVersionWindows : public virtual Platform::IDispatch
{
public:
  virtual void Init(std::int32_t major, std::int32_t minor, std::int32_t release, std::int32_t build) = 0;
  virtual std::int32_t GetMajor() = 0;
  virtual std::int32_t GetMinor() = 0;
  virtual std::int32_t GetRelease() = 0;
  virtual std::int32_t GetBuild() = 0;
};

class KAVLO_API IPontivarContextChangeSets : public virtual IPontivarContextNode
{
public:
  virtual int GetCount() = 0;
  virtual IPontivarContextChangeSetPtr GetChangeSets(int index) = 0;
};

class KAVLO_API IPontivarContextChangeSet : public virtual IPontivarContextNode
{
public:
  virtual std::string GetComment() = 0;
  virtual Platform::TDateTime GetCreated() = 0;
  virtual std::string GetRepoChangeSetID() = 0;
  virtual bool GetTriggeredBuild() = 0;
  virtual IPontivarContextFilesPtr GetFiles() = 0;
  virtual IPontivarContextIssuesPtr GetIssues() = 0;
  virtual IPontivarContextRepositoryPtr GetRepository() = 0;
  virtual IPontivarContextBranchPtr GetBranch() = 0;
  // nullptr when the change set names no user.
  virtual IPontivarContextUserPtr GetUser() = 0;
};

class KAVLO_API IPontivarContextFiles : public virtual IPontivarContextNode
{
public:
  virtual int GetCount() = 0;
  virtual IPontivarContextFilePtr GetFiles(int index) = 0;
};

class KAVLO_API IPontivarContextFile : public virtual IPontivarContextNode
{
public:
  virtual std::string GetAction() = 0;
  virtual std::string GetActionName() = 0;
  virtual std::string GetChangeSetID() = 0;
  virtual Platform::TDateTime GetDate() = 0;
  virtual std::string GetFilename() = 0;
  virtual std::string GetRelativePath() = 0;
  virtual std::string GetRelativePathToFile() = 0;
  virtual std::string GetRepositoryPath() = 0;
  virtual std::string GetVersion() = 0;
};

class KAVLO_API IPontivarContextIssues : public virtual IPontivarContextNode
{
public:
  virtual int GetCount() = 0;
  virtual IPontivarContextIssuePtr GetIssues(int index) = 0;
};

class KAVLO_API IPontivarContextIssue : public virtual IPontivarContextNode
{
public:
  virtual std::string GetName() = 0;
  virtual std::string GetParams() = 0;
  virtual std::string GetURL() = 0;
  virtual std::string GetUserFullname() = 0;
  virtual std::string GetUserName() = 0;
};

class KAVLO_API IPontivarContextRepository : public virtual IPontivarContextNode
{
public:
  virtual std::string GetName() = 0;
};

class KAVLO_API IPontivarContextBranch : public virtual IPontivarContextNode
{
public:
  virtual std::string GetBranchName() = 0;
  virtual std::string GetDisplayName() = 0;
};

class KAVLO_API IPontivarContextUser : public virtual IPontivarContextNode
{
public:
  virtual std::string GetName() = 0;
  virtual std::string GetFullname() = 0;
  virtual std::string GetFirstName() = 0;
  virtual std::string GetSurname() = 0;
};

class KAVLO_API IPontivarContextAgentProperties : public virtual IPontivarContextNode
{
public:
  virtual int GetCount() = 0;
  virtual IPontivarContextAgentPropertyPtr GetAgentProperty(int index) = 0;
  // The last property of that name (compared without regard to case);
  // nullptr when there is none.
  virtual IPontivarContextAgentPropertyPtr GetAgentPropertyByName(const std::string& name) = 0;
};

class KAVLO_API IPontivarContextAgentProperty : public virtual IPontivarContextNode
{
public:
  virtual std::string GetPropertyName() = 0;
  virtual std::string GetNamespace() = 0;
  virtual std::string GetValue() = 0;
  virtual bool GetIsUserSupplied() = 0;
};

class KAVLO_API IPontivarContextVariables : public virtual IPontivarContextNode
{
public:
  virtual int GetCount() = 0;
  // nullptr outside 0 .. count - 1.
  virtual IPontivarContextVariablePtr GetVariable(int index) = 0;
  // The last variable of that name (compared without regard to case);
  // nullptr when there is none.
  virtual IPontivarContextVariablePtr GetVariableByName(const std::string& name) = 0;
};

class KAVLO_API IPontivarContextVariable : public virtual IPontivarContextNode
{
public:
  virtual std::string GetName() = 0;
  virtual std::string GetValue() = 0;
};

} // namespace Kavlo
