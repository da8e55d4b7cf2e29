#pragma once

#include "Core/Options/Kavlo.Core.Options.Def.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <memory>
#include <string>

namespace Kavlo {

// The .NET hosting options as hosts and the assembly cache read them; each
// setter marks the object modified only when the value changes.
class KAVLO_API IZBCLROptions : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{0F388084-CBC3-4C25-86C6-A514B356E9EC}");

  virtual std::string GetHostedFrameworkVersion() = 0;
  virtual void SetHostedFrameworkVersion(const std::string& value) = 0;
  virtual TZBOptionsObject* GetImplementation() = 0;
  virtual bool GetUseCustomAppDomain() = 0;
  virtual void SetUseCustomAppDomain(bool value) = 0;
  virtual bool GetUnloadOnBuildEnd() = 0;
  virtual void SetUnloadOnBuildEnd(bool value) = 0;
};

using IZBCLROptionsPtr = std::shared_ptr<IZBCLROptions>;

// The .NET hosting settings of the machine option file, section "CLRHOST":
// the framework shown to the user, whether assemblies load into a domain of
// our own, and whether that domain unloads when a build ends. Not
// thread-safe: the options service loads and saves it, the host changes it.
class KAVLO_API TZBCLROptions : public TZBOptionsObjectOf<TZBCLROptions>, public IZBCLROptions
{
public:
  static std::string GetName() { return ".NET Framework Version"; }
  static std::string GetCategory() { return "Quenvale"; }
  std::string GetOptionKey() override { return "CLRHOST"; }

  void LoadOptions(const IZBOptionsReaderPtr& reader) override;
  void SaveOptions(const IZBOptionsWriterPtr& writer) override;

  TZBOptionsObject* GetImplementation() override { return this; }
  std::string GetHostedFrameworkVersion() override { return FHostedFrameworkVersion; }
  void SetHostedFrameworkVersion(const std::string& value) override { Change(FHostedFrameworkVersion, value); }
  bool GetUseCustomAppDomain() override { return FCustomAppDomain; }
  void SetUseCustomAppDomain(bool value) override { Change(FCustomAppDomain, value); }
  bool GetUnloadOnBuildEnd() override { return FUnloadOnBuildEnd; }
  void SetUnloadOnBuildEnd(bool value) override { Change(FUnloadOnBuildEnd, value); }

private:
  std::string FHostedFrameworkVersion = "4.0";
  bool FCustomAppDomain = true;
  bool FUnloadOnBuildEnd = false;
};

// Registers TZBCLROptions with the options service.
KAVLO_API void RegisterCLROptions();
// The live options the options service holds; nullptr when not registered.
KAVLO_API IZBCLROptionsPtr CLROptions();
// The framework hosting uses, whatever the options say.
KAVLO_API std::string GetHostedVersion();
// UseCustomAppDomain as the machine option file holds it now (default true).
KAVLO_API bool GetUseCustomAppDomain();

} // namespace Kavlo
