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
// Unless a comment says otherwise, lists answer nullptr (or -1) for what
// they do not hold, and deleting, removing or exchanging what they do not
// hold does nothing. WriteToXML adds to the document given and raises
// nothing; a ReadFromXML that raises keeps what it read before. Definitions
// are not thread-safe: one thread edits a package at a time.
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

  // The attributes of the package file's "property" element: its
  // description, default value (a text whatever the type), name and value
  // type; setting one raises nothing.
  virtual std::string GetDescription() = 0;
  virtual void SetDescription(const std::string& value) = 0;
  virtual std::string GetDefaultValue() = 0;
  virtual void SetDefaultValue(const std::string& value) = 0;
  virtual std::string GetName() = 0;
  virtual void SetName(const std::string& value) = 0;
  virtual TZBUserActionPropertyType GetPropertyType() = 0;
  virtual void SetPropertyType(TZBUserActionPropertyType value) = 0;
  // Kept in memory only; raises nothing.
  virtual TZBUserActionPropertySubType GetSubType() = 0;
  virtual void SetSubType(TZBUserActionPropertySubType value) = 0;
  // What a string property holds (plain text, a file, a folder or a
  // variable name); the file keeps it for string properties only. Raises
  // nothing.
  virtual TZBStringPropertySubtype GetStringPropertySubtype() = 0;
  virtual void SetStringPropertySubtype(TZBStringPropertySubtype value) = 0;
  // Left out of the property editor; raises nothing.
  virtual bool GetIsHidden() = 0;
  virtual void SetIsHidden(bool value) = 0;
  // Read-only at design time; raises nothing.
  virtual bool GetIsReadOnly() = 0;
  virtual void SetIsReadOnly(bool value) = 0;
  // The alias and category editors show the property under, whether a
  // value is required and whether the value is stored encrypted; setting
  // one raises nothing.
  virtual std::string GetAlias() = 0;
  virtual void SetAlias(const std::string& value) = 0;
  virtual std::string GetCategory() = 0;
  virtual void SetCategory(const std::string& value) = 0;
  virtual bool GetRequired() = 0;
  virtual void SetRequired(bool value) = 0;
  virtual bool GetEncrypted() = 0;
  virtual void SetEncrypted(bool value) = 0;
  // The file dialog filter of a file-path string property, written and read
  // for such a property only; raises nothing.
  virtual std::string GetFileFilter() = 0;
  virtual void SetFileFilter(const std::string& value) = 0;
  // Writes "property" under parent, or as the document element when parent
  // is empty.
  virtual void WriteToXML(const TXmlDocumentPtr& document, const Platform::TXmlNode& parent) = 0;
  // The property written as the document element of a new document.
  virtual std::string GetXML() = 0;
  // Reads what the element has (a missing text child reads as empty);
  // raises Exception "Unknown ZBUserActionPropertyType : <text>" for a "type"
  // that is no property type.
  virtual void ReadFromXML(const Platform::TXmlNode& element) = 0;
  // "Property name is blank" or "Property names cannot contain spaces".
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
  // The name, the value (in memory only) and the direction; setting one
  // raises nothing.
  virtual std::string GetName() = 0;
  virtual void SetName(const std::string& value) = 0;
  virtual Platform::Variant GetValue() = 0;
  virtual void SetValue(const Platform::Variant& value) = 0;
  virtual TZBEventParamType GetParamType() = 0;
  virtual void SetParamType(TZBEventParamType value) = 0;
  // Writes "parameter" with the name and the direction under parent.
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

  // The name and the description; setting one raises nothing.
  virtual std::string GetName() = 0;
  virtual void SetName(const std::string& value) = 0;
  virtual std::string GetDescription() = 0;
  virtual void SetDescription(const std::string& value) = 0;
  // The number of parameters; raises nothing.
  virtual int GetParameterCount() = 0;
  // nullptr outside the list.
  virtual IZBUserActionScriptParamDefPtr GetParameter(int index) = 0;
  // Names compare without regard to case; nullptr when absent.
  virtual IZBUserActionScriptParamDefPtr FindParameter(const std::string& name) = 0;
  // A new parameter, appended; both raise Exception "Parameter : <name> -
  // already exists!" for a name taken in any case.
  virtual IZBUserActionScriptParamDefPtr AddParameter(const std::string& name, TZBEventParamType paramType) = 0;
  // In front of before, or appended when before is not in the list.
  virtual IZBUserActionScriptParamDefPtr InsertParameter(const IZBUserActionScriptParamDefPtr& before,
                                                         const std::string& name, TZBEventParamType paramType) = 0;
  // Puts param at index; nothing for a parameter not in the list. An index
  // outside 0..count-1 raises ERangeError "List index out of bounds
  // (<index>)" and leaves the list as it was.
  virtual void MoveParameter(const IZBUserActionScriptParamDefPtr& param, int index) = 0;
  // Nothing outside the list.
  virtual void DeleteParameter(int index) = 0;
  // Nothing for a parameter not in the list.
  virtual void RemoveParameter(const IZBUserActionScriptParamDefPtr& param) = 0;
  // -1 when absent.
  virtual int IndexOfParameter(const IZBUserActionScriptParamDefPtr& param) = 0;
  // Empties the list; raises nothing.
  virtual void ClearParameters() = 0;
  // Writes "event" with its parameters under parent, or as the document
  // element when parent is empty; GetXML is that element in a new document.
  virtual void WriteToXML(const TXmlDocumentPtr& document, const Platform::TXmlNode& parent) = 0;
  virtual std::string GetXML() = 0;
  // Reads the name and description the element has and appends each
  // "parameter" child with a name and a type. Raises Exception "Unknown
  // ZBEventParamType : <text>" for a type that is no direction, and as
  // AddParameter for a name taken.
  virtual void ReadFromXML(const Platform::TXmlNode& element) = 0;
  // "Event name is blank" or "Event names cannot contain spaces".
  virtual void Validate(Platform::TStringList& messages) = 0;
};

