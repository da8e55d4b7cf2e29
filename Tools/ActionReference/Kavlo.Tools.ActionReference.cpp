// kavlo-action-reference: writes docs/actions.md, the reference of every
// built-in action type, from the action type registry and the metadata of
// the action classes. It starts the engine and registers the host's action
// types the way kavlo-run does, so the reference lists what a project run
// by kavlo-run can use.
//
//   kavlo-action-reference --summaries FILE --output FILE
//   kavlo-action-reference --summaries FILE --check FILE --scratch FILE
//
// The summaries file gives each action type a paragraph saying what it
// does ("action.comment: text" lines, continued by indented lines); a
// registered type without one, or a summary of no registered type, fails.
// --check writes the reference to the scratch file and fails when FILE
// differs from it.
#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Actions/Kavlo.Core.Actions.ExecuteBaseAction.h"
#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Application/Kavlo.Core.Application.Init.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Common.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Runner/Kavlo.Runner.Packages.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Kavlo;

// The command that rewrites the checked-in reference.
constexpr const char* UpdateCommand = "scripts/update-action-reference.sh";
// The class every action type derives from: its properties are listed once.
constexpr const char* BaseActionClass = "TZBAction";

// An action of the base that action types running a program derive from
// (those of packages and custom actions; no built-in type is one), made
// only to read its properties' defaults and help.
class TProgramActionSample : public TZBExecuteAbstractAction
{
protected:
  std::string GetExecutable() override { return {}; }
};

// The common properties whose default each action makes for itself, and
// what the reference says of it instead of a value.
const std::map<std::string, std::string> DerivedDefaults{
  {"id", "a new ID"},
  {"description", "the type's automatic description"},
  {"actionlogtitle", "the description"},
  {"actiondescription", "the type's automatic description"},
};

// The name that stands for the program action base in ProjectFileNotes.
constexpr const char* ProgramActionNotes = "program action";

// What the reference says of a property beside its designer help, by
// "<name in project files>/<property>" (the program action base's under
// ProgramActionNotes): where a value a project file gives it does not do
// what its name says.
const std::map<std::string, std::string> ProjectFileNotes{
  {"action.stack-queue.define/isstack", "Does nothing in a project file: the `list` object's `listtype` decides."},
  {"action.stack-queue.define/isqueue", "Does nothing in a project file: the `list` object's `listtype` decides."},
  {std::string(ProgramActionNotes) + "/impersonateusenetcredonly",
   "Use the other user's credentials for network access only. Has no counterpart here: set together with "
   "`impersonateuser`, the program does not start and the action fails with \"Failed to execute program as "
   "user. Credentials for network access only have no counterpart on Linux.\""},
};

// The help of a property with the project-file note kept for it under owner.
std::string HelpWithNote(std::string help, const std::string& owner, const std::string& property)
{
  const auto note = ProjectFileNotes.find(owner + "/" + property);
  if (note != ProjectFileNotes.end())
    help += (help.empty() ? "" : " ") + note->second;
  return help;
}

// The engine started, with the host's action types, while the object lives.
class TEngine
{
public:
  TEngine()
  {
    InitCore();
    Runner::RegisterHostActions();
  }
  ~TEngine() { ShutDownCore(); }
  TEngine(const TEngine&) = delete;
  TEngine& operator=(const TEngine&) = delete;
};

// One registered action type as the reference shows it.
struct TActionType
{
  std::string SerializeName;
  std::string DisplayName;
  std::string Category;
  const TClassMeta* Meta = nullptr;
};

// A property a project file may set, as the reference shows it.
struct TPropertyRow
{
  std::string Name;
  std::string Type;
  std::string Default;
  std::string Help;
};

