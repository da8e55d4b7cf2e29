/*
 * Turns the XML of a build and its repository list into nodes that C++ reads through interface
 * getters and scripts read by member number. LoadFromElement copies child elements into fields,
 * and InvokeMethodOrGet answers scripts from those same fields, so both views agree. A build node
 * creates its project, configuration, version and changeset nodes in its constructor and later
 * fills them in place. The version text is split once into four numbers, which two nodes then
 * present under different names. A node has to be loaded before its values mean anything; until
 * then its numbers are zero and its texts are empty.
 */
#include "Core/BuildServer/Kavlo.Core.BuildServer.Context.Build.h"

#include "Core/BuildServer/Kavlo.Core.BuildServer.Context.ChangeSets.h"
#include "Core/BuildServer/Kavlo.Core.BuildServer.Context.Node.h"
#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.Variant.h"
#include "Platform/Services/Kavlo.Platform.Services.Xml.h"

#include <array>

namespace Kavlo {

using namespace Platform;

namespace {

// The four numbers of a version text "a.b.c.d": missing parts are 0, a
// part that is no integer is 0, and more than four parts make all 0.
std::array<std::int32_t, 4> VersionNumbers(const std::string& text)
{
  std::array<std::int32_t, 4> numbers{};
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = text.find('.', start);
    // The part is stored before the test for the end, so the text after the last dot is kept.
    // "1.2." gives "1", "2" and an empty part, because substr may start exactly at the end of the
    // text. An empty text gives one empty part, which becomes 0.
    parts.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos)
      break;
    start = dot + 1;
  }
  // Returns before a single part is converted, so "1.2.3.4.5" gives 0, 0, 0, 0 and not its first
  // four numbers. The check also keeps the index in the loop below inside the array.
  if (parts.size() > numbers.size())
    return numbers;
  // Runs over the parts found, not over the four slots: "7.2" sets the first two numbers and
  // leaves the others at the 0 they were initialised with. "1.x.3" gives 1, 0, 3, 0.
  for (std::size_t i = 0; i < parts.size(); ++i)
    numbers[i] = StrToIntDef(parts[i], 0);
  return numbers;
}

// The four numbers of a version, as scripts read them.
class TVersionNumbers : public TFPontivarContextBase
{
public:
  using TFPontivarContextBase::TFPontivarContextBase;

  // Maps the member number straight to an array position, so the derived classes need no switch of
  // their own. This works as long as their enums run without gaps from ContextFirstMemberID in the
  // order in which Init stores the numbers. Returning false leaves result untouched.
  bool InvokeMethodOrGet(DISPID dispID, Variant& result, std::span<const Variant>) override
  {
    const DISPID number = dispID - ContextFirstMemberID;
    // A member number below the first one gives a negative value, which has to be refused before
    // the cast to size_t would turn it into a huge index. With 201 as the first member, 203 reads
    // position 2 and 205 is refused.
    if (number < 0 || number >= static_cast<DISPID>(FNumbers.size()))
      return false;
    result = Variant(FNumbers[static_cast<std::size_t>(number)]);
    return true;
  }

protected:
  // Zero until Init runs. The position carries the meaning, and that meaning differs between the
  // two derived classes from the third number on.
  std::array<std::int32_t, 4> FNumbers{};
};

// The values are positions in FNumbers counted from 201, so reordering them changes which number a
// script gets. Other nodes use the same values for other members, since a member number is
// interpreted by the node it is used on.
enum class TVersionDotNetMember : DISPID {
  Major = 201,
  Minor = 202,
  Build = 203,
  Revision = 204,
};

constexpr TScriptMember VersionDotNetMembers[] = {
  ScriptProperty("major", TVersionDotNetMember::Major),
  ScriptProperty("minor", TVersionDotNetMember::Minor),
  ScriptProperty("build", TVersionDotNetMember::Build),
  ScriptProperty("revision", TVersionDotNetMember::Revision),
};
const TScriptMemberTable VersionDotNetMemberTable("build-server context VersionDotNet", VersionDotNetMembers);

class TZBPontivarContextVersionDotNet : public TVersionNumbers, public IPontivarContextVersionDotNet
{
public:
  using TVersionNumbers::TVersionNumbers;

