#pragma once

#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertyStores.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Common.h"
#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.DateTime.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Kavlo::Platform {
class TStream;
class TStringList;
class TXmlDocument;
class TXmlNode;
class Variant;
} // namespace Kavlo::Platform

// The package model: action packages and the definitions they hold
// (actions, their properties, events, scripts and property pages, the
// options page and property-set types), with the enumerations and texts of
// the package file. Every definition reads and writes its own element of the
// file; validations append one message line per problem and never raise.
// Definitions are not thread-safe: one thread edits a package at a time.
namespace Kavlo {

using TXmlDocumentPtr = std::shared_ptr<Platform::TXmlDocument>;

enum class TZBUserActionPropertyType : std::uint8_t { ptString, ptStrings, ptInteger, ptBoolean, ptDateTime, ptDouble };
enum class TZBUserActionPropertySubType : std::uint8_t { stNormal, stOption };
enum class TZBStringPropertySubtype : std::uint8_t { stDefault, stFilePath, stFolderPath, stZBVariable };
enum class TZBEventParamType : std::uint8_t { ptIn, ptInOut };
enum class TZBUserActionImplType : std::uint8_t { atScript, atComObject, atDotNet, atRuntimeScript };
enum class TZBUserActionBaseType : std::uint8_t {
  StandardAction,
  ExecuteProgramAction,
  IteratorAction,
  DecisionAction
};
enum class TZBOptionsSaveLocation : std::uint8_t { olMachine, olUser };
enum class TZBScriptType : std::uint8_t { stFunction, stProcedure, stStandalone };

// One text per value of an enumeration, indexed by the value.
template <class E, std::size_t N>
struct TEnumTexts
{
  std::array<std::string_view, N> Texts;
  constexpr std::string_view operator[](E value) const { return Texts[static_cast<std::size_t>(value)]; }
};

// The texts with which the package file is written.
inline constexpr TEnumTexts<TZBUserActionImplType, 4> ZBUserActionTypeToString{
  {"Script", "ComObject", "DotNet", "PowerShell"}};
inline constexpr TEnumTexts<TZBUserActionPropertyType, 6> ZBUserActionPropertyTypeToString{
  {"string", "strings", "integer", "boolean", "datetime", "double"}};
inline constexpr TEnumTexts<TZBEventParamType, 2> ZBEventParamTypeToString{{"in", "inout"}};
inline constexpr TEnumTexts<TZBUserActionBaseType, 4> ZBUserActionBaseTypeToString{
  {"Standard Action", "Execute Program Action", "Iterator Action", "Decision Action"}};

// One property of an action, an options page or a property-set type.
class KAVLO_API IZBUserActionPropertyDef : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{BEA92246-A2FA-42A7-86B8-15D8F89B8D42}");

  virtual std::string GetDescription() = 0;
  virtual void SetDescription(const std::string& value) = 0;
  virtual std::string GetDefaultValue() = 0;
  virtual void SetDefaultValue(const std::string& value) = 0;
  virtual std::string GetName() = 0;
  virtual void SetName(const std::string& value) = 0;
  virtual TZBUserActionPropertyType GetPropertyType() = 0;
  virtual void SetPropertyType(TZBUserActionPropertyType value) = 0;
  // Kept in memory only.
  virtual TZBUserActionPropertySubType GetSubType() = 0;
  virtual void SetSubType(TZBUserActionPropertySubType value) = 0;
  virtual TZBStringPropertySubtype GetStringPropertySubtype() = 0;
  virtual void SetStringPropertySubtype(TZBStringPropertySubtype value) = 0;
  virtual bool GetIsHidden() = 0;
  virtual void SetIsHidden(bool value) = 0;
  // Read-only at design time.
  virtual bool GetIsReadOnly() = 0;
  virtual void SetIsReadOnly(bool value) = 0;
  virtual std::string GetAlias() = 0;
  virtual void SetAlias(const std::string& value) = 0;
  virtual std::string GetCategory() = 0;
  virtual void SetCategory(const std::string& value) = 0;
  virtual bool GetRequired() = 0;
  virtual void SetRequired(bool value) = 0;
  virtual bool GetEncrypted() = 0;
  virtual void SetEncrypted(bool value) = 0;
  // The file dialog filter of a file-path string property.
  virtual std::string GetFileFilter() = 0;
  virtual void SetFileFilter(const std::string& value) = 0;
  // Writes "property" under parent, or as the document element when parent
  // is empty.
  virtual void WriteToXML(const TXmlDocumentPtr& document, const Platform::TXmlNode& parent) = 0;
  // The property written as the document element of a new document.
  virtual std::string GetXML() = 0;
  // Raises the conversion error of an unknown "type" text.
  virtual void ReadFromXML(const Platform::TXmlNode& element) = 0;
  virtual void Validate(Platform::TStringList& messages) = 0;
};