using IZBUserActionEventDefPtr = std::shared_ptr<IZBUserActionEventDef>;

// A script bound to one event of one control of a property page.
class KAVLO_API IZBUserActionControlEventDef : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{8B07FE4A-0F0B-4C6C-BFE2-ADCBA69EE2D4}");

  // The control's name and the name of the control's event the script is
  // bound to; setting one raises nothing.
  virtual std::string GetControlName() = 0;
  virtual std::string GetName() = 0;
  virtual void SetControlName(const std::string& value) = 0;
  virtual void SetName(const std::string& value) = 0;
  // The parameter names, owned by the control event; raises nothing.
  virtual Platform::TStringList& GetParameters() = 0;
  // The script's body; a different text must pass the syntax check again.
  // Raises nothing.
  virtual std::string GetScript() = 0;
  virtual void SetScript(const std::string& value) = 0;
  // The procedure header (named methodPrefix + event, taking the
  // parameters) and the footer that make the body a complete procedure;
  // empty for a language no engine serves. Raise nothing.
  virtual std::string GetHeader(const std::string& language, const std::string& methodPrefix) = 0;
  virtual std::string GetFooter(const std::string& language) = 0;
  // Writes "controlevent" under parent.
  virtual void WriteToXML(const TXmlDocumentPtr& document, const Platform::TXmlNode& parent) = 0;
  // Reads every attribute and the script, missing ones as empty; raises
  // nothing.
  virtual void ReadFromXML(const Platform::TXmlNode& element) = 0;
  // Checks the script's syntax in the language unless it passed already;
  // PowerShell scripts pass unchecked.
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
  // The number of parameters; raises nothing.
  virtual int GetCount() = 0;
  // nullptr outside the list.
  virtual IZBUserActionScriptParamDefPtr GetParam(int index) = 0;
  // Names compare without regard to case; nullptr when absent.
  virtual IZBUserActionScriptParamDefPtr FindParam(const std::string& name) = 0;
  // A parameter of that name gets the direction; otherwise a new one is appended.
  virtual IZBUserActionScriptParamDefPtr AddParam(const std::string& name, TZBEventParamType paramType) = 0;
  // Both do nothing when absent; names compare without regard to case.
  virtual void RemoveParam(const IZBUserActionScriptParamDefPtr& param) = 0;
  virtual void RemoveParamByName(const std::string& name) = 0;
};

using IZBUserActionScriptParamsDefPtr = std::shared_ptr<IZBUserActionScriptParamsDef>;

// A named script of an action or a property page.
class KAVLO_API IZBUserScriptDef : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{27B29D09-AD29-4F19-9EA8-48744064116E}");

  // A copy with a copy of the parameter list and the check's outcome.
  virtual std::shared_ptr<IZBUserScriptDef> Clone() = 0;
  // The name and the script's body; a different text must pass the syntax
  // check again. Setting one raises nothing.
  virtual std::string GetName() = 0;
  virtual void SetName(const std::string& value) = 0;
  virtual std::string GetScript() = 0;
  virtual void SetScript(const std::string& value) = 0;
  // Writes "script" under parent, or as the document element when parent is empty.
  virtual void WriteToXML(const TXmlDocumentPtr& document, const Platform::TXmlNode& parent) = 0;
  // An empty element changes nothing; a "scripttype" that is no integer
  // raises EConvertError "'<text>' is not a valid integer value", one that
  // is no script type EConvertError "Unknown script type : <number>".
  virtual void ReadFromXML(const Platform::TXmlNode& element) = 0;
  // Checks the syntax in the language unless the text passed already.
  virtual void Validate(Platform::TStringList& messages, const std::string& language) = 0;
  // The parameter list, owned by the script; raises nothing.
  virtual IZBUserActionScriptParamsDefPtr GetParams() = 0;
  // Function, procedure or stand-alone text; setting it raises nothing.
  virtual TZBScriptType GetScriptType() = 0;
  virtual void SetScriptType(TZBScriptType value) = 0;
  // The texts that make the script a complete procedure or function; empty
  // for a stand-alone script and for a language no engine serves. Raise
  // nothing.
  virtual std::string GetHeader(const std::string& language, const std::string& methodPrefix) = 0;
  virtual std::string GetFooter(const std::string& language) = 0;
};

