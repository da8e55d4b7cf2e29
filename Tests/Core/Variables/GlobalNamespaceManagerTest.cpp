/*
 * Checks the manager that hands out the shared system and environment namespaces, and the two
 * tests for protected and reserved names. The suite plants environment variables and then obtains
 * the manager, which the fixture's tests share. They read its master namespaces, take copies or
 * clones, change these, and ask for a reload to see which values come back. Since the masters and
 * the process environment outlive a single test, the variables a test adds to either are taken out
 * again at its end.
 */
#include "VariablesTestSupport.h"

#include "Core/Variables/Kavlo.Core.Variables.GlobalNamespaceManager.h"
#include "Core/Variables/Kavlo.Core.Variables.Namespace.h"
#include "Platform/Kavlo.Platform.Environment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>

#include <unistd.h>

using namespace Kavlo;
using namespace VariablesTest;
using Platform::Variant;

namespace {

// The manager captures the environment once, when first asked for.
class GlobalNamespaces : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    // Both variables must be set before Service() is called, or the captured environment would
    // lack them. This value holds two more equals signs, so an entry split anywhere but at its
    // first one would give a wrong name or a shortened value.
    Platform::TEnvironment::SetVariable("QV_TEST_TWO_EQUALS", "a=b=c");
    Platform::TEnvironment::SetVariable("QV_TEST_START", "start");
    Manager = TCoreGlobalVariableNamespaceManager::Service();
  }
  // Releases the shared reference while the test program still runs; the static would otherwise
  // hold it until static destruction.
  static void TearDownTestSuite() { Manager.reset(); }

  static IGlobalVariableNameSpaceManagerPtr Manager;
};

IGlobalVariableNameSpaceManagerPtr GlobalNamespaces::Manager;

// What a child process sees of an environment variable.
std::string ChildSees(const std::string& name)
{
  // The name goes into the shell text unescaped, so it must be a plain variable name. The quotes
  // keep the shell from splitting the value, and printf adds no newline. An unset variable reads
  // the same as an empty one.
  const std::string command = "printf %s \"$" + name + "\"";
  // The child inherits the process environment as it stands at this moment, which shows whether a
  // write through a namespace really reached it. The deleter closes the pipe and waits for the
  // child on every way out.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string output;
  char buffer[256];
  // A read of zero bytes ends the loop. A value of 600 bytes arrives as 256, 256 and 88.
  while (std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe.get()))
    output.append(buffer, read);
  return output;
}

} // namespace

