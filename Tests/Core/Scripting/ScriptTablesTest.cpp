#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"
#include "Core/Kavlo.Core.ScriptingService.h"
#include "Platform/Kavlo.Platform.ScriptObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace Kavlo;
using namespace Kavlo::Platform;

namespace {

// Every hand-written script object names its members in a member table, and
// every table registers itself when the library that holds it is loaded:
// walking the registry reaches all of them, also those of objects added later.
TEST(BuiltInScriptTables, EveryMemberTableHasLowerCaseNamesEachOnceAndOneKindPerNumber)
{
  const std::vector<const TScriptMemberTable*> tables = TScriptMemberTable::All();
  std::vector<std::string> faults;
  for (const TScriptMemberTable* table : tables)
    for (std::string& fault : ScriptMemberTableFaults(*table))
      faults.push_back(std::move(fault));
  EXPECT_EQ(faults, std::vector<std::string>());

  // One table of each layer and kind of object, to show the walk reaches
  // the libraries' tables.
  std::set<std::string, std::less<>> owners;
  for (const TScriptMemberTable* table : tables)
    owners.emplace(table->Owner());
  for (const char* owner :
       {"Scripting.Dictionary", "Scripting.FileSystemObject", "WScript.Shell", "VBScript.RegExp", "custom action info",
        "custom action message", "project objects FileSetWrapper", "build-server context", "build-server TriggerFiles",
        "VBScript Err", "script variables object", "Python variables object"})
    EXPECT_TRUE(owners.contains(owner)) << owner;
  EXPECT_GE(tables.size(), 40u);
}

// The declared methods shown to scripts at start-up are named by text: each
// must exist in its class, and a script routine must take the argument array.
TEST(BuiltInScriptTables, EveryMethodShownToScriptsIsDeclaredByItsClass)
{
  const std::vector<const TScriptMethodTable*> tables = TScriptMethodTable::All();
  EXPECT_GE(tables.size(), 5u);
  for (const TScriptMethodTable* table : tables) {
    const TClassMeta& cls = table->Class();
    std::set<std::string_view> scriptNames;
    for (const TScriptMethodEntry& entry : table->Methods()) {
      const TMethodMeta* method = cls.FindMethod(entry.Method);
      ASSERT_NE(method, nullptr) << cls.Name() << "." << entry.Method;
      if (entry.Call != TScriptMethodCall::smcMethod) {
        EXPECT_TRUE(method->TakesArgumentArray) << cls.Name() << "." << entry.Method;
      }
      EXPECT_TRUE(scriptNames.insert(entry.ScriptName.empty() ? entry.Method : entry.ScriptName).second)
        << cls.Name() << "." << entry.Method << " is shown under a name already taken";
    }
  }
}

} // namespace