using IZBUserScriptDefPtr = std::shared_ptr<IZBUserScriptDef>;

// A property page: its controls as XML text, the scripts that move data
// between the action and the page, and scripts bound to control events.
// A reference to a shared page (GetIsProxy) keeps and writes only its name:
// its scripts, control events, controls node and document are nullptr, 0 or
// empty, its edits and validations do nothing, and its script language is
// "VBScript".
class KAVLO_API IZBUserActionPropertyPageDef : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{D2280747-1958-4127-A028-7FC0729A146E}");

  // Setting the name raises nothing.
  virtual std::string GetName() = 0;
  virtual void SetName(const std::string& value) = 0;
  // Writes "propertypage" under parent, or as the document element when
  // parent is empty; GetXML, the page as the document element of a new
  // document.
  virtual void WriteToXML(const TXmlDocumentPtr& document, const Platform::TXmlNode& parent) = 0;
  virtual std::string GetXML() = 0;
  // Reads the name, the controls and the three scripts' texts (a missing
  // script reads as empty); the control events are replaced only when the
  // element has some. A page element without "controls" keeps the page's
  // controls. Raises nothing.
  virtual void ReadFromXML(const Platform::TXmlNode& element) = 0;
  // A document holding only the declaration and the page.
  virtual TXmlDocumentPtr GetXMLDocument() = 0;
  // "Property Page name is blank" for a blank name, then the checks of the
  // three scripts and of the control events in the language.
  virtual void Validate(Platform::TStringList& messages, const std::string& language) = 0;
  // A new control event appended, its parameters the comma-separated names
  // in params; raises nothing.
  virtual IZBUserActionControlEventDefPtr AddControlEvent(const std::string& controlName, const std::string& eventName,
                                                          const std::string& params) = 0;
  // The three scripts the page owns (procedures ReadData and WriteData, the
  // function Validate); raise nothing.
  virtual IZBUserScriptDefPtr GetReadDataScript() = 0;
  virtual IZBUserScriptDefPtr GetWriteDataScript() = 0;
  virtual IZBUserScriptDefPtr GetValidateScript() = 0;
  // The number of control events; raises nothing.
  virtual int GetControlEventCount() = 0;
  // Nothing for a control event not in the list.
  virtual void RemoveControlEvent(const IZBUserActionControlEventDefPtr& controlEvent) = 0;
  // Nothing outside the list.
  virtual void DeleteControlEvent(int index) = 0;
  // nullptr outside the list.
  virtual IZBUserActionControlEventDefPtr GetControlEvent(int index) = 0;
  // By event name, compared without regard to case; nullptr when absent.
  virtual IZBUserActionControlEventDefPtr FindControlEvent(const std::string& eventName) = 0;
  // Each old=new pair, in order, renames the control of every control event
  // bound to old (compared exactly); raises nothing.
  virtual void RenameControls(const Platform::TStringList& renames) = 0;
  // True for a reference to a shared page.
  virtual bool GetIsProxy() = 0;
  // The "controls" child of the document element; empty when missing and
  // for a nullptr document. Raises nothing.
  virtual Platform::TXmlNode GetControlsNode(const TXmlDocumentPtr& document) = 0;
  // Raises EArgumentException "The controls of property page <name> must be
  // well-formed XML whose root element is "controls"", keeping the
  // controls, for a text that is not.
  virtual void SetControlsXMLSource(const std::string& value) = 0;
};

using IZBUserActionPropertyPageDefPtr = std::shared_ptr<IZBUserActionPropertyPageDef>;