  // The order stored here has to match both the getters and TVersionDotNetMember, as the script
  // path looks up by position alone.
  void Init(std::int32_t major, std::int32_t minor, std::int32_t build, std::int32_t revision) override
  {
    FNumbers = {major, minor, build, revision};
  }
  std::int32_t GetMajor() override { return FNumbers[0]; }
  std::int32_t GetMinor() override { return FNumbers[1]; }
  std::int32_t GetBuild() override { return FNumbers[2]; }
  std::int32_t GetRevision() override { return FNumbers[3]; }

protected:
  const TScriptMemberTable& MemberTable() const override { return VersionDotNetMemberTable; }
};

// Build is 204 here but 203 in TVersionDotNetMember, so the two enums can't be swapped for one
// another.
enum class TVersionWindowsMember : DISPID {
  Major = 201,
  Minor = 202,
  Release = 203,
  Build = 204,
};

constexpr TScriptMember VersionWindowsMembers[] = {
  ScriptProperty("major", TVersionWindowsMember::Major),
  ScriptProperty("minor", TVersionWindowsMember::Minor),
  ScriptProperty("release", TVersionWindowsMember::Release),
  ScriptProperty("build", TVersionWindowsMember::Build),
};
const TScriptMemberTable VersionWindowsMemberTable("build-server context VersionWindows", VersionWindowsMembers);

class TZBPontivarContextVersionWindows : public TVersionNumbers, public IPontivarContextVersionWindows
{
public:
  using TVersionNumbers::TVersionNumbers;

  void Init(std::int32_t major, std::int32_t minor, std::int32_t release, std::int32_t build) override
  {
    FNumbers = {major, minor, release, build};
  }
  std::int32_t GetMajor() override { return FNumbers[0]; }
  std::int32_t GetMinor() override { return FNumbers[1]; }
  std::int32_t GetRelease() override { return FNumbers[2]; }
  std::int32_t GetBuild() override { return FNumbers[3]; }

protected:
  const TScriptMemberTable& MemberTable() const override { return VersionWindowsMemberTable; }
};

enum class TVersionMember : DISPID {
  DotNet = 201,
  Windows = 202,
};

constexpr TScriptMember VersionMembers[] = {
  ScriptProperty("dotnet", TVersionMember::DotNet),
  ScriptProperty("windows", TVersionMember::Windows),
};
const TScriptMemberTable VersionMemberTable("build-server context Version", VersionMembers);

// Holds no number itself: it parses the text once and hands the result to two child nodes that
// live as long as it does, or longer if a caller keeps one.
class TZBPontivarContextVersion : public TFPontivarContextBase, public IPontivarContextVersion
{
public:
  explicit TZBPontivarContextVersion(ContextMinorVersion minorVersion)
    : TFPontivarContextBase(minorVersion),
      FDotNet(std::make_shared<TZBPontivarContextVersionDotNet>(minorVersion)),
      FWindows(std::make_shared<TZBPontivarContextVersionWindows>(minorVersion))
  {}

  // May be called repeatedly. It overwrites the numbers inside the existing child nodes, so a
  // caller that already holds one of them sees the new version. Text that can't be split into at
  // most four parts sets both nodes to zeros.
  void SetVersionString(const std::string& text) override
  {
    const auto [a, b, c, d] = VersionNumbers(text);
    FDotNet->Init(a, b, c, d);
    FWindows->Init(a, b, c, d);
  }
  IPontivarContextVersionDotNetPtr GetDotNet() override { return FDotNet; }
  IPontivarContextVersionWindowsPtr GetWindows() override { return FWindows; }

  // The enum has a fixed underlying type, so casting an unknown number to it is valid, and the
  // number simply matches neither case.
  bool InvokeMethodOrGet(DISPID dispID, Variant& result, std::span<const Variant>) override
  {
    if (static_cast<TVersionMember>(dispID) == TVersionMember::DotNet)
      result = NodeVariant(FDotNet);
    else if (static_cast<TVersionMember>(dispID) == TVersionMember::Windows)
      result = NodeVariant(FWindows);
    else
      return false;
    return true;
  }

protected:
  const TScriptMemberTable& MemberTable() const override { return VersionMemberTable; }

private:
  // The pointers are const and set in the constructor, so the getters and NodeVariant never meet a
  // null node here.
  const std::shared_ptr<TZBPontivarContextVersionDotNet> FDotNet;
  const std::shared_ptr<TZBPontivarContextVersionWindows> FWindows;
};

// These numbers tie the name table to the switch in InvokeMethodOrGet; a new member needs an entry
// in both.
enum class TProjectMember : DISPID {
  Id = 201,
  Name = 202,
  Slug = 203,
};

