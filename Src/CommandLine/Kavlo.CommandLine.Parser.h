#pragma once

#include "CommandLine/Kavlo.CommandLine.CommandDef.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Kavlo::CommandLine {

class KAVLO_API ICommandLineParseResult : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{1715B9FF-8A34-47C9-843E-619C5AEA3F32}");

  // Some argument was refused. Never raises.
  virtual bool GetHasErrors() = 0;
  // The error texts in the order found, each followed by a line break.
  virtual std::string GetErrorText() = 0;
  // The selected command's name; empty when none was selected.
  virtual std::string GetCommandName() = 0;
};

class KAVLO_API IInternalParseResult : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{9EADABED-511B-4095-9ACA-A5E431AB653D}");

  // What the parser records while it reads.
  virtual void AddError(const std::string& text) = 0;
  virtual void SetCommand(const ICommandDefinitionPtr& command) = 0;
  virtual ICommandDefinitionPtr GetCommand() = 0;
};

class KAVLO_API ICommandLineParser : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{6F970026-D1EE-4A3E-8A99-300AD3EE9C33}");

  // The program's arguments, without its own path.
  virtual std::shared_ptr<ICommandLineParseResult> Parse() = 0;
  virtual std::shared_ptr<ICommandLineParseResult> Parse(const std::vector<std::string>& arguments) = 0;
};

class KAVLO_API TCommandLineParseResult final : public ICommandLineParseResult, public IInternalParseResult
{
public:
  // The interfaces above, documented there.
  bool GetHasErrors() override { return !FErrors.empty(); }
  std::string GetErrorText() override;
  std::string GetCommandName() override;

  void AddError(const std::string& text) override { FErrors.push_back(text); }
  void SetCommand(const ICommandDefinitionPtr& command) override { FCommand = command; }
  ICommandDefinitionPtr GetCommand() override { return FCommand; }

private:
  std::vector<std::string> FErrors;
  ICommandDefinitionPtr FCommand;
};

// Reads arguments against the declarations of TOptionsRegistry. Bad input never
// raises: every problem becomes an error text of the result.
class KAVLO_API TCommandLineParser final : public ICommandLineParser
{
public:
  // ANameValueSeparator: see TOptionsRegistry::NameValueSeparator.
  explicit TCommandLineParser(std::string ANameValueSeparator);

  // ICommandLineParser. An option that does not implement IOptionDefInvoke
  // raises Kavlo::Exception naming it.
  std::shared_ptr<ICommandLineParseResult> Parse() override;
  std::shared_ptr<ICommandLineParseResult> Parse(const std::vector<std::string>& arguments) override;

private:
  struct TFoundOption;

  void ParseArguments(const std::vector<std::string>& arguments, IInternalParseResult& result);
  bool TakeNamedArgument(const std::vector<std::string>& arguments, std::size_t& index, std::string_view name,
                         const ICommandDefinitionPtr& currentCommand, IInternalParseResult& result,
                         TFoundOption& found);
  bool TakeBareArgument(const std::string& argument, ICommandDefinitionPtr& currentCommand,
                        IInternalParseResult& result, TFoundOption& found);
  void ApplyOption(const TFoundOption& found, IInternalParseResult& result);
  void ParseParameterFile(const std::string& fileName, IInternalParseResult& result);
  void CheckRequired(IInternalParseResult& result);

  std::size_t FUnamedIndex = 0;
  std::string FNameValueSeparator;
  // Parameter files being read, outermost first, to refuse a file that
  // includes itself.
  std::vector<std::string> FOpenParameterFiles;
};

} // namespace Kavlo::CommandLine