// A property page whose scripts have a language of their own (shared pages
// and the pages of the options).
class KAVLO_API IZBUserPropPageWithScriptDef : public virtual IZBUserActionPropertyPageDef
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{40240200-2E00-41D8-8A38-636BD68B95D7}");

  // The language of the page's scripts, "JavaScript" for a new page; it is
  // the "language" attribute of the page's element. Setting it raises
  // nothing. Validate checks in this language whatever language it is
  // given.
  virtual std::string GetScriptLanguage() = 0;
  virtual void SetScriptLanguage(const std::string& value) = 0;
  // Validate in the page's own language.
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

  // The package file the definition came from: the file a load read it
  // from, or the package's file name when the definition was made. Raises
  // nothing.
  virtual std::string GetFileName() = 0;
  // The attributes of the package file's "action" element, down to the
  // version; getting and setting them raises nothing but where said.
  virtual std::string GetActionName() = 0;
  virtual void SetActionName(const std::string& value) = 0;
  // The COM ProgID of a COM action, the type name of a .NET action.
  virtual std::string GetProgID() = 0;
  virtual void SetProgID(const std::string& value) = 0;
  // The assembly of a .NET action.
  virtual std::string GetAssembly() = 0;
  virtual void SetAssembly(const std::string& value) = 0;
  // The toolbox category; an element without one reads as "Custom".
  virtual std::string GetCategory() = 0;
  virtual void SetCategory(const std::string& value) = 0;
  // The name under which project files store actions of this type.
  virtual std::string GetSerializeAs() = 0;
  virtual void SetSerializeAs(const std::string& value) = 0;
  // The code page of the output of the programs the action runs; 1 (the
  // default, not written) for the process's own.
  virtual std::int32_t GetCodePage() = 0;
  virtual void SetCodePage(std::int32_t value) = 0;
  // The icon as text, the help file and topic, the search keywords, the
  // description and the action ID (a type ID that project files refer to).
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
  // How the action is carried out, .NET for a new definition. Switching to
  // a COM or .NET kind empties the script list; raises nothing.
  virtual TZBUserActionImplType GetActionImplType() = 0;
  virtual void SetActionImplType(TZBUserActionImplType value) = 0;
  // Rebuilds the scripts as ResetScripts does (and raises as it does)
  // unless the base is unchanged and scripts exist.
  virtual TZBUserActionBaseType GetBaseType() = 0;
  virtual void SetBaseType(TZBUserActionBaseType value) = 0;
  // Increased by one at each save of the package when GetAutoIncVer.
  virtual std::int32_t GetActionVersion() = 0;
  virtual void SetActionVersion(std::int32_t value) = 0;

  // The properties. The count raises nothing; removing one not in the list
  // does nothing.
  virtual int GetPropertyCount() = 0;
  virtual void RemoveProperty(const IZBUserActionPropertyDefPtr& property) = 0;
  // Nothing outside the list.
  virtual void DeleteProperty(int index) = 0;
  // nullptr outside the list.
  virtual IZBUserActionPropertyDefPtr GetProperty(int index) = 0;
  // Names compare without regard to case; nullptr when absent.
  virtual IZBUserActionPropertyDefPtr FindProperty(const std::string& name) = 0;
  // A new property named name, or name followed by 1, 2, ... when taken;
  // raises nothing.
  virtual IZBUserActionPropertyDefPtr NewProperty(const std::string& name, TZBUserActionPropertyType propertyType,
                                                  bool required) = 0;
  // Appends the property as it is, without a check of its name; raises
  // nothing.
  virtual void AddProperty(const IZBUserActionPropertyDefPtr& property) = 0;
  // Raises Exception "Property : <name> - already exists!" for a name taken
  // in any case; inserts in front of before, or appends when before is not
  // in the list.
  virtual IZBUserActionPropertyDefPtr InsertProperty(const IZBUserActionPropertyDefPtr& before, const std::string& name,
                                                     TZBUserActionPropertyType propertyType, bool required) = 0;
  // -1 when absent.
  virtual int IndexOfProperty(const IZBUserActionPropertyDefPtr& property) = 0;
  // The text that describes an action of the type in the designer,
  // "{Action Name}" for a new definition; setting it raises nothing.
  virtual std::string GetDescriptionFormat() = 0;
  virtual void SetDescriptionFormat(const std::string& value) = 0;
  // The description format with "{Action Name}" and "{<property>}" filled in
  // (names in any case; a property without a default value as the empty
  // value of its type, 0, False, 0.0 or the zero date) and each CR LF as a
  // blank; the action name for an empty format. Raises nothing.
  virtual std::string GetFormattedDescription() = 0;

  // The events, as the properties above: the count and an index outside the
  // list answer without raising, removing or deleting what is not in the
  // list does nothing, a name is found without regard to case (nullptr
  // when absent), and -1 is the index of an event not in the list.
  virtual int GetEventCount() = 0;
  virtual void RemoveEvent(const IZBUserActionEventDefPtr& event) = 0;
  virtual void DeleteEvent(int index) = 0;
  virtual IZBUserActionEventDefPtr GetEvent(int index) = 0;
  virtual IZBUserActionEventDefPtr FindEvent(const std::string& name) = 0;
  // A new event named name, or name followed by 1, 2, ... when taken,
  // appended; AddEvent appends one as it is. Neither raises.
  virtual IZBUserActionEventDefPtr NewEvent(const std::string& name) = 0;
  virtual void AddEvent(const IZBUserActionEventDefPtr& event) = 0;
  // Raises Exception "Event : <name> - already exists!" for a name taken in
  // any case; inserts in front of before, or appends when before is not in
  // the list.
  virtual IZBUserActionEventDefPtr InsertEvent(const IZBUserActionEventDefPtr& before, const std::string& name) = 0;
  virtual int IndexOfEvent(const IZBUserActionEventDefPtr& event) = 0;

  // The property pages, as the events above.
  virtual int GetPropertyPageCount() = 0;
  virtual void RemovePropertyPage(const IZBUserActionPropertyPageDefPtr& page) = 0;
  virtual void DeletePropertyPage(int index) = 0;
  virtual IZBUserActionPropertyPageDefPtr GetPropertyPage(int index) = 0;
  virtual IZBUserActionPropertyPageDefPtr FindPropertyPage(const std::string& name) = 0;
  // The class that supplies the property pages of a .NET action; setting it
  // raises nothing.
  virtual std::string GetPropertyPageFactory() = 0;
  virtual void SetPropertyPageFactory(const std::string& value) = 0;
  // A new page of the action named name, or name followed by 1, 2, ... when
  // taken, appended; raises nothing.
  virtual IZBUserActionPropertyPageDefPtr NewPropertyPage(const std::string& name) = 0;
  // A reference to the package's shared page of that name, appended and
  // named as NewPropertyPage names; raises nothing.
  virtual IZBUserPropPageWithScriptDefPtr NewSharedPageProxy(const std::string& name) = 0;
  // Puts the package's shared page in place of each reference to it; a
  // reference to a page the package lacks stays. Raises nothing.
  virtual void ResolveSharedPages(const IZBUserActionPackageDefPtr& package) = 0;
  // Appends the page as it is; raises nothing.
  virtual void AddPropertyPage(const IZBUserActionPropertyPageDefPtr& page) = 0;

  // Writes "action" under parent, or as the document element when parent is
  // empty. A COM or .NET kind with a page-script language takes it as its
  // script language first. GetXML is the element in a new document.
  virtual void WriteToXML(const TXmlDocumentPtr& document, const Platform::TXmlNode& parent) = 0;
  // Reads the attributes, appends the properties, events and pages the
  // element holds and rebuilds the scripts (ResetScripts); then each script
  // of the element gives its text to the script of exactly its name, or is
  // appended. Raises Exception "Unknown
  // ZBUserActionType : <text>" or "Unknown ZBUserActionBaseType : <text>"
  // for a "type" or "base" it does not know, and as the definitions it
  // reads and ResetScripts raise.
  virtual void ReadFromXML(const Platform::TXmlNode& element) = 0;
  virtual std::string GetXML() = 0;
  // Blank action name or ID, duplicate property, event and page names, a
  // .NET action with both a page factory and pages, an unterminated name or
  // one no property has in the description format, then what each
  // property, event, page (in the page-script language) and script finds.
  virtual void Validate(Platform::TStringList& messages) = 0;

  // nullptr outside the list.
  virtual IZBUserScriptDefPtr GetScript(int index) = 0;
  // By name without regard to case; a copy when copy is set; nullptr when
  // absent.
  virtual IZBUserScriptDefPtr FindScript(const std::string& name, bool copy) = 0;
  // The number of scripts; raises nothing.
  virtual int GetScriptCount() = 0;
  // The texts of the stand-alone scripts joined; raises nothing.
  virtual std::string GetCommonScript() = 0;
  // One script per event of the base type for script kinds, with the
  // default text of the script language, then the stand-alone
  // "CommonScript". For a script kind raises Exception "Error loading
  // DefaultActionScripts.xml : <reason>" when the default scripts' file
  // cannot be read.
  virtual void ResetScripts() = 0;
  // The author and copyright, taken from the package for a new definition;
  // setting one raises nothing.
  virtual std::string GetAuthor() = 0;
  virtual std::string GetCopyright() = 0;
  virtual void SetAuthor(const std::string& value) = 0;
  virtual void SetCopyright(const std::string& value) = 0;
  // The language of the action's scripts, "JavaScript" for a new
  // definition; setting it raises nothing and leaves the scripts as they are.
  virtual std::string GetScriptLanguage() = 0;
  virtual void SetScriptLanguage(const std::string& value) = 0;
  // The language of the property-page scripts: the script language for a
  // script kind (setting one sets the other), the UI language of its own for
  // a runtime-script kind, and for a COM or .NET kind its own or else the
  // script language. Raise nothing.
  virtual std::string GetUIScriptLanguage() = 0;
  virtual void SetUIScriptLanguage(const std::string& value) = 0;
  // Whether each save of the package increases the version by one; neither
  // raises.
  virtual void SetAutoIncVer(bool value) = 0;
  virtual bool GetAutoIncVer() = 0;
  // A new braced GUID as action ID; raises nothing.
  virtual void NewActionID() = 0;
  // Swap the positions of two items; nothing when either is not in the list.
  virtual void ExchangeProperties(const IZBUserActionPropertyDefPtr& a, const IZBUserActionPropertyDefPtr& b) = 0;
  virtual void ExchangeEvents(const IZBUserActionEventDefPtr& a, const IZBUserActionEventDefPtr& b) = 0;
  virtual void ExchangePropertyPages(const IZBUserActionPropertyPageDefPtr& a,
                                     const IZBUserActionPropertyPageDefPtr& b) = 0;
  // The type-enabled flag: a disabled type is left out of ordinary loads.
  // Setting it raises nothing.
  virtual bool GetEnabled() = 0;
  virtual void SetEnabled(bool value) = 0;
};