std::string LowerAscii(std::string text)
{
  for (char& c : text)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string ReadFile(const std::string& file)
{
  std::ifstream stream(file, std::ios::binary);
  if (!stream)
    throw std::runtime_error("cannot read '" + file + "'");
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

void WriteFile(const std::string& file, const std::string& text)
{
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream << text;
  if (!stream.flush())
    throw std::runtime_error("cannot write '" + file + "'");
}

// The summaries by serialize name: "name: text" starts one, an indented
// line continues it, "#" starts a comment.
std::map<std::string, std::string> ReadSummaries(const std::string& file)
{
  std::map<std::string, std::string> summaries;
  std::istringstream lines(ReadFile(file));
  std::string line;
  std::string* current = nullptr;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (line.empty() || line.starts_with('#'))
      continue;
    if (line.starts_with(' ') && current) {
      *current += " " + line.substr(line.find_first_not_of(' '));
      continue;
    }
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos)
      throw std::runtime_error(file + ":" + std::to_string(number) + ": expected 'action.name: what it does'");
    current = &summaries[line.substr(0, colon)];
    *current = line.substr(colon + 2);
  }
  return summaries;
}

std::string SerializeNameOf(const TClassMeta& meta, IInterface& instance)
{
  if (auto* serializeAs = dynamic_cast<ISerializeAs*>(&instance))
    return serializeAs->GetSerializeAs();
  return meta.Attributes().SerializeAs;
}

// Every registered action type, by category, then by display name.
std::vector<TActionType> RegisteredActionTypes()
{
  const auto service = std::dynamic_pointer_cast<ICoreActionServiceEx>(ActionService());
  if (!service)
    throw std::runtime_error("the action type registry lists no categories");
  std::vector<TActionType> types;
  for (const IBuildActionCategoryPtr& category : service->GetCategories())
    for (const IBuildActionInfoPtr& info : category->GetActions()) {
      const TClassMeta* meta = info->GetActionClass();
      const IInterfacePtr instance = meta->Create();
      types.push_back({SerializeNameOf(*meta, *instance), info->GetName(), category->GetName(), meta});
    }
  std::ranges::stable_sort(types, [](const TActionType& a, const TActionType& b) {
    return std::tie(a.Category, a.DisplayName) < std::tie(b.Category, b.DisplayName);
  });
  return types;
}

// The class and its ancestors, the most basic first.
std::vector<const TClassMeta*> Lineage(const TClassMeta& meta)
{
  std::vector<const TClassMeta*> lineage;
  for (const TClassMeta* each = &meta; each; each = each->Parent())
    lineage.insert(lineage.begin(), each);
  return lineage;
}

// Whether a project file may set the property: published, writable and
// read by the project formats.
bool IsProjectProperty(const TPropertyMeta& property)
{
  return property.Visibility == TMemberVisibility::mvPublished && !property.IsReadOnly() && !property.NoSerialize &&
    property.Kind != TPropertyKind::pkObject && property.Kind != TPropertyKind::pkVariant;
}

std::string FloatText(double value)
{
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : std::string("?");
}

std::string SetText(const TEnumMeta& type, std::int64_t bits)
{
  std::string text;
  for (std::size_t index = 0; index < type.ValueNames.size(); ++index)
    if ((bits >> index) & 1)
      text += (text.empty() ? "" : ",") + type.ValueNames[index];
  return "[" + text + "]";
}

std::string OrdinalText(const TPropertyMeta& property, std::int64_t value)
{
  switch (property.Kind) {
  case TPropertyKind::pkBoolean:
    return value != 0 ? "true" : "false";
  case TPropertyKind::pkEnumeration:
    if (property.EnumType && value >= 0 && static_cast<std::size_t>(value) < property.EnumType->ValueNames.size())
      return property.EnumType->ValueNames[static_cast<std::size_t>(value)];
    break;
  case TPropertyKind::pkSet:
    if (property.EnumType)
      return SetText(*property.EnumType, value);
    break;
  default:
    break;
  }
  return std::to_string(value);
}