constexpr TScriptMember ProjectMembers[] = {
  ScriptProperty("id", TProjectMember::Id),
  ScriptProperty("name", TProjectMember::Name),
  ScriptProperty("slug", TProjectMember::Slug),
};
const TScriptMemberTable ProjectMemberTable("build-server context Project", ProjectMembers);

// A project or a configuration.
class TZBPontivarContextProject : public TFPontivarContextBase, public IPontivarContextProject
{
public:
  using TFPontivarContextBase::TFPontivarContextBase;

  // A null element returns false before a field is touched, so the node keeps its present content.
  // That lets the build pass on the result of a child lookup without testing it first.
  bool LoadFromElement(const TXmlNode& element) override
  {
    if (!element)
      return false;
    FID = ChildText(element, "id");
    FName = ChildText(element, "name");
    FSlug = ChildText(element, "slug");
    return true;
  }
  std::string GetID() override { return FID; }
  std::string GetName() override { return FName; }
  std::string GetSlug() override { return FSlug; }

  // Unlike the version nodes this one uses a switch, because its values are separate fields and
  // not an array. An unknown number returns false and leaves result as it was.
  bool InvokeMethodOrGet(DISPID dispID, Variant& result, std::span<const Variant>) override
  {
    switch (static_cast<TProjectMember>(dispID)) {
    case TProjectMember::Id:
      result = Variant(FID);
      return true;
    case TProjectMember::Name:
      result = Variant(FName);
      return true;
    case TProjectMember::Slug:
      result = Variant(FSlug);
      return true;
    default:
      return false;
    }
  }

protected:
  const TScriptMemberTable& MemberTable() const override { return ProjectMemberTable; }

private:
  std::string FID, FName, FSlug;
};

// The numbers follow the script table, not the order of the XML elements or of the fields; the
// switch below connects them by name.
enum class TBuildRepoMember : DISPID {
  RepoName = 201,
  BranchDisplayName = 202,
  Branch = 203,
  RepoType = 204,
  Url = 205,
};

constexpr TScriptMember BuildRepoMembers[] = {
  ScriptProperty("reponame", TBuildRepoMember::RepoName),
  ScriptProperty("branchdisplayname", TBuildRepoMember::BranchDisplayName),
  ScriptProperty("branch", TBuildRepoMember::Branch),
  ScriptProperty("repotype", TBuildRepoMember::RepoType),
  ScriptProperty("url", TBuildRepoMember::Url),
};
const TScriptMemberTable BuildRepoMemberTable("build-server context BuildRepo", BuildRepoMembers);

// One repository of the build's list. Scripts know the "name" element as reponame and the "type"
// element as repotype.
class TZBPontivarContextBuildRepo : public TFPontivarContextBase, public IPontivarContextBuildRepo
{
public:
  using TFPontivarContextBase::TFPontivarContextBase;

  bool LoadFromElement(const TXmlNode& element) override
  {
    if (!element)
      return false;
    FRepoName = ChildText(element, "name");
    FBranchDisplayName = ChildText(element, "branch-display-name");
    FBranch = ChildText(element, "branch");
    FRepoType = ChildText(element, "type");
    FURL = ChildText(element, "url");
    return true;
  }
  std::string GetBranch() override { return FBranch; }
  std::string GetBranchDisplayName() override { return FBranchDisplayName; }
  std::string GetRepoName() override { return FRepoName; }
  std::string GetRepoType() override { return FRepoType; }
  std::string GetURL() override { return FURL; }

  bool InvokeMethodOrGet(DISPID dispID, Variant& result, std::span<const Variant>) override
  {
    switch (static_cast<TBuildRepoMember>(dispID)) {
    case TBuildRepoMember::RepoName:
      result = Variant(FRepoName);
      return true;
    case TBuildRepoMember::BranchDisplayName:
      result = Variant(FBranchDisplayName);
      return true;
    case TBuildRepoMember::Branch:
      result = Variant(FBranch);
      return true;
    case TBuildRepoMember::RepoType:
      result = Variant(FRepoType);
      return true;
    case TBuildRepoMember::Url:
      result = Variant(FURL);
      return true;
    default:
      return false;
    }
  }

protected:
  const TScriptMemberTable& MemberTable() const override { return BuildRepoMemberTable; }

private:
  std::string FRepoName, FBranchDisplayName, FBranch, FRepoType, FURL;
};

