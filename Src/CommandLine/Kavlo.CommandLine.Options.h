#pragma once

#include "CommandLine/Kavlo.CommandLine.CommandDef.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Kavlo::CommandLine {

class ICommandLineParseResult;

using TCommandTextsProc = std::function<void(const std::string& name, const std::string& description)>;
using TCommandProc = std::function<void(const ICommandDefinitionPtr& command)>;
// Receives one line of usage text, without a line break.
using TPrintUsageProc = std::function<void(const std::string& line)>;

// The process-wide declaration of the command line: the commands and the
// default command that holds the global options. Filled and read on one thread.
class KAVLO_API TOptionsRegistry
{
public:
  TOptionsRegistry() = delete;

  // Separator between an option's name and its value, ":" by default; a single
  // blank means the value is the next argument.
  static const std::string& NameValueSeparator();
  static void SetNameValueSeparator(std::string separator);
  // Column at which usage text starts descriptions, 35 by default.
  static int DescriptionTab();
  static void SetDescriptionTab(int column);
  // Width the usage text wraps to, read from the terminal at start-up.
  static int ConsoleWidth();
  static void SetConsoleWidth(int width);

  // Raises Kavlo::Exception when a command of that name (in any case) exists.
  static TCommandDefinition RegisterCommand(const std::string& name, const std::string& alias,
                                            const std::string& description, const std::string& helpText,
                                            const std::string& usage, bool visible = true);
  // The command of that name without regard to case, or none.
  static ICommandDefinitionPtr GetCommandByName(std::string_view name);
  // The command that holds the global options. Never raises.
  static TCommandDefinition GetDefaultCommand();
  // The number of registered commands, the hidden ones included.
  static std::size_t CommandCount();

  // The visible commands by name without regard to case.
  static void EnumerateCommands(const TCommandTextsProc& proc);
  static void EnumerateCommands(const TCommandProc& proc);
  // Raises Kavlo::Exception "Unknown command : <name>" for an unknown command.
  static void EmumerateCommandOptions(std::string_view commandName, const TOptionTextsProc& proc);
  static void EmumerateCommandOptions(std::string_view commandName, const TOptionProc& proc);

  // Removes every command and every global option.
  static void Clear();

  // Global options, on the default command (see TCommandDefinition).
  template <class T>
  static IOptionDefinitionPtr RegisterOption(std::string longName, std::string shortName, std::string helpText,
                                             typename TOptionDefinition<T>::TProc proc)
  {
    return GetDefaultCommand().RegisterOption<T>(std::move(longName), std::move(shortName), std::move(helpText),
                                                 std::move(proc));
  }
  template <class T>
  static IOptionDefinitionPtr RegisterOption(std::string longName, std::string shortName, std::string helpText,
                                             T& target)
  {
    return GetDefaultCommand().RegisterOption<T>(std::move(longName), std::move(shortName), std::move(helpText),
                                                 target);
  }
  template <class T>
  static IOptionDefinitionPtr RegisterUnNamedOption(std::string name, std::string helpText,
                                                    typename TOptionDefinition<T>::TProc proc)
  {
    return GetDefaultCommand().RegisterUnNamedOption<T>(std::move(name), std::move(helpText), std::move(proc));
  }

  // Parses the program's arguments (without its own path), or the given ones.
  // Bad input is an error text of the result, never an exception.
  static std::shared_ptr<ICommandLineParseResult> Parse();
  static std::shared_ptr<ICommandLineParseResult> Parse(const std::vector<std::string>& arguments);

  // Usage of everything: the commands, then the global options.
  static void PrintUsage(const TPrintUsageProc& proc, bool printDefaultUsage);
  // Usage of one command; an empty name prints everything, an unknown one the
  // line "Unknown command : <name>".
  static void PrintUsage(std::string_view commandName, const TPrintUsageProc& proc);
  static void PrintUsage(const ICommandDefinitionPtr& command, const TPrintUsageProc& proc);
};

} // namespace Kavlo::CommandLine
