#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Kavlo {

class TClassMeta;

// How an argument's value (or a lone name) is quoted.
enum class TQuoted : std::uint8_t { qtNone, qtSingle, qtDouble, qtAutoSingle, qtAutoDouble };

class TArgument;
class TCommandLine;

// One argument of a command line: a name (a switch), a value, the texts
// between them and after the argument, and how the value is quoted.
class KAVLO_API IArgument : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{22AABFAF-7CCF-4A1E-8AB6-0FCFDE03E9B4}");

  // The engine's own class behind the interface. The properties below are
  // plain fields; no method here raises.
  virtual TArgument* GetImplementation() = 0;
  virtual std::string GetSep() = 0;
  virtual void SetSep(const std::string& value) = 0;
  virtual std::string GetNameSep() = 0;
  virtual void SetNameSep(const std::string& value) = 0;
  virtual std::string GetValue() = 0;
  virtual void SetValue(const std::string& value) = 0;
  virtual std::string GetName() = 0;
  virtual void SetName(const std::string& value) = 0;
  virtual TQuoted GetQuoted() = 0;
  virtual void SetQuoted(TQuoted value) = 0;
  // The argument as it goes on the command line.
  virtual std::string GetAsString() = 0;
  // The same with a sensitive value shown as "****".
  virtual std::string GetAsLogString() = 0;
  virtual bool GetQuoteName() = 0;
  virtual void SetQuoteName(bool value) = 0;
};

using IArgumentPtr = std::shared_ptr<IArgument>;

// The parameters of a program, built argument by argument instead of by
// concatenating text. The text it gives is split into arguments by POSIX
// shell quoting when the program starts; a quoted value is escaped so that
// it always stays one argument, whatever quotes and blanks it holds.
class KAVLO_API ICommandLineBuilder : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{70280187-3A4C-45F4-BD02-00AB63193BE3}");

  // The engine's own class behind the interface; no method here raises.
  virtual TCommandLine* GetImplementation() = 0;
  virtual std::string GetDefValueSep() = 0;
  virtual void SetDefValueSep(const std::string& value) = 0;
  virtual std::string GetDefArgSep() = 0;
  virtual void SetDefArgSep(const std::string& value) = 0;
  // The whole parameter text, and the same with passwords masked.
  virtual std::string GetAsString() = 0;
  virtual std::string GetAsLogString() = 0;
  // Appends an argument; a password argument's value is masked in logs.
  virtual IArgumentPtr AddArgument(const std::string& name, const std::string& value, TQuoted quoted) = 0;
  virtual IArgumentPtr AddPasswordArgument(const std::string& name, const std::string& value, TQuoted quoted) = 0;
  virtual void RemoveArgument(const IArgumentPtr& arg) = 0;
  virtual void RemoveArgument2(const std::string& argName) = 0;
  virtual int GetCount() = 0;
  // nullptr outside the arguments; by name, the first of exactly that name.
  virtual IArgumentPtr GetArgument(int index) = 0;
  virtual IArgumentPtr GetArgumentByName(const std::string& name) = 0;
  // The Add... calls give none (and add nothing) when the anchor is absent.
  virtual IArgumentPtr AddArgumentBefore(const IArgumentPtr& arg, const std::string& name, const std::string& value,
                                         TQuoted quoted) = 0;
  virtual IArgumentPtr AddArgumentBefore(const std::string& argName, const std::string& name, const std::string& value,
                                         TQuoted quoted) = 0;
  virtual IArgumentPtr AddArgumentAfter(const IArgumentPtr& arg, const std::string& name, const std::string& value,
                                        TQuoted quoted) = 0;
  virtual IArgumentPtr AddArgumentAfter(const std::string& argName, const std::string& name, const std::string& value,
                                        TQuoted quoted) = 0;
  virtual bool InsertArgumentBefore(const IArgumentPtr& newArg, const IArgumentPtr& beforeArg) = 0;
  virtual bool InsertArgumentBefore(const IArgumentPtr& newArg, const std::string& beforeArgName) = 0;
  virtual bool InsertArgumentAfter(const IArgumentPtr& newArg, const IArgumentPtr& afterArg) = 0;
  virtual bool InsertArgumentAfter(const IArgumentPtr& newArg, const std::string& afterArgName) = 0;
  virtual void Clear() = 0;
};

using ICommandLineBuilderPtr = std::shared_ptr<ICommandLineBuilder>;

class KAVLO_API TArgument : public IArgument
{
public:
  // IArgument, documented there; sensitive: a password's value.
  TArgument(std::string name, std::string value, bool sensitive);