// Supplies just the item element's name and the interface getters; storing and creating the items
// is left to TPontivarContextList, which receives the concrete item class as its second argument.
class TZBPontivarContextBuildRepos
  : public TPontivarContextList<IPontivarContextBuildRepo, TZBPontivarContextBuildRepo>,
    public IPontivarContextBuildRepos
{
public:
  using TPontivarContextList::TPontivarContextList;

  bool LoadFromElement(const TXmlNode& element) override
  {
    if (!element)
      return false;
    LoadItems(element, "build-repository");
    return true;
  }
  int GetCount() override { return ItemCount(); }
  IPontivarContextBuildRepoPtr GetRepo(int index) override { return ItemAt(index); }
};

// The misspelt enumerators mirror the script names in the table below. The XML names read in
// LoadFromElement are separate strings with normal spelling: "elapsed" from the server is
// "elasped" to a script.
enum class TBuildMember : DISPID {
  Id = 201,
  BuildNumber = 202,
  Elasped = 203,
  HasNewChnages = 204,
  Priority = 205,
  StartedAt = 206,
  StartedBy = 207,
  WorlspacePath = 208,
  TimeOnQueue = 209,
  ChangeSets = 210,
  Project = 211,
  Version = 212,
};

constexpr TScriptMember BuildMembers[] = {
  ScriptProperty("id", TBuildMember::Id),
  ScriptProperty("buildnumber", TBuildMember::BuildNumber),
  ScriptProperty("elasped", TBuildMember::Elasped),
  ScriptProperty("hasnewchnages", TBuildMember::HasNewChnages),
  ScriptProperty("priority", TBuildMember::Priority),
  ScriptProperty("startedat", TBuildMember::StartedAt),
  ScriptProperty("startedby", TBuildMember::StartedBy),
  ScriptProperty("worlspacepath", TBuildMember::WorlspacePath),
  ScriptProperty("timeonqueue", TBuildMember::TimeOnQueue),
  ScriptProperty("changesets", TBuildMember::ChangeSets),
  ScriptProperty("project", TBuildMember::Project),
  ScriptProperty("version", TBuildMember::Version),
};
const TScriptMemberTable BuildMemberTable("build-server context Build", BuildMembers);

// The root of this group of nodes. The configuration and the raw version text have getters but no
// script member number, so InvokeMethodOrGet doesn't offer them.
class TZBPontivarContextBuild : public TFPontivarContextBase, public IPontivarContextBuild
{
public:
  // Creates the child nodes up front with the same minor version, so the getters return usable,
  // empty nodes even before loading or when the XML has no such element.
  explicit TZBPontivarContextBuild(ContextMinorVersion minorVersion)
    : TFPontivarContextBase(minorVersion),
      FChangeSets(NewPontivarContextChangeSets(minorVersion)),
      FProject(std::make_shared<TZBPontivarContextProject>(minorVersion)),
      FConfiguration(std::make_shared<TZBPontivarContextProject>(minorVersion)),
      FVersion(std::make_shared<TZBPontivarContextVersion>(minorVersion))
  {}

  // Succeeds whenever the element itself exists; the results of the child nodes are not consulted,
  // so a build without a project element still loads.
  bool LoadFromElement(const TXmlNode& element) override
  {
    if (!element)
      return false;
    // The fallback -1 differs from the field's initial 0, so a loaded build without a usable id
    // can be told from a node that was never loaded. The build number follows the same rule, while
    // the durations fall back to 0.
    FID = ChildInteger(element, "id", -1);
    FBuildNumber = ChildInteger(element, "build-number", -1);
    FVersionText = ChildText(element, "version");
    // Must follow the line that reads FVersionText. The original text is kept as well, because the
    // numbers can lose it: "1.2.3.4.5" becomes four zeros, yet GetVersionText still returns it
    // whole.
    FVersion->SetVersionString(FVersionText);
    FElasped = ChildInteger(element, "elapsed", 0);
    FHasNewChanges = ChildBoolean(element, "has-new-changes");
    FPriority = ChildText(element, "priority");
    FStartedAt = ChildDate(element, "started-at");
    FTimeOnQueue = ChildInteger(element, "time-on-queue", 0);
    FStartedBy = ChildText(element, "started-by");
    FWorkspacePath = ChildText(element, "workspace-path");
    // Project and configuration share one class, so they accept the same child elements and differ
    // just in the element they are read from.
    FProject->LoadFromElement(ChildElement(element, "project"));
    FConfiguration->LoadFromElement(ChildElement(element, "configuration"));
    FChangeSets->LoadFromElement(ChildElement(element, "changesets"));
    return true;
  }