using IZBUserActionPropertyDefPtr = std::shared_ptr<IZBUserActionPropertyDef>;

// One parameter of an event or a script, with the value a run gives it.
class KAVLO_API IZBUserActionScriptParamDef : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{1DD3A9FC-FEF9-40F6-9834-1E8AE43A8CAA}");

  // A new parameter with the same name, direction and value.
  virtual std::shared_ptr<IZBUserActionScriptParamDef> Clone() = 0;
  virtual std::string GetName() = 0;
  virtual void SetName(const std::string& value) = 0;
  virtual Platform::Variant GetValue() = 0;
  virtual void SetValue(const Platform::Variant& value) = 0;
  virtual TZBEventParamType GetParamType() = 0;
  virtual void SetParamType(TZBEventParamType value) = 0;
  // Writes "parameter" under parent.
  virtual void WriteToXML(const TXmlDocumentPtr& document, const Platform::TXmlNode& parent) = 0;
  // Reads nothing: the event that holds the parameter reads it.
  virtual void ReadFromXML(const Platform::TXmlNode& element) = 0;
};

using IZBUserActionScriptParamDefPtr = std::shared_ptr<IZBUserActionScriptParamDef>;

// An event that an action declares, with its parameters.
class KAVLO_API IZBUserActionEventDef : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{09055884-D20D-4119-A063-A47AC1BCFD48}");

  virtual std::string GetName() = 0;
  virtual void SetName(const std::string& value) = 0;
  virtual std::string GetDescription() = 0;
  virtual void SetDescription(const std::string& value) = 0;
  virtual int GetParameterCount() = 0;
  // nullptr outside the list.
  virtual IZBUserActionScriptParamDefPtr GetParameter(int index) = 0;
  // Names compare without regard to case; nullptr when absent.
  virtual IZBUserActionScriptParamDefPtr FindParameter(const std::string& name) = 0;
  // Both raise "Parameter : <name> - already exists!" for a name taken.
  virtual IZBUserActionScriptParamDefPtr AddParameter(const std::string& name, TZBEventParamType paramType) = 0;
  // In front of before, or appended when before is not in the list.
  virtual IZBUserActionScriptParamDefPtr InsertParameter(const IZBUserActionScriptParamDefPtr& before,
                                                         const std::string& name, TZBEventParamType paramType) = 0;
  virtual void MoveParameter(const IZBUserActionScriptParamDefPtr& param, int index) = 0;
  // Nothing outside the list.
  virtual void DeleteParameter(int index) = 0;
  virtual void RemoveParameter(const IZBUserActionScriptParamDefPtr& param) = 0;
  // -1 when absent.
  virtual int IndexOfParameter(const IZBUserActionScriptParamDefPtr& param) = 0;
  virtual void ClearParameters() = 0;
  virtual void WriteToXML(const TXmlDocumentPtr& document, const Platform::TXmlNode& parent) = 0;
  virtual std::string GetXML() = 0;
  virtual void ReadFromXML(const Platform::TXmlNode& element) = 0;
  virtual void Validate(Platform::TStringList& messages) = 0;
};

using IZBUserActionEventDefPtr = std::shared_ptr<IZBUserActionEventDef>;

// A script bound to one event of one control of a property page.
class KAVLO_API IZBUserActionControlEventDef : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{8B07FE4A-0F0B-4C6C-BFE2-ADCBA69EE2D4}");

  virtual std::string GetControlName() = 0;
  // The control's event.
  virtual std::string GetName() = 0;
  virtual void SetControlName(const std::string& value) = 0;
  virtual void SetName(const std::string& value) = 0;
  // The parameter names, owned by the control event.
  virtual Platform::TStringList& GetParameters() = 0;
  virtual std::string GetScript() = 0;
  virtual void SetScript(const std::string& value) = 0;
  virtual std::string GetHeader(const std::string& language, const std::string& methodPrefix) = 0;
  virtual std::string GetFooter(const std::string& language) = 0;
  virtual void WriteToXML(const TXmlDocumentPtr& document, const Platform::TXmlNode& parent) = 0;
  virtual void ReadFromXML(const Platform::TXmlNode& element) = 0;
  // Checks the script's syntax in the language unless it passed already.
  virtual void Validate(Platform::TStringList& messages, const std::string& language) = 0;
};