  TArgument* GetImplementation() override { return this; }
  std::string GetSep() override { return FSeparator; }
  void SetSep(const std::string& value) override { FSeparator = value; }
  std::string GetNameSep() override { return FNameValueSeparator; }
  void SetNameSep(const std::string& value) override { FNameValueSeparator = value; }
  std::string GetValue() override { return FValue; }
  void SetValue(const std::string& value) override { FValue = value; }
  std::string GetName() override { return FName; }
  void SetName(const std::string& value) override { FName = value; }
  TQuoted GetQuoted() override { return FQuoted; }
  void SetQuoted(TQuoted value) override { FQuoted = value; }
  std::string GetAsString() override { return Text(false); }
  std::string GetAsLogString() override { return Text(true); }
  bool GetQuoteName() override { return FQuoteName; }
  void SetQuoteName(bool value) override { FQuoteName = value; }

  bool GetSensitive() const { return FSensitive; }

private:
  std::string Text(bool masked) const;

  std::string FName;
  std::string FValue;
  TQuoted FQuoted = TQuoted::qtAutoDouble;
  std::string FNameValueSeparator = " ";
  std::string FSeparator = " ";
  bool FQuoteName = false;
  bool FSensitive;
};

// Scripts reach RemoveArgument, RemoveArgument2 (also as
// RemoveArgumentByName), GetArgument, GetArgumentByName, AddArgument and
// AddPasswordArgument through the class metadata.
class KAVLO_API TCommandLine : public ICommandLineBuilder
{
public:
  TCommandLine() = default;

  // The class's script-visible description; the rest is ICommandLineBuilder.
  static const TClassMeta& ClassMeta();

  TCommandLine* GetImplementation() override { return this; }
  std::string GetDefValueSep() override { return FDefaultValueSeparator; }
  void SetDefValueSep(const std::string& value) override { FDefaultValueSeparator = value; }
  std::string GetDefArgSep() override { return FDefaultArgumentSeparator; }
  void SetDefArgSep(const std::string& value) override { FDefaultArgumentSeparator = value; }
  std::string GetAsString() override { return Text(false); }
  std::string GetAsLogString() override { return Text(true); }
  IArgumentPtr AddArgument(const std::string& name, const std::string& value, TQuoted quoted) override;
  IArgumentPtr AddPasswordArgument(const std::string& name, const std::string& value, TQuoted quoted) override;
  void RemoveArgument(const IArgumentPtr& arg) override;
  void RemoveArgument2(const std::string& argName) override;
  int GetCount() override { return static_cast<int>(FArguments.size()); }
  IArgumentPtr GetArgument(int index) override;
  IArgumentPtr GetArgumentByName(const std::string& name) override;
  IArgumentPtr AddArgumentBefore(const IArgumentPtr& arg, const std::string& name, const std::string& value,
                                 TQuoted quoted) override;
  IArgumentPtr AddArgumentBefore(const std::string& argName, const std::string& name, const std::string& value,
                                 TQuoted quoted) override;
  IArgumentPtr AddArgumentAfter(const IArgumentPtr& arg, const std::string& name, const std::string& value,
                                TQuoted quoted) override;
  IArgumentPtr AddArgumentAfter(const std::string& argName, const std::string& name, const std::string& value,
                                TQuoted quoted) override;
  bool InsertArgumentBefore(const IArgumentPtr& newArg, const IArgumentPtr& beforeArg) override;
  bool InsertArgumentBefore(const IArgumentPtr& newArg, const std::string& beforeArgName) override;
  bool InsertArgumentAfter(const IArgumentPtr& newArg, const IArgumentPtr& afterArg) override;
  bool InsertArgumentAfter(const IArgumentPtr& newArg, const std::string& afterArgName) override;
  void Clear() override { FArguments.clear(); }

private:
  IArgumentPtr NewArgument(const std::string& name, const std::string& value, TQuoted quoted, bool sensitive) const;
  // Inserts a new argument at the anchor's position plus offset (0 or 1).
  IArgumentPtr AddAt(const IArgumentPtr& anchor, std::size_t offset, const std::string& name, const std::string& value,
                     TQuoted quoted);
  bool InsertAt(const IArgumentPtr& newArg, const IArgumentPtr& anchor, std::size_t offset);
  std::string Text(bool masked) const;

  std::vector<IArgumentPtr> FArguments;
  std::string FDefaultValueSeparator = " ";
  std::string FDefaultArgumentSeparator = " ";
};

// A text quoted by the rule, after one pair of surrounding quotes is
// stripped. Inside double quotes a double quote and a backslash are
// escaped; inside single quotes a single quote becomes '\''. The automatic
// rules quote a text that holds a blank, or any quote, backslash or line
// break the argument splitter would otherwise act on.
KAVLO_API std::string QuoteArgument(const std::string& text, TQuoted quoted);

} // namespace Kavlo
