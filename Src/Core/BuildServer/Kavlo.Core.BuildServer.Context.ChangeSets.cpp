/*
 * Reads the changesets of a build from XML, with their files, issues, branch, repository and user,
 * and offers them to C++ through getters and to scripts by member number. Nodes that hold just
 * texts share one template, in which a text's position in an array doubles as its script number.
 * Loading runs from the top down: the list creates changesets, and a changeset passes the matching
 * child elements to its own nodes. A null element makes a node return false and keep its content,
 * so optional children need no test by the caller, except for the user, which exists only if its
 * element does.
 */
#include "Core/BuildServer/Kavlo.Core.BuildServer.Context.ChangeSets.h"

#include "Core/BuildServer/Kavlo.Core.BuildServer.Context.Node.h"
#include "Platform/Kavlo.Platform.Variant.h"
#include "Platform/Services/Kavlo.Platform.Services.Xml.h"

namespace Kavlo {

using namespace Platform;

namespace {

// A node of texts only: member 201 + i reads the text at i.
template <std::size_t N>
class TTextNode : public TFPontivarContextBase
{
public:
  using TFPontivarContextBase::TFPontivarContextBase;

  // Serves the derived nodes without a switch. It depends on their enums running without gaps from
  // 201 in the order in which LoadFromElement fills FTexts.
  bool InvokeMethodOrGet(DISPID dispID, Variant& result, std::span<const Variant>) override
  {
    const DISPID index = dispID - ContextFirstMemberID;
    // Refuses numbers below the first member before the cast to an unsigned index. For a node of
    // two texts, 201 and 202 give positions 0 and 1, while 203 returns false and leaves result
    // alone.
    if (index < 0 || index >= static_cast<DISPID>(N))
      return false;
    result = Variant(FTexts[static_cast<std::size_t>(index)]);
    return true;
  }

protected:
  // Position is the only link between a text, its getter and its script number. Adding a text
  // means changing N, the enum, the name table and the list in LoadFromElement together.
  std::array<std::string, N> FTexts;
};

enum class TRepositoryMember : DISPID {
  Name = 201,
};

constexpr TScriptMember RepositoryMembers[] = {
  ScriptProperty("name", TRepositoryMember::Name),
};
const TScriptMemberTable RepositoryMemberTable("build-server context Repository", RepositoryMembers);

// The smallest text node: with N = 1, 201 is the one member number it answers.
class TZBPontivarContextRepository : public TTextNode<1>, public IPontivarContextRepository
{
public:
  using TTextNode::TTextNode;

  bool LoadFromElement(const TXmlNode& element) override
  {
    if (!element)
      return false;
    // Replaces the whole array at once, so no text of an earlier load remains.
    FTexts = {ChildText(element, "name")};
    return true;
  }
  std::string GetName() override { return FTexts[0]; }

protected:
  const TScriptMemberTable& MemberTable() const override { return RepositoryMemberTable; }
};

enum class TBranchMember : DISPID {
  BranchName = 201,
  DisplayName = 202,
};

constexpr TScriptMember BranchMembers[] = {
  ScriptProperty("branchname", TBranchMember::BranchName),
  ScriptProperty("displayname", TBranchMember::DisplayName),
};
const TScriptMemberTable BranchMemberTable("build-server context Branch", BranchMembers);

// Scripts read the "name" element as branchname, not name; the second text is the display name.
class TZBPontivarContextBranch : public TTextNode<2>, public IPontivarContextBranch
{
public:
  using TTextNode::TTextNode;

  bool LoadFromElement(const TXmlNode& element) override
  {
    if (!element)
      return false;
    // A list shorter than N would still compile and leave the last texts empty, so the compiler
    // doesn't report a forgotten text; one that is too long is an error.
    FTexts = {ChildText(element, "name"), ChildText(element, "display-name")};
    return true;
  }
  std::string GetBranchName() override { return FTexts[0]; }
  std::string GetDisplayName() override { return FTexts[1]; }

protected:
  const TScriptMemberTable& MemberTable() const override { return BranchMemberTable; }
};

// The order here is the order of the texts in TZBPontivarContextUser. Swapping two values would
// make scripts read a different text than the getters return.
enum class TUserMember : DISPID {
  Name = 201,
  FirstName = 202,
  Surname = 203,
  FullName = 204,
};

constexpr TScriptMember UserMembers[] = {
  ScriptProperty("name", TUserMember::Name),
  ScriptProperty("firstname", TUserMember::FirstName),
  ScriptProperty("surname", TUserMember::Surname),
  ScriptProperty("fullname", TUserMember::FullName),
};
const TScriptMemberTable UserMemberTable("build-server context User", UserMembers);

// The "last-name" element is called surname by both the getter and the script table. The full name
// is read from its own element and is not put together from the other parts.
class TZBPontivarContextUser : public TTextNode<4>, public IPontivarContextUser
{
public:
  using TTextNode::TTextNode;