using IZBUserActionControlEventDefPtr = std::shared_ptr<IZBUserActionControlEventDef>;

// The ordered parameters of a script.
class KAVLO_API IZBUserActionScriptParamsDef : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{224729D1-0D63-4EB6-A3EB-65D5DE414203}");

  // A new list holding a copy of every parameter.
  virtual std::shared_ptr<IZBUserActionScriptParamsDef> Clone() = 0;
  virtual int GetCount() = 0;
  // nullptr outside the list.
  virtual IZBUserActionScriptParamDefPtr GetParam(int index) = 0;
  // Names compare without regard to case; nullptr when absent.
  virtual IZBUserActionScriptParamDefPtr FindParam(const std::string& name) = 0;
  // A parameter of that name gets the direction; otherwise a new one is appended.
  virtual IZBUserActionScriptParamDefPtr AddParam(const std::string& name, TZBEventParamType paramType) = 0;
  virtual void RemoveParam(const IZBUserActionScriptParamDefPtr& param) = 0;
  // Nothing when absent.
  virtual void RemoveParamByName(const std::string& name) = 0;
};

using IZBUserActionScriptParamsDefPtr = std::shared_ptr<IZBUserActionScriptParamsDef>;

// A named script of an action or a property page.
class KAVLO_API IZBUserScriptDef : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{27B29D09-AD29-4F19-9EA8-48744064116E}");

  // A copy with a copy of the parameter list.
  virtual std::shared_ptr<IZBUserScriptDef> Clone() = 0;
  virtual std::string GetName() = 0;
  virtual void SetName(const std::string& value) = 0;
  virtual std::string GetScript() = 0;
  // A different text must pass the syntax check again.
  virtual void SetScript(const std::string& value) = 0;
  // Writes "script" under parent, or as the document element when parent is empty.
  virtual void WriteToXML(const TXmlDocumentPtr& document, const Platform::TXmlNode& parent) = 0;
  // An empty element changes nothing; a "scripttype" that is no script type
  // raises EConvertError.
  virtual void ReadFromXML(const Platform::TXmlNode& element) = 0;
  // Checks the syntax in the language unless the text passed already.
  virtual void Validate(Platform::TStringList& messages, const std::string& language) = 0;
  virtual IZBUserActionScriptParamsDefPtr GetParams() = 0;
  virtual TZBScriptType GetScriptType() = 0;
  virtual void SetScriptType(TZBScriptType value) = 0;
  // The texts that make the script a complete procedure or function; empty
  // for a stand-alone script and for a language no engine serves.
  virtual std::string GetHeader(const std::string& language, const std::string& methodPrefix) = 0;
  virtual std::string GetFooter(const std::string& language) = 0;
};

using IZBUserScriptDefPtr = std::shared_ptr<IZBUserScriptDef>;

// A property page: its controls as XML text, the scripts that move data
// between the action and the page, and scripts bound to control events.
class KAVLO_API IZBUserActionPropertyPageDef : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{D2280747-1958-4127-A028-7FC0729A146E}");

  virtual std::string GetName() = 0;
  virtual void SetName(const std::string& value) = 0;
  // Writes "propertypage" under parent, or as the document element when
  // parent is empty.
  virtual void WriteToXML(const TXmlDocumentPtr& document, const Platform::TXmlNode& parent) = 0;
  virtual std::string GetXML() = 0;
  virtual void ReadFromXML(const Platform::TXmlNode& element) = 0;
  // A document holding only the declaration and the page.
  virtual TXmlDocumentPtr GetXMLDocument() = 0;
  virtual void Validate(Platform::TStringList& messages, const std::string& language) = 0;
  virtual IZBUserActionControlEventDefPtr AddControlEvent(const std::string& controlName, const std::string& eventName,
                                                          const std::string& params) = 0;
  virtual IZBUserScriptDefPtr GetReadDataScript() = 0;
  virtual IZBUserScriptDefPtr GetWriteDataScript() = 0;
  virtual IZBUserScriptDefPtr GetValidateScript() = 0;
  virtual int GetControlEventCount() = 0;
  virtual void RemoveControlEvent(const IZBUserActionControlEventDefPtr& controlEvent) = 0;
  // Nothing outside the list.
  virtual void DeleteControlEvent(int index) = 0;
  // nullptr outside the list.
  virtual IZBUserActionControlEventDefPtr GetControlEvent(int index) = 0;
  // By event name, compared without regard to case.
  virtual IZBUserActionControlEventDefPtr FindControlEvent(const std::string& eventName) = 0;
  // Each old=new pair, in order, renames the control of every control event
  // bound to old (compared exactly).
  virtual void RenameControls(const Platform::TStringList& renames) = 0;
  // True for a reference to a shared page.
  virtual bool GetIsProxy() = 0;
  // The "controls" child of the document element; empty when missing.
  virtual Platform::TXmlNode GetControlsNode(const TXmlDocumentPtr& document) = 0;
  // Raises EArgumentException, keeping the controls, for a text that is not
  // well-formed XML with the root "controls".
  virtual void SetControlsXMLSource(const std::string& value) = 0;
};

