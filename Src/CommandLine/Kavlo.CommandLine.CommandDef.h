#pragma once

#include "CommandLine/Kavlo.CommandLine.OptionDef.h"
#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Kavlo::CommandLine {

using TOptionTextsProc =
  std::function<void(const std::string& longName, const std::string& shortName, const std::string& helpText)>;
using TOptionProc = std::function<void(const IOptionDefinitionPtr& option)>;

// A command of the command line (a verb such as "build") with its options; the
// default command, with an empty name, holds the global options.
class KAVLO_API ICommandDefinition : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{58199FE2-19DF-4F9B-894F-BD1C5B62E0CB}");

  // The named and the unnamed options, in the order added. None of the
  // methods here raises.
  virtual const std::vector<IOptionDefinitionPtr>& GetRegisteredOptions() = 0;
  virtual const std::vector<IOptionDefinitionPtr>& GetUnNamedOptions() = 0;
  // Appends the unnamed options, then the registered ones.
  virtual void GetAllRegisteredOptions(std::vector<IOptionDefinitionPtr>& list) = 0;
  // The texts the command was registered with; plain fields.
  virtual const std::string& GetName() = 0;
  virtual const std::string& GetAlias() = 0;
  virtual const std::string& GetDescription() = 0;
  virtual const std::string& GetHelpText() = 0;
  virtual const std::string& GetUsage() = 0;
  virtual bool GetVisible() = 0;
  virtual bool GetIsDefault() = 0;
  // The list itself: a host adds examples by appending to it.
  virtual std::vector<std::string>& GetExamples() = 0;
  // A named option of a name already known replaces it in the look-up.
  virtual void AddOption(const IOptionDefinitionPtr& option) = 0;
  // Finds a named option by long or short name, without regard to case.
  virtual bool TryGetOption(std::string_view name, IOptionDefinitionPtr& option) = 0;
  virtual bool HasOption(std::string_view name) = 0;
  // Removes every option (not the examples).
  virtual void Clear() = 0;
  // Unnamed options first, then named ones, each group by long name without
  // regard to case.
  virtual void EmumerateCommandOptions(const TOptionTextsProc& proc) = 0;
  virtual void EmumerateCommandOptions(const TOptionProc& proc) = 0;
};

using ICommandDefinitionPtr = std::shared_ptr<ICommandDefinition>;

class KAVLO_API TCommandDefImpl final : public ICommandDefinition
{
public:
  // ICommandDefinition, documented there.
  TCommandDefImpl(std::string name, std::string alias, std::string usage, std::string description, std::string helpText,
                  bool visible, bool isDefault);

  const std::vector<IOptionDefinitionPtr>& GetRegisteredOptions() override { return FRegisteredOptions; }
  const std::vector<IOptionDefinitionPtr>& GetUnNamedOptions() override { return FUnnamedOptions; }
  void GetAllRegisteredOptions(std::vector<IOptionDefinitionPtr>& list) override;
  const std::string& GetName() override { return FName; }
  const std::string& GetAlias() override { return FAlias; }
  const std::string& GetDescription() override { return FDescription; }
  const std::string& GetHelpText() override { return FHelpText; }
  const std::string& GetUsage() override { return FUsage; }
  bool GetVisible() override { return FVisible; }
  bool GetIsDefault() override { return FIsDefault; }
  std::vector<std::string>& GetExamples() override { return FExamples; }
  void AddOption(const IOptionDefinitionPtr& option) override;
  bool TryGetOption(std::string_view name, IOptionDefinitionPtr& option) override;
  bool HasOption(std::string_view name) override;
  void Clear() override;
  void EmumerateCommandOptions(const TOptionTextsProc& proc) override;
  void EmumerateCommandOptions(const TOptionProc& proc) override;

private:
  std::vector<IOptionDefinitionPtr> SortedOptions() const;

  std::string FName;
  std::string FAlias;
  std::string FDescription;
  std::string FHelpText;
  std::string FUsage;
  bool FVisible;
  bool FIsDefault;
  std::unordered_map<std::string, IOptionDefinitionPtr, Platform::TNameHash, Platform::TNameEqual> FOptionsLookup;
  std::vector<IOptionDefinitionPtr> FUnnamedOptions;
  std::vector<IOptionDefinitionPtr> FRegisteredOptions;
  std::vector<std::string> FExamples;
};

// A host's handle on a registered command, through which it adds options and
// examples.
struct KAVLO_API TCommandDefinition
{
  ICommandDefinitionPtr FCommandDef;

  // The command's own answers (see ICommandDefinition).
  const std::string& GetName() const { return FCommandDef->GetName(); }
  const std::string& GetAlias() const { return FCommandDef->GetAlias(); }
  const std::string& GetDescription() const { return FCommandDef->GetDescription(); }
  const std::string& GetUsage() const { return FCommandDef->GetUsage(); }
  std::vector<std::string>& GetExamples() const { return FCommandDef->GetExamples(); }
  bool HasOption(std::string_view name) const { return FCommandDef->HasOption(name); }

  // A named option that passes its converted value to proc.
  template <class T>
  IOptionDefinitionPtr RegisterOption(std::string longName, std::string shortName, std::string helpText,
                                      typename TOptionDefinition<T>::TProc proc) const
  {
    return Add(std::make_shared<TOptionDefinition<T>>(std::move(longName), std::move(shortName), std::move(helpText),
                                                      std::move(proc)));
  }

  // A named option that stores its converted value in target, which must
  // outlive the parse.
  template <class T>
  IOptionDefinitionPtr RegisterOption(std::string longName, std::string shortName, std::string helpText,
                                      T& target) const
  {
    return RegisterOption<T>(std::move(longName), std::move(shortName), std::move(helpText),
                             [&target](const T& value) { target = value; });
  }

  // A positional option, shown in usage and errors as <name>.
  template <class T>
  IOptionDefinitionPtr RegisterUnNamedOption(std::string name, std::string helpText,
                                             typename TOptionDefinition<T>::TProc proc) const
  {
    return Add(std::make_shared<TOptionDefinition<T>>("", std::move(name), std::move(helpText), std::move(proc), true));
  }

private:
  IOptionDefinitionPtr Add(IOptionDefinitionPtr option) const
  {
    FCommandDef->AddOption(option);
    return option;
  }
};

} // namespace Kavlo::CommandLine
