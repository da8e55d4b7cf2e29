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

constexpr TDispMemberKind Property = TDispMemberKind::dmkProperty;

// The four numbers of a version text "a.b.c.d": missing parts are 0, a
// part that is no integer is 0, and more than four parts make all 0.
std::array<std::int32_t, 4> VersionNumbers(const std::string& text)
{
  std::array<std::int32_t, 4> numbers{};
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos)
      break;
    start = dot + 1;
  }
  if (parts.size() > numbers.size())
    return numbers;
  for (std::size_t i = 0; i < parts.size(); ++i)
    numbers[i] = StrToIntDef(parts[i], 0);
  return numbers;
}

// The four numbers of a version, as scripts read them.
class TVersionNumbers : public TFPontivarContextBase
{
public:
  using TFPontivarContextBase::TFPontivarContextBase;

  bool InvokeMethodOrGet(DISPID dispID, Variant& result, std::span<const Variant>) override
  {
    const DISPID number = dispID - ContextFirstMemberID;
    if (number < 0 || number >= static_cast<DISPID>(FNumbers.size()))
      return false;
    result = Variant(FNumbers[static_cast<std::size_t>(number)]);
    return true;
  }

protected:
  std::array<std::int32_t, 4> FNumbers{};
};

class TZBPontivarContextVersionDotNet : public TVersionNumbers, public IPontivarContextVersionDotNet
{
public:
  using TVersionNumbers::TVersionNumbers;

  void Init(std::int32_t major, std::int32_t minor, std::int32_t build, std::int32_t revision) override
  {
    FNumbers = {major, minor, build, revision};
  }
  std::int32_t GetMajor() override { return FNumbers[0]; }
  std::int32_t GetMinor() override { return FNumbers[1]; }
  std::int32_t GetBuild() override { return FNumbers[2]; }
  std::int32_t GetRevision() override { return FNumbers[3]; }

protected:
  std::span<const TScriptMember> Members() const override
  {
    static constexpr TScriptMember members[] = {
      {"major", 201, Property}, {"minor", 202, Property}, {"build", 203, Property}, {"revision", 204, Property}};
    return members;
  }
};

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
  std::span<const TScriptMember> Members() const override
  {
    static constexpr TScriptMember members[] = {
      {"major", 201, Property}, {"minor", 202, Property}, {"release", 203, Property}, {"build", 204, Property}};
    return members;
  }
};

class TZBPontivarContextVersion : public TFPontivarContextBase, public IPontivarContextVersion
{
public:
  explicit TZBPontivarContextVersion(ContextMinorVersion minorVersion)
    : TFPontivarContextBase(minorVersion),
      FDotNet(std::make_shared<TZBPontivarContextVersionDotNet>(minorVersion)),
      FWindows(std::make_shared<TZBPontivarContextVersionWindows>(minorVersion))
  {}

  void SetVersionString(const std::string& text) override
  {
    const auto [a, b, c, d] = VersionNumbers(text);
    FDotNet->Init(a, b, c, d);
    FWindows->Init(a, b, c, d);
  }
  IPontivarContextVersionDotNetPtr GetDotNet() override { return FDotNet; }
  IPontivarContextVersionWindowsPtr GetWindows() override { return FWindows; }

  bool InvokeMethodOrGet(DISPID dispID, Variant& result, std::span<const Variant>) override
  {
    if (dispID == 201)
      result = NodeVariant(FDotNet);
    else if (dispID == 202)
      result = NodeVariant(FWindows);
    else
      return false;
    return true;
  }

protected:
  std::span<const TScriptMember> Members() const override
  {
    static constexpr TScriptMember members[] = {{"dotnet", 201, Property}, {"windows", 202, Property}};
    return members;
  }

private:
  const std::shared_ptr<TZBPontivarContextVersionDotNet> FDotNet;
  const std::shared_ptr<TZBPontivarContextVersionWindows> FWindows;
};

// A project or a configuration.
class TZBPontivarContextProject : public TFPontivarContextBase, public IPontivarContextProject
{
public:
  using TFPontivarContextBase::TFPontivarContextBase;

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

  bool InvokeMethodOrGet(DISPID dispID, Variant& result, std::span<const Variant>) override
  {
    switch (dispID) {
    case 201:
      result = Variant(FID);
      return true;
    case 202:
      result = Variant(FName);
      return true;
    case 203:
      result = Variant(FSlug);
      return true;
    default:
      return false;
    }
  }

protected:
  std::span<const TScriptMember> Members() const override
  {
    static constexpr TScriptMember members[] = {
      {"id", 201, Property}, {"name", 202, Property}, {"slug", 203, Property}};
    return members;
  }

private:
  std::string FID, FName, FSlug;
};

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
    switch (dispID) {
    case 201:
      result = Variant(FRepoName);
      return true;
    case 202:
      result = Variant(FBranchDisplayName);
      return true;
    case 203:
      result = Variant(FBranch);
      return true;
    case 204:
      result = Variant(FRepoType);
      return true;
    case 205:
      result = Variant(FURL);
      return true;
    default:
      return false;
    }
  }

