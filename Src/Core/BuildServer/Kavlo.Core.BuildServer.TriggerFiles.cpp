/*
 * Keeps the list of file modifications that triggered a build, for C++ callers and for scripts.
 * The list is filled from a trigger output file, from the change sets of a loaded build-server
 * context, or entry by entry; all three go through Add, which makes one unchanging entry of five
 * texts. Either load replaces the entries already held once it has a source to read. Entries can
 * be written back as text or as XML. TriggerFiles hands out one process-wide list, created on
 * demand and released by ShutDownTriggerFiles.
 */
#include "Core/BuildServer/Kavlo.Core.BuildServer.TriggerFiles.h"

#include "Core/BuildServer/Kavlo.Core.BuildServer.Context.Interfaces.h"
#include "Core/Kavlo.Core.DispatchBase.h"
#include "Core/Utils/Files/Kavlo.Core.Utils.Files.Paths.h"
#include "Core/Utils/Xml/Kavlo.Core.Utils.Xml.XML.h"
#include "Platform/Kavlo.Platform.Variant.h"
#include "Platform/Services/Kavlo.Platform.Services.Xml.h"

#include <mutex>
#include <vector>

namespace Kavlo {

using namespace Platform;

namespace {

enum class TTriggerFileInfoMember : DISPID {
  ToString = 100,
  FileName = 101,
  Version = 102,
  UserName = 103,
  Comment = 104,
  Action = 105,
};

constexpr TScriptMember TriggerFileInfoMembers[] = {
  ScriptMethod("tostring", TTriggerFileInfoMember::ToString),
  ScriptProperty("filename", TTriggerFileInfoMember::FileName),
  ScriptProperty("version", TTriggerFileInfoMember::Version),
  ScriptProperty("username", TTriggerFileInfoMember::UserName),
  ScriptProperty("comment", TTriggerFileInfoMember::Comment),
  ScriptProperty("action", TTriggerFileInfoMember::Action),
};
const TScriptMemberTable TriggerFileInfoMemberTable("build-server TriggerFileInfo", TriggerFileInfoMembers);

// One modified file with its version, user, comment and action. The texts are fixed at
// construction, so an entry can be shared between the list, its callers and scripts without
// changing under any of them.
class TZBTriggerFileInfo : public TZBInterfacedDispatchWrapper, public IZBTriggerFileInfo
{
public:
  // Action comes before comment here, while the fields are declared the other way round. All five
  // are strings, so the compiler does not notice swapped arguments.
  TZBTriggerFileInfo(std::string fileName, std::string version, std::string userName, std::string action,
                     std::string comment)
    : FFileName(std::move(fileName)),
      FVersion(std::move(version)),
      FUserName(std::move(userName)),
      FComment(std::move(comment)),
      FAction(std::move(action))
  {}

  std::string GetFileName() override { return FFileName; }
  std::string GetVersion() override { return FVersion; }
  std::string GetUserName() override { return FUserName; }
  std::string GetComment() override { return FComment; }
  std::string GetAction() override { return FAction; }
  // The version is left out and the separators are not escaped: a.txt, Edited, bob and Fix give
  // "a.txt|Edited|bob|Fix". An empty text still keeps its place between the bars.
  std::string ToString() override { return FFileName + "|" + FAction + "|" + FUserName + "|" + FComment; }

  // Writes the shape that TZBTriggerFiles::LoadFromFile reads for an entry: the name as an
  // attribute, the other texts as value elements told apart by their type.
  std::string ToXMLString() override
  {
    std::string xml = "<FileModificationItem name=\"" + EscapeForXML(RemoveInvalidXML(FFileName), true) + "\"><values>";
    const std::pair<const char*, const std::string*> values[] = {
      {"Version", &FVersion}, {"Action", &FAction}, {"User", &FUserName}, {"Comment", &FComment}};
    // Empty texts get no element. Nothing is lost by that, because ValueOf answers an empty string
    // for a type it does not find.
    for (const auto& [type, value] : values)
      if (!value->empty())
        xml += std::string("<value type=\"") + type + "\">" + EscapeForXML(RemoveInvalidXML(*value)) + "</value>";
    return xml + "</values></FileModificationItem>";
  }