// The value of a new action's property, as a project file would write it.
std::string ValueText(IInterface& instance, const TPropertyMeta& property)
{
  if (const auto* ordinal = std::get_if<TOrdinalAccessor>(&property.Accessor))
    return OrdinalText(property, ordinal->Get(instance));
  if (const auto* number = std::get_if<TFloatAccessor>(&property.Accessor))
    return FloatText(number->Get(instance));
  if (const auto* text = std::get_if<TStringAccessor>(&property.Accessor))
    return text->Get(instance);
  if (const auto* list = std::get_if<TStringListAccessor>(&property.Accessor))
    return list->Get(instance).Text();
  return {};
}

std::string TypeText(const TPropertyMeta& property)
{
  switch (property.Kind) {
  case TPropertyKind::pkInteger:
  case TPropertyKind::pkInt64:
    return "integer";
  case TPropertyKind::pkBoolean:
    return "boolean";
  case TPropertyKind::pkFloat:
    return "number";
  case TPropertyKind::pkDateTime:
    return "date-time";
  case TPropertyKind::pkStringList:
    return "text (lines)";
  case TPropertyKind::pkEnumeration:
  case TPropertyKind::pkSet: {
    std::string names;
    if (property.EnumType)
      for (const std::string& name : property.EnumType->ValueNames)
        names += (names.empty() ? "" : ", ") + ("`" + name + "`");
    return (property.Kind == TPropertyKind::pkSet ? "set of " : "one of ") + names;
  }
  default:
    return property.TypeName == ScriptPropertyTypeName ? "script" : "text";
  }
}

// The text of a table cell: one line, no bar.
std::string Cell(const std::string& text)
{
  std::string cell;
  for (const char c : text)
    if (c == '|')
      cell += "\\|";
    else if (c == '\r')
      continue;
    else if (c == '\n')
      cell += cell.empty() || cell.back() == ' ' ? "" : " ";
    else
      cell += c;
  return cell;
}

std::string DefaultCell(const std::string& value)
{
  const std::string cell = Cell(value);
  return cell.empty() ? "" : "`" + cell + "`";
}

// Name=help lines of the action's designer help, by lower-case name.
std::map<std::string, std::string> PropertyHelp(IZBAction& action)
{
  Platform::TStringList lines;
  action.GetPropertyHelp(lines);
  std::map<std::string, std::string> help;
  for (int index = 0; index < lines.Count(); ++index) {
    const std::string& line = lines.Strings(index);
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos)
      help[LowerAscii(line.substr(0, equals))] = line.substr(equals + 1);
  }
  return help;
}

std::set<std::string> HiddenProperties(IZBAction& action)
{
  Platform::TStringList lines;
  action.GetHiddenProperties(lines);
  std::set<std::string> hidden;
  for (int index = 0; index < lines.Count(); ++index)
    hidden.insert(LowerAscii(lines.Strings(index)));
  return hidden;
}

// What the reference says of one action type beside its summary.
class TActionDescriber
{
public:
  explicit TActionDescriber(const TActionType& type)
    : FSerializeName(type.SerializeName),
      FInstance(type.Meta->Create()),
      FAction(std::dynamic_pointer_cast<IZBAction>(FInstance))
  {
    if (!FAction)
      throw std::runtime_error(type.Meta->Name() + " makes no action");
    FHelp = PropertyHelp(*FAction);
    FHidden = HiddenProperties(*FAction);
  }

