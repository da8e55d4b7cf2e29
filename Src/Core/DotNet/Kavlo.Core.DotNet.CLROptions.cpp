/*
 * Loads and saves the .NET hosting settings under fixed key names, and offers two views of them:
 * the live object held by the options service, and a fresh read of the machine file.
 */
#include "Core/DotNet/Kavlo.Core.DotNet.CLROptions.h"

namespace Kavlo {

namespace {

constexpr const char* Section = "CLRHOST";
constexpr const char* HostedFrameworkVersionKey = "HostedFrameworkVersion";
constexpr const char* UseCustomAppDomainKey = "UseCustomAppDomain";
constexpr const char* UnloadOnBuildEndKey = "UnloadOnBuildEnd";

} // namespace

void TZBCLROptions::LoadOptions(const IZBOptionsReaderPtr& reader)
{
  TZBOptionsObject::LoadOptions(reader);
  // Assigned directly, not through the setters, so loading does not run their change tracking.
  FHostedFrameworkVersion = reader->ReadString(HostedFrameworkVersionKey, "v4.0");
  FCustomAppDomain = reader->ReadBool(UseCustomAppDomainKey, true);
  FUnloadOnBuildEnd = reader->ReadBool(UnloadOnBuildEndKey, false);
}

void TZBCLROptions::SaveOptions(const IZBOptionsWriterPtr& writer)
{
  TZBOptionsObject::SaveOptions(writer);
  // The keys match those LoadOptions reads, so a saved value comes back on the next load.
  writer->WriteString(HostedFrameworkVersionKey, FHostedFrameworkVersion);
  writer->WriteBool(UseCustomAppDomainKey, FCustomAppDomain);
  writer->WriteBool(UnloadOnBuildEndKey, FUnloadOnBuildEnd);
}

void RegisterCLROptions()
{
  OptionsService()->RegisterOptionClass<TZBCLROptions>("DOTNETOPT");
}

IZBCLROptionsPtr CLROptions()
{
  return Supports<IZBCLROptions>(OptionsService()->GetOptions(TZBCLROptions::GetCategory(), TZBCLROptions::GetName()));
}

std::string GetHostedVersion()
{
  return "4.0";
}

// A change made in the live options shows here only once it has been saved to the machine file.
bool GetUseCustomAppDomain()
{
  // The store reads the file under its cross-process lock.
  const IZBOptionsReaderPtr machine = NewOptionsReader(TZBOptionType::ktMachine);
  machine->SetKey(Section, false);
  return machine->ReadBool(UseCustomAppDomainKey, true);
}

} // namespace Kavlo