  // No member takes arguments, so any a script passes are ignored.
  bool InvokeMethodOrGet(DISPID dispID, Variant& result, std::span<const Variant>) override
  {
    switch (static_cast<TTriggerFileInfoMember>(dispID)) {
    case TTriggerFileInfoMember::ToString:
      result = Variant(ToString());
      return true;
    case TTriggerFileInfoMember::FileName:
      result = Variant(FFileName);
      return true;
    case TTriggerFileInfoMember::Version:
      result = Variant(FVersion);
      return true;
    case TTriggerFileInfoMember::UserName:
      result = Variant(FUserName);
      return true;
    case TTriggerFileInfoMember::Comment:
      result = Variant(FComment);
      return true;
    case TTriggerFileInfoMember::Action:
      result = Variant(FAction);
      return true;
    default:
      return false;
    }
  }

protected:
  const TScriptMemberTable& MemberTable() const override { return TriggerFileInfoMemberTable; }

private:
  // The constructor's initialisers follow this order, which is the order in which the members are
  // built.
  const std::string FFileName, FVersion, FUserName, FComment, FAction;
};

// The text of the first "values/value" child of the entry with that type.
std::string ValueOf(const TXmlNode& item, const std::string& type)
{
  // A value element without a type attribute never matches and is passed over.
  for (const TXmlNode& value : item.SelectNodes("values/value"))
    if (value.GetAttribute("type") == type)
      return value.Text();
  return {};
}

enum class TTriggerFilesMember : DISPID {
  Item = 100,
  Count = 101,
  ToString = 102,
  FileName = 103,
  TriggerName = 104,
};

constexpr TScriptMember TriggerFilesMembers[] = {
  ScriptMethod("item", TTriggerFilesMember::Item),
  ScriptProperty("count", TTriggerFilesMember::Count),
  ScriptMethod("tostring", TTriggerFilesMember::ToString),
  ScriptProperty("filename", TTriggerFilesMember::FileName),
  ScriptProperty("triggername", TTriggerFilesMember::TriggerName),
};
const TScriptMemberTable TriggerFilesMemberTable("build-server TriggerFiles", TriggerFilesMembers);

// The list itself. Entries keep the order in which they were added, duplicates included, and their
// position is the index that GetItem and the script method "item" use.
class TZBTriggerFiles : public TZBInterfacedDispatchWrapper, public IZBTriggerFiles
{
public:
  int GetCount() override { return static_cast<int>(FItems.size()); }

  bool LoadFromFile(const std::string& fileName) override
  {
    // Returning before the clear means that a missing file leaves the current entries in place.
    if (!TPathUtils::FileExists(fileName))
      return false;
    FItems.clear();
    const TXmlDocumentPtr document = TXmlDocument::Create();
    if (!document->Load(fileName))
      return false;
    FFileName = fileName;
    // The trigger name is optional: a root without the attribute does not stop the entries from
    // being read.
    if (const TXmlNode root = document->DocumentElement())
      if (const std::optional<std::string> triggerName = root.GetAttribute("TriggerName"))
        FTriggerName = *triggerName;
    // Only entries under exactly this path count. A missing name or value becomes an empty text,
    // and the entry is still added.
    for (const TXmlNode& item : document->SelectNodes("TriggerOutput/ArrayOfModifications/FileModificationItem"))
      Add(item.GetAttribute("name").value_or(""), ValueOf(item, "Version"), ValueOf(item, "User"),
          ValueOf(item, "Action"), ValueOf(item, "Comment"));
    return true;
  }