  // The properties the project file may set, from the most basic class
  // on; those in commonDefaults are left out unless their default differs
  // from the one given there. Defaults as table cells.
  std::vector<TPropertyRow> Rows(const std::map<std::string, std::string>& commonDefaults) const
  {
    std::vector<TPropertyRow> rows;
    std::set<std::string> seen;
    for (const TClassMeta* meta : Lineage(*ClassMetaOf(*FInstance)))
      for (const TPropertyMeta& property : meta->OwnProperties()) {
        const std::string name = LowerAscii(property.Name);
        if (!IsProjectProperty(property) || !seen.insert(name).second)
          continue;
        const auto derived = DerivedDefaults.find(name);
        const std::string value =
          derived == DerivedDefaults.end() ? DefaultCell(ValueText(*FInstance, property)) : derived->second;
        const auto common = commonDefaults.find(name);
        if (common != commonDefaults.end() && common->second == value)
          continue;
        const auto help = FHelp.find(name);
        std::string text = HelpWithNote(help == FHelp.end() ? "" : help->second, FSerializeName, name);
        if (FHidden.contains(name))
          text += text.empty() ? "(Hidden in the designer.)" : " (Hidden in the designer.)";
        rows.push_back({name, TypeText(property), value, text});
      }
    return rows;
  }

  // The common properties this type hides in the designer beside those
  // every type hides.
  std::vector<std::string> AlsoHidden(const std::vector<TPropertyRow>& common, const TActionDescriber& plain) const
  {
    std::vector<std::string> hidden;
    for (const TPropertyRow& row : common)
      if (FHidden.contains(row.Name) && !plain.FHidden.contains(row.Name))
        hidden.push_back(row.Name);
    return hidden;
  }

private:
  const std::string FSerializeName;
  const IInterfacePtr FInstance;
  const IZBActionPtr FAction;
  std::map<std::string, std::string> FHelp;
  std::set<std::string> FHidden;
};

void WriteTable(std::ostringstream& out, const std::vector<TPropertyRow>& rows)
{
  out << "| Property | Type | Default | What it sets |\n|---|---|---|---|\n";
  for (const TPropertyRow& row : rows)
    out << "| `" << row.Name << "` | " << Cell(row.Type) << " | " << row.Default << " | " << Cell(row.Help) << " |\n";
}

// The serialize name as a Markdown anchor.
std::string Anchor(const std::string& serializeName)
{
  std::string anchor;
  for (const char c : serializeName)
    if (c != '.')
      anchor += c;
  return anchor;
}

// The type whose defaults of the common properties the reference gives.
const TActionType& PlainType(const std::vector<TActionType>& types)
{
  const auto plain = std::ranges::find(types, std::string("action.group"), &TActionType::SerializeName);
  if (plain == types.end())
    throw std::runtime_error("no action type action.group");
  return *plain;
}

// The properties of TZBAction, with the defaults of the plain type.
std::vector<TPropertyRow> CommonRows(const TActionDescriber& plain)
{
  const TClassMeta* base = TClassMetaRegistry::FindByName(BaseActionClass);
  if (!base)
    throw std::runtime_error(std::string("no class ") + BaseActionClass);
  std::vector<TPropertyRow> rows;
  for (const TPropertyRow& row : plain.Rows({}))
    if (base->FindProperty(row.Name))
      rows.push_back(row);
  return rows;
}

// The properties the program action base adds to those of every action.
std::vector<TPropertyRow> ProgramRows()
{
  const auto sample = std::make_shared<TProgramActionSample>();
  const std::map<std::string, std::string> help = PropertyHelp(*sample);
  const std::vector<const TClassMeta*> lineage = Lineage(TZBExecuteAbstractAction::ClassMeta());
  const auto base = std::ranges::find(lineage, std::string(BaseActionClass), &TClassMeta::Name);
  if (base == lineage.end())
    throw std::runtime_error(std::string("the program action derives from no ") + BaseActionClass);
  std::vector<TPropertyRow> rows;
  for (const TClassMeta* meta : std::ranges::subrange(std::next(base), lineage.end())) {
    for (const TPropertyMeta& property : meta->OwnProperties()) {
      const std::string name = LowerAscii(property.Name);
      if (!IsProjectProperty(property))
        continue;
      const auto text = help.find(name);
      rows.push_back({name, TypeText(property), DefaultCell(ValueText(*sample, property)),
                      HelpWithNote(text == help.end() ? "" : text->second, ProgramActionNotes, name)});
    }
  }
  return rows;
}