  std::int32_t GetBuildNumber() override { return FBuildNumber; }
  std::int32_t GetElasped() override { return FElasped; }
  bool GetHasNewChanges() override { return FHasNewChanges; }
  std::int32_t GetID() override { return FID; }
  std::string GetPriority() override { return FPriority; }
  TDateTime GetStartedAt() override { return FStartedAt; }
  std::int32_t GetTimeOnQueue() override { return FTimeOnQueue; }
  std::string GetStartedBy() override { return FStartedBy; }
  std::string GetWorkspacePath() override { return FWorkspacePath; }
  IPontivarContextChangeSetsPtr GetChangesSet() override { return FChangeSets; }
  IPontivarContextProjectPtr GetProject() override { return FProject; }
  IPontivarContextProjectPtr GetConfiguration() override { return FConfiguration; }
  IPontivarContextVersionPtr GetVersion() override { return FVersion; }
  std::string GetVersionText() override { return FVersionText; }

  // Answers from the fields filled by LoadFromElement; nothing is read from the XML at this point.
  bool InvokeMethodOrGet(DISPID dispID, Variant& result, std::span<const Variant>) override
  {
    switch (static_cast<TBuildMember>(dispID)) {
    case TBuildMember::Id:
      result = Variant(FID);
      return true;
    case TBuildMember::BuildNumber:
      result = Variant(FBuildNumber);
      return true;
    case TBuildMember::Elasped:
      result = Variant(FElasped);
      return true;
    case TBuildMember::HasNewChnages:
      result = Variant(FHasNewChanges);
      return true;
    case TBuildMember::Priority:
      result = Variant(FPriority);
      return true;
    case TBuildMember::StartedAt:
      // Goes through FromDate, unlike the plain values around it, so that the script receives a
      // date.
      result = Variant::FromDate(FStartedAt);
      return true;
    case TBuildMember::StartedBy:
      result = Variant(FStartedBy);
      return true;
    case TBuildMember::WorlspacePath:
      result = Variant(FWorkspacePath);
      return true;
    case TBuildMember::TimeOnQueue:
      result = Variant(FTimeOnQueue);
      return true;
    case TBuildMember::ChangeSets:
      // Child nodes are wrapped by NodeVariant, so a script can go on to read members of the node
      // it gets back.
      result = NodeVariant(FChangeSets);
      return true;
    case TBuildMember::Project:
      result = NodeVariant(FProject);
      return true;
    case TBuildMember::Version:
      result = NodeVariant(FVersion);
      return true;
    default:
      return false;
    }
  }

protected:
  // The member names scripts in the field use, misspellings included.
  const TScriptMemberTable& MemberTable() const override { return BuildMemberTable; }

private:
  std::int32_t FID = 0;
  std::int32_t FBuildNumber = 0;
  std::int32_t FElasped = 0;
  bool FHasNewChanges = false;
  std::string FPriority;
  TDateTime FStartedAt = 0;
  std::int32_t FTimeOnQueue = 0;
  std::string FStartedBy;
  std::string FWorkspacePath;
  std::string FVersionText;
  // The four pointers are assigned in the constructor and not replaced afterwards; loading changes
  // the nodes they point to. Code that keeps one of these nodes therefore sees the effect of a
  // later load.
  IPontivarContextChangeSetsPtr FChangeSets;
  std::shared_ptr<TZBPontivarContextProject> FProject;
  std::shared_ptr<TZBPontivarContextProject> FConfiguration;
  std::shared_ptr<TZBPontivarContextVersion> FVersion;
};

} // namespace

// The class is local to this file, so callers get it through the interface and share ownership of
// it. The minor version is passed on to the child nodes.
IPontivarContextBuildPtr NewPontivarContextBuild(ContextMinorVersion minorVersion)
{
  return std::make_shared<TZBPontivarContextBuild>(minorVersion);
}

IPontivarContextBuildReposPtr NewPontivarContextBuildRepos(ContextMinorVersion minorVersion)
{
  return std::make_shared<TZBPontivarContextBuildRepos>(minorVersion);
}

} // namespace Kavlo