using IZBUserActionDefPtr = std::shared_ptr<IZBUserActionDef>;

// The options page a package adds to the host's options.
class KAVLO_API IZBUserOptionsDef : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{F547345A-A2A4-4FB0-854C-8381553F125F}");

  // The option properties, as an action definition's properties: NewProperty
  // names uniquely, InsertProperty raises Exception "Property : <name> -
  // already exists!" for a name taken in any case, and the rest raise
  // nothing.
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
  // Setting the search keywords raises nothing.
  virtual std::string GetSearchKeyWords() = 0;
  virtual void SetSearchKeyWords(const std::string& value) = 0;
  // The pages that edit the options, listed as an action's pages; a new one
  // has a script language of its own and a unique name. None raises.
  virtual int GetOptionPageCount() = 0;
  virtual void RemoveOptionPage(const IZBUserPropPageWithScriptDefPtr& page) = 0;
  virtual void DeleteOptionPage(int index) = 0;
  virtual IZBUserPropPageWithScriptDefPtr GetOptionPage(int index) = 0;
  virtual IZBUserPropPageWithScriptDefPtr FindOptionPage(const std::string& name) = 0;
  virtual IZBUserPropPageWithScriptDefPtr NewOptionPage(const std::string& name) = 0;
  virtual void AddOptionPage(const IZBUserPropPageWithScriptDefPtr& page) = 0;
  // Writes "options" under parent, or as the document element when parent
  // is empty; the "properties" and "optionpages" children only when there
  // are some.
  virtual void WriteToXML(const TXmlDocumentPtr& document, const Platform::TXmlNode& parent) = 0;
  // An empty element changes nothing; otherwise reads the attributes the
  // element has and appends its properties and pages. Raises EConvertError
  // "'<text>' is not a valid integer value" for a "framehelptopic" that is
  // no integer, and as a property's ReadFromXML.
  virtual void ReadFromXML(const Platform::TXmlNode& element) = 0;
  // What each page (in its own language) and property finds, duplicate page
  // and property names and, when there are pages, a blank title, category
  // or key name.
  virtual void Validate(Platform::TStringList& messages) = 0;
  // Swap the positions of two items; nothing when either is not in the list.
  virtual void ExchangeProperties(const IZBUserActionPropertyDefPtr& a, const IZBUserActionPropertyDefPtr& b) = 0;
  virtual void ExchangeOptionPages(const IZBUserPropPageWithScriptDefPtr& a,
                                   const IZBUserPropPageWithScriptDefPtr& b) = 0;
  // The GUID (a new one for a new definition) and the title and category
  // the options page shows under; setting one raises nothing.
  virtual std::string GetGUID() = 0;
  virtual std::string GetTitle() = 0;
  virtual void SetGUID(const std::string& value) = 0;
  virtual void SetTitle(const std::string& value) = 0;
  virtual std::string GetCategory() = 0;
  virtual void SetCategory(const std::string& value) = 0;
  // The section of the options in the option store; setting it raises
  // nothing.
  virtual std::string GetOptionsKeyName() = 0;
  virtual void SetOptionsKeyName(const std::string& value) = 0;
  // The machine's or the user's store, the machine's for a new definition;
  // then the icon as text and the page's help topic. Setting one raises
  // nothing.
  virtual TZBOptionsSaveLocation GetOptionsLocation() = 0;
  virtual void SetOptionsLocation(TZBOptionsSaveLocation value) = 0;
  virtual std::string GetIconString() = 0;
  virtual void SetIconString(const std::string& value) = 0;
  virtual std::int32_t GetOptionsFrameHelpTopic() = 0;
  virtual void SetOptionsFrameHelpTopic(std::int32_t value) = 0;
  // A new braced GUID; raises nothing.
  virtual void NewGUID() = 0;
};

