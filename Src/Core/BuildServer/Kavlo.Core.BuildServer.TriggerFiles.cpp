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

constexpr TDispMemberKind Property = TDispMemberKind::dmkProperty;
constexpr TDispMemberKind Method = TDispMemberKind::dmkMethod;

class TZBTriggerFileInfo : public TZBInterfacedDispatchWrapper, public IZBTriggerFileInfo
{
public:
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
  std::string ToString() override { return FFileName + "|" + FAction + "|" + FUserName + "|" + FComment; }

  std::string ToXMLString() override
  {
    std::string xml = "<FileModificationItem name=\"" + EscapeForXML(RemoveInvalidXML(FFileName), true) + "\"><values>";
    const std::pair<const char*, const std::string*> values[] = {
      {"Version", &FVersion}, {"Action", &FAction}, {"User", &FUserName}, {"Comment", &FComment}};
    for (const auto& [type, value] : values)
      if (!value->empty())
        xml += std::string("<value type=\"") + type + "\">" + EscapeForXML(RemoveInvalidXML(*value)) + "</value>";
    return xml + "</values></FileModificationItem>";
  }

  bool InvokeMethodOrGet(DISPID dispID, Variant& result, std::span<const Variant>) override
  {
    switch (dispID) {
    case 100:
      result = Variant(ToString());
      return true;
    case 101:
      result = Variant(FFileName);
      return true;
    case 102:
      result = Variant(FVersion);
      return true;
    case 103:
      result = Variant(FUserName);
      return true;
    case 104:
      result = Variant(FComment);
      return true;
    case 105:
      result = Variant(FAction);
      return true;
    default:
      return false;
    }
  }

protected:
  std::span<const TScriptMember> Members() const override
  {
    static constexpr TScriptMember members[] = {{"ToString", 100, Method},  {"FileName", 101, Property},
                                                {"Version", 102, Property}, {"UserName", 103, Property},
                                                {"Comment", 104, Property}, {"Action", 105, Property}};
    return members;
  }

private:
  const std::string FFileName, FVersion, FUserName, FComment, FAction;
};

// The text of the first "values/value" child of the entry with that type.
std::string ValueOf(const TXmlNode& item, const std::string& type)
{
  for (const TXmlNode& value : item.SelectNodes("values/value"))
    if (value.GetAttribute("type") == type)
      return value.Text();
  return {};
}

class TZBTriggerFiles : public TZBInterfacedDispatchWrapper, public IZBTriggerFiles
{
public:
  int GetCount() override { return static_cast<int>(FItems.size()); }

  bool LoadFromFile(const std::string& fileName) override
  {
    if (!TPathUtils::FileExists(fileName))
      return false;
    FItems.clear();
    const TXmlDocumentPtr document = TXmlDocument::Create();
    if (!document->Load(fileName))
      return false;
    FFileName = fileName;
    if (const TXmlNode root = document->DocumentElement())
      if (const std::optional<std::string> triggerName = root.GetAttribute("TriggerName"))
        FTriggerName = *triggerName;
    for (const TXmlNode& item : document->SelectNodes("TriggerOutput/ArrayOfModifications/FileModificationItem"))
      Add(item.GetAttribute("name").value_or(""), ValueOf(item, "Version"), ValueOf(item, "User"),
          ValueOf(item, "Action"), ValueOf(item, "Comment"));
    return true;
  }

  bool LoadFromPontivarContext(const std::shared_ptr<IPontivarContext>& context) override
  {
    const IPontivarContextBuildPtr build = context ? context->GetBuild() : nullptr;
    const IPontivarContextChangeSetsPtr changeSets = build ? build->GetChangesSet() : nullptr;
    if (!changeSets || changeSets->GetCount() == 0)
      return false;
    FItems.clear();
    for (int i = 0; i < changeSets->GetCount(); ++i) {
      const IPontivarContextChangeSetPtr changeSet = changeSets->GetChangeSets(i);
      const IPontivarContextFilesPtr files = changeSet->GetFiles();
      const std::string user = UserNameOf(changeSet->GetUser());
      for (int j = 0; j < files->GetCount(); ++j) {
        const IPontivarContextFilePtr file = files->GetFiles(j);
        Add(file->GetRelativePathToFile(), changeSet->GetRepoChangeSetID(), user, file->GetActionName(),
            changeSet->GetComment());
      }
    }
    return !FItems.empty();
  }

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
    for (const IZBTriggerFileInfoPtr& item : FItems)
      text += item->ToString() + "\r\n";
    return text;
  }

  std::string GetFileName() override { return FFileName; }
  std::string GetTriggerName() override { return FTriggerName; }

  bool InvokeMethodOrGet(DISPID dispID, Variant& result, std::span<const Variant> params) override
  {
    switch (dispID) {
    case 100: {
      const IZBTriggerFileInfoPtr item = params.empty() ? nullptr : GetItem(params[0].AsInteger());
      result = Variant(std::static_pointer_cast<IDispatch>(item));
      return true;
    }
    case 101:
      result = Variant(GetCount());
      return true;
    case 102:
      result = Variant(ToString());
      return true;
    case 103:
      result = Variant(FFileName);
      return true;
    case 104:
      result = Variant(FTriggerName);
      return true;
    default:
      return false;
    }
  }

protected:
  std::span<const TScriptMember> Members() const override
  {
    static constexpr TScriptMember members[] = {{"Item", 100, Method},
                                                {"Count", 101, Property},
                                                {"ToString", 102, Method},
                                                {"FileName", 103, Property},
                                                {"TriggerName", 104, Property}};
    return members;
  }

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

IZBTriggerFilesPtr NewTriggerFiles()
{
  return std::make_shared<TZBTriggerFiles>();
}

IZBTriggerFilesPtr TriggerFiles()
{
  std::lock_guard lock(ListLock);
  if (!TheList)
    TheList = NewTriggerFiles();
  return TheList;
}

void ShutDownTriggerFiles()
{
  std::lock_guard lock(ListLock);
  TheList.reset();
}

} // namespace Kavlo