// What the reference says of the actions that run a program.
void WriteProgramActions(std::ostringstream& out)
{
  out << "\n## Properties of every program action\n\n"
      << "No built-in type runs a program; the program action types of module packages derive from the "
         "engine's program action, and have these properties beside those of every action and their own (the "
         "program and its parameters). Such an action logs the program's start folder and parameters (unless "
         "`logprocessparameters` is off) and its output, and succeeds when the program exits with code 0 (its "
         "OnInterpretResult script has the last word). An action package's Execute Program Action is not one "
         "of them: see [custom actions](custom-actions.md#writing-a-package).\n\n";
  WriteTable(out, ProgramRows());
  out << "\n**Dialogs that stall a program.** With `useerrordialogmonitor` set, the program and the processes it "
         "starts are watched for a dialog that waits for a person who will never come. The watch needs an X11 "
         "display (`DISPLAY` set, libxcb installed); it finds a window's process as the X server knows it (the X "
         "Resource extension, through libxcb-res), else by the `_NET_WM_PID` the window names. Every 5 seconds it "
         "looks for a shown dialog among their windows (a window typed as a dialog, modal, or transient for "
         "another). A dialog seen at two looks in a row, the programs having used no processor time and made no "
         "I/O in between, is read (its title and the names of its parts) and asked to close as its close button "
         "would; a second later its window manager is asked; a dialog still there a second after that gets the "
         "program and the processes it started ended. A dialog of a program that waits for it is so dealt with "
         "within 12 seconds of showing: up to 5 until the first look, 5 more to the second, and 2 for the close "
         "requests. A display that stops answering holds no look for more than 2 seconds, and never holds up the "
         "end of the action. Without a display the setting does nothing.\n\n"
      << "After the program's output the action then logs, as errors, either \"Process displayed a modal dialog, "
         "which was then closed.\" (the program went on; the action's result is that of its exit code, so it "
         "succeeds when the program then exits with 0) or \"Process displayed a modal dialog, and was "
         "terminated.\" (the program's exit code is 995, logged as \"... returned : 995\", and the action "
         "fails), each followed by \"The following text was read from the dialog (may be incomplete):\" and "
         "the texts read, one a line. Only window names are read, not the text drawn inside.\n";
}

std::string Reference(const std::vector<TActionType>& types, const std::map<std::string, std::string>& summaries)
{
  const TActionDescriber plain(PlainType(types));
  const std::vector<TPropertyRow> common = CommonRows(plain);
  std::map<std::string, std::string> commonDefaults;
  for (const TPropertyRow& row : common)
    commonDefaults[row.Name] = row.Default;

  std::ostringstream out;
  out << "# Built-in action types\n\n"
      << "<!-- Generated by kavlo-action-reference (Tools/ActionReference) from the action type registry and the "
         "action classes' metadata. Do not edit: change Tools/ActionReference/Summaries.txt or the code, then run "
      << UpdateCommand << ". -->\n\n"
      << "Every action type kavlo-run knows without a package, by category. A project file writes an action as "
         "its name (`action.variable.set`) followed by a `begin` ... `end` block of its properties "
         "(see [the project format](project-format.md)); the log shows the display name. Property names match "
         "in any case. A property left out keeps its default; an empty default is an empty text.\n\n"
      << "Validating a project (a designer's check before a run; `ValidateProject` for a host, see "
         "[hosting](hosting.md#validating-a-project)) finds something only in the types whose section says "
         "\"Validation finds\", each finding a property and a message; the validation of every other type "
         "always succeeds.\n\n"
      << "| Name in project files | Display name | Category |\n|---|---|---|\n";
  for (const TActionType& type : types)
    out << "| [`" << type.SerializeName << "`](#" << Anchor(type.SerializeName) << ") | " << type.DisplayName << " | "
        << type.Category << " |\n";
  out << "\n## Properties of every action\n\n"
      << "Every action type has these. A type's section lists a common property again where its default "
         "differs, and names those it hides in the designer beside the ones hidden here. `maxretryattempts` "
         "repeats the action's own work only: a `BeforeAction` script that fails fails the action at once, "
         "without a retry (see [scripts](scripting.md)).\n\n";
  WriteTable(out, common);
  WriteProgramActions(out);
  std::string category;
  for (const TActionType& type : types) {
    if (type.Category != category) {
      category = type.Category;
      out << "\n## " << category << "\n";
    }
    const TActionDescriber describer(type);
    out << "\n### " << type.SerializeName << "\n\n"
        << "**" << type.DisplayName << ".** " << summaries.at(type.SerializeName) << "\n\n";
    const std::vector<TPropertyRow> rows = describer.Rows(commonDefaults);
    if (rows.empty())
      out << "No properties of its own.\n";
    else
      WriteTable(out, rows);
    const std::vector<std::string> hidden = describer.AlsoHidden(common, plain);
    if (!hidden.empty()) {
      out << "\nThe designer also hides:";
      for (const std::string& name : hidden)
        out << " `" << name << "`" << (&name == &hidden.back() ? "." : ",");
      out << "\n";
    }
  }
  return out.str();
}

