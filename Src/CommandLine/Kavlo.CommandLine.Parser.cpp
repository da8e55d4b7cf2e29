/*
 * Matches arguments against the registered options, stores their values and collects the problems
 * as error texts. ParseArguments walks the list and lets TakeNamedArgument or TakeBareArgument
 * find the option; ApplyOption then invokes it or, for an option file, feeds the file's lines back
 * into ParseArguments. Nested files share the result and the position among the unnamed options,
 * but each list tracks its own current command. CheckRequired runs once at the end, so an option
 * given in a parameter file counts as well.
 */
#include "CommandLine/Kavlo.CommandLine.Parser.h"

#include "CommandLine/Kavlo.CommandLine.Options.h"
#include "CommandLine/Kavlo.CommandLine.ProgramInfo.h"
#include "CommandLine/Kavlo.CommandLine.TextFile.h"
#include "Platform/Kavlo.Platform.Exception.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

namespace Kavlo::CommandLine {

namespace {

// Shown in place of the value of a secret option.
constexpr std::string_view sSecretMask = "*****";

// "/" is no option prefix: it starts every absolute path.
bool HasOptionPrefix(std::string_view argument)
{
  return argument.starts_with('-') || argument.starts_with('@');
}

// The argument without its option prefix ("--", "-" or "@"); false for a bare
// argument.
bool StripOptionPrefix(std::string_view argument, std::string_view& name)
{
  if (!HasOptionPrefix(argument))
    return false;
  // "--name" and "-name" both give "name", and "@args.txt" gives "args.txt".
  name = argument.substr(argument.starts_with("--") ? 2 : 1);
  return true;
}

bool IsQuote(char c)
{
  return c == '"' || c == '\'';
}

// value without the quotes around it.
std::string_view Unquote(std::string_view value)
{
  // The size check keeps a lone quote as it is, since one character would count as both ends. The
  // two quotes need not be of the same kind.
  if (value.size() >= 2 && IsQuote(value.front()) && IsQuote(value.back()))
    return value.substr(1, value.size() - 2);
  return value;
}

std::string MaskSecret(std::string text, std::string_view secret)
{
  // An empty text is found at every position, so without this check the loop below would insert
  // masks forever.
  if (secret.empty())
    return text;
  // The search goes on behind the inserted mask, so a secret such as "*" is not found again inside
  // it.
  for (std::size_t found = text.find(secret); found != std::string::npos;
       found = text.find(secret, found + sSecretMask.size()))
    text.replace(found, secret.size(), sSecretMask);
  return text;
}

std::shared_ptr<IOptionDefInvoke> InvokerOf(const IOptionDefinitionPtr& option)
{
  auto invoker = Platform::Supports<IOptionDefInvoke>(option);
  if (!invoker)
    throw Exception("Option [" + (option->IsUnnamed() ? option->ShortName() : option->LongName()) +
                    "] cannot take a value: it does not implement IOptionDefInvoke");
  return invoker;
}

// Required is asked first, so an optional option is not asked for IOptionDefInvoke here.
bool IsMissing(const IOptionDefinitionPtr& option)
{
  return option->Required() && !InvokerOf(option)->WasFound();
}

// Keeps a parameter file on the list of open ones while it is read.
class TOpenFileScope
{
public:
  TOpenFileScope(std::vector<std::string>& openFiles, std::string file) : FOpenFiles(openFiles)
  {
    FOpenFiles.push_back(std::move(file));
  }
  // Runs on exceptions too. Scopes nest, so the last entry is the one this scope added; a copy
  // would remove a second one, hence no copying.
  ~TOpenFileScope() { FOpenFiles.pop_back(); }
  TOpenFileScope(const TOpenFileScope&) = delete;
  TOpenFileScope& operator=(const TOpenFileScope&) = delete;

private:
  std::vector<std::string>& FOpenFiles;
};

} // namespace

std::string TCommandLineParseResult::GetErrorText()
{
  std::string text;
  for (const std::string& error : FErrors) {
    text += error;
    text += '\n';
  }
  return text;
}

std::string TCommandLineParseResult::GetCommandName()
{
  return FCommand ? FCommand->GetName() : std::string();
}

// What the two Take methods fill in and ApplyOption reads. An empty Value means that none was
// given.
struct TCommandLineParser::TFoundOption
{
  IOptionDefinitionPtr Option;
  std::string Name; // as written
  std::string Value;
};

TCommandLineParser::TCommandLineParser(std::string ANameValueSeparator)
  : FNameValueSeparator(std::move(ANameValueSeparator))
{}

std::shared_ptr<ICommandLineParseResult> TCommandLineParser::Parse()
{
  return Parse(GetProgramArguments());
}

std::shared_ptr<ICommandLineParseResult> TCommandLineParser::Parse(const std::vector<std::string>& arguments)
{
  auto result = std::make_shared<TCommandLineParseResult>();
  // Reset here and not in ParseArguments, because a nested parameter file continues the count of
  // the list that names it.
  FUnamedIndex = 0;
  ParseArguments(arguments, *result);
  CheckRequired(*result);
  return result;
}

void TCommandLineParser::ParseArguments(const std::vector<std::string>& arguments, IInternalParseResult& result)
{
  // Local to this list: a command selected inside a parameter file is recorded in the result but
  // does not become current for the list that named the file.
  ICommandDefinitionPtr currentCommand = TOptionsRegistry::GetDefaultCommand().FCommandDef;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // This also skips blank lines of a parameter file.
    if (arguments[i].empty())
      continue;
    TFoundOption found;
    std::string_view name;
    // TakeNamedArgument may move i on by one when it uses up the next argument as a value.
    const bool taken = StripOptionPrefix(arguments[i], name)
      ? TakeNamedArgument(arguments, i, name, currentCommand, result, found)
      : TakeBareArgument(arguments[i], currentCommand, result, found);
    if (taken)
      ApplyOption(found, result);
  }
}