TEST_F(GlobalNamespaces, ApplicationHoldsEverySystemVariable)
{
  const IVariableNameSpacePtr application = Manager->GetSystemVariableNamespace();
  EXPECT_EQ(application->GetName(), "Application");
  EXPECT_EQ(application->GetNameSpaceScope(), TVariableScope::vtSystem);
  EXPECT_EQ(application->GetParentNamespace(), nullptr);

  // The trailing slash is part of the expected value: a test program at /build/bin/tests gives
  // "/build/bin/".
  const std::string programFolder = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
  const Variant any; // the value depends on the machine; only the type is fixed
  // The type is checked apart from the value. QVISELEVATED, for one, must be an integer, -1 when
  // the effective user is root and 0 otherwise, while IS64BITOS must be a Boolean.
  const struct
  {
    const char* name;
    Platform::TVarType type;
    Variant value;
  } expected[] = {
    {"SYSDIR", Platform::varUString, Variant("/usr/bin")},
    {"DOSCMD", Platform::varUString, Variant("/bin/sh")},
    {"IS64BITOS", Platform::varBoolean, Variant(sizeof(void*) == 8)},
    {"PROGRAMFILESX64", Platform::varUString, Variant("/opt")},
    {"PROGRAMFILESX86", Platform::varUString, Variant("/opt")},
    {"ISINCLUDEDPROJECT", Platform::varBoolean, Variant(false)},
    {"QVCALLINGPROJECT", Platform::varUString, Variant("")},
    {"QVCALLINGTARGETID", Platform::varUString, Variant("")},
    {"ISAUTORUN", Platform::varBoolean, Variant(false)},
    {"ISCONSOLE", Platform::varBoolean, Variant(false)},
    {"ISINTERACTIVE", Platform::varBoolean, Variant(true)},
    {"RUNTYPE", Platform::varInteger, Variant(0)},
    {"QUENVALEDIR", Platform::varUString, Variant(programFolder)},
    {"PROJECTDIR", Platform::varUString, Variant("")},
    {"PROJECTEXT", Platform::varUString, Variant("")},
    {"QVPROJECT", Platform::varUString, Variant("")},
    {"IGNOREDERRORS", Platform::varInteger, Variant(0)},
    {"ERRORCOUNT", Platform::varInteger, Variant(0)},
    {"QVIGNOREDRUNERRORS", Platform::varInteger, Variant(0)},
    {"QVRUNERRORS", Platform::varInteger, Variant(0)},
    {"PROJECTFILE", Platform::varUString, Variant("")},
    {"PROJECTFILENAME", Platform::varUString, Variant("")},
    {"QVISELEVATED", Platform::varInteger, Variant(geteuid() == 0 ? -1 : 0)},
    {"QVSTARTINGDIR", Platform::varUString, Variant(std::filesystem::current_path().string())},
    {"QVPROJECTFILE", Platform::varUString, Variant("")},
    {"QVPROJECTFILENAME", Platform::varUString, Variant("")},
    {"QVPROJECTDIR", Platform::varUString, Variant("")},
    {"QVPROJECTEXT", Platform::varUString, Variant("")},
    {"QVVERSION", Platform::varUString, Variant("5.0.0.0")},
  };
  // Ties the table to the namespace in both directions: a new system variable fails here until it
  // has a row, and so does one that another test leaves behind in the master.
  EXPECT_EQ(application->GetCount(), static_cast<int>(std::size(expected)));
  for (const auto& [name, type, value] : expected) {
    const IVariablePtr variable = application->GetVariable(name);
    ASSERT_NE(variable, nullptr) << name;
    const Variant actual = variable->GetAsVariant();
    EXPECT_EQ(actual.VarType(), type) << name;
    EXPECT_EQ(actual, value) << name;
    EXPECT_EQ(variable->GetVariableScope(), TVariableScope::vtSystem) << name;
    EXPECT_EQ(variable->GetVariableType(), TVariableType::btVariant) << name;
    EXPECT_FALSE(variable->GetComment().empty()) << name;
  }
  EXPECT_EQ(application->GetVariable("SYSDIR")->GetGroupName(), "System");
  EXPECT_EQ(application->GetVariable("SYSDIR")->GetComment(), "The Windows System Directory, eg. \"/usr/bin\"");
  EXPECT_EQ(application->GetVariable("DOSCMD")->GetGroupName(), "");
}