protected:
  std::span<const TScriptMember> Members() const override
  {
    static constexpr TScriptMember members[] = {{"reponame", 201, Property},
                                                {"branchdisplayname", 202, Property},
                                                {"branch", 203, Property},
                                                {"repotype", 204, Property},
                                                {"url", 205, Property}};
    return members;
  }

private:
  std::string FRepoName, FBranchDisplayName, FBranch, FRepoType, FURL;
};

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

class TZBPontivarContextBuild : public TFPontivarContextBase, public IPontivarContextBuild
{
public:
  explicit TZBPontivarContextBuild(ContextMinorVersion minorVersion)
    : TFPontivarContextBase(minorVersion),
      FChangeSets(NewPontivarContextChangeSets(minorVersion)),
      FProject(std::make_shared<TZBPontivarContextProject>(minorVersion)),
      FConfiguration(std::make_shared<TZBPontivarContextProject>(minorVersion)),
      FVersion(std::make_shared<TZBPontivarContextVersion>(minorVersion))
  {}

  bool LoadFromElement(const TXmlNode& element) override
  {
    if (!element)
      return false;
    FID = ChildInteger(element, "id", -1);
    FBuildNumber = ChildInteger(element, "build-number", -1);
    FVersionText = ChildText(element, "version");
    FVersion->SetVersionString(FVersionText);
    FElasped = ChildInteger(element, "elapsed", 0);
    FHasNewChanges = ChildBoolean(element, "has-new-changes");
    FPriority = ChildText(element, "priority");
    FStartedAt = ChildDate(element, "started-at");
    FTimeOnQueue = ChildInteger(element, "time-on-queue", 0);
    FStartedBy = ChildText(element, "started-by");
    FWorkspacePath = ChildText(element, "workspace-path");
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

  bool InvokeMethodOrGet(DISPID dispID, Variant& result, std::span<const Variant>) override
  {
    switch (dispID) {
    case 201:
      result = Variant(FID);
      return true;
    case 202:
      result = Variant(FBuildNumber);
      return true;
    case 203:
      result = Variant(FElasped);
      return true;
    case 204:
      result = Variant(FHasNewChanges);
      return true;
    case 205:
      result = Variant(FPriority);
      return true;
    case 206:
      result = Variant::FromDate(FStartedAt);
      return true;
    case 207:
      result = Variant(FStartedBy);
      return true;
    case 208:
      result = Variant(FWorkspacePath);
      return true;
    case 209:
      result = Variant(FTimeOnQueue);
      return true;
    case 210:
      result = NodeVariant(FChangeSets);
      return true;
    case 211:
      result = NodeVariant(FProject);
      return true;
    case 212:
      result = NodeVariant(FVersion);
      return true;
    default:
      return false;
    }
  }

protected:
  // The member names scripts in the field use, misspellings included.
  std::span<const TScriptMember> Members() const override
  {
    static constexpr TScriptMember members[] = {{"id", 201, Property},          {"buildnumber", 202, Property},
                                                {"elasped", 203, Property},     {"hasnewchnages", 204, Property},
                                                {"priority", 205, Property},    {"startedat", 206, Property},
                                                {"startedby", 207, Property},   {"worlspacepath", 208, Property},
                                                {"timeonqueue", 209, Property}, {"changesets", 210, Property},
                                                {"project", 211, Property},     {"version", 212, Property}};
    return members;
  }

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
  IPontivarContextChangeSetsPtr FChangeSets;
  std::shared_ptr<TZBPontivarContextProject> FProject;
  std::shared_ptr<TZBPontivarContextProject> FConfiguration;
  std::shared_ptr<TZBPontivarContextVersion> FVersion;
};

} // namespace

IPontivarContextBuildPtr NewPontivarContextBuild(ContextMinorVersion minorVersion)
{
  return std::make_shared<TZBPontivarContextBuild>(minorVersion);
}

IPontivarContextBuildReposPtr NewPontivarContextBuildRepos(ContextMinorVersion minorVersion)
{
  return std::make_shared<TZBPontivarContextBuildRepos>(minorVersion);
}

} // namespace Kavlo