// Splits a named argument into name and value and finds its option in the
// current command, then among the global options. With a blank separator the
// value is the next argument, which is then used up.
bool TCommandLineParser::TakeNamedArgument(const std::vector<std::string>& arguments, std::size_t& index,
                                           std::string_view name, const ICommandDefinitionPtr& currentCommand,
                                           IInternalParseResult& result, TFoundOption& found)
{
  // Bound before index can move, so the error below names the option and not its value.
  const std::string& argument = arguments[index];
  if (FNameValueSeparator == " ") {
    found.Name = name;
    // A following argument that starts with "-" or "@" is left for the next round and the value
    // stays empty; ApplyOption reports that if the option needs one.
    if (index + 1 < arguments.size() && !HasOptionPrefix(arguments[index + 1]))
      found.Value = arguments[++index];
  } else {
    // Only the first separator splits: with ":", the argument "-time:10:30" gives the name "time"
    // and the value "10:30". Without a separator the whole text is the name.
    const std::size_t separator = name.find(FNameValueSeparator);
    found.Name = name.substr(0, separator);
    if (separator != std::string_view::npos)
      found.Value = Unquote(name.substr(separator + FNameValueSeparator.size()));
  }
  if (currentCommand->TryGetOption(found.Name, found.Option))
    return true;
  // The default command was already searched above if it is the current one. A command's own
  // option hides a global one of the same name.
  if (!currentCommand->GetIsDefault() &&
      TOptionsRegistry::GetDefaultCommand().FCommandDef->TryGetOption(found.Name, found.Option))
    return true;
  result.AddError("Unknown command line option : " + argument);
  return false;
}

// A bare argument selects a command while none is selected, else goes to the
// next unnamed option. False when nothing is left to apply.
bool TCommandLineParser::TakeBareArgument(const std::string& argument, ICommandDefinitionPtr& currentCommand,
                                          IInternalParseResult& result, TFoundOption& found)
{
  // Only tried until a command is selected; after that, a bare argument equal to a command name is
  // an ordinary parameter.
  if (currentCommand->GetName().empty())
    if (ICommandDefinitionPtr command = TOptionsRegistry::GetCommandByName(argument)) {
      currentCommand = command;
      result.SetCommand(command);
      // Bare arguments before the command counted through the global unnamed options; the
      // command's own start at its first.
      FUnamedIndex = 0;
      return false;
    }
  const std::vector<IOptionDefinitionPtr>& unnamed = currentCommand->GetUnNamedOptions();
  if (FUnamedIndex >= unnamed.size()) {
    result.AddError("Unknown option : " + argument);
    return false;
  }
  found.Option = unnamed[FUnamedIndex++];
  found.Name = found.Option->ShortName();
  found.Value = argument;
  return true;
}