using IZBUserOptionsDefPtr = std::shared_ptr<IZBUserOptionsDef>;

// A property-set type declared by a package.
class KAVLO_API IZBUserPropertySetDef : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{C9628ACF-08FA-4C83-A59F-346D5A8A86A9}");

  // The properties every set of the type has, as an action definition's
  // properties: NewProperty names uniquely, InsertProperty raises Exception
  // "Property : <name> - already exists!" for a name taken in any case,
  // GetProperty answers nullptr outside 0 to count - 1, and the rest raise
  // nothing.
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
  // The type's ID, a new braced GUID for a new type and after NewID; its
  // type name, "New Property Set - Rename Me!" for a new type; the package's
  // file name as GetFileName of an action definition has it; its
  // description. None raises.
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
  // Writes "propertyset" with its properties under parent, or as the
  // document element when parent is empty; GetXML is the element in a new
  // document.
  virtual void WriteToXML(const TXmlDocumentPtr& document, const Platform::TXmlNode& parent) = 0;
  // Reads the attributes the element has and appends its properties; raises
  // as a property's ReadFromXML.
  virtual void ReadFromXML(const Platform::TXmlNode& element) = 0;
  virtual std::string GetXML() = 0;
  // A blank type name or ID, duplicate property names and what each
  // property finds.
  virtual void Validate(Platform::TStringList& messages) = 0;
  // Empties the property list; raises nothing.
  virtual void ClearProperties() = 0;
};

