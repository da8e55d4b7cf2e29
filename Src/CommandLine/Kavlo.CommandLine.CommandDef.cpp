/*
 * Keeps a command's options in two lists, unnamed and named, and indexes the named ones by long
 * and short name. AddOption fills these stores; TryGetOption and HasOption read just the look-up,
 * while enumeration sorts a copy and leaves the lists in the order added.
 */
#include "CommandLine/Kavlo.CommandLine.CommandDef.h"

#include <algorithm>

namespace Kavlo::CommandLine {

TCommandDefImpl::TCommandDefImpl(std::string name, std::string alias, std::string usage, std::string description,
                                 std::string helpText, bool visible, bool isDefault)
  : FName(std::move(name)),
    FAlias(std::move(alias)),
    FDescription(std::move(description)),
    FHelpText(std::move(helpText)),
    FUsage(std::move(usage)),
    FVisible(visible),
    FIsDefault(isDefault)
{}

void TCommandDefImpl::GetAllRegisteredOptions(std::vector<IOptionDefinitionPtr>& list)
{
  list.insert(list.end(), FUnnamedOptions.begin(), FUnnamedOptions.end());
  list.insert(list.end(), FRegisteredOptions.begin(), FRegisteredOptions.end());
}

void TCommandDefImpl::AddOption(const IOptionDefinitionPtr& option)
{
  if (option->IsUnnamed()) {
    FUnnamedOptions.push_back(option);
    return;
  }
  FRegisteredOptions.push_back(option);
  // Replacing touches the look-up alone: the earlier option stays in FRegisteredOptions and is
  // still enumerated. After out/o and then output/o, "o" finds the second and "out" the first.
  FOptionsLookup.insert_or_assign(option->LongName(), option);
  // Without this test, options that have no short name would share the empty key.
  if (!option->ShortName().empty())
    FOptionsLookup.insert_or_assign(option->ShortName(), option);
}

bool TCommandDefImpl::TryGetOption(std::string_view name, IOptionDefinitionPtr& option)
{
  const auto found = FOptionsLookup.find(name);
  if (found == FOptionsLookup.end())
    return false;
  option = found->second;
  return true;
}

bool TCommandDefImpl::HasOption(std::string_view name)
{
  return FOptionsLookup.find(name) != FOptionsLookup.end();
}

void TCommandDefImpl::Clear()
{
  FOptionsLookup.clear();
  FUnnamedOptions.clear();
  FRegisteredOptions.clear();
}

std::vector<IOptionDefinitionPtr> TCommandDefImpl::SortedOptions() const
{
  std::vector<IOptionDefinitionPtr> options(FUnnamedOptions);
  options.insert(options.end(), FRegisteredOptions.begin(), FRegisteredOptions.end());
  // Unnamed options made by RegisterUnNamedOption have an empty long name, so the stable sort is
  // what keeps them in the order added.
  std::stable_sort(options.begin(), options.end(), [](const IOptionDefinitionPtr& a, const IOptionDefinitionPtr& b) {
    if (a->IsUnnamed() != b->IsUnnamed())
      return a->IsUnnamed();
    return Platform::CompareNames(a->LongName(), b->LongName()) < 0;
  });
  return options;
}

void TCommandDefImpl::EmumerateCommandOptions(const TOptionTextsProc& proc)
{
  // The loop runs over a copy, so proc may add or clear options without disturbing it.
  for (const IOptionDefinitionPtr& option : SortedOptions())
    proc(option->LongName(), option->ShortName(), option->HelpText());
}

void TCommandDefImpl::EmumerateCommandOptions(const TOptionProc& proc)
{
  for (const IOptionDefinitionPtr& option : SortedOptions())
    proc(option);
}

} // namespace Kavlo::CommandLine