// Fails naming every type without a summary and every summary of no type.
void CheckSummaries(const std::vector<TActionType>& types, const std::map<std::string, std::string>& summaries,
                    const std::string& file)
{
  std::string problems;
  std::set<std::string> names;
  for (const TActionType& type : types) {
    names.insert(type.SerializeName);
    if (!summaries.contains(type.SerializeName))
      problems += "\n  " + type.SerializeName + " (" + type.DisplayName + ") has no summary in " + file;
  }
  for (const auto& [name, summary] : summaries)
    if (!names.contains(name))
      problems += "\n  " + file + " describes " + name + ", which is no registered action type";
  if (!problems.empty())
    throw std::runtime_error("the summaries do not match the registered action types:" + problems);
}

struct TOptions
{
  std::string Summaries;
  std::string Output;
  std::string Check;
  std::string Scratch;
};

TOptions ReadOptions(int argc, char** argv)
{
  TOptions options;
  const std::map<std::string, std::string TOptions::*> names{{"--summaries", &TOptions::Summaries},
                                                             {"--output", &TOptions::Output},
                                                             {"--check", &TOptions::Check},
                                                             {"--scratch", &TOptions::Scratch}};
  for (int index = 1; index < argc; index += 2) {
    const auto name = names.find(argv[index]);
    if (name == names.end() || index + 1 == argc)
      throw std::runtime_error(std::string("unknown option or missing value: ") + argv[index]);
    options.*(name->second) = argv[index + 1];
  }
  if (options.Summaries.empty() || options.Output.empty() == options.Check.empty() ||
      options.Check.empty() != options.Scratch.empty())
    throw std::runtime_error("usage: kavlo-action-reference --summaries FILE (--output FILE | --check FILE "
                             "--scratch FILE)");
  return options;
}

int Generate(const TOptions& options)
{
  std::string reference;
  {
    const TEngine engine;
    const std::vector<TActionType> types = RegisteredActionTypes();
    const std::map<std::string, std::string> summaries = ReadSummaries(options.Summaries);
    CheckSummaries(types, summaries, options.Summaries);
    reference = Reference(types, summaries);
  }
  if (!options.Output.empty()) {
    WriteFile(options.Output, reference);
    return 0;
  }
  WriteFile(options.Scratch, reference);
  if (ReadFile(options.Check) == reference)
    return 0;
  std::fprintf(stderr, "%s is out of date (the registry gives %s): run %s\n", options.Check.c_str(),
               options.Scratch.c_str(), UpdateCommand);
  return 1;
}

} // namespace

int main(int argc, char** argv)
{
  try {
    return Generate(ReadOptions(argc, argv));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kavlo-action-reference: %s\n", error.what());
    return 2;
  }
}