void TCommandLineParser::ApplyOption(const TFoundOption& found, IInternalParseResult& result)
{
  const IOptionDefinitionPtr& option = found.Option;
  // Checked before the option file case, so a missing file name is reported here. An empty quoted
  // value counts as missing too.
  if (option->HasValue() && found.Value.empty()) {
    result.AddError("Option [" + found.Name + "] expected a following " + FNameValueSeparator +
                    "<value> but none was found");
    return;
  }
  if (option->IsOptionFile()) {
    // An option file that takes no value and is not unnamed uses its own name, as written, as the
    // file name.
    ParseParameterFile(option->HasValue() || option->IsUnnamed() ? found.Value : found.Name, result);
    return;
  }
  // Fetched outside the try, so a missing IOptionDefInvoke is not reported as a bad value but
  // raised to the caller. Inside a parameter file, ParseParameterFile catches it.
  const std::shared_ptr<IOptionDefInvoke> invoker = InvokerOf(option);
  try {
    invoker->Invoke(found.Value);
  } catch (const std::exception& error) {
    // The message of the exception may quote the value, so a secret is masked there as well as in
    // the text built here.
    const bool secret = option->Secret();
    result.AddError("Error setting option : " + found.Name + " to " +
                    (secret ? std::string(sSecretMask) : found.Value) + " : " +
                    (secret ? MaskSecret(error.what(), found.Value) : std::string(error.what())));
  }
}

// Reads one argument per line; the lines start again from the default command.
void TCommandLineParser::ParseParameterFile(const std::string& fileName, IInternalParseResult& result)
{
  // With an error code a failing file check returns false instead of throwing; folders are refused
  // too.
  std::error_code error;
  if (!std::filesystem::is_regular_file(fileName, error)) {
    result.AddError("Parameter File [" + fileName + "] does not exist");
    return;
  }
  try {
    // Links and relative parts are resolved, so one file under two spellings is still recognised.
    // This can throw and therefore stands inside the try.
    std::string identity = std::filesystem::canonical(fileName).string();
    // Only files still being read are compared, so naming a file twice in a row is allowed. If a
    // includes b and b includes a, the inner a is refused and reading of b goes on.
    if (std::find(FOpenParameterFiles.begin(), FOpenParameterFiles.end(), identity) != FOpenParameterFiles.end())
      throw Exception("the file includes itself");
    const std::vector<std::string> lines = ReadTextFileLines(fileName);
    const TOpenFileScope scope(FOpenParameterFiles, std::move(identity));
    ParseArguments(lines, result);
  } catch (const std::exception& failure) {
    result.AddError("Error parsing Parameter File [" + fileName + "] : " + failure.what());
  }
}

void TCommandLineParser::CheckRequired(IInternalParseResult& result)
{
  const auto reportOptions = [&result](const ICommandDefinitionPtr& command) {
    for (const IOptionDefinitionPtr& option : command->GetRegisteredOptions())
      if (IsMissing(option))
        result.AddError("Required option [" + option->LongName() + "] was not specified");
  };
  // Only the first missing parameter is reported: the later ones follow it.
  const auto reportFirstParameter = [&result](const ICommandDefinitionPtr& command) {
    const auto& unnamed = command->GetUnNamedOptions();
    const auto missing = std::find_if(unnamed.begin(), unnamed.end(), IsMissing);
    if (missing != unnamed.end())
      result.AddError("Required parameter <" + (*missing)->ShortName() + "> was not specified");
  };
  const ICommandDefinitionPtr defaultCommand = TOptionsRegistry::GetDefaultCommand().FCommandDef;
  reportOptions(defaultCommand);
  reportFirstParameter(defaultCommand);
  // Null when no command was selected; then only the global requirements apply.
  if (const ICommandDefinitionPtr command = result.GetCommand()) {
    reportFirstParameter(command);
    reportOptions(command);
  }
}

} // namespace Kavlo::CommandLine