using IZBUserActionPropertyPageDefPtr = std::shared_ptr<IZBUserActionPropertyPageDef>;

// A property page whose scripts have a language of their own (shared pages
// and the pages of the options).
class KAVLO_API IZBUserPropPageWithScriptDef : public virtual IZBUserActionPropertyPageDef
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{40240200-2E00-41D8-8A38-636BD68B95D7}");

  virtual std::string GetScriptLanguage() = 0;
  virtual void SetScriptLanguage(const std::string& value) = 0;
  virtual void ValidateWithOwnLanguage(Platform::TStringList& messages) = 0;
};

using IZBUserPropPageWithScriptDefPtr = std::shared_ptr<IZBUserPropPageWithScriptDef>;

// Marks the reference to a shared page that an action holds until its
// package's shared page takes its place.
class KAVLO_API IZBUserActionPropertyPageProxyDef : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{B4AA967D-892E-4C37-9744-77ED35076AA1}");
};

// Marks a page declared once at package level for several actions.
class KAVLO_API IZBUserSharedPropertyPage : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{F58C6D65-E430-47F6-8693-4CCD7FD9024A}");
};

class IZBUserActionPackageDef;
using IZBUserActionPackageDefPtr = std::shared_ptr<IZBUserActionPackageDef>;

// One user-defined action type.
class KAVLO_API IZBUserActionDef : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{7A4E9C3E-4BF3-4107-85AC-C43DDE23BE57}");

  // The package file the definition came from.
  virtual std::string GetFileName() = 0;
  virtual std::string GetActionName() = 0;
  virtual void SetActionName(const std::string& value) = 0;
  // The COM ProgID of a COM action, the type name of a .NET action.
  virtual std::string GetProgID() = 0;
  virtual void SetProgID(const std::string& value) = 0;
  virtual std::string GetAssembly() = 0;
  virtual void SetAssembly(const std::string& value) = 0;
  virtual std::string GetCategory() = 0;
  virtual void SetCategory(const std::string& value) = 0;
  // The name under which project files store actions of this type.
  virtual std::string GetSerializeAs() = 0;
  virtual void SetSerializeAs(const std::string& value) = 0;
  virtual std::int32_t GetCodePage() = 0;
  virtual void SetCodePage(std::int32_t value) = 0;
  virtual std::string GetIconString() = 0;
  virtual void SetIconString(const std::string& value) = 0;
  virtual std::string GetQuickHelpFilename() = 0;
  virtual void SetQuickHelpFilename(const std::string& value) = 0;
  virtual std::int32_t GetHelpTopicID() = 0;
  virtual void SetHelpTopicID(std::int32_t value) = 0;
  virtual std::string GetSearchKeyWords() = 0;
  virtual void SetSearchKeyWords(const std::string& value) = 0;
  virtual std::string GetActionDescription() = 0;
  virtual void SetActionDescription(const std::string& value) = 0;
  virtual std::string GetActionID() = 0;
  virtual void SetActionID(const std::string& value) = 0;
  virtual TZBUserActionImplType GetActionImplType() = 0;
  // Switching to a COM or .NET kind empties the script list.
  virtual void SetActionImplType(TZBUserActionImplType value) = 0;
  virtual TZBUserActionBaseType GetBaseType() = 0;
  // Rebuilds the scripts unless the base is unchanged and scripts exist.
  virtual void SetBaseType(TZBUserActionBaseType value) = 0;
  virtual std::int32_t GetActionVersion() = 0;
  virtual void SetActionVersion(std::int32_t value) = 0;

  virtual int GetPropertyCount() = 0;
  virtual void RemoveProperty(const IZBUserActionPropertyDefPtr& property) = 0;
  // Nothing outside the list.
  virtual void DeleteProperty(int index) = 0;
  // nullptr outside the list.
  virtual IZBUserActionPropertyDefPtr GetProperty(int index) = 0;
  // Names compare without regard to case; nullptr when absent.
  virtual IZBUserActionPropertyDefPtr FindProperty(const std::string& name) = 0;
  // A new property named name, or name followed by 1, 2, ... when taken.
  virtual IZBUserActionPropertyDefPtr NewProperty(const std::string& name, TZBUserActionPropertyType propertyType,
                                                  bool required) = 0;
  virtual void AddProperty(const IZBUserActionPropertyDefPtr& property) = 0;
  // Raises "Property : <name> - already exists!" for a name taken; inserts
  // in front of before, or appends when before is not in the list.
  virtual IZBUserActionPropertyDefPtr InsertProperty(const IZBUserActionPropertyDefPtr& before, const std::string& name,
                                                     TZBUserActionPropertyType propertyType, bool required) = 0;
  virtual int IndexOfProperty(const IZBUserActionPropertyDefPtr& property) = 0;
  virtual std::string GetDescriptionFormat() = 0;
  virtual void SetDescriptionFormat(const std::string& value) = 0;
  // The description format with "{Action Name}" and "{<property>}" filled in.
  virtual std::string GetFormattedDescription() = 0;

  virtual int GetEventCount() = 0;
  virtual void RemoveEvent(const IZBUserActionEventDefPtr& event) = 0;
  virtual void DeleteEvent(int index) = 0;
  virtual IZBUserActionEventDefPtr GetEvent(int index) = 0;
  virtual IZBUserActionEventDefPtr FindEvent(const std::string& name) = 0;
  virtual IZBUserActionEventDefPtr NewEvent(const std::string& name) = 0;
  virtual void AddEvent(const IZBUserActionEventDefPtr& event) = 0;
  // Raises "Event : <name> - already exists!" for a name taken.
  virtual IZBUserActionEventDefPtr InsertEvent(const IZBUserActionEventDefPtr& before, const std::string& name) = 0;
  virtual int IndexOfEvent(const IZBUserActionEventDefPtr& event) = 0;

  virtual int GetPropertyPageCount() = 0;
  virtual void RemovePropertyPage(const IZBUserActionPropertyPageDefPtr& page) = 0;
  virtual void DeletePropertyPage(int index) = 0;
  virtual IZBUserActionPropertyPageDefPtr GetPropertyPage(int index) = 0;
  virtual IZBUserActionPropertyPageDefPtr FindPropertyPage(const std::string& name) = 0;
  // The class that supplies the property pages of a .NET action.
  virtual std::string GetPropertyPageFactory() = 0;
  virtual void SetPropertyPageFactory(const std::string& value) = 0;
  virtual IZBUserActionPropertyPageDefPtr NewPropertyPage(const std::string& name) = 0;
  // A reference to the package's shared page of that name.
  virtual IZBUserPropPageWithScriptDefPtr NewSharedPageProxy(const std::string& name) = 0;
  // Puts the package's shared page in place of each reference to it; a
  // reference to a page the package lacks stays.
  virtual void ResolveSharedPages(const IZBUserActionPackageDefPtr& package) = 0;
  virtual void AddPropertyPage(const IZBUserActionPropertyPageDefPtr& page) = 0;

  // Writes "action" under parent, or as the document element when parent is
  // empty.
  virtual void WriteToXML(const TXmlDocumentPtr& document, const Platform::TXmlNode& parent) = 0;
  // Raises the conversion errors of unknown kind, base and type texts.
  virtual void ReadFromXML(const Platform::TXmlNode& element) = 0;
  virtual std::string GetXML() = 0;
  virtual void Validate(Platform::TStringList& messages) = 0;

  virtual IZBUserScriptDefPtr GetScript(int index) = 0;
  // By name without regard to case; a copy when copy is set.
  virtual IZBUserScriptDefPtr FindScript(const std::string& name, bool copy) = 0;
  virtual int GetScriptCount() = 0;
  // The texts of the stand-alone scripts joined.
  virtual std::string GetCommonScript() = 0;
  // One script per event of the base type for script kinds, then the
  // stand-alone "CommonScript".
  virtual void ResetScripts() = 0;
  virtual std::string GetAuthor() = 0;
  virtual std::string GetCopyright() = 0;
  virtual void SetAuthor(const std::string& value) = 0;
  virtual void SetCopyright(const std::string& value) = 0;
  virtual std::string GetScriptLanguage() = 0;
  virtual void SetScriptLanguage(const std::string& value) = 0;
  // The language of the property-page scripts.
  virtual std::string GetUIScriptLanguage() = 0;
  virtual void SetUIScriptLanguage(const std::string& value) = 0;
  // Raise the version by one at every save of the package.
  virtual void SetAutoIncVer(bool value) = 0;
  virtual bool GetAutoIncVer() = 0;
  // A new braced GUID as action ID.
  virtual void NewActionID() = 0;
  // Swap the positions of two items; nothing when either is not in the list.
  virtual void ExchangeProperties(const IZBUserActionPropertyDefPtr& a, const IZBUserActionPropertyDefPtr& b) = 0;
  virtual void ExchangeEvents(const IZBUserActionEventDefPtr& a, const IZBUserActionEventDefPtr& b) = 0;
  virtual void ExchangePropertyPages(const IZBUserActionPropertyPageDefPtr& a,
                                     const IZBUserActionPropertyPageDefPtr& b) = 0;
  // The type-enabled flag: a disabled type is left out of ordinary loads.
  virtual bool GetEnabled() = 0;
  virtual void SetEnabled(bool value) = 0;
};

