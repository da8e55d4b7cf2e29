/*
 * Keeps the definition of one custom action in memory and moves it to and from XML. The default
 * scripts follow from three fields, the script language, the base type and the implementation
 * kind, and ResetScripts rebuilds them from these. Reading therefore takes the attributes first,
 * then resets the scripts and lays the stored texts over the defaults. Events and pages are
 * written in list order, and a page may be a proxy until ResolveSharedPages puts the package's
 * page in its place. Validate gathers messages in the caller's list instead of stopping at the
 * first problem.
 */
#include "Core/CustomActions/Kavlo.Core.CustomActions.ActionDef.h"

#include "Core/Actions/Kavlo.Core.Actions.DefaultScripts.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.DefXml.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.EventScripts.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Utils.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Languages.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.Strings.h"
#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.DateTimeText.h"
#include "Platform/Kavlo.Platform.Guid.h"
#include "Platform/Kavlo.Platform.Text.h"

namespace Kavlo {

using TBoolForm = TDefXml::TBoolForm;

namespace {

// The names of the base types' enumeration values, under which the default
// scripts are filed.
constexpr TEnumTexts<TZBUserActionBaseType, 4> BaseTypeNames{
  {"StandardAction", "ExecuteProgramAction", "IteratorAction", "DecisionAction"}};

// ResetScripts gives this name to the standalone script. GetCommonScript does not look for the
// name but goes by the script type.
constexpr std::string_view CommonScriptName = "CommonScript";

// A default script with the line breaks a script read from a package file has
// (CR LF), so that a package saved with default scripts reads back as saved.
std::string WithPackageLineBreaks(std::string_view text)
{
  // Existing CR LF pairs are reduced to LF first; otherwise the second step would turn them into
  // CR CR LF. For example, "a\r\nb\nc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
  const std::string bare = SuperFastStringReplace(text, "\r\n", "\n", {TReplaceFlag::rfReplaceAll});
  return SuperFastStringReplace(bare, "\n", "\r\n", {TReplaceFlag::rfReplaceAll});
}

// What a property stands for in a description when it has no default value.
std::string DescriptionValueOf(IZBUserActionPropertyDef& property)
{
  std::string value = property.GetDefaultValue();
  if (!value.empty())
    return value;
  switch (property.GetPropertyType()) {
  case TZBUserActionPropertyType::ptInteger:
    return "0";
  case TZBUserActionPropertyType::ptBoolean:
    return "False";
  case TZBUserActionPropertyType::ptDateTime:
    return Platform::DateTimeToStr(0);
  case TZBUserActionPropertyType::ptDouble:
    return "0.0";
  case TZBUserActionPropertyType::ptString:
  case TZBUserActionPropertyType::ptStrings:
    break;
  }
  return value;
}

// Scripts are made through the container, so the concrete class is whatever is registered for
// IZBUserScriptDef.
IZBUserScriptDefPtr NewScript(std::string_view name, TZBScriptType scriptType, const std::string& text)
{
  IZBUserScriptDefPtr script = TCoreIoC::Resolve<IZBUserScriptDef>();
  script->SetName(std::string(name));
  script->SetScript(text);
  script->SetScriptType(scriptType);
  return script;
}

} // namespace

TZBUserActionDef::TZBUserActionDef(std::string fileName) : FFileName(std::move(fileName))
{
  // The script list is still empty here, so SetBaseType does not return early, even if the base
  // type already has this value, and a new action starts with its default scripts.
  SetBaseType(TZBUserActionBaseType::StandardAction);
}

bool TZBUserActionDef::IsScriptKind() const
{
  return FActionImplType == TZBUserActionImplType::atScript ||
    FActionImplType == TZBUserActionImplType::atRuntimeScript;
}

void TZBUserActionDef::SetActionImplType(TZBUserActionImplType value)
{
  // Setting the same kind again must leave the scripts alone, as they may hold edited text.
  if (value == FActionImplType)
    return;
  FActionImplType = value;
  // A change between the two script kinds keeps the scripts. Any other kind drops them all, and a
  // later return to a script kind does not refill them here; SetBaseType does, because it treats
  // an empty list as a reason to reset.
  if (!IsScriptKind())
    FScripts.Clear();
}

void TZBUserActionDef::SetBaseType(TZBUserActionBaseType value)
{
  if (value == FBaseType && !FScripts.Empty())
    return;
  FBaseType = value;
  // The event scripts belong to a base type, so a change of type discards the current texts,
  // edited ones included.
  ResetScripts();
}

IZBUserActionPropertyDefPtr TZBUserActionDef::NewProperty(const std::string& name,
                                                          TZBUserActionPropertyType propertyType, bool required)
{
  return FProperties.New(name, propertyType, required);
}

IZBUserActionPropertyDefPtr TZBUserActionDef::InsertProperty(const IZBUserActionPropertyDefPtr& before,
                                                             const std::string& name,
                                                             TZBUserActionPropertyType propertyType, bool required)
{
  return FProperties.InsertNew(before, name, propertyType, required);
}

std::string TZBUserActionDef::GetFormattedDescription()
{
  // Without a format the action name alone is the description.
  if (FDescriptionFormat.empty())
    return FActionName;
  std::string text = FastReplace(FDescriptionFormat, "{Action Name}", FActionName, false);
  for (const IZBUserActionPropertyDefPtr& property : FProperties) {
    // Positions count from 1, and 0 means not found. Once no brace is left, no placeholder can
    // remain and the other properties need no look.
    const int firstBrace = FastPos(text, "{");
    if (firstBrace == 0)
      break;
    const std::string placeholder = "{" + property->GetName() + "}";
    // For "Wait {Seconds} s" the search starts at the brace, position 6. If Seconds is an integer
    // property without a default, the text becomes "Wait 0 s".
    if (FastPosNoCase(text, placeholder, firstBrace) > 0)
      text = FastReplace(text, placeholder, DescriptionValueOf(*property), false);
  }
  // Default values may span several lines; joining them with spaces keeps the description on one
  // line.
  return FastReplace(text, "\r\n", " ", true);
}

IZBUserActionEventDefPtr TZBUserActionDef::NewEvent(const std::string& name)
{
  IZBUserActionEventDefPtr event = TCoreIoC::Resolve<IZBUserActionEventDef>();
  // The name goes through UniqueName rather than being refused, so the event may end up with
  // another name than the one passed in; read it back from the result.
  event->SetName(FEvents.UniqueName(name));
  FEvents.Add(event);
  return event;
}

IZBUserActionEventDefPtr TZBUserActionDef::InsertEvent(const IZBUserActionEventDefPtr& before, const std::string& name)
{
  // The exact name is required here, unlike in NewEvent. Checking before the event is created
  // leaves the list untouched when this raises.
  if (FEvents.Find(name))
    throw Exception("Event : " + name + " - already exists!");
  IZBUserActionEventDefPtr event = TCoreIoC::Resolve<IZBUserActionEventDef>();
  event->SetName(name);
  FEvents.InsertBefore(before, event);
  return event;
}

IZBUserActionPropertyPageDefPtr TZBUserActionDef::NewPropertyPage(const std::string& name)
{
  IZBUserActionPropertyPageDefPtr page = TCoreIoC::Resolve<IZBUserActionPropertyPageDef>();
  page->SetName(FPropertyPages.UniqueName(name));
  FPropertyPages.Add(page);
  return page;
}

IZBUserPropPageWithScriptDefPtr TZBUserActionDef::NewSharedPageProxy(const std::string& name)
{
  IZBUserPropPageWithScriptDefPtr proxy =
    InterfaceCast<IZBUserPropPageWithScriptDef>(TCoreIoC::Resolve<IZBUserActionPropertyPageProxyDef>());
  // The name is the key by which ResolveSharedPages later looks for the page in the package.
  proxy->SetName(FPropertyPages.UniqueName(name));
  FPropertyPages.Add(proxy);
  return proxy;
}

void TZBUserActionDef::ResolveSharedPages(const IZBUserActionPackageDefPtr& package)
{
  // Goes by index because pages are replaced in place, which keeps their order.
  for (int index = 0; index < FPropertyPages.Count(); ++index) {
    const IZBUserActionPropertyPageDefPtr page = FPropertyPages.Get(index);
    if (!page->GetIsProxy())
      continue;
    // A proxy whose name the package does not know stays in the list, so a later call can still
    // resolve it. After a replacement, writing and validating go to the shared page.
    if (IZBUserPropPageWithScriptDefPtr shared = package->FindPropertyPage(page->GetName()))
      FPropertyPages.Set(index, std::move(shared));
  }
}

void TZBUserActionDef::WriteToXML(const TXmlDocumentPtr& document, const Platform::TXmlNode& parent)
{
  TXmlNode element = TDefXml::AddElement(document, parent, "action");
  TDefXml::SetEscaped(element, "name", FActionName);
  TDefXml::SetEscaped(element, "category", FCategory);
  element.SetAttribute("id", FActionID);
  element.SetAttribute("serialize-as", FSerializeAs);
  element.SetAttribute("progid", FProgID);
  // The two flags of the action are written in different forms, this one signed and autoincver as
  // a word, while ReadAttributes reads both through the same Bool call.
  TDefXml::SetBool(element, "typeenabled", FEnabled, TBoolForm::bfSigned);
  TDefXml::SetEscaped(element, "searchkeywords", FSearchKeyWords);
  // Code page 1 is left out because ReadAttributes assumes 1 when the attribute is missing.
  if (FCodePage != 1)
    TDefXml::SetInt(element, "codepage", FCodePage);
  if (!FPropertyPageFactory.empty())
    element.SetAttribute("propertypagefactory", FPropertyPageFactory);
  if (!FAssembly.empty())
    element.SetAttribute("assembly", FAssembly);
  element.SetAttribute("descriptionformat", FDescriptionFormat);
  element.SetAttribute("type", ZBUserActionTypeToString[FActionImplType]);
  element.SetAttribute("base", ZBUserActionBaseTypeToString[FBaseType]);
  TDefXml::SetInt(element, "version", FActionVersion);
  TDefXml::SetEscaped(element, "author", FAuthor);
  TDefXml::SetEscaped(element, "copyright", FCopyright);
  TDefXml::SetBool(element, "autoincver", FAutoIncVer, TBoolForm::bfWord);
  // The pages of COM and .NET actions run in the UI language.
  if (!IsScriptKind() && !FUIScriptLanguage.empty())
    FScriptLanguage = FUIScriptLanguage;
  element.SetAttribute("language", FScriptLanguage);
  element.SetAttribute("uilanguage", FUIScriptLanguage);
  TDefXml::SetEscaped(element, "quickhelpfilename", FQuickHelpFilename);
  TDefXml::SetInt(element, "helptopicid", FHelpTopicID);

  TDefXml::AddTextChild(document, element, "description", FActionDescription);
  // The icon text is written raw and must be read with RawTextChild, the counterpart used in
  // ReadAttributes.
  TDefXml::AddRawTextChild(document, element, "bitmap", FIconString);
  const TXmlNode properties = TDefXml::AddElement(document, element, "properties");
  FProperties.WriteAll(document, properties);
  const TXmlNode events = TDefXml::AddElement(document, element, "events");
  for (const IZBUserActionEventDefPtr& event : FEvents)
    event->WriteToXML(document, events);
  const TXmlNode pages = TDefXml::AddElement(document, element, "propertypages");
  for (const IZBUserActionPropertyPageDefPtr& page : FPropertyPages)
    page->WriteToXML(document, pages);
  // After a switch to a kind without scripts the list is empty, and no scripts element is written.
  if (!FScripts.Empty()) {
    const TXmlNode scripts = TDefXml::AddElement(document, element, "scripts");
    for (const IZBUserScriptDefPtr& script : FScripts)
      script->WriteToXML(document, scripts);
  }
}

// Missing attributes are handled in two ways. Those read inside an if keep the field's current
// value, while the others fall back to a fixed default, such as "Custom" for the category or 0 for
// the version.
void TZBUserActionDef::ReadAttributes(const Platform::TXmlNode& element)
{
  if (const auto name = TDefXml::Escaped(element, "name"))
    FActionName = *name;
  if (const auto id = element.GetAttribute("id"))
    FActionID = *id;
  if (const auto serializeAs = element.GetAttribute("serialize-as"))
    FSerializeAs = *serializeAs;
  if (const auto progID = element.GetAttribute("progid"))
    FProgID = *progID;
  if (const auto assembly = element.GetAttribute("assembly"))
    FAssembly = *assembly;
  FCategory = TDefXml::Escaped(element, "category").value_or("Custom");
  // Both a missing code page and one that is not a number give 1.
  FCodePage = Platform::StrToIntDef(TDefXml::Escaped(element, "codepage").value_or("1"), 1);
  if (const auto keywords = TDefXml::Escaped(element, "searchkeywords"))
    FSearchKeyWords = *keywords;
  FEnabled = TDefXml::Bool(element, "typeenabled", true);
  if (const auto language = element.GetAttribute("language"))
    FScriptLanguage = *language;
  if (const auto uiLanguage = element.GetAttribute("uilanguage"))
    FUIScriptLanguage = *uiLanguage;
  if (const auto factory = element.GetAttribute("propertypagefactory"))
    FPropertyPageFactory = *factory;
  FAutoIncVer = TDefXml::Bool(element, "autoincver", false);
  FDescriptionFormat = element.GetAttribute("descriptionformat").value_or("{Action Name}");
  const auto base = element.GetAttribute("base");
  // The field is set directly, not through SetBaseType, because ReadFromXML resets the scripts
  // itself once the language and the kind are known too.
  FBaseType = base ? ZBUserActionStringToBaseType(*base) : TZBUserActionBaseType::StandardAction;
  if (const auto description = TDefXml::TextChild(element, "description"))
    FActionDescription = *description;
  if (const auto icon = TDefXml::RawTextChild(element, "bitmap"))
    FIconString = *icon;
  if (const auto type = element.GetAttribute("type"))
    FActionImplType = ZBUserActionStringToType(*type);
  FActionVersion = TDefXml::Int(element, "version", 0);
  if (const auto author = TDefXml::Escaped(element, "author"))
    FAuthor = *author;
  if (const auto copyright = TDefXml::Escaped(element, "copyright"))
    FCopyright = *copyright;
  if (const auto helpFile = TDefXml::Escaped(element, "quickhelpfilename"))
    FQuickHelpFilename = *helpFile;
  FHelpTopicID = TDefXml::Int(element, "helptopicid", 0);
}

void TZBUserActionDef::ReadScripts(const Platform::TXmlNode& element)
{
  for (const TXmlNode& scriptElement : element.SelectNodes("scripts/script")) {
    IZBUserScriptDefPtr script = TCoreIoC::Resolve<IZBUserScriptDef>();
    script->ReadFromXML(scriptElement);
    const std::string name = script->GetName();
    const auto existing = std::find_if(FScripts.begin(), FScripts.end(),
                                       [&name](const IZBUserScriptDefPtr& each) { return each->GetName() == name; });
    // A stored script with the name of a default one supplies just its text; the script type and
    // parameters of the default stay. If a name occurs twice in the XML, the later text wins.
    if (existing != FScripts.end()) {
      (*existing)->SetScript(script->GetScript());
    } else {
      // A script without a default of that name is taken over whole and then gets the parameters
      // of its event.
      FScripts.Add(script);
      AddEventScriptParams(FBaseType, *script);
    }
  }
}

void TZBUserActionDef::ReadFromXML(const Platform::TXmlNode& element)
{
  ReadAttributes(element);
  FProperties.ReadAll(element);
  for (const TXmlNode& eventElement : element.SelectNodes("events/event")) {
    IZBUserActionEventDefPtr event = TCoreIoC::Resolve<IZBUserActionEventDef>();
    event->ReadFromXML(eventElement);
    FEvents.Add(event);
  }
  for (const TXmlNode& pageElement : element.SelectNodes("propertypages/propertypage")) {
    // The mere presence of the attribute makes the page a proxy; its value is not looked at here.
    IZBUserActionPropertyPageDefPtr page = pageElement.HasAttribute("sharedpageproxy")
      ? InterfaceCast<IZBUserActionPropertyPageDef>(TCoreIoC::Resolve<IZBUserActionPropertyPageProxyDef>())
      : TCoreIoC::Resolve<IZBUserActionPropertyPageDef>();
    page->ReadFromXML(pageElement);
    FPropertyPages.Add(page);
  }
  // Must come after ReadAttributes, whose language, base type and kind select the defaults, and
  // before ReadScripts, because it empties the list.
  ResetScripts();
  ReadScripts(element);
}

std::string TZBUserActionDef::GetXML()
{
  // The empty node stands for no parent element, as the action is written to a document of its
  // own.
  return TDefXml::DocumentXml([this](const TXmlDocumentPtr& document) { WriteToXML(document, {}); });
}

void TZBUserActionDef::ValidateDescriptionFormat(Platform::TStringList& messages)
{
  const std::string& format = FDescriptionFormat;
  std::size_t position = 0;
  while (position + 1 < format.size()) {
    const std::size_t open = format.find('{', position);
    if (open == std::string::npos)
      break;
    // A brace followed by "?" is not checked as a property name. The scan resumes right behind the
    // brace, so in "{?a{Size}}" the inner Size is still checked.
    if (open + 1 < format.size() && format[open + 1] == '?') {
      position = open + 1;
      continue;
    }
    const std::size_t close = format.find('}', open);
    if (close == std::string::npos) {
      // The message quotes the rest of the format. The scan ends here, since no later brace could
      // be closed either.
      messages.Add("Unterminated property name in Format string : " + format.substr(open + 1));
      break;
    }
    // In "Copy {Source}" the braces are at 5 and 12, so six characters from 6 give "Source".
    const std::string name = format.substr(open + 1, close - open - 1);
    if (!Platform::SameName(name, "Action Name") && !FindProperty(name))
      messages.Add("Property not found from format string : " + name);
    position = close + 1;
  }
}

void TZBUserActionDef::Validate(Platform::TStringList& messages)
{
  if (Platform::Trim(FActionName).empty())
    messages.Add("Action name is blank");
  if (FActionID.empty())
    messages.Add("Action ID is blank");
  FProperties.ValidateAll(messages, "Duplicate property name: ");
  FEvents.ValidateEach(
    messages, "Duplicate event name: ", [&messages](IZBUserActionEventDef& event) { event.Validate(messages); });
  // A .NET action gets its pages from a factory class or from the list in this definition, and
  // having both is reported.
  if (FActionImplType == TZBUserActionImplType::atDotNet && !FPropertyPageFactory.empty() && !FPropertyPages.Empty())
    messages.Add("Property pages cannot be loaded from both a Property Page Factory Class and also from ActionForge.");
  ValidateDescriptionFormat(messages);
  // Pages are checked against the UI language, which can differ from the FScriptLanguage used for
  // the action's scripts below.
  const std::string pageLanguage = GetUIScriptLanguage();
  FPropertyPages.ValidateEach(messages, "Duplicate property page name: ", [&](IZBUserActionPropertyPageDef& page) {
    page.Validate(messages, pageLanguage);
  });
  for (const IZBUserScriptDefPtr& script : FScripts)
    script->Validate(messages, FScriptLanguage);
}

IZBUserScriptDefPtr TZBUserActionDef::FindScript(const std::string& name, bool copy)
{
  IZBUserScriptDefPtr script = FScripts.Find(name);
  // With copy set the caller gets a clone and can edit it without touching the action; otherwise
  // it gets the live script. An unknown name gives an empty pointer in both cases.
  return script && copy ? script->Clone() : script;
}

std::string TZBUserActionDef::GetCommonScript()
{
  std::string text;
  for (const IZBUserScriptDefPtr& script : FScripts)
    if (script->GetScriptType() == TZBScriptType::stStandalone)
      text += script->GetScript();
  return text;
}

void TZBUserActionDef::ResetScripts()
{
  FScripts.Clear();
  const IZBScriptLanguagePtr language = TCoreScripting::FindLanguage(FScriptLanguage);
  // An unknown language falls back to "#" so that the common script can still start with a
  // comment.
  const std::string commentToken = language ? language->GetCommentToken() : "#";
  // COM and .NET actions get no event scripts, but the common script below is added for them as
  // well.
  if (IsScriptKind())
    for (const TEventScript& event : EventScriptsOf(FBaseType)) {
      const std::string text = ZBDefaultActionScriptProvider()->GetDefaultScript(
        FScriptLanguage, std::string(BaseTypeNames[FBaseType]), std::string(event.Name));
      IZBUserScriptDefPtr script = NewScript(event.Name, event.ScriptType, WithPackageLineBreaks(text));
      FScripts.Add(script);
      AddEventScriptParams(FBaseType, *script);
    }
  const std::string commonText = FScriptLanguage == "PowerShell"
    ? "Any script in here is available to the other script events for this action, however not the UI events!"
    : "Any script in here is available to the other script events for this action";
  // The comment token goes in front because this hint becomes the script's text and would
  // otherwise be read as code.
  FScripts.Add(NewScript(CommonScriptName, TZBScriptType::stStandalone, commentToken + commonText));
}

std::string TZBUserActionDef::GetUIScriptLanguage()
{
  switch (FActionImplType) {
  case TZBUserActionImplType::atScript:
    return FScriptLanguage;
  case TZBUserActionImplType::atRuntimeScript:
    return FUIScriptLanguage;
  case TZBUserActionImplType::atComObject:
  case TZBUserActionImplType::atDotNet:
    break;
  }
  // A COM action with no UI language and the script language "PowerShell" thus answers
  // "PowerShell".
  return FUIScriptLanguage.empty() ? FScriptLanguage : FUIScriptLanguage;
}

void TZBUserActionDef::SetUIScriptLanguage(const std::string& value)
{
  // Mirrors GetUIScriptLanguage: a plain script action has one language for both uses, so this
  // changes its action scripts too. Scripts already in the list keep their text, as nothing is
  // reset here.
  if (FActionImplType == TZBUserActionImplType::atScript)
    FScriptLanguage = value;
  else
    FUIScriptLanguage = value;
}

void TZBUserActionDef::NewActionID()
{
  // The previous ID is overwritten, so references to the action by its old ID no longer match.
  FActionID = Platform::NewGUIDString();
}

} // namespace Kavlo
