/*
 * Builds the usage text in two columns and hands it to proc line by line. PrintAllUsage lists the
 * visible commands and then runs PrintCommandUsage on the default command, which adds the global
 * options. For a named command, PrintCommandUsage prints its own options and then the global ones.
 * Names fill the columns up to the description tab, and wrapped text continues below it, so both
 * printing helpers depend on the same tab and width settings.
 */
#include "CommandLine/Kavlo.CommandLine.Usage.h"

#include "CommandLine/Kavlo.CommandLine.ProgramInfo.h"
#include "CommandLine/Kavlo.CommandLine.Utils.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <string_view>

namespace Kavlo::CommandLine {

namespace {

constexpr std::string_view sWrappedLineBreak = "\r\n";
constexpr std::u32string_view sHelpBreakChars = U"\t ,-";
constexpr std::u32string_view sDescriptionBreakChars = U" \t-";

// Width left for descriptions right of the description tab.
int DescriptionWidth()
{
  // Subtracted as long long because both settings are free int values. Width 80 and tab 35 leave
  // 45; a console narrower than the tab gives 0.
  const long long width = static_cast<long long>(TOptionsRegistry::ConsoleWidth()) - TOptionsRegistry::DescriptionTab();
  return width < 0 ? 0 : static_cast<int>(width);
}

std::string Blanks(int count)
{
  // A negative count would become a huge size when converted, so it is taken as 0.
  return std::string(count > 0 ? static_cast<std::size_t>(count) : 0, ' ');
}

// text wrapped and split into lines; an empty text gives one empty line.
std::vector<std::string> WrappedLines(std::string_view text, int maxCol, std::u32string_view breakChars)
{
  std::vector<std::string> lines =
    TStringUtils::Split(TStringUtils::WrapText(text, maxCol, breakChars), sWrappedLineBreak);
  // Callers use front() without a check, so there must be at least one line.
  if (lines.empty())
    lines.emplace_back();
  return lines;
}

// Prints each line of a text that may hold line breaks; an empty text is one
// empty line.
void PrintLines(const std::string& text, const TPrintUsageProc& proc)
{
  Platform::TStringList lines;
  lines.SetText(text);
  if (lines.Count() == 0)
    proc("");
  for (int i = 0; i < lines.Count(); ++i)
    proc(lines.Strings(i));
}

// For the long name "output", the short name "o", a value and the separator ":", this gives "
// -output|-o:<output>" plus two closing characters. The plus mark takes the place of the two
// blanks, so the head is equally long with or without it.
std::string OptionHead(const IOptionDefinitionPtr& option)
{
  std::string head;
  if (option->IsUnnamed())
    head = " <" + option->ShortName() + ">";
  else {
    head = " -" + option->LongName();
    if (!option->ShortName().empty())
      head += "|-" + option->ShortName();
    if (option->HasValue())
      head += TOptionsRegistry::NameValueSeparator() + "<" + option->LongName() + ">";
  }
  head += option->PlusMarked() ? " +" : "  ";
  return head;
}

void PrintOption(const IOptionDefinitionPtr& option, const TPrintUsageProc& proc)
{
  const int tab = TOptionsRegistry::DescriptionTab();
  std::vector<std::string> lines = WrappedLines(option->HelpText(), DescriptionWidth() - 1, sHelpBreakChars);
  // Blanks left at the ends by wrapping would shift the continuation lines out of the column.
  for (std::string& line : lines)
    line = TStringUtils::Trim(line);
  proc(TStringUtils::PadRight(OptionHead(option), tab) + lines.front());
  if (lines.size() < 2)
    return;
  for (std::size_t i = 1; i < lines.size(); ++i)
    proc(Blanks(tab) + lines[i]);
  // Only a wrapped help text is followed by an empty line; options with one line stay together.
  proc("");
}

void PrintOptions(const ICommandDefinitionPtr& command, const TPrintUsageProc& proc)
{
  command->EmumerateCommandOptions([&proc](const IOptionDefinitionPtr& option) { PrintOption(option, proc); });
}

void PrintCommandLine(const ICommandDefinitionPtr& command, const TPrintUsageProc& proc)
{
  const int tab = TOptionsRegistry::DescriptionTab();
  const std::vector<std::string> lines =
    WrappedLines(command->GetDescription(), DescriptionWidth() - 2, sDescriptionBreakChars);
  // The leading blank uses one column, so the name is padded to tab - 1: with tab 35, 1 + 34
  // columns. The continuation lines below start at the same column.
  proc(" " + TStringUtils::PadRight(command->GetName(), tab - 1) + lines.front());
  for (std::size_t i = 1; i < lines.size(); ++i)
    proc(Blanks(tab) + lines[i]);
  proc("");
}

} // namespace

void PrintCommandUsage(const ICommandDefinitionPtr& command, const TPrintUsageProc& proc)
{
  const std::string programName = GetProgramName();
  // The default command gets only the heading, since PrintAllUsage has already printed the line
  // with the program name where one is wanted.
  if (command->GetIsDefault()) {
    proc("");
    proc("Options:");
  } else {
    proc("Usage: " + programName + " " + command->GetUsage());
    proc("");
    PrintLines(command->GetDescription(), proc);
    if (!command->GetHelpText().empty()) {
      proc("");
      PrintLines(command->GetHelpText(), proc);
    }
    proc("");
    proc("Options:");
  }
  PrintOptions(command, proc);
  // The global options follow under the same heading. For the default command they were just
  // printed.
  if (!command->GetIsDefault())
    PrintOptions(TOptionsRegistry::GetDefaultCommand().FCommandDef, proc);
  const std::vector<std::string>& examples = command->GetExamples();
  if (examples.empty())
    return;
  proc("");
  proc("Examples :");
  for (const std::string& example : examples) {
    proc("");
    proc("  " + programName + " " + example);
  }
}

void PrintAllUsage(const TPrintUsageProc& proc, bool printDefaultUsage)
{
  const std::string programName = GetProgramName();
  proc("");
  // printDefaultUsage matters only in this branch; once a command is registered, the usage line is
  // printed regardless.
  if (TOptionsRegistry::CommandCount() == 0) {
    if (printDefaultUsage) {
      proc("");
      proc("Usage : " + programName + " [options]");
    }
  } else {
    proc("Usage : " + programName + " [command] [options]");
    proc("");
    proc("Commands :");
    TOptionsRegistry::EnumerateCommands(
      [&proc](const ICommandDefinitionPtr& command) { PrintCommandLine(command, proc); });
  }
  PrintCommandUsage(TOptionsRegistry::GetDefaultCommand().FCommandDef, proc);
}

} // namespace Kavlo::CommandLine