using IZBUserActionDefPtr = std::shared_ptr<IZBUserActionDef>;

// The options page a package adds to the host's options.
class KAVLO_API IZBUserOptionsDef : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{F547345A-A2A4-4FB0-854C-8381553F125F}");

  virtual int GetPropertyCount() = 0;
  virtual void RemoveProperty(const IZBUserActionPropertyDefPtr& property) = 0;
  virtual void DeleteProperty(int index) = 0;
  virtual IZBUserActionPropertyDefPtr GetProperty(int index) = 0;
  virtual IZBUserActionPropertyDefPtr FindProperty(const std::string& name) = 0;
  virtual IZBUserActionPropertyDefPtr NewProperty(const std::string& name, TZBUserActionPropertyType propertyType,
                                                  bool required) = 0;
  virtual void AddProperty(const IZBUserActionPropertyDefPtr& property) = 0;
  virtual IZBUserActionPropertyDefPtr InsertProperty(const IZBUserActionPropertyDefPtr& before, const std::string& name,
                                                     TZBUserActionPropertyType propertyType, bool required) = 0;
  virtual int IndexOfProperty(const IZBUserActionPropertyDefPtr& property) = 0;
  virtual std::string GetSearchKeyWords() = 0;
  virtual void SetSearchKeyWords(const std::string& value) = 0;
  virtual int GetOptionPageCount() = 0;
  virtual void RemoveOptionPage(const IZBUserPropPageWithScriptDefPtr& page) = 0;
  virtual void DeleteOptionPage(int index) = 0;
  virtual IZBUserPropPageWithScriptDefPtr GetOptionPage(int index) = 0;
  virtual IZBUserPropPageWithScriptDefPtr FindOptionPage(const std::string& name) = 0;
  virtual IZBUserPropPageWithScriptDefPtr NewOptionPage(const std::string& name) = 0;
  virtual void AddOptionPage(const IZBUserPropPageWithScriptDefPtr& page) = 0;
  virtual void WriteToXML(const TXmlDocumentPtr& document, const Platform::TXmlNode& parent) = 0;
  // An empty element changes nothing.
  virtual void ReadFromXML(const Platform::TXmlNode& element) = 0;
  virtual void Validate(Platform::TStringList& messages) = 0;
  virtual void ExchangeProperties(const IZBUserActionPropertyDefPtr& a, const IZBUserActionPropertyDefPtr& b) = 0;
  virtual void ExchangeOptionPages(const IZBUserPropPageWithScriptDefPtr& a,
                                   const IZBUserPropPageWithScriptDefPtr& b) = 0;
  virtual std::string GetGUID() = 0;
  virtual std::string GetTitle() = 0;
  virtual void SetGUID(const std::string& value) = 0;
  virtual void SetTitle(const std::string& value) = 0;
  virtual std::string GetCategory() = 0;
  virtual void SetCategory(const std::string& value) = 0;
  // The section of the options in the option store.
  virtual std::string GetOptionsKeyName() = 0;
  virtual void SetOptionsKeyName(const std::string& value) = 0;
  virtual TZBOptionsSaveLocation GetOptionsLocation() = 0;
  virtual void SetOptionsLocation(TZBOptionsSaveLocation value) = 0;
  virtual std::string GetIconString() = 0;
  virtual void SetIconString(const std::string& value) = 0;
  virtual std::int32_t GetOptionsFrameHelpTopic() = 0;
  virtual void SetOptionsFrameHelpTopic(std::int32_t value) = 0;
  virtual void NewGUID() = 0;
};

