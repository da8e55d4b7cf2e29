/*
 * Runs the package loader over real shared modules from the build folder: one that registers an
 * action and a variable, one without a registration entry and one whose start function throws. The
 * fixture gives each test its own loader and gathers error reports and progress lines in vectors,
 * which the tests compare as a whole. Packages come from an exclusive list, from a single load
 * call or from the option files. The last test needs no module and checks only how a package list
 * splits its text and compares paths.
 */
#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Application/Kavlo.Core.Application.Init.h"
#include "Core/Options/OptionsFixture.h"
#include "Core/Packages/Kavlo.Core.Packages.Context.h"
#include "Core/Packages/Kavlo.Core.Packages.LoaderService.h"
#include "Core/Variables/Kavlo.Core.Variables.GlobalNamespaceManager.h"
#include "Support/TestPaths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

using namespace Kavlo;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// The three paths below are built from this one during static initialization, which follows the
// order of definition within a file, so it has to stay first.
const std::string PackageDir = Kavlo::Testing::BuildPath("bin");
const std::string Registering = PackageDir + "/TestPackageRegistering.so";
const std::string NoRegister = PackageDir + "/TestPackageNoRegister.so";
const std::string FailingInit = PackageDir + "/TestPackageFailingInit.so";

using TReport = std::tuple<TPackageErrorReason, std::string, std::string>;

// The reports' packages and messages, one a line.
std::string Describe(const std::vector<TReport>& reports)
{
  // Gives an empty string for no reports. Comparing with "" therefore prints the unexpected
  // messages on failure, where a check of the count would only show a number.
  std::string text;
  for (const auto& [reason, package, message] : reports)
    text += std::to_string(static_cast<int>(reason)) + " " + package + ": " + message + "\n";
  return text;
}

class PackageLoaderTest : public OptionsTest
{
protected:
  void SetUp() override
  {
    // Start-up first: it refuses a service registered before it, and the
    // option files' fixture registers the options service unless it is.
    InitCore();
    OptionsTest::SetUp();
    // The fixture never clears Reports, so a test that loads twice sees the reports of both calls
    // in order.
    Loader->SetErrorCallback([this](TPackageErrorReason reason, const std::string& package,
                                    const std::string& message) { Reports.emplace_back(reason, package, message); });
  }

  // The exclusive text holds items separated by semicolons, each a path or "path=description".
  // Progress lines gather across calls just as the reports do.
  bool Load(const std::string& exclusive)
  {
    return Loader->LoadPackages(
      false, true, [this](const std::string& text) { Progress.push_back(text); }, exclusive);
  }

  // One handle per item, in list order; an item whose module is not loaded gives null.
  static std::vector<TModuleHandle> Handles(const TPackageList& list)
  {
    std::vector<TModuleHandle> handles;
    for (int i = 0; i < list.Count(); ++i)
      handles.push_back(list.GetHModules(i));
    return handles;
  }

  std::shared_ptr<TCorePackageLoaderService> Loader = std::make_shared<TCorePackageLoaderService>();
  std::vector<TReport> Reports;
  std::vector<std::string> Progress;
};

