/*
 * Keeps the process-wide command table, the default command and the layout settings in one shared
 * state object, and puts the registry's static methods on top of it. Commands and options are
 * registered first; Parse then hands the arguments to a new TCommandLineParser, which looks names
 * up here again. The separator is copied into the parser when Parse is called, while the usage
 * functions read separator, tab and width as they print.
 */
#include "CommandLine/Kavlo.CommandLine.Options.h"

#include "CommandLine/Kavlo.CommandLine.Parser.h"
#include "CommandLine/Kavlo.CommandLine.ProgramInfo.h"
#include "CommandLine/Kavlo.CommandLine.Usage.h"
#include "CommandLine/Kavlo.CommandLine.Utils.h"
#include "Platform/Kavlo.Platform.Exception.h"

#include <map>

namespace Kavlo::CommandLine {

namespace {

struct TRegistryState
{
  std::string NameValueSeparator = ":";
  // The empty name matters: the parser takes a current command with an empty name to mean that no
  // command has been selected yet.
  TCommandDefinition DefaultCommand{std::make_shared<TCommandDefImpl>("", "", "", "", "", false, true)};
  // Ordered by name without regard to case.
  std::map<std::string, ICommandDefinitionPtr, Platform::TNameLess> CommandDefs;
  int DescriptionTab = 35;
  int ConsoleWidth = GetConsoleWidth();
};

TRegistryState& State()
{
  // Built on the first call, so registrations made by static initialisers of other source files
  // find it ready in whatever order they run. Later access takes no lock.
  static TRegistryState state;
  return state;
}

ICommandDefinitionPtr CommandOrRaise(std::string_view name)
{
  ICommandDefinitionPtr command = TOptionsRegistry::GetCommandByName(name);
  if (!command)
    throw Exception("Unknown command : " + std::string(name));
  return command;
}

} // namespace

const std::string& TOptionsRegistry::NameValueSeparator()
{
  return State().NameValueSeparator;
}

void TOptionsRegistry::SetNameValueSeparator(std::string separator)
{
  State().NameValueSeparator = std::move(separator);
}

int TOptionsRegistry::DescriptionTab()
{
  return State().DescriptionTab;
}

void TOptionsRegistry::SetDescriptionTab(int column)
{
  State().DescriptionTab = column;
}

int TOptionsRegistry::ConsoleWidth()
{
  return State().ConsoleWidth;
}

void TOptionsRegistry::SetConsoleWidth(int width)
{
  State().ConsoleWidth = width;
}

TCommandDefinition TOptionsRegistry::RegisterCommand(const std::string& name, const std::string& alias,
                                                     const std::string& description, const std::string& helpText,
                                                     const std::string& usage, bool visible)
{
  auto command = std::make_shared<TCommandDefImpl>(name, alias, usage, description, helpText, visible, false);
  // try_emplace leaves an existing entry untouched. The map ignores case, so registering "build"
  // after "Build" raises.
  if (!State().CommandDefs.try_emplace(name, command).second)
    throw Exception("Duplicates not allowed : command " + name + " is already registered");
  return TCommandDefinition{command};
}

ICommandDefinitionPtr TOptionsRegistry::GetCommandByName(std::string_view name)
{
  const auto& commands = State().CommandDefs;
  const auto found = commands.find(name);
  return found == commands.end() ? nullptr : found->second;
}

TCommandDefinition TOptionsRegistry::GetDefaultCommand()
{
  return State().DefaultCommand;
}

std::size_t TOptionsRegistry::CommandCount()
{
  return State().CommandDefs.size();
}

void TOptionsRegistry::EnumerateCommands(const TCommandTextsProc& proc)
{
  EnumerateCommands(
    [&proc](const ICommandDefinitionPtr& command) { proc(command->GetName(), command->GetDescription()); });
}

void TOptionsRegistry::EnumerateCommands(const TCommandProc& proc)
{
  // proc must not call Clear, which would destroy the entry this loop stands on.
  for (const auto& [name, command] : State().CommandDefs)
    if (command->GetVisible())
      proc(command);
}

void TOptionsRegistry::EmumerateCommandOptions(std::string_view commandName, const TOptionTextsProc& proc)
{
  CommandOrRaise(commandName)->EmumerateCommandOptions(proc);
}

void TOptionsRegistry::EmumerateCommandOptions(std::string_view commandName, const TOptionProc& proc)
{
  CommandOrRaise(commandName)->EmumerateCommandOptions(proc);
}

void TOptionsRegistry::Clear()
{
  // The default command is emptied, not replaced, so handles from GetDefaultCommand still refer to
  // the live one. Separator, tab and width keep their values.
  State().DefaultCommand.FCommandDef->Clear();
  State().CommandDefs.clear();
}

std::shared_ptr<ICommandLineParseResult> TOptionsRegistry::Parse()
{
  return Parse(GetProgramArguments());
}

std::shared_ptr<ICommandLineParseResult> TOptionsRegistry::Parse(const std::vector<std::string>& arguments)
{
  // A fresh parser for each call; the values that options receive live outside it and are not
  // reset here.
  return std::make_shared<TCommandLineParser>(NameValueSeparator())->Parse(arguments);
}

void TOptionsRegistry::PrintUsage(const TPrintUsageProc& proc, bool printDefaultUsage)
{
  PrintAllUsage(proc, printDefaultUsage);
}

void TOptionsRegistry::PrintUsage(std::string_view commandName, const TPrintUsageProc& proc)
{
  if (commandName.empty()) {
    PrintAllUsage(proc, true);
    return;
  }
  // Unlike EmumerateCommandOptions, which raises for an unknown name, this reports it as a line of
  // output.
  if (ICommandDefinitionPtr command = GetCommandByName(commandName))
    PrintCommandUsage(command, proc);
  else
    proc("Unknown command : " + std::string(commandName));
}

void TOptionsRegistry::PrintUsage(const ICommandDefinitionPtr& command, const TPrintUsageProc& proc)
{
  PrintCommandUsage(command, proc);
}

} // namespace Kavlo::CommandLine