using IZBUserOptionsDefPtr = std::shared_ptr<IZBUserOptionsDef>;

// A property-set type declared by a package.
class KAVLO_API IZBUserPropertySetDef : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{C9628ACF-08FA-4C83-A59F-346D5A8A86A9}");

  virtual int GetPropertyCount() = 0;
  virtual void RemoveProperty(const IZBUserActionPropertyDefPtr& property) = 0;
  virtual void DeleteProperty(int index) = 0;
  // nullptr outside 0 to count - 1.
  virtual IZBUserActionPropertyDefPtr GetProperty(int index) = 0;
  virtual IZBUserActionPropertyDefPtr FindProperty(const std::string& name) = 0;
  virtual IZBUserActionPropertyDefPtr NewProperty(const std::string& name, TZBUserActionPropertyType propertyType,
                                                  bool required) = 0;
  virtual void AddProperty(const IZBUserActionPropertyDefPtr& property) = 0;
  virtual IZBUserActionPropertyDefPtr InsertProperty(const IZBUserActionPropertyDefPtr& before, const std::string& name,
                                                     TZBUserActionPropertyType propertyType, bool required) = 0;
  virtual int IndexOfProperty(const IZBUserActionPropertyDefPtr& property) = 0;
  virtual std::string GetID() = 0;
  virtual void SetID(const std::string& value) = 0;
  virtual void NewID() = 0;
  virtual std::string GetTypeName() = 0;
  virtual void SetTypeName(const std::string& value) = 0;
  virtual std::string GetFileName() = 0;
  virtual std::string GetDescription() = 0;
  virtual void SetDescription(const std::string& value) = 0;
  // "propertyset." followed by the type name in lower case without blanks and dots.
  virtual std::string GetSerializeName() = 0;
  virtual void WriteToXML(const TXmlDocumentPtr& document, const Platform::TXmlNode& parent) = 0;
  virtual void ReadFromXML(const Platform::TXmlNode& element) = 0;
  virtual std::string GetXML() = 0;
  virtual void Validate(Platform::TStringList& messages) = 0;
  virtual void ClearProperties() = 0;
};