  bool LoadFromElement(const TXmlNode& element) override
  {
    if (!element)
      return false;
    FTexts = {ChildText(element, "name"), ChildText(element, "first-name"), ChildText(element, "last-name"),
              ChildText(element, "fullname")};
    return true;
  }
  std::string GetName() override { return FTexts[0]; }
  std::string GetFirstName() override { return FTexts[1]; }
  std::string GetSurname() override { return FTexts[2]; }
  std::string GetFullname() override { return FTexts[3]; }

protected:
  const TScriptMemberTable& MemberTable() const override { return UserMemberTable; }
};

enum class TIssueMember : DISPID {
  Url = 201,
  Name = 202,
  UserName = 203,
  UserFullName = 204,
  Params = 205,
};

constexpr TScriptMember IssueMembers[] = {
  ScriptProperty("url", TIssueMember::Url),           ScriptProperty("name", TIssueMember::Name),
  ScriptProperty("username", TIssueMember::UserName), ScriptProperty("userfullname", TIssueMember::UserFullName),
  ScriptProperty("params", TIssueMember::Params),
};
const TScriptMemberTable IssueMemberTable("build-server context Issue", IssueMembers);

// An issue attached to a changeset. Its user is given as two plain texts, not as a user node.
class TZBPontivarContextIssue : public TTextNode<5>, public IPontivarContextIssue
{
public:
  using TTextNode::TTextNode;

  bool LoadFromElement(const TXmlNode& element) override
  {
    if (!element)
      return false;
    // The order follows TIssueMember, with the url first and the name second, unlike the user and
    // branch nodes, which begin with the name.
    FTexts = {ChildText(element, "url"), ChildText(element, "name"), ChildText(element, "user-name"),
              ChildText(element, "user-fullname"), ChildText(element, "params")};
    return true;
  }
  std::string GetURL() override { return FTexts[0]; }
  std::string GetName() override { return FTexts[1]; }
  std::string GetUserName() override { return FTexts[2]; }
  std::string GetUserFullname() override { return FTexts[3]; }
  std::string GetParams() override { return FTexts[4]; }

protected:
  const TScriptMemberTable& MemberTable() const override { return IssueMemberTable; }
};

// The first eight members are texts and match positions 0 to 7. Date has to stay outside that run,
// because it is stored in a field of its own.
enum class TFileMember : DISPID {
  ChangeSetId = 201,
  FileName = 202,
  RelativePath = 203,
  RelativePathToFile = 204,
  RepositoryPath = 205,
  Action = 206,
  ActionName = 207,
  Version = 208,
  Date = 209,
};

constexpr TScriptMember FileMembers[] = {
  ScriptProperty("changesetid", TFileMember::ChangeSetId),
  ScriptProperty("filename", TFileMember::FileName),
  ScriptProperty("relativepath", TFileMember::RelativePath),
  ScriptProperty("relativepathtofile", TFileMember::RelativePathToFile),
  ScriptProperty("repositorypath", TFileMember::RepositoryPath),
  ScriptProperty("action", TFileMember::Action),
  ScriptProperty("actionname", TFileMember::ActionName),
  ScriptProperty("version", TFileMember::Version),
  ScriptProperty("date", TFileMember::Date),
};
const TScriptMemberTable FileMemberTable("build-server context File", FileMembers);

// Has nine script members but passes 8 to TTextNode, since the date is not a text. The version
// here is plain text and is not split into numbers as the build's version is.
class TZBPontivarContextFile : public TTextNode<8>, public IPontivarContextFile
{
public:
  using TTextNode::TTextNode;

  bool LoadFromElement(const TXmlNode& element) override
  {
    if (!element)
      return false;
    // Eight texts in the order of TFileMember; the getters below use the same positions.
    FTexts = {ChildText(element, "changeset-id"),    ChildText(element, "name"),
              ChildText(element, "relative-path"),   ChildText(element, "relative-path-to-file"),
              ChildText(element, "repository-path"), ChildText(element, "action"),
              ChildText(element, "action-name"),     ChildText(element, "version")};
    FDate = ChildDate(element, "date");
    return true;
  }
  std::string GetChangeSetID() override { return FTexts[0]; }
  std::string GetFilename() override { return FTexts[1]; }
  std::string GetRelativePath() override { return FTexts[2]; }
  std::string GetRelativePathToFile() override { return FTexts[3]; }
  std::string GetRepositoryPath() override { return FTexts[4]; }
  std::string GetAction() override { return FTexts[5]; }
  std::string GetActionName() override { return FTexts[6]; }
  std::string GetVersion() override { return FTexts[7]; }
  TDateTime GetDate() override { return FDate; }

