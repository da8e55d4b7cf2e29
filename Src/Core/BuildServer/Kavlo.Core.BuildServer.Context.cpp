/*
 * Loads a build server's context file into a tree of nodes and keeps one such tree for the whole
 * process. LoadFromFile opens the file and checks its root, then LoadFromElement checks the
 * version, reads each section into new nodes and swaps them in together. InvokeMethodOrGet hands
 * the same nodes to scripts by member ID. PontivarContext creates the shared object on demand,
 * RegisterPontivarContext gives it to scripting, and ShutDownPontivarContext drops the reference
 * held here.
 */
#include "Core/BuildServer/Kavlo.Core.BuildServer.Context.h"

#include "Core/BuildServer/Kavlo.Core.BuildServer.Context.Agent.h"
#include "Core/BuildServer/Kavlo.Core.BuildServer.Context.Build.h"
#include "Core/BuildServer/Kavlo.Core.BuildServer.Context.Node.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Kavlo.Core.ScriptingService.h"
#include "Core/Utils/Files/Kavlo.Core.Utils.Files.Paths.h"
#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.Variant.h"
#include "Platform/Services/Kavlo.Platform.Services.Xml.h"

#include <mutex>

namespace Kavlo {

using namespace Platform;

namespace {

constexpr std::string_view SupportedMajorVersion = "2";

// "v" + text names a value of ContextMinorVersion; vUnknown otherwise.
ContextMinorVersion MinorVersionOf(const std::string& text)
{
  static constexpr const char* names[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
  // The position in names doubles as the enum value, so the table must stay in step with
  // ContextMinorVersion: "10" is found at 10 and becomes v10. The whole text has to match, so "01"
  // gives vUnknown.
  for (std::size_t i = 0; i < std::size(names); ++i)
    if (text == names[i])
      return static_cast<ContextMinorVersion>(i);
  return ContextMinorVersion::vUnknown;
}

enum class TContextMember : DISPID {
  Build = 201,
  Repos = 202,
  AgentProperties = 203,
  IsRunningUnderPontivar = 204,
};

// Variables, errors and the auto-load flag have no entry here, so this object does not offer them
// to scripts.
constexpr TScriptMember ContextMembers[] = {
  ScriptProperty("build", TContextMember::Build),
  ScriptProperty("repos", TContextMember::Repos),
  ScriptProperty("agentproperties", TContextMember::AgentProperties),
  ScriptProperty("isrunningunderpontivar", TContextMember::IsRunningUnderPontivar),
};
const TScriptMemberTable ContextMemberTable("build-server context", ContextMembers);

// The root. A load builds new nodes for the elements the file has and puts
// them in place only once every one of them has been read.
class TZBPontivarContext : public TFPontivarContextBase, public IPontivarContext
{
public:
  // Every node exists from the start, so the getters have an object to return before anything is
  // loaded. The root itself stays at v0; a load passes the file's minor version only to the nodes
  // it creates.
  TZBPontivarContext()
    : TFPontivarContextBase(ContextMinorVersion::v0),
      FBuild(NewPontivarContextBuild(ContextMinorVersion::v0)),
      FRepos(NewPontivarContextBuildRepos(ContextMinorVersion::v0)),
      FAgentProperties(NewPontivarContextAgentProperties(ContextMinorVersion::v0)),
      FVariables(NewPontivarContextVariables(ContextMinorVersion::v0))
  {}

  std::string GetErrors() override { return FErrors; }
  IPontivarContextBuildPtr GetBuild() override { return FBuild; }
  IPontivarContextBuildReposPtr GetRepos() override { return FRepos; }
  IPontivarContextAgentPropertiesPtr GetAgentProperties() override { return FAgentProperties; }
  // The file name doubles as the flag. Only LoadFromFile sets it, so a direct LoadFromElement call
  // does not turn this on.
  bool GetIsRunningUnderPontivar() override { return !FFilename.empty(); }
  IPontivarContextVariablesPtr GetVariables() override { return FVariables; }
  bool GetAutoLoadVariables() override { return FAutoLoadVariables; }

  bool LoadFromFile(const std::string& fileName) override
  {
    if (!TPathUtils::FileExists(fileName))
      return false;
    const TXmlDocumentPtr document = TXmlDocument::Create();
    if (!document->Load(fileName))
      return false;
    const TXmlNode root = document->DocumentElement();
    if (!root || root.NodeName() != "context") {
      FErrors = "The file " + fileName + " holds no context element";
      return false;
    }
    if (!LoadFromElement(root))
      return false;
    // Set last, once the nodes are in place, because a non-empty name is what reports a run under
    // the build server.
    FFilename = fileName;
    return true;
  }

  bool LoadFromElement(const TXmlNode& element) override
  {
    if (!element)
      return false;
    const std::optional<std::string> major = element.GetAttribute("context-major-version");
    // The major version is compared as text, so "2" passes while "2.0" or "02" is refused.
    if (!major || *major != SupportedMajorVersion) {
      FFilename.clear();
      FErrors = major ? "Expected Pontivar Context version [2] but file is version [" + *major + "]."
                      : "Unknown contextVersion - possibly a pontivar/zarnbuild version mismatch";
      return false;
    }
    const std::string minorText = element.GetAttribute("context-minor-version").value_or("");
    // An absent or empty minor version counts as v0. An unrecognised one such as "11" becomes
    // vUnknown and the load still goes on; only the major version can refuse a file.
    const ContextMinorVersion minor = minorText.empty() ? ContextMinorVersion::v0 : MinorVersionOf(minorText);

    // The locals start as the current nodes, so a section the file lacks keeps what was there
    // before. Reading into locals also means that an exception, such as the one for a variable
    // without a name, leaves the members as they were.
    IPontivarContextBuildPtr build = FBuild;
    IPontivarContextBuildReposPtr repos = FRepos;
    IPontivarContextAgentPropertiesPtr agentProperties = FAgentProperties;
    IPontivarContextVariablesPtr variables = FVariables;
    bool autoLoadVariables = FAutoLoadVariables;
    if (const TXmlNode node = ChildElement(element, "build"))
      (build = NewPontivarContextBuild(minor))->LoadFromElement(node);
    if (const TXmlNode node = ChildElement(element, "build-repositories"))
      (repos = NewPontivarContextBuildRepos(minor))->LoadFromElement(node);
    if (const TXmlNode node = ChildElement(element, "agent-properties"))
      (agentProperties = NewPontivarContextAgentProperties(minor))->LoadFromElement(node);
    if (const TXmlNode node = ChildElement(element, "variables")) {
      (variables = NewPontivarContextVariables(minor))->LoadFromElement(node);
      if (const std::optional<std::string> autoLoad = node.GetAttribute("autoLoadVariables")) {
        // Once the attribute is present, the earlier setting must not show through, so the flag
        // starts again from false. Without the attribute the earlier setting stays.
        autoLoadVariables = false;
        TryStrToBool(*autoLoad, autoLoadVariables);
      }
    }
    // From here on nothing reads the file any more. Moving shared pointers does not throw, so the
    // four nodes are replaced together.
    FBuild = std::move(build);
    FRepos = std::move(repos);
    FAgentProperties = std::move(agentProperties);
    FVariables = std::move(variables);
    FAutoLoadVariables = autoLoadVariables;
    FErrors.clear();
    return true;
  }

  bool InvokeMethodOrGet(DISPID dispID, Variant& result, std::span<const Variant>) override
  {
    // Set before the switch, so an unknown ID leaves Null in the result as well as returning
    // false.
    result = Variant::Null();
    switch (static_cast<TContextMember>(dispID)) {
    case TContextMember::Build:
      result = NodeVariant(FBuild);
      return true;
    case TContextMember::Repos:
      result = NodeVariant(FRepos);
      return true;
    case TContextMember::AgentProperties:
      result = NodeVariant(FAgentProperties);
      return true;
    case TContextMember::IsRunningUnderPontivar:
      result = Variant(GetIsRunningUnderPontivar());
      return true;
    default:
      return false;
    }
  }

protected:
  const TScriptMemberTable& MemberTable() const override { return ContextMemberTable; }

private:
  std::string FFilename;
  std::string FErrors;
  IPontivarContextBuildPtr FBuild;
  IPontivarContextBuildReposPtr FRepos;
  IPontivarContextAgentPropertiesPtr FAgentProperties;
  IPontivarContextVariablesPtr FVariables;
  bool FAutoLoadVariables = false;
};

// Guards only the pointer to the process-wide context; nothing else is
// taken under it.
std::mutex ContextLock;
IPontivarContextPtr TheContext;

} // namespace

IPontivarContextPtr NewPontivarContext()
{
  return std::make_shared<TZBPontivarContext>();
}

IPontivarContextPtr PontivarContext()
{
  std::lock_guard lock(ContextLock);
  // Checked and created under the lock, so two threads making the first call get the same object.
  // NewPontivarContext must not call back here, since the mutex is not recursive.
  if (!TheContext)
    TheContext = NewPontivarContext();
  return TheContext;
}

void RegisterPontivarContext()
{
  // The lock is taken and released inside PontivarContext, so it is not held while the scripting
  // service registers the object.
  TCoreIoC::Resolve<ICoreScriptingService>()->RegisterGlobalObject("Pontivar", PontivarContext());
}

void ShutDownPontivarContext()
{
  std::lock_guard lock(ContextLock);
  TheContext.reset();
}

} // namespace Kavlo