using IZBUserPropertySetDefPtr = std::shared_ptr<IZBUserPropertySetDef>;

// One package file in memory: its action definitions, shared property
// pages, property-set types, options page and common scripts.
class KAVLO_API IZBUserActionPackageDef : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{09D29D20-AC25-4EA7-A9AF-FC7CE28391CE}");

  virtual int GetActionCount() = 0;
  // nullptr outside the list.
  virtual IZBUserActionDefPtr GetAction(int index) = 0;
  // By name, compared without regard to case; nullptr when absent.
  virtual IZBUserActionDefPtr FindAction(const std::string& name) = 0;
  virtual IZBUserActionDefPtr FindActionByID(const std::string& id) = 0;
  // A new definition with a unique name, a new ID and the package's author
  // and copyright.
  virtual IZBUserActionDefPtr NewAction(const std::string& name) = 0;
  virtual void RemoveAction(const IZBUserActionDefPtr& action) = 0;
  virtual void DeleteAction(int index) = 0;
  virtual int GetPropertySetCount() = 0;
  virtual IZBUserPropertySetDefPtr GetPropertySet(int index) = 0;
  virtual IZBUserPropertySetDefPtr FindPropertySetByTypeName(const std::string& typeName) = 0;
  virtual IZBUserPropertySetDefPtr FindPropertySetByID(const std::string& id) = 0;
  virtual IZBUserPropertySetDefPtr NewPropertySet(const std::string& typeName) = 0;
  virtual void RemovePropertySet(const IZBUserPropertySetDefPtr& propertySet) = 0;
  virtual void DeletePropertySet(int index) = 0;
  virtual int GetPropertyPageCount() = 0;
  // Raises "Unable to delete shared property page" for a page not in the package.
  virtual void RemovePropertyPage(const IZBUserPropPageWithScriptDefPtr& page) = 0;
  virtual void DeletePropertyPage(int index) = 0;
  virtual IZBUserPropPageWithScriptDefPtr GetPropertyPage(int index) = 0;
  virtual IZBUserPropPageWithScriptDefPtr FindPropertyPage(const std::string& name) = 0;
  virtual IZBUserPropPageWithScriptDefPtr NewPropertyPage(const std::string& name) = 0;
  virtual void AddPropertyPage(const IZBUserPropPageWithScriptDefPtr& page) = 0;
  virtual IZBUserOptionsDefPtr GetOptions() = 0;
  // The format version written, and the highest read with the version check.
  virtual std::int32_t GetPackageVersion() = 0;
  virtual void SetPackageVersion(std::int32_t value) = 0;
  virtual std::string GetDescription() = 0;
  virtual std::string GetName() = 0;
  virtual void SetDescription(const std::string& value) = 0;
  virtual void SetName(const std::string& value) = 0;
  virtual std::string GetFileName() = 0;
  virtual void SetFileName(const std::string& value) = 0;
  // An edit flag for the host; the package never sets it.
  virtual bool GetModified() = 0;
  virtual void SetModified(bool value) = 0;
  virtual void Validate(Platform::TStringList& messages) = 0;
  virtual bool IsValid() = 0;
  virtual std::string GetAuthor() = 0;
  virtual std::string GetCopyright() = 0;
  virtual void SetAuthor(const std::string& value) = 0;
  virtual void SetCopyright(const std::string& value) = 0;
  virtual void ExchangeActions(const IZBUserActionDefPtr& a, const IZBUserActionDefPtr& b) = 0;
  // Common scripts are kept per language, compared in lower case; an empty
  // text removes the language's script.
  virtual std::string GetCommonScript(const std::string& language) = 0;
  virtual void SetCommonScript(const std::string& language, const std::string& text) = 0;
  // Local time at which the last successful read finished.
  virtual Platform::TDateTime GetLastLoaded() = 0;
  // Writes the plain package file; newActionIDs gives every action a new ID
  // first. Raises "Cannot overwrite read only file!" for a read-only file.
  virtual bool SaveToFile(const std::string& fileName, bool newActionIDs) = 0;
  // The plain package XML, holding the password when one is given.
  virtual bool SaveToStream(Platform::TStream& stream, const std::string& password) = 0;
  // Loads return false with the reason in errorText. Reading appends to
  // what the package holds.
  virtual bool LoadFromXMLFile(const std::string& fileName, std::string& errorText, bool includeDisabled,
                               bool checkVersion) = 0;
  // A ".pkg" or a ".pkgx" file.
  virtual bool LoadFromFile(const std::string& fileName, std::string& errorText) = 0;
  // Fails with "Incorrect password", the package unchanged, when the
  // stream's password is not the one given.
  virtual bool LoadFromStream(Platform::TStream& stream, const std::string& password, std::string& errorText) = 0;
  virtual bool LoadFromNamedStream(const std::string& fileName, Platform::TStream& stream, const std::string& password,
                                   std::string& errorText) = 0;
  // True without a file name and for a ".pkgx" file.
  virtual bool GetIsEncrypted() = 0;
  virtual int GetCommonScriptCount() = 0;
  // The module package loaded with this package; empty for none.
  virtual std::string GetAssociatedMCX() = 0;
  virtual void SetAssociatedMCX(const std::string& value) = 0;
};

// A new empty package from the service container.
class KAVLO_API TCustomActionPackageDef
{
public:
  TCustomActionPackageDef() = delete;
  static IZBUserActionPackageDefPtr NewActionPackageDef(const std::string& name);
};

// The store value type of a definition's property type: the same position.
inline TPropertyValueType UserPropTypeToConst(TZBUserActionPropertyType type)
{
  return static_cast<TPropertyValueType>(type);
}

// How the project writers store a value of a store type.
KAVLO_API TCustomPropType ConstToXMLPropType(TPropertyValueType type);

} // namespace Kavlo