TEST_F(PackageLoaderTest, APackageRegistersUnderItsPathIsReportedWhenLoadedAgainAndUnloads)
{
  // The semicolon at the end closes the only item and adds no empty one. The count of 2 after the
  // second load depends on this.
  ASSERT_TRUE(Load(Registering + ";"));
  EXPECT_EQ(Describe(Reports), "");
  // An empty progress line follows the last package.
  EXPECT_THAT(Progress, ElementsAre("Loading  : " + Registering, ""));
  EXPECT_TRUE(Loader->IsPackageLoaded(Registering));
  // The module passes no package name when it registers its action. The path found here must come
  // from the loader, which has to set the current package before the registration entry runs and
  // clear it afterwards.
  EXPECT_EQ(ActionServiceInternal()->GetPackageByActionName("Test Package Action"), Registering);
  EXPECT_EQ(ActionServiceInternal()->GetCurrentPackage(), "") << "later registrations belong to no package";
  IVariablePtr variable;
  ASSERT_TRUE(TCoreGlobalVariableNamespaceManager::Service()->GetSystemVariableNamespace()->TryResolveVariable(
    "TESTPACKAGE", variable));
  EXPECT_EQ(variable->GetGroupName(), "System");
  // The module builds this value from its host and its own start counter. A second start before
  // the registration would give "Runner 2".
  EXPECT_EQ(variable->GetDefaultValue(), "Runner 1");

  // The second call reports the first call's item and loads the one it appends.
  ASSERT_TRUE(Load(Registering));
  // An item without a description is reported with the placeholder text in parentheses.
  EXPECT_THAT(Reports,
              ElementsAre(TReport{TPackageErrorReason::erAlreadyLoaded, Registering + " ( - No Description - )", ""}));
  EXPECT_EQ(Loader->GetKnownPackages().Count(), 2);
  // There are three descriptions for two items: the first call adds one, and the second goes over
  // both items and adds two more, 1 + 2 = 3.
  EXPECT_THAT(Loader->GetKnownPackageDescriptions(), ElementsAre(Registering, Registering, Registering));

  Loader->UnloadPackages();
  EXPECT_FALSE(Loader->IsPackageLoaded(Registering));
  // Unloading only sets the handles to null, so indexes into the known packages stay valid.
  EXPECT_THAT(Handles(Loader->GetKnownPackages()), ElementsAre(nullptr, nullptr));
  EXPECT_EQ(Loader->GetKnownPackages().Count(), 2) << "the items stay";
}

TEST_F(PackageLoaderTest, PackagesThatFailAreReportedAndSkipped)
{
  ASSERT_TRUE(Load(FailingInit + ";" + PackageDir + "/Missing.so;" + NoRegister + ";" + Registering));
  // An assertion rather than an expectation, because the lines below index both reports and would
  // read past the end of a shorter vector.
  ASSERT_EQ(Reports.size(), 2u);
  EXPECT_EQ(std::get<0>(Reports[0]), TPackageErrorReason::erLoadingError);
  EXPECT_EQ(std::get<1>(Reports[0]), FailingInit);
  EXPECT_EQ(std::get<2>(Reports[0]), "The test package refuses to start");
  EXPECT_EQ(std::get<0>(Reports[1]), TPackageErrorReason::erLoadingError);
  EXPECT_EQ(std::get<1>(Reports[1]), PackageDir + "/Missing.so");
  // Only the start of the message is compared; the reason after the colon is left open.
  EXPECT_THAT(std::get<2>(Reports[1]), HasSubstr("Unable to load package " + PackageDir + "/Missing.so: "));

  // A module without a registration entry is released, silently.
  const std::vector<TModuleHandle> handles = Handles(Loader->GetKnownPackages());
  // The handles follow the order of the list above: failing start, missing file, no registration
  // entry, registering package. The first module exists on disk, yet leaves no handle because its
  // start threw.
  EXPECT_EQ(handles[0], nullptr);
  EXPECT_EQ(handles[1], nullptr);
  EXPECT_EQ(handles[2], nullptr);
  EXPECT_NE(handles[3], nullptr) << "loading went on after the failures";
  EXPECT_FALSE(Loader->IsPackageLoaded(NoRegister));
}

TEST_F(PackageLoaderTest, WithoutCallbacksAFailingPackageIsSkippedSilently)
{
  Loader->SetErrorCallback(nullptr);
  // The result is still true, and the exception thrown by the module's start does not reach the
  // caller.
  EXPECT_TRUE(Loader->LoadPackages(false, false, nullptr, PackageDir + "/Missing.so;" + FailingInit));
  EXPECT_FALSE(Loader->IsPackageLoaded(FailingInit));
}

TEST_F(PackageLoaderTest, ASecondPackageOfTheSameFileNameIsAlreadyLoaded)
{
  Kavlo::Testing::TTempFolder other;
  const std::string copy = other.File("TestPackageRegistering.so");
  std::filesystem::copy_file(Registering, copy);

  ASSERT_TRUE(Load(Registering + "=Tools;" + copy + "=Tools copy"));
  // The report names the copy by its own path and description, not those of the package loaded
  // first.
  EXPECT_THAT(Reports, ElementsAre(TReport{TPackageErrorReason::erAlreadyLoaded, copy + " (Tools copy)", ""}));
  EXPECT_THAT(Progress, ElementsAre("Loading  : " + Registering, ""));
  EXPECT_TRUE(Loader->IsPackageLoaded(Registering));
  // The two checks compare differently: the copy is refused because of its file name, while
  // IsPackageLoaded goes by the path and so does not find it.
  EXPECT_FALSE(Loader->IsPackageLoaded(copy));
}

