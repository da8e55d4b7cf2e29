#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.Dispatch.h"

#include <memory>
#include <string>

// The trigger files: the changed source files that caused a run, as the
// host learns them from a trigger-file list or from the change sets of the
// build-server context. One list per process; scripts see it as
// "ZBTriggerFiles", the reference language and the Trigger Files iterator
// read it too.
namespace Kavlo {

class IPontivarContext;

// One changed file.
class KAVLO_API IZBTriggerFileInfo : public virtual Platform::IDispatch
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{88324592-295C-4BE6-A0A1-135CFED8CDDF}");

  virtual std::string GetFileName() = 0;
  virtual std::string GetVersion() = 0;
  virtual std::string GetUserName() = 0;
  virtual std::string GetComment() = 0;
  virtual std::string GetAction() = 0;
  // FileName|Action|UserName|Comment.
  virtual std::string ToString() = 0;
  // The entry as one FileModificationItem element of a trigger-file list,
  // on one line; values that are empty are left out.
  virtual std::string ToXMLString() = 0;
};

using IZBTriggerFileInfoPtr = std::shared_ptr<IZBTriggerFileInfo>;

// The list. Filled by the host before a run and only read during it: it
// takes no lock.
class KAVLO_API IZBTriggerFiles : public virtual Platform::IDispatch
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{FE4FDE2F-1D60-4175-A6A4-DDF4ED3B71F2}");

  virtual int GetCount() = 0;
  // Replaces the list by the entries of a trigger-file list. A missing file
  // leaves everything as it was and answers false; a file that does not
  // parse empties the list and answers false.
  virtual bool LoadFromFile(const std::string& fileName) = 0;
  // Replaces the list by the files of the context's change sets, in order;
  // true when that took entries. A context without change sets changes
  // nothing.
  virtual bool LoadFromPontivarContext(const std::shared_ptr<IPontivarContext>& context) = 0;
  // nullptr outside the list.
  virtual IZBTriggerFileInfoPtr GetItem(int index) = 0;
  virtual void Add(const std::string& fileName, const std::string& version, const std::string& userName,
                   const std::string& action, const std::string& comment) = 0;
  // Each entry's text followed by CR LF.
  virtual std::string ToString() = 0;
  // The trigger-file list last loaded.
  virtual std::string GetFileName() = 0;
  // The trigger name of the last list that named one.
  virtual std::string GetTriggerName() = 0;
};

using IZBTriggerFilesPtr = std::shared_ptr<IZBTriggerFiles>;

// A new, empty list.
KAVLO_API IZBTriggerFilesPtr NewTriggerFiles();
// The process-wide list, made empty at the first call.
KAVLO_API IZBTriggerFilesPtr TriggerFiles();
// Lets go of the process-wide list; the next TriggerFiles makes a new,
// empty one. Holders of the old list keep it.
KAVLO_API void ShutDownTriggerFiles();

} // namespace Kavlo