using IZBUserPropertySetDefPtr = std::shared_ptr<IZBUserPropertySetDef>;

// One package file in memory: its action definitions, shared property
// pages, property-set types, options page and common scripts.
class KAVLO_API IZBUserActionPackageDef : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{09D29D20-AC25-4EA7-A9AF-FC7CE28391CE}");

  // The number of actions; raises nothing.
  virtual int GetActionCount() = 0;
  // nullptr outside the list.
  virtual IZBUserActionDefPtr GetAction(int index) = 0;
  // By name, or by action ID, compared without regard to case; nullptr when
  // absent.
  virtual IZBUserActionDefPtr FindAction(const std::string& name) = 0;
  virtual IZBUserActionDefPtr FindActionByID(const std::string& id) = 0;
  // A new definition with a unique name, a new ID, the package's author,
  // copyright and file name, appended; raises nothing.
  virtual IZBUserActionDefPtr NewAction(const std::string& name) = 0;
  // Nothing for an action, or an index, not in the list.
  virtual void RemoveAction(const IZBUserActionDefPtr& action) = 0;
  virtual void DeleteAction(int index) = 0;
  // The property-set types, listed as the actions: nullptr for an index
  // outside the list or a type name or ID none has (compared without regard
  // to case), nothing removed for one not in the list. NewPropertySet
  // appends a type with a new ID, the package's file name and typeName, or
  // typeName followed by 1, 2, ... when taken. None raises.
  virtual int GetPropertySetCount() = 0;
  virtual IZBUserPropertySetDefPtr GetPropertySet(int index) = 0;
  virtual IZBUserPropertySetDefPtr FindPropertySetByTypeName(const std::string& typeName) = 0;
  virtual IZBUserPropertySetDefPtr FindPropertySetByID(const std::string& id) = 0;
  virtual IZBUserPropertySetDefPtr NewPropertySet(const std::string& typeName) = 0;
  virtual void RemovePropertySet(const IZBUserPropertySetDefPtr& propertySet) = 0;
  virtual void DeletePropertySet(int index) = 0;
  // The shared property pages; the count raises nothing.
  virtual int GetPropertyPageCount() = 0;
  // Raises Exception "Unable to delete shared property page" for a page not
  // in the package.
  virtual void RemovePropertyPage(const IZBUserPropPageWithScriptDefPtr& page) = 0;
  // Nothing outside the list.
  virtual void DeletePropertyPage(int index) = 0;
  // nullptr outside the list, or for a name (compared without regard to
  // case) no page has.
  virtual IZBUserPropPageWithScriptDefPtr GetPropertyPage(int index) = 0;
  virtual IZBUserPropPageWithScriptDefPtr FindPropertyPage(const std::string& name) = 0;
  // A new page with a script language of its own, named name or name
  // followed by 1, 2, ... when taken; unlike a page read from a file, its
  // scripts do not take the action. AddPropertyPage appends a page as it
  // is. Neither raises.
  virtual IZBUserPropPageWithScriptDefPtr NewPropertyPage(const std::string& name) = 0;
  virtual void AddPropertyPage(const IZBUserPropPageWithScriptDefPtr& page) = 0;
  // The options page, owned by the package; never nullptr.
  virtual IZBUserOptionsDefPtr GetOptions() = 0;
  // The format version written, and the highest read with the version
  // check; setting it raises nothing.
  virtual std::int32_t GetPackageVersion() = 0;
  virtual void SetPackageVersion(std::int32_t value) = 0;
  // The package's description, name and file name; setting one raises
  // nothing.
  virtual std::string GetDescription() = 0;
  virtual std::string GetName() = 0;
  virtual void SetDescription(const std::string& value) = 0;
  virtual void SetName(const std::string& value) = 0;
  virtual std::string GetFileName() = 0;
  virtual void SetFileName(const std::string& value) = 0;
  // An edit flag for the host; the package never sets it.
  virtual bool GetModified() = 0;
  virtual void SetModified(bool value) = 0;
  // A blank package name, what the options and the shared pages (each in
  // its own language) find, duplicate page names, then per action
  // "<action>: " followed by an empty or duplicate serialize-as name
  // (compared without regard to case) and by what the action finds. IsValid:
  // Validate finds nothing.
  virtual void Validate(Platform::TStringList& messages) = 0;
  virtual bool IsValid() = 0;
  // The author and copyright that new actions get; setting one raises
  // nothing.
  virtual std::string GetAuthor() = 0;
  virtual std::string GetCopyright() = 0;
  virtual void SetAuthor(const std::string& value) = 0;
  virtual void SetCopyright(const std::string& value) = 0;
  // Swaps the positions of two actions; nothing when either is not in the list.
  virtual void ExchangeActions(const IZBUserActionDefPtr& a, const IZBUserActionDefPtr& b) = 0;
  // Common scripts are kept per language, compared in lower case; an empty
  // text removes the language's script, and a language without one answers
  // empty. Neither raises.
  virtual std::string GetCommonScript(const std::string& language) = 0;
  virtual void SetCommonScript(const std::string& language, const std::string& text) = 0;
  // Local time at which the last successful read finished.
  virtual Platform::TDateTime GetLastLoaded() = 0;
  // Writes the plain package file, whole or not at all, and takes fileName
  // as the package's; newActionIDs gives every action a new ID first. True,
  // or raises: Exception "Cannot overwrite read only file!" for a read-only
  // file, EFCreateError naming a file that cannot be written. Both saves
  // first increase the version of each auto-incrementing action.
  virtual bool SaveToFile(const std::string& fileName, bool newActionIDs) = 0;
  // The plain package XML at the stream's position, holding the password
  // when one is given; true, or raises what the stream raises.
  virtual bool SaveToStream(Platform::TStream& stream, const std::string& password) = 0;
  // Loads return false with the reason in errorText: a missing file ("File
  // : <name> - does not exist!"), text that is no XML, a package element
  // without a name ("Missing action package name attribute") or, with
  // checkVersion, a version above GetPackageVersion ("Invalid Action
  // Package Version: <n>"). Reading appends to what the package holds and
  // takes fileName as the package's; includeDisabled keeps the actions of
  // disabled types. A definition that cannot be read raises as its
  // ReadFromXML, a "CommonScript" child that is no element Exception
  // "CommonScript may hold only Script elements", and a script not held in a
  // CDATA section Exception "The common script of <language> is not held in
  // a CDATA section"; what was read before stays.
  virtual bool LoadFromXMLFile(const std::string& fileName, std::string& errorText, bool includeDisabled,
                               bool checkVersion) = 0;
  // LoadFromXMLFile with the version check and without disabled types,
  // the package's file name emptied first. A ".pkgx" file (the extension in
  // any case) is decrypted before: "File : <name> - not a package or wrong
  // pass phrase" when it then is no XML; EFOpenError or EReadError when it
  // cannot be read, Exception when it does not decrypt.
  virtual bool LoadFromFile(const std::string& fileName, std::string& errorText) = 0;
  // The whole stream, from its start, without disabled types and with the
  // version check. Fails with "Incorrect password", the package unchanged,
  // when the stream's password is not the one given; a definition that
  // cannot be read raises with the package unchanged. The package takes
  // fileName as its file name (empty for LoadFromStream).
  virtual bool LoadFromStream(Platform::TStream& stream, const std::string& password, std::string& errorText) = 0;
  virtual bool LoadFromNamedStream(const std::string& fileName, Platform::TStream& stream, const std::string& password,
                                   std::string& errorText) = 0;
  // True without a file name and for a ".pkgx" file.
  virtual bool GetIsEncrypted() = 0;
  // The number of languages with a common script; raises nothing.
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
  // The new package named name; raises EIoCResolutionException when the
  // service container has no package class.
  static IZBUserActionPackageDefPtr NewActionPackageDef(const std::string& name);
};

// The store value type of a definition's property type: the same position.
inline TPropertyValueType UserPropTypeToConst(TZBUserActionPropertyType type)
{
  return static_cast<TPropertyValueType>(type);
}

// How the project writers store a value of a store type: Booleans as
// strings. Raises nothing.
KAVLO_API TCustomPropType ConstToXMLPropType(TPropertyValueType type);

} // namespace Kavlo