  bool LoadFromPontivarContext(const std::shared_ptr<IPontivarContext>& context) override
  {
    // A missing context, build or change set list falls through as nullptr to the one check below,
    // which returns before the entries are cleared.
    const IPontivarContextBuildPtr build = context ? context->GetBuild() : nullptr;
    const IPontivarContextChangeSetsPtr changeSets = build ? build->GetChangesSet() : nullptr;
    if (!changeSets || changeSets->GetCount() == 0)
      return false;
    FItems.clear();
    // Flattens change sets into files: two change sets with 2 and 3 files give 5 entries, and a
    // file changed in both appears twice.
    for (int i = 0; i < changeSets->GetCount(); ++i) {
      const IPontivarContextChangeSetPtr changeSet = changeSets->GetChangeSets(i);
      const IPontivarContextFilesPtr files = changeSet->GetFiles();
      // The user belongs to the change set, so the name is worked out once and repeated for each
      // of its files.
      const std::string user = UserNameOf(changeSet->GetUser());
      for (int j = 0; j < files->GetCount(); ++j) {
        const IPontivarContextFilePtr file = files->GetFiles(j);
        // The version given here is the change set's ID in the repository, not the file's own
        // GetVersion. The comment is also the change set's, shared by all its files.
        Add(file->GetRelativePathToFile(), changeSet->GetRepoChangeSetID(), user, file->GetActionName(),
            changeSet->GetComment());
      }
    }
    // Change sets that hold no files get this far, so the old entries are gone and the answer is
    // still false.
    return !FItems.empty();
  }

  // Answers nullptr for an index outside 0 .. count - 1.
  IZBTriggerFileInfoPtr GetItem(int index) override
  {
    return index >= 0 && index < GetCount() ? FItems[static_cast<std::size_t>(index)] : nullptr;
  }

  void Add(const std::string& fileName, const std::string& version, const std::string& userName,
           const std::string& action, const std::string& comment) override
  {
    FItems.push_back(std::make_shared<TZBTriggerFileInfo>(fileName, version, userName, action, comment));
  }

  std::string ToString() override
  {
    std::string text;
    // Each entry ends with a line break, the last one too; an empty list gives an empty text.
    for (const IZBTriggerFileInfoPtr& item : FItems)
      text += item->ToString() + "\r\n";
    return text;
  }

  std::string GetFileName() override { return FFileName; }
  std::string GetTriggerName() override { return FTriggerName; }

  bool InvokeMethodOrGet(DISPID dispID, Variant& result, std::span<const Variant> params) override
  {
    switch (static_cast<TTriggerFilesMember>(dispID)) {
    case TTriggerFilesMember::Item: {
      // A call without an index, or with one outside the list, still succeeds and gives the script
      // an empty object reference, so it is not reported as an unknown member.
      const IZBTriggerFileInfoPtr item = params.empty() ? nullptr : GetItem(params[0].AsInteger());
      result = Variant(std::static_pointer_cast<IDispatch>(item));
      return true;
    }
    case TTriggerFilesMember::Count:
      result = Variant(GetCount());
      return true;
    case TTriggerFilesMember::ToString:
      result = Variant(ToString());
      return true;
    case TTriggerFilesMember::FileName:
      result = Variant(FFileName);
      return true;
    case TTriggerFilesMember::TriggerName:
      result = Variant(FTriggerName);
      return true;
    default:
      return false;
    }
  }

protected:
  const TScriptMemberTable& MemberTable() const override { return TriggerFilesMemberTable; }

private:
  // The user's full name, else the user's name; empty without a user.
  static std::string UserNameOf(const IPontivarContextUserPtr& user)
  {
    if (!user)
      return {};
    const std::string fullName = user->GetFullname();
    return fullName.empty() ? user->GetName() : fullName;
  }

  std::vector<IZBTriggerFileInfoPtr> FItems;
  std::string FFileName;
  std::string FTriggerName;
};

// Guards only the pointer to the process-wide list; nothing else is taken
// under it.
std::mutex ListLock;
IZBTriggerFilesPtr TheList;

} // namespace

// Each call makes a separate, empty list, unconnected to the process-wide one.
IZBTriggerFilesPtr NewTriggerFiles()
{
  return std::make_shared<TZBTriggerFiles>();
}

IZBTriggerFilesPtr TriggerFiles()
{
  std::lock_guard lock(ListLock);
  // Creation happens under the lock, so threads making the first call at the same time share one
  // list. The lock covers only the pointer; changes to the entries are not guarded by it.
  if (!TheList)
    TheList = NewTriggerFiles();
  return TheList;
}

void ShutDownTriggerFiles()
{
  std::lock_guard lock(ListLock);
  // Drops only the reference kept here: callers still holding the list keep it, and the next
  // TriggerFiles call starts a new, empty one.
  TheList.reset();
}

} // namespace Kavlo
