/*
 * Connects script object creation to the table of creatable objects. Registration fills the table
 * with four names, and the factory answers CreateObject from it, while New knows only RegExp.
 */
#include "Core/Scripting/VBScript/Kavlo.Core.Scripting.VBScript.Objects.h"

#include "Core/Scripting/Kavlo.Core.Scripting.CreatableObjects.h"
#include "Core/Scripting/VBScript/Kavlo.Core.Scripting.VBScript.FileSystem.h"
#include "Core/Scripting/VBScript/Kavlo.Core.Scripting.VBScript.RegExp.h"
#include "Core/Scripting/VBScript/Kavlo.Core.Scripting.VBScript.Shell.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "VBScript/Kavlo.VBScript.Dictionary.h"
#include "VBScript/Kavlo.VBScript.HostObjects.h"

#include <mutex>

namespace Kavlo {

namespace {

using Platform::IDispatchPtr;
using Platform::SameName;

class THostObjects : public VBScript::IObjectFactory
{
public:
  IDispatchPtr NewObject(std::string_view className) override
  {
    // A null result tells the caller that the class is unknown.
    return SameName(className, "RegExp") ? NewVBScriptRegExp() : nullptr;
  }

  IDispatchPtr CreateObject(std::string_view progId) override { return TCreatableObjects::Create(progId); }
};

} // namespace

void RegisterScriptHostObjects()
{
  static std::once_flag registered;
  // call_once also makes a second thread wait until the first has finished registering, so no
  // caller goes on with a half-filled table.
  std::call_once(registered, [] {
    TCreatableObjects::Register("Scripting.Dictionary", [] { return std::make_shared<VBScript::TDictionary>(); });
    TCreatableObjects::Register("Scripting.FileSystemObject", &NewVBScriptFileSystemObject);
    TCreatableObjects::Register("WScript.Shell", &NewVBScriptShell);
    TCreatableObjects::Register("VBScript.RegExp", &NewVBScriptRegExp);
  });
}

std::shared_ptr<VBScript::IObjectFactory> VBScriptHostObjects()
{
  // Comes before the factory is handed out, so its first CreateObject already finds the names.
  RegisterScriptHostObjects();
  // The factory holds no state, so all callers can share one.
  static const auto objects = std::make_shared<THostObjects>();
  return objects;
}

} // namespace Kavlo
