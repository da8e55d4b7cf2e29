/*
 * Holds an action's scripts in memory: text, language, breakpoint lines and a parameter list that
 * each script creates for itself. The class descriptions decide what is stored, and breakpoints
 * pass through them as one comma-separated text. Parameters are not stored with the script, so the
 * two declare functions supply them from the script's name or from a list given by the caller. For
 * a run, TScriptRunObjects fills object parameters by name and empties them when it is destroyed.
 */
#include "Core/Actions/Kavlo.Core.Actions.Scripts.h"

#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Kavlo.Core.ScriptingService.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

#include <algorithm>

namespace Kavlo {

// TScriptParam

const TClassMeta& TScriptParam::ClassMeta()
{
  // ParamType has no setter here, so it is read-only through the class description. ParamTypeInfo
  // is exposed as a 32-bit integer and narrowed back to TVarType when set.
  static const TClassMeta& meta =
    TClassBuilder<TScriptParam>("TScriptParam", nullptr)
      .Property("Name", &TScriptParam::GetName, &TScriptParam::SetName)
      .Property("ParamType", &TScriptParam::GetParamType)
      .Property(
        "ParamTypeInfo", [](TScriptParam& self) { return std::int32_t{self.FParamTypeInfo}; },
        [](TScriptParam& self, std::int32_t value) { self.FParamTypeInfo = static_cast<Platform::TVarType>(value); })
      .Visibility(TMemberVisibility::mvPublic)
      .Register();
  return meta;
}

void TScriptParam::SetName(const std::string& value)
{
  FName = value;
}

std::string TScriptParam::GetName()
{
  return FName;
}

void TScriptParam::SetParamType(TScriptParamType value)
{
  FParamType = value;
}

TScriptParamType TScriptParam::GetParamType()
{
  return FParamType;
}

Platform::Variant TScriptParam::GetValue()
{
  return FValue;
}

void TScriptParam::SetValue(const Platform::Variant& value)
{
  FValue = value;
}

Platform::TVarType TScriptParam::GetParamTypeInfo()
{
  return FParamTypeInfo;
}

void TScriptParam::SetParamTypeInfo(Platform::TVarType value)
{
  FParamTypeInfo = value;
}

std::string TScriptParam::GetParamTypeName()
{
  return FParamTypeName;
}

void TScriptParam::SetParamTypeName(const std::string& value)
{
  FParamTypeName = value;
}

// TScriptParams

int TScriptParams::GetCount()
{
  return static_cast<int>(FParams.size());
}

IZBActionScriptParameterPtr TScriptParams::GetParam(int index)
{
  // A bad index gives an empty pointer here, whereas Delete raises for one.
  if (index < 0 || index >= GetCount())
    return nullptr;
  return FParams[static_cast<std::size_t>(index)];
}

IZBActionScriptParameterPtr TScriptParams::GetParamByName(const std::string& name)
{
  // The first match wins; Add and AddParam do not keep names unique.
  for (const IZBActionScriptParameterPtr& param : FParams)
    if (Platform::SameName(param->GetName(), name))
      return param;
  return nullptr;
}

TScriptType TScriptParams::GetScriptType()
{
  return FScriptType;
}

void TScriptParams::SetScriptType(TScriptType value)
{
  FScriptType = value;
}

IZBActionScriptParameterPtr TScriptParams::Add()
{
  // The caller and the list share the new parameter, so later changes through the returned pointer
  // show in the list.
  return FParams.emplace_back(std::make_shared<TScriptParam>());
}

IZBActionScriptParameterPtr TScriptParams::AddParam(const std::string& name, TScriptParamType kind)
{
  IZBActionScriptParameterPtr param = Add();
  param->SetName(name);
  param->SetParamType(kind);
  return param;
}

void TScriptParams::Delete(int index)
{
  // Checked first because erasing outside the vector is undefined. After a deletion, later
  // parameters move down by one index.
  if (index < 0 || index >= GetCount())
    throw Platform::EArgumentOutOfRangeException("Script parameter index out of range: " + std::to_string(index));
  FParams.erase(FParams.begin() + index);
}

void TScriptParams::Clear()
{
  FParams.clear();
}

// TBuildScript

TBuildScript::TBuildScript() : FParams(std::make_shared<TScriptParams>()) {}

void TBuildScript::RegisterTypes()
{
  TSerializationRegistry::RegisterClass<TBuildScript>();
  // Called for its side effect: the first call builds and registers the description of the
  // parameter class.
  TScriptParam::ClassMeta();
}

const TClassMeta& TBuildScript::ClassMeta()
{
  static const TClassMeta& meta =
    TClassBuilder<TBuildScript>("TBuildScript", &TSerializableObject::ClassMeta())
      .SerializeAs("action.script")
      .Property("Name", &TBuildScript::GetName, &TBuildScript::SetName)
      .Property("Script", &TBuildScript::GetScript, &TBuildScript::SetScript)
      .TypeName(ScriptPropertyTypeName)
      .Property("ScriptLanguage", &TBuildScript::GetScriptLanguage, &TBuildScript::SetScriptLanguage)
      .Property("BreakPointsStore", &TBuildScript::GetBreakPointsStore, &TBuildScript::SetBreakPointsStore)
      .Register();
  return meta;
}

std::string TBuildScript::GetName()
{
  return FName;
}

void TBuildScript::SetName(const std::string& value)
{
  FName = value;
}

std::string TBuildScript::GetScript()
{
  return FScript;
}

void TBuildScript::SetScript(const std::string& value)
{
  FScript = value;
  // Removes one line end only: "a\r\n\r\n" becomes "a\r\n", and a lone "\n" at the end stays.
  if (FScript.ends_with("\r\n"))
    FScript.resize(FScript.size() - 2);
}

std::string TBuildScript::GetScriptLanguage()
{
  return FScriptLanguage;
}

void TBuildScript::SetScriptLanguage(const std::string& value)
{
  FScriptLanguage = value;
}

void TBuildScript::AddBreakPoint(int line)
{
  if (std::find(FBreakPoints.begin(), FBreakPoints.end(), line) == FBreakPoints.end())
    FBreakPoints.push_back(line);
}

void TBuildScript::RemoveBreakPoint(int line)
{
  // Removes the first match only; a line that is not listed is ignored.
  const auto found = std::find(FBreakPoints.begin(), FBreakPoints.end(), line);
  if (found != FBreakPoints.end())
    FBreakPoints.erase(found);
}

int TBuildScript::GetBreakPointCount()
{
  return static_cast<int>(FBreakPoints.size());
}

int TBuildScript::GetBreakPoint(int index)
{
  if (index < 0 || index >= GetBreakPointCount())
    throw Platform::EArgumentOutOfRangeException("Breakpoint index out of range: " + std::to_string(index));
  return FBreakPoints[static_cast<std::size_t>(index)];
}

IZBActionScriptParamsPtr TBuildScript::GetParams()
{
  return FParams;
}

std::string TBuildScript::GetBreakPointsStore()
{
  std::string result;
  // Keeps the order of the list, not line order: breakpoints added at 12 and then 3 give "12,3".
  // An empty list gives an empty text.
  for (const int line : FBreakPoints) {
    if (!result.empty())
      result += ',';
    result += std::to_string(line);
  }
  return result;
}

void TBuildScript::SetBreakPointsStore(const std::string& value)
{
  // The stored text replaces the current breakpoints; it is not merged with them.
  FBreakPoints.clear();
  std::string_view rest = value;
  while (true) {
    const std::size_t comma = rest.find(',');
    std::int32_t line = 0;
    // Pieces that are not integers are skipped, so "3,x,12" gives 3 and 12. With no comma left,
    // substr takes the whole rest, so the last piece is read before the loop ends.
    if (Platform::TryStrToInt(rest.substr(0, comma), line))
      FBreakPoints.push_back(line);
    if (comma == std::string_view::npos)
      break;
    rest.remove_prefix(comma + 1);
  }
}

void TBuildScript::ClearBreakPoints()
{
  FBreakPoints.clear();
}

IZBActionScriptPtr CreateScriptObject()
{
  return std::make_shared<TBuildScript>();
}

bool DeclareStandardScriptParams(const IZBActionScriptPtr& script, bool readFromFile)
{
  const std::string name = script->GetName();
  // The reference stays valid because the script owns its parameter list; the pointer returned
  // here is only temporary.
  IZBActionScriptParams& params = *script->GetParams();
  // Appends without looking for an existing name, so calling the function twice on one script
  // would declare its parameters twice.
  const auto add = [&](const char* paramName, TScriptParamType kind, Platform::TVarType typeInfo,
                       const char* typeName = "") {
    IZBActionScriptParameterPtr param = params.AddParam(paramName, kind);
    param->SetParamTypeInfo(typeInfo);
    param->SetParamTypeName(typeName);
  };
  // Gives the type of SkipAction, ActionResult and AllowRetry only. Continue is Boolean in both
  // cases, so it does not use this value.
  const Platform::TVarType fileBoolean = readFromFile ? Platform::varBoolean : Platform::varEmpty;
  if (name == "BeforeAction") {
    add("Action", TScriptParamType::ptConst, Platform::varEmpty);
    add("SkipAction", TScriptParamType::ptVar, fileBoolean);
  } else if (name == "AfterAction") {
    add("Action", TScriptParamType::ptConst, Platform::varEmpty);
    add("ActionResult", TScriptParamType::ptVar, fileBoolean);
    add("Continue", TScriptParamType::ptVar, Platform::varBoolean);
  } else if (name == "OnStatusMessage") {
    add("Action", TScriptParamType::ptConst, Platform::varEmpty);
    add("StatusMessage", TScriptParamType::ptConst, Platform::varDispatch, StatusMessageTypeName);
  } else if (name == "OnRetry") {
    add("Action", TScriptParamType::ptConst, Platform::varEmpty);
    add("CurrentRetry", TScriptParamType::ptConst, Platform::varEmpty);
    add("AllowRetry", TScriptParamType::ptVar, fileBoolean);
  } else {
    // Nothing has been added at this point, so an unknown name leaves the parameter list as it
    // was.
    return false;
  }
  return true;
}

void DeclareScriptParams(const IZBActionScriptPtr& script,
                         std::initializer_list<std::pair<const char*, TScriptParamType>> params)
{
  IZBActionScriptParams& declared = *script->GetParams();
  // A parameter that exists already keeps its own kind, even when the given list names another.
  // This makes repeated calls harmless, and a name listed twice is added once.
  for (const auto& [name, kind] : params)
    if (!declared.GetParamByName(name))
      declared.AddParam(name, kind);
}

TScriptRunObjects::TScriptRunObjects(IZBActionScriptParams& params, TObjects objects)
{
  // An object whose name the script does not declare is skipped.
  for (const auto& [name, object] : objects)
    if (IZBActionScriptParameterPtr param = params.GetParamByName(name)) {
      // Remembers just the parameters filled here, so the destructor leaves the values of the
      // others alone. The shared pointer also keeps a parameter alive if it is deleted from the
      // list during the run.
      FParams.push_back(param);
      param->SetValue(ScriptObjectOf(object));
    }
}

TScriptRunObjects::~TScriptRunObjects()
{
  // An empty Variant drops the parameter's hold on the object.
  for (const IZBActionScriptParameterPtr& param : FParams)
    param->SetValue(Platform::Variant());
}

} // namespace Kavlo
