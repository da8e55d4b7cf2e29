#include "Core/Scripting/VBScript/Kavlo.Core.Scripting.VBScript.Objects.h"

#include "Core/Scripting/VBScript/Kavlo.Core.Scripting.VBScript.FileSystem.h"
#include "Core/Scripting/VBScript/Kavlo.Core.Scripting.VBScript.RegExp.h"
#include "Core/Scripting/VBScript/Kavlo.Core.Scripting.VBScript.Shell.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "VBScript/Kavlo.VBScript.Dictionary.h"
#include "VBScript/Kavlo.VBScript.HostObjects.h"

namespace Kavlo {

namespace {

using Platform::IDispatchPtr;
using Platform::SameName;

class THostObjects : public VBScript::IObjectFactory
{
public:
  IDispatchPtr NewObject(std::string_view className) override
  {
    return SameName(className, "RegExp") ? NewVBScriptRegExp() : nullptr;
  }

  IDispatchPtr CreateObject(std::string_view progId) override
  {
    if (SameName(progId, "Scripting.Dictionary"))
      return std::make_shared<VBScript::TDictionary>();
    if (SameName(progId, "Scripting.FileSystemObject"))
      return NewVBScriptFileSystemObject();
    if (SameName(progId, "WScript.Shell"))
      return NewVBScriptShell();
    if (SameName(progId, "VBScript.RegExp"))
      return NewVBScriptRegExp();
    return nullptr;
  }
};

} // namespace

std::shared_ptr<VBScript::IObjectFactory> VBScriptHostObjects()
{
  static const auto objects = std::make_shared<THostObjects>();
  return objects;
}

} // namespace Kavlo
