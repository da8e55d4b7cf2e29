// Build-server context files, and trigger-file lists, read from any bytes. A refused file leaves a
// new context empty; a loaded one answers every node, also to scripts, and
// finds each variable and agent property by its name; the trigger files
// taken from it are its change sets' files.
#include "Core/BuildServer/Kavlo.Core.BuildServer.Context.h"
#include "Core/BuildServer/Kavlo.Core.BuildServer.TriggerFiles.h"
#include "Fuzz/FuzzSupport.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.Variant.h"
#include "Support/TempFolder.h"

#include <string>

using namespace Kavlo;
using Platform::DISPATCH_PROPERTYGET;
using Platform::DispatchInvoke;
using Platform::Variant;

namespace {

// Reads the named members of a script object; nodes that come back are read
// the same way, one level down.
void ReadMembers(Platform::IDispatch& node, std::initializer_list<const char*> names)
{
  for (const char* name : names)
    (void)DispatchInvoke(node, name, DISPATCH_PROPERTYGET);
}

int FilesOf(const IPontivarContextChangeSetsPtr& changeSets)
{
  int files = 0;
  for (int i = 0; i < changeSets->GetCount(); ++i) {
    const IPontivarContextChangeSetPtr changeSet = changeSets->GetChangeSets(i);
    ReadMembers(*changeSet, {"repochangesetid", "comment", "created", "repository", "branch", "triggeredbuild"});
    const IPontivarContextFilesPtr list = changeSet->GetFiles();
    for (int j = 0; j < list->GetCount(); ++j)
      ReadMembers(*list->GetFiles(j), {"filename", "relativepathtofile", "date"});
    files += list->GetCount();
  }
  return files;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static const Kavlo::Testing::TTempFolder folder;
  const std::string file = folder.Write("context.xml", std::string(Fuzzing::TextOf(data, size)));

  // The same bytes as a trigger-file list: loaded or refused, and a loaded
  // list prints.
  if (const IZBTriggerFilesPtr listed = NewTriggerFiles(); listed->LoadFromFile(file)) {
    (void)listed->ToString();
  }

  const IPontivarContextPtr context = NewPontivarContext();
  bool loaded = false;
  try {
    loaded = context->LoadFromFile(file);
  } catch (const Platform::EArgumentOutOfRangeException&) {
    // a variable without a name: nothing may have changed
  }
  if (!loaded) {
    Fuzzing::Check(!context->GetIsRunningUnderPontivar(), "a refused file counts as loaded");
    Fuzzing::Check(context->GetBuild()->GetBuildNumber() == 0 && context->GetVariables()->GetCount() == 0,
                   "a refused file changed the context");
    return 0;
  }
  Fuzzing::Check(context->GetIsRunningUnderPontivar() && context->GetErrors().empty(), "a loaded file says it is not");

  ReadMembers(*context, {"build", "repos", "agentproperties", "isrunningunderpontivar"});
  const IPontivarContextBuildPtr build = context->GetBuild();
  ReadMembers(*build, {"id", "buildnumber", "elasped", "startedat", "changesets", "project", "version"});
  const int files = FilesOf(build->GetChangesSet());

  const IPontivarContextVariablesPtr variables = context->GetVariables();
  for (int i = 0; i < variables->GetCount(); ++i)
    Fuzzing::Check(variables->GetVariableByName(variables->GetVariable(i)->GetName()) != nullptr,
                   "a variable is not found by its name", variables->GetVariable(i)->GetName());
  const IPontivarContextAgentPropertiesPtr agent = context->GetAgentProperties();
  for (int i = 0; i < agent->GetCount(); ++i)
    Fuzzing::Check(agent->GetAgentPropertyByName(agent->GetAgentProperty(i)->GetPropertyName()) != nullptr,
                   "an agent property is not found by its name", agent->GetAgentProperty(i)->GetPropertyName());

  const IZBTriggerFilesPtr triggerFiles = NewTriggerFiles();
  triggerFiles->LoadFromPontivarContext(context);
  Fuzzing::Check(triggerFiles->GetCount() == files, "the trigger files are not the change sets' files");
  return 0;
}