  // Takes out the date and leaves the texts to the template. Without this override 209 would give
  // index 8, which the template refuses for N = 8.
  bool InvokeMethodOrGet(DISPID dispID, Variant& result, std::span<const Variant> params) override
  {
    if (static_cast<TFileMember>(dispID) != TFileMember::Date)
      return TTextNode::InvokeMethodOrGet(dispID, result, params);
    // The value is passed as a date and not as text, unlike the other members of this node.
    result = Variant::FromDate(FDate);
    return true;
  }

protected:
  const TScriptMemberTable& MemberTable() const override { return FileMemberTable; }

private:
  TDateTime FDate = 0;
};

// Adds the "file" element name and typed getters to the shared list template; it defines no script
// members of its own.
class TZBPontivarContextFiles : public TPontivarContextList<IPontivarContextFile, TZBPontivarContextFile>,
                                public IPontivarContextFiles
{
public:
  using TPontivarContextList::TPontivarContextList;

  bool LoadFromElement(const TXmlNode& element) override
  {
    if (!element)
      return false;
    LoadItems(element, "file");
    return true;
  }
  int GetCount() override { return ItemCount(); }
  IPontivarContextFilePtr GetFiles(int index) override { return ItemAt(index); }
};

// Works like the file list, but for "issue" elements.
class TZBPontivarContextIssues : public TPontivarContextList<IPontivarContextIssue, TZBPontivarContextIssue>,
                                 public IPontivarContextIssues
{
public:
  using TPontivarContextList::TPontivarContextList;

  bool LoadFromElement(const TXmlNode& element) override
  {
    if (!element)
      return false;
    LoadItems(element, "issue");
    return true;
  }
  int GetCount() override { return ItemCount(); }
  IPontivarContextIssuePtr GetIssues(int index) override { return ItemAt(index); }
};

// These numbers are matched by a switch, not by position, because the values are of mixed types.
// The user has no number here, so it is reached through GetUser.
enum class TChangeSetMember : DISPID {
  RepoChangeSetId = 201,
  Comment = 202,
  Created = 203,
  Repository = 204,
  Branch = 205,
  Files = 206,
  Issues = 207,
  TriggeredBuild = 208,
};

constexpr TScriptMember ChangeSetMembers[] = {
  ScriptProperty("repochangesetid", TChangeSetMember::RepoChangeSetId),
  ScriptProperty("comment", TChangeSetMember::Comment),
  ScriptProperty("created", TChangeSetMember::Created),
  ScriptProperty("repository", TChangeSetMember::Repository),
  ScriptProperty("branch", TChangeSetMember::Branch),
  ScriptProperty("files", TChangeSetMember::Files),
  ScriptProperty("issues", TChangeSetMember::Issues),
  ScriptProperty("triggeredbuild", TChangeSetMember::TriggeredBuild),
};
const TScriptMemberTable ChangeSetMemberTable("build-server context ChangeSet", ChangeSetMembers);

// Combines plain values with child nodes. Files, issues, repository and branch exist from
// construction on, while the user is created during loading.
class TZBPontivarContextChangeSet : public TFPontivarContextBase, public IPontivarContextChangeSet
{
public:
  // Passes the minor version down so that the whole subtree works with the same one.
  explicit TZBPontivarContextChangeSet(ContextMinorVersion minorVersion)
    : TFPontivarContextBase(minorVersion),
      FFiles(std::make_shared<TZBPontivarContextFiles>(minorVersion)),
      FIssues(std::make_shared<TZBPontivarContextIssues>(minorVersion)),
      FRepository(std::make_shared<TZBPontivarContextRepository>(minorVersion)),
      FBranch(std::make_shared<TZBPontivarContextBranch>(minorVersion))
  {}