TEST_F(PackageLoaderTest, ABareNameIsTakenFromTheProgramFolderAndNeverSearchedFor)
{
  const auto context = std::make_shared<TPackageLoadContext>(true);
  // The test program and its packages share a folder.
  EXPECT_TRUE(Loader->LoadPackage("TestPackageRegistering.so", context));
  EXPECT_TRUE(Loader->LoadPackage("TestPackageRegistering.so", context)) << "already loaded";
  EXPECT_EQ(Loader->GetKnownPackages().Count(), 1);
  // The item keeps the bare name as it was passed in, not the full path it was loaded from, and
  // the name also serves as the description.
  EXPECT_EQ(Loader->GetKnownPackages().Strings(0), "TestPackageRegistering.so=TestPackageRegistering.so");

  // A module without a registration entry gives false, whereas the failures below throw.
  // LoadPackage leaves those exceptions to its caller; LoadPackages catches them and reports or
  // skips the package.
  EXPECT_FALSE(Loader->LoadPackage("TestPackageNoRegister.so", context));
  // On the library search path, but not in the program's folder.
  EXPECT_THROW(Loader->LoadPackage("libz.so", context), EPackageError);
  EXPECT_THROW(Loader->LoadPackage(FailingInit, context), Exception);
}

TEST_F(PackageLoaderTest, WithoutAnExclusiveListTheEnabledKnownModulePackagesLoad)
{
  WriteFile(MachineFile(),
            "[KnownPackages]\n" + Registering + "=Test actions\n" + FailingInit +
              "=Broken actions\n/opt/defs/Deploy.pkgx=Definitions\n");
  // The disabled entry is a bare file name while the known package has a full path, so the two
  // must be matched by file name.
  WriteFile(UserFile(), "[DisabledPackages]\nTestPackageFailingInit.so=\n");

  // The empty exclusive list is what makes the loader turn to the packages in the option files.
  ASSERT_TRUE(Loader->LoadPackages(
    false, false, [this](const std::string& text) { Progress.push_back(text); }, ""));
  EXPECT_EQ(Describe(Reports), "") << "the disabled package was not tried";
  EXPECT_THAT(Progress, ElementsAre("Loading  : Test actions...", ""));
  EXPECT_THAT(Loader->GetKnownPackageDescriptions(), ElementsAre("Test actions"))
    << "definition packages are left to the custom actions";
  EXPECT_TRUE(Loader->IsPackageLoaded(Registering));
}

TEST(PackageListTest, ExclusiveListsSplitAtSemicolons)
{
  struct TCase
  {
    std::string Text;
    std::vector<std::string> Items;
  };
  // A semicolon ends an item instead of separating two: ";" alone gives one empty item,
  // "a.so;b.so;" gives two and "a.so;;b.so" three. A comma is an ordinary character and stays in
  // the description.
  const TCase cases[] = {
    {"a.so;b.so;", {"a.so", "b.so"}},
    {"a.so;;b.so", {"a.so", "", "b.so"}},
    {";", {""}},
    {"a.so=A, with comma", {"a.so=A, with comma"}},
  };
  for (const TCase& c : cases) {
    TPackageList list;
    list.LoadFromCommaDelimitedList(c.Text);
    std::vector<std::string> items;
    for (int i = 0; i < list.Count(); ++i)
      items.push_back(list.Strings(i));
    EXPECT_EQ(items, c.Items) << c.Text;
  }

  TPackageList list;
  list.LoadFromCommaDelimitedList("/p/a.so=A;/p/b.so");
  EXPECT_EQ(list.PackageIndex("/p/b.so=B"), 1) << "only the paths compare";
  EXPECT_EQ(list.PackageIndex("/p/A.so"), -1);
  // The path is in the list, as the next line shows, but no module was ever loaded for it; passing
  // true rules such an item out.
  EXPECT_FALSE(list.PackageInList("/p/a.so", true));
  EXPECT_TRUE(list.PackageInList("/p/a.so", false));
  // The items behind the removed one move up, so "/p/b.so" goes from index 1 to 0.
  list.RemovePackage("/p/a.so");
  EXPECT_EQ(list.Strings(0), "/p/b.so");
}

} // namespace