TEST_F(GlobalNamespaces, EnvironmentHoldsTheStartingEnvironmentLive)
{
  const IVariableNameSpacePtr environment = Manager->GetEnvironmentVariableNamespace();
  EXPECT_EQ(environment->GetName(), "Environment");
  const IVariablePtr twoEquals = environment->GetVariable("QV_TEST_TWO_EQUALS");
  ASSERT_NE(twoEquals, nullptr);
  EXPECT_EQ(twoEquals->GetAsString(), "a=b=c");
  EXPECT_EQ(twoEquals->GetGroupName(), "Environment");
  EXPECT_EQ(twoEquals->GetVariableType(), TVariableType::btString);
  EXPECT_EQ(twoEquals->GetVariableScope(), TVariableScope::vtEnvironment);

  // The clone has variable objects of its own, yet those of environment scope read and write the
  // process environment. A write through the clone therefore shows in a child process and in the
  // master too.
  const IVariableNameSpacePtr copy = environment->ThreadSafeClone();
  copy->SetVariableValue("QV_TEST_START", Variant("changed"));
  EXPECT_EQ(ChildSees("QV_TEST_START"), "changed");
  EXPECT_EQ(environment->GetVariableValue("QV_TEST_START"), Variant("changed")) << "both read the live value";

  // Set past the namespaces and after the capture, so the reload has no start value for it: the
  // process keeps the variable, but the copy does not gain it.
  Platform::TEnvironment::SetVariable("QV_TEST_LATER", "later");
  Manager->ReloadEnvironmentVariables(copy);
  EXPECT_EQ(ChildSees("QV_TEST_START"), "start") << "start values go back into the environment";
  EXPECT_EQ(ChildSees("QV_TEST_LATER"), "later") << "later additions stay";
  EXPECT_FALSE(copy->ContainsVariable("QV_TEST_LATER"));
  EXPECT_NE(copy->GetVariable("QV_TEST_START"), environment->GetVariable("QV_TEST_START"));
  Platform::TEnvironment::DeleteVariable("QV_TEST_LATER");
}

TEST_F(GlobalNamespaces, CopiesAreClonesRefilledOnRequest)
{
  const IVariableNameSpacePtr master = Manager->GetSystemVariableNamespace();
  // Starts out empty, so whatever it holds afterwards came from the reload.
  const IVariableNameSpacePtr copy = NewNamespace("Application", TVariableScope::vtSystem);
  Manager->ReloadSystemVariables(copy);
  copy->SetVariableValue("PROJECTDIR", Variant("/work/project"));
  EXPECT_EQ(master->GetVariableValue("PROJECTDIR"), Variant(""));

  // The master changes after the copy was filled, and the copy learns of it at its next reload.
  // The text "1" given for a btVariant variable reads back as the number 1.
  master->AddVariable("QV_TEST_PACKAGE", "System", TVariableType::btVariant, "", "1", false, false, false, "",
                      "added by a package");
  EXPECT_FALSE(copy->ContainsVariable("QV_TEST_PACKAGE"));
  Manager->ReloadSystemVariables(copy);
  EXPECT_EQ(copy->GetVariableValue("QV_TEST_PACKAGE"), Variant(1));
  EXPECT_EQ(copy->GetVariableValue("PROJECTDIR"), Variant("")) << "the reload starts over";
  // The suite shares the master, so a leftover would upset the count of system variables in a test
  // run later.
  master->RemoveVariable("QV_TEST_PACKAGE");
}

TEST_F(GlobalNamespaces, EveryThreadGetsTheSameManager)
{
  // The async policy forces a second thread; an instance kept per thread would give a different
  // pointer here.
  auto other = std::async(std::launch::async, [] { return TCoreGlobalVariableNamespaceManager::Service(); });
  EXPECT_EQ(other.get(), Manager);
  // Two locks in a row on one thread: a lock that cannot be taken again by its holder would hang
  // here. Each one needs its own Unlock.
  Manager->Lock();
  Manager->Lock();
  Manager->Unlock();
  Manager->Unlock();
}

TEST(GlobalNamespaceNames, ProtectedAndReservedNames)
{
  // The mixed spellings show that both tests ignore case. Being a system variable is not enough to
  // be protected, as QVVERSION shows, and the empty name is neither protected nor reserved.
  const struct
  {
    const char* name;
    bool isProtected;
    bool isReserved;
  } cases[] = {
    {"errorcount", true, false},  {"QVIGNOREDRUNERRORS", true, false},
    {"PROJECT", false, true},     {"local", false, true},
    {"Environment", false, true}, {"APPLICATION", false, true},
    {"QVVERSION", false, false},  {"", false, false},
  };
  for (const auto& [name, isProtected, isReserved] : cases) {
    EXPECT_EQ(IsProtectedVariable(name), isProtected) << name;
    EXPECT_EQ(IsReservedWord(name), isReserved) << name;
  }
}