  // Returns true as soon as the element exists, even if child elements are absent; the results of
  // the child loads are not used.
  bool LoadFromElement(const TXmlNode& element) override
  {
    if (!element)
      return false;
    FRepoChangeSetID = ChildText(element, "repo-changeset-id");
    // Servers of one generation wrote the element's name with three m's.
    FComment = ChildText(element, "comment");
    // The second name is tried whenever the first gives no text, which includes a "comment"
    // element that is present but empty. If both hold text, "comment" wins.
    if (FComment.empty())
      FComment = ChildText(element, "commment");
    FTriggeredBuild = ChildBoolean(element, "triggered-build");
    FCreated = ChildDate(element, "created");
    // These four nodes are filled in place. An absent child element leaves the node as it was,
    // which on a first load means empty but not null.
    FFiles->LoadFromElement(ChildElement(element, "files"));
    FIssues->LoadFromElement(ChildElement(element, "issues"));
    FBranch->LoadFromElement(ChildElement(element, "branch"));
    FRepository->LoadFromElement(ChildElement(element, "repository"));
    const TXmlNode user = ChildElement(element, "changeset-user");
    // Makes a new user node on each load, or drops the old one if the element is absent. A caller
    // still holding the earlier user keeps that object with its old values, unlike the files or
    // the branch, which are updated in place.
    FUser = user ? std::make_shared<TZBPontivarContextUser>(FMinorVersion) : nullptr;
    if (FUser)
      FUser->LoadFromElement(user);
    return true;
  }

  std::string GetComment() override { return FComment; }
  TDateTime GetCreated() override { return FCreated; }
  std::string GetRepoChangeSetID() override { return FRepoChangeSetID; }
  bool GetTriggeredBuild() override { return FTriggeredBuild; }
  IPontivarContextFilesPtr GetFiles() override { return FFiles; }
  IPontivarContextIssuesPtr GetIssues() override { return FIssues; }
  IPontivarContextRepositoryPtr GetRepository() override { return FRepository; }
  IPontivarContextBranchPtr GetBranch() override { return FBranch; }
  // May return null, both before loading and for a changeset without a "changeset-user" element,
  // so callers have to test it. The other node getters here don't return null.
  IPontivarContextUserPtr GetUser() override { return FUser; }

  // Dates and child nodes need their own wrapping, through FromDate and NodeVariant, which is why
  // this node can't use TTextNode. An unknown number leaves result unchanged.
  bool InvokeMethodOrGet(DISPID dispID, Variant& result, std::span<const Variant>) override
  {
    switch (static_cast<TChangeSetMember>(dispID)) {
    case TChangeSetMember::RepoChangeSetId:
      result = Variant(FRepoChangeSetID);
      return true;
    case TChangeSetMember::Comment:
      result = Variant(FComment);
      return true;
    case TChangeSetMember::Created:
      result = Variant::FromDate(FCreated);
      return true;
    case TChangeSetMember::Repository:
      result = NodeVariant(FRepository);
      return true;
    case TChangeSetMember::Branch:
      result = NodeVariant(FBranch);
      return true;
    case TChangeSetMember::Files:
      result = NodeVariant(FFiles);
      return true;
    case TChangeSetMember::Issues:
      result = NodeVariant(FIssues);
      return true;
    case TChangeSetMember::TriggeredBuild:
      result = Variant(FTriggeredBuild);
      return true;
    default:
      return false;
    }
  }

protected:
  const TScriptMemberTable& MemberTable() const override { return ChangeSetMemberTable; }

private:
  std::string FRepoChangeSetID;
  std::string FComment;
  bool FTriggeredBuild = false;
  TDateTime FCreated = 0;
  // Const pointers to nodes whose content may change: a load can refill them but can't exchange
  // them.
  const std::shared_ptr<TZBPontivarContextFiles> FFiles;
  const std::shared_ptr<TZBPontivarContextIssues> FIssues;
  const std::shared_ptr<TZBPontivarContextRepository> FRepository;
  const std::shared_ptr<TZBPontivarContextBranch> FBranch;
  // Null means that the XML named no user, as opposed to a user whose texts are empty.
  std::shared_ptr<TZBPontivarContextUser> FUser;
};

// The list that the build node owns and fills from its "changesets" element.
class TZBPontivarContextChangeSets
  : public TPontivarContextList<IPontivarContextChangeSet, TZBPontivarContextChangeSet>,
    public IPontivarContextChangeSets
{
public:
  using TPontivarContextList::TPontivarContextList;

  // The null test comes before the clearing, so a missing element keeps the present items, while
  // an element without changesets empties the list.
  bool LoadFromElement(const TXmlNode& element) override
  {
    if (!element)
      return false;
    // Drops the changesets of an earlier load before the new ones are read. Callers that still
    // share ownership of an old changeset can go on using it.
    FItems.clear();
    LoadItems(element, "changeset");
    return true;
  }
  int GetCount() override { return ItemCount(); }
  IPontivarContextChangeSetPtr GetChangeSets(int index) override { return ItemAt(index); }
};

} // namespace

// The build node calls this in its constructor, which gives it the list through the interface
// without knowing the class behind it.
IPontivarContextChangeSetsPtr NewPontivarContextChangeSets(ContextMinorVersion minorVersion)
{
  return std::make_shared<TZBPontivarContextChangeSets>(minorVersion);
}

} // namespace Kavlo
