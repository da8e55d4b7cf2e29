#pragma once

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Common.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// Action scripts: the script object with its breakpoint lines and parameter
// list, and the parameters of the standard event scripts.
namespace Kavlo {

class TClassMeta;

inline constexpr const char* DefaultScriptLanguage = "JavaScript";

// One parameter of a script; the engine declares it under its name.
class TScriptParam : public TWeakReferencedObject, public virtual IZBActionScriptParameter
{
public:
  static const TClassMeta& ClassMeta();

  void SetName(const std::string& value) override;
  std::string GetName() override;
  void SetParamType(TScriptParamType value) override;
  TScriptParamType GetParamType() override;
  Platform::Variant GetValue() override;
  void SetValue(const Platform::Variant& value) override;
  Platform::TVarType GetParamTypeInfo() override;
  void SetParamTypeInfo(Platform::TVarType value) override;
  std::string GetParamTypeName() override;
  void SetParamTypeName(const std::string& value) override;

private:
  std::string FName;
  TScriptParamType FParamType = TScriptParamType::ptConst;
  Platform::Variant FValue;
  Platform::TVarType FParamTypeInfo = 0;
  std::string FParamTypeName;
};

// The ordered parameters of a script.
class TScriptParams : public TWeakReferencedObject, public virtual IZBActionScriptParams
{
public:
  int GetCount() override;
  IZBActionScriptParameterPtr GetParam(int index) override;
  IZBActionScriptParameterPtr GetParamByName(const std::string& name) override;
  TScriptType GetScriptType() override;
  void SetScriptType(TScriptType value) override;
  IZBActionScriptParameterPtr Add() override;
  IZBActionScriptParameterPtr AddParam(const std::string& name, TScriptParamType kind) override;
  void Delete(int index) override;
  void Clear() override;

private:
  std::vector<IZBActionScriptParameterPtr> FParams;
  TScriptType FScriptType = TScriptType::stProcedure;
};

// A named script of an action; only its name, text, language and breakpoint
// lines persist.
class TBuildScript : public TSerializableObject, public virtual IZBActionScript
{
public:
  TBuildScript();
  static const TClassMeta& ClassMeta();
  // Registers the class with the serializer and declares the members of
  // the script parameters.
  static void RegisterTypes();

  std::string GetName() override;
  void SetName(const std::string& value) override;
  std::string GetScript() override;
  // Drops one trailing CR LF.
  void SetScript(const std::string& value) override;
  std::string GetScriptLanguage() override;
  void SetScriptLanguage(const std::string& value) override;
  // Appends the line unless it is listed already.
  void AddBreakPoint(int line) override;
  void RemoveBreakPoint(int line) override;
  int GetBreakPointCount() override;
  int GetBreakPoint(int index) override;
  IZBActionScriptParamsPtr GetParams() override;
  // The lines joined by "," without blanks.
  std::string GetBreakPointsStore() override;
  // Every piece between commas that reads as an integer, duplicates kept.
  void SetBreakPointsStore(const std::string& value) override;
  void ClearBreakPoints() override;

private:
  std::string FName;
  std::string FScript;
  std::string FScriptLanguage = DefaultScriptLanguage;
  std::vector<int> FBreakPoints;
  IZBActionScriptParamsPtr FParams;
};

IZBActionScriptPtr CreateScriptObject();

// The standard scripts of an action, in their order.
inline constexpr const char* StandardScriptNames[] = {"Condition", "BeforeAction", "AfterAction", "OnStatusMessage",
                                                      "OnRetry"};

// The line that frames the report of a failed event script.
inline constexpr const char* ScriptSeparatorLine = "------------------------------------------------------";

// The type name of the status-message object OnStatusMessage scripts get.
inline constexpr const char* StatusMessageTypeName = "TActionStatusMessageScriptImpl";

// Declares the parameters of one of the four event scripts by its exact
// name; false for any other name (the condition has none). A script read from a file also carries the
// Boolean type of SkipAction, ActionResult and AllowRetry, which new
// standard scripts lack.
bool DeclareStandardScriptParams(const IZBActionScriptPtr& script, bool readFromFile);

// Adds, in order, each parameter the script does not have yet: the
// parameters of an action's own event scripts.
void DeclareScriptParams(const IZBActionScriptPtr& script,
                         std::initializer_list<std::pair<const char*, TScriptParamType>> params);

// Object values put into named parameters of a script for one run, emptied
// again when this goes, failed and raising runs included: the parameters live
// as long as their action, which its own "Action" value kept there would keep
// alive. Every caller that hands objects to an event script uses it.
class TScriptRunObjects
{
public:
  using TObjects = std::initializer_list<std::pair<const char*, IInterfacePtr>>;

  TScriptRunObjects(IZBActionScriptParams& params, TObjects objects);
  ~TScriptRunObjects();
  TScriptRunObjects(const TScriptRunObjects&) = delete;
  TScriptRunObjects& operator=(const TScriptRunObjects&) = delete;

private:
  std::vector<IZBActionScriptParameterPtr> FParams;
};

} // namespace Kavlo
