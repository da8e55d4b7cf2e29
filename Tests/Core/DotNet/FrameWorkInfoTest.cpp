/*
 * Checks how the .NET framework list is read from an XML configuration and matched with folders on
 * disk, how tool paths are found, and how configuration errors come out. The fixture's tests point
 * a service at a configuration in a temporary folder and let Refresh read it. Refresh both raises
 * and keeps an error, while OpenDotNetFrameWorkInfoService only keeps it, until
 * CheckDotNetConfiguration raises it. Separate tests cover finding the configuration file and
 * turning a version text into a number.
 */
#include "Core/DotNet/Kavlo.Core.DotNet.FrameWorkInfo.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Kavlo;

namespace {

// A profile folder with the framework folders "4.5", "4.5-api" and "2.0",
// and a configuration file beside it.
class FrameWorkInfoTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // There is no "3.5" folder, so a framework that names it counts as not installed.
    for (const char* folder : {"profiles/4.5", "profiles/4.5-api", "profiles/2.0"})
      std::filesystem::create_directories(Folder.File(folder));
  }

  // Each call overwrites the same file and reads it with a new service. An error in the
  // configuration is raised from Refresh and fails the calling test.
  std::shared_ptr<TDotNetFrameWorkInfoService> Service(const std::string& frameworks)
  {
    Folder.Write("DotNetConfig.xml", "<?xml version=\"1.0\"?><DotNetConfig>" + frameworks + "</DotNetConfig>");
    auto service =
      std::make_shared<TDotNetFrameWorkInfoService>(Folder.File("DotNetConfig.xml"), Folder.File("profiles"));
    service->Refresh();
    return service;
  }

  // The extra text goes inside the element, after Directory, for optional children such as
  // CLRVersion or BackupFramework. Nothing is escaped, so the arguments have to be valid XML as
  // they are.
  static std::string Framework(const std::string& version, const std::string& integer, const std::string& directory,
                               const std::string& more = "")
  {
    return "<Framework version=\"" + version + "\" integer=\"" + integer + "\"><Directory>" + directory +
      "</Directory>" + more + "</Framework>";
  }

  Testing::TTempFolder Folder;
};

TEST_F(FrameWorkInfoTest, KeepsTheFrameworksWhoseFolderExistsInFileOrder)
{
  const auto service =
    Service(Framework("v4.0", "40", "4.5",
                      "<CLRVersion>v4.0.30319</CLRVersion>"
                      "<CustomActionDirectory>v4.0</CustomActionDirectory>"
                      "<SDKInstallPath><Key>SOFTWARE\\Microsoft\\SDKs</Key><Value>InstallationFolder</Value>"
                      "</SDKInstallPath>") +
            Framework("v3.5", "35", "3.5") + "<Group>" + Framework("v2.0", "20", "2.0") + "</Group>");

  // Three frameworks are listed, but v3.5 names the folder that does not exist. That leaves v4.0
  // at index 0 and v2.0, from inside Group, at index 1.
  ASSERT_EQ(service->GetInstalledFrameWorkCount(), 2);
  const IZBDotNetFrameWorkPtr first = service->GetFrameWork(0);
  EXPECT_EQ(first->GetFrameWorkVersion(), "v4.0");
  EXPECT_EQ(first->GetFrameWorkLocation(), Folder.File("profiles/4.5"));
  EXPECT_EQ(first->GetCLRVersion(), "v4.0.30319");
  EXPECT_EQ(first->GetCustomActionDirectory(), "v4.0");
  EXPECT_EQ(first->GetFrameWorkVersionBigInt(), 40);
  // The runtime's SDK tools are in the profile's folder, registry keys or not;
  // there is one view, so no 64-bit folders.
  EXPECT_EQ(first->GetSDKLocation(), Folder.File("profiles/4.5"));
  EXPECT_EQ(first->GetSDK64Location(), "");
  EXPECT_EQ(first->GetFrameWork64Location(), "");
  // Without CLRVersion, the name of its folder; nested elements count too.
  EXPECT_EQ(service->GetFrameWork(1)->GetCLRVersion(), "2.0");
  // A missing CustomActionDirectory has no fallback, unlike a missing CLRVersion.
  EXPECT_EQ(service->GetFrameWork(1)->GetCustomActionDirectory(), "");
}

TEST_F(FrameWorkInfoTest, FindsVersionsWithoutRegardToCaseAndTheHighestAboveZero)
{
  const auto service =
    Service(Framework("v4.0", "40", "4.5") + Framework("V4.0", "45", "4.5-api") + Framework("v2.0", "0", "2.0"));

  // Both "v4.0" and "V4.0" match either spelling; the first one in the file wins, even when the
  // second is spelled exactly as asked.
  EXPECT_EQ(service->GetFrameWorkByVersion("V4.0"), service->GetFrameWork(0));
  EXPECT_EQ(service->GetFrameWorkByVersion("v4.0"), service->GetFrameWork(0));
  EXPECT_EQ(service->GetFrameWorkByVersion("v9.9"), nullptr);
  // The "integer" attribute decides, not the version text: 45 beats 40 although both are called
  // v4.0.
  EXPECT_EQ(service->GetHighestFramework(), service->GetFrameWork(1));

  // The list has one framework here, but its number is 0, so there is no highest one.
  EXPECT_EQ(Service(Framework("v2.0", "0", "2.0"))->GetHighestFramework(), nullptr);
}

TEST_F(FrameWorkInfoTest, ToolPathsFallBackToBackupFrameworksOnceEach)
{
  Folder.Write("profiles/2.0/only-old.exe", "");
  // Both folders of the ring hold this tool, so the path expected below shows that a framework's
  // own folder comes before its backup's.
  Folder.Write("profiles/4.5/everywhere.exe", "");
  Folder.Write("profiles/4.5-api/everywhere.exe", "");
  // Two frameworks that name each other as backup, a third one the first.
  const auto service = Service(Framework("a", "1", "4.5", "<BackupFramework>B</BackupFramework>") +
                               Framework("b", "2", "4.5-api", "<BackupFramework>a</BackupFramework>") +
                               Framework("c", "3", "2.0", "<BackupFramework>gone</BackupFramework>"));
  // Backup names are matched without regard to case: "B" leads from a to b, and "a" leads back.
  // "gone" names no framework in the list, so c has no backup to turn to.
  const IZBDotNetFrameWorkPtr a = service->GetFrameWorkByVersion("a");
  const IZBDotNetFrameWorkPtr c = service->GetFrameWorkByVersion("c");
  using enum TZBDotNetToolType;
  const auto ta32 = TZBDotNetArchitectureVer::ta32;

  EXPECT_EQ(a->GetToolPath("everywhere.exe", ttFramework, ta32), Folder.File("profiles/4.5/everywhere.exe"));
  // The ring ends at the last framework before it closes.
  EXPECT_EQ(a->GetToolPath("nowhere.exe", ttFramework, ta32), Folder.File("profiles/4.5-api/nowhere.exe"));
  // With its backup not found, c itself is the last framework and gives the path.
  EXPECT_EQ(c->GetToolPath("missing.exe", ttFramework, ta32), Folder.File("profiles/2.0/missing.exe"));
  // The 64-bit folder is empty, and joining it with "/" and the name leaves "/x.exe".
  EXPECT_EQ(a->GetToolPath("x.exe", ttFramework, TZBDotNetArchitectureVer::ta64), "/x.exe");
  // SDK paths do not follow backups: x.exe is in neither folder, yet the result stays in a's own,
  // where a ttFramework search would end in 4.5-api.
  EXPECT_EQ(a->GetToolPath("x.exe", ttSDK, ta32), Folder.File("profiles/4.5/x.exe"));
  EXPECT_EQ(a->GetToolPath("x.exe", ttSDK, TZBDotNetArchitectureVer::ta64), "/x.exe");
  // Without one definite kind of folder the result is empty, not a bare "/x.exe".
  EXPECT_EQ(a->GetToolPath("x.exe", ttNone, ta32), "");
  EXPECT_EQ(a->GetToolPath("x.exe", ttBoth, ta32), "");
}

TEST_F(FrameWorkInfoTest, ToolPathTakesTheBackupThatHasTheTool)
{
  Folder.Write("profiles/2.0/only-old.exe", "");
  const auto service =
    Service(Framework("v4.0", "40", "4.5", "<BackupFramework>v2.0</BackupFramework>") + Framework("v2.0", "20", "2.0"));

  // The backup is listed after the framework that names it, so a name may point forward in the
  // file.
  EXPECT_EQ(service->GetFrameWork(0)->GetToolPath("only-old.exe", TZBDotNetToolType::ttFramework,
                                                  TZBDotNetArchitectureVer::ta32),
            Folder.File("profiles/2.0/only-old.exe"));
}

TEST_F(FrameWorkInfoTest, BadConfigurationsRaiseAndLeaveTheListEmpty)
{
  struct TCase
  {
    const char* Frameworks;
    // A part of the expected message, not the whole of it.
    const char* Message;
  };
  // The first four are well-formed XML with a bad or missing value. The last closes Framework with
  // another tag, so it already fails as XML.
  const TCase cases[] = {
    {R"(<Framework version="v4.0" integer="forty"><Directory>4.5</Directory></Framework>)", "forty"},
    {R"(<Framework integer="40"><Directory>4.5</Directory></Framework>)", "\"version\" attribute"},
    {R"(<Framework version="v4.0"><Directory>4.5</Directory></Framework>)", "\"integer\" attribute"},
    {R"(<Framework version="v4.0" integer="40"></Framework>)", "has no Directory"},
    {R"(<Framework version="v4.0" integer="40"><Directory>4.5</Directory></Frame>)",
     "Error loading .NET configuration file"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Frameworks);
    // A good framework with an existing folder comes first each time, so the count of 0 below
    // shows that entries read before the error are dropped too.
    Folder.Write("DotNetConfig.xml",
                 std::string("<DotNetConfig>") +
                   R"(<Framework version="v2.0" integer="20"><Directory>2.0</Directory></Framework>)" +
                   test.Frameworks + "</DotNetConfig>");
    auto service =
      std::make_shared<TDotNetFrameWorkInfoService>(Folder.File("DotNetConfig.xml"), Folder.File("profiles"));
    try {
      service->Refresh();
      // Reached only if Refresh returns normally; it records the failure and lets the remaining
      // cases run.
      ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
      EXPECT_NE(error.Message().find(test.Message), std::string::npos) << error.Message();
      EXPECT_EQ(service->GetConfigurationError(), error.Message());
    }
    EXPECT_EQ(service->GetInstalledFrameWorkCount(), 0);
  }
}

TEST_F(FrameWorkInfoTest, OpeningKeepsTheConfigurationErrorInsteadOfRaisingIt)
{
  struct TCase
  {
    const char* Name;
    const char* Content; // nullptr: no file
    // How the error starts; empty for a configuration that has to load.
    const char* Error;
  };
  const TCase cases[] = {
    {"missing", nullptr, ".NET Configuration File "},
    {"malformed", "<DotNetConfig><Framework", "Error loading .NET configuration file "},
    {"valid",
     R"(<DotNetConfig><Framework version="v4.0" integer="40"><Directory>4.5</Directory></Framework>)"
     "</DotNetConfig>",
     ""},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    const std::string file = Folder.File(std::string(test.Name) + ".xml");
    if (test.Content)
      Folder.Write(std::string(test.Name) + ".xml", test.Content);
    IDotNetFrameWorkInfoServicePtr service;
    // ASSERT stops the test here, because the lines below use the service.
    ASSERT_NO_THROW(service = OpenDotNetFrameWorkInfoService(file, Folder.File("profiles")));
    const std::string error = service->GetConfigurationError();
    // Looks at the first character of the expected error: with none, the single framework must be
    // listed, otherwise nothing.
    EXPECT_EQ(service->GetInstalledFrameWorkCount(), *test.Error ? 0 : 1);
    if (!*test.Error) {
      EXPECT_EQ(error, "");
      EXPECT_NO_THROW(CheckDotNetConfiguration(*service));
      continue;
    }
    EXPECT_TRUE(error.starts_with(test.Error)) << error;
    EXPECT_NE(error.find(file), std::string::npos) << error;
    // The same answer every time it is asked.
    for (int time = 0; time < 2; ++time)
      try {
        // Raising the error does not clear it, so the second round gets the same text, with the
        // prefix in front of the kept one.
        CheckDotNetConfiguration(*service);
        ADD_FAILURE() << "no error";
      } catch (const Exception& raised) {
        EXPECT_EQ(raised.Message(), ".NET is unavailable: " + error);
      }
  }
}

TEST_F(FrameWorkInfoTest, AMissingConfigurationRaisesOnlyWhenTheRuntimeIsInstalled)
{
  const std::string missing = Folder.File("none/DotNetConfig.xml");
  // The profile folder made in SetUp exists, which counts as the runtime being installed, so the
  // missing file is an error.
  auto installed = std::make_shared<TDotNetFrameWorkInfoService>(missing, Folder.File("profiles"));
  try {
    installed->Refresh();
    ADD_FAILURE() << "no error";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), ".NET Configuration File " + missing + " not found. You may need to reinstall Quenvale");
  }
  EXPECT_EQ(installed->GetConfigurationError(),
            ".NET Configuration File " + missing + " not found. You may need to reinstall Quenvale");

  // No such profile folder exists, so there is no runtime to configure: the missing file just
  // gives an empty list and no error.
  auto absent = std::make_shared<TDotNetFrameWorkInfoService>(missing, Folder.File("no-runtime"));
  EXPECT_NO_THROW(absent->Refresh());
  EXPECT_EQ(absent->GetInstalledFrameWorkCount(), 0);
  EXPECT_EQ(absent->GetConfigurationError(), "");
}

TEST(FindDotNetConfigFileTest, PrefersTheProgramFolderThenTheDataFolder)
{
  struct TCase
  {
    const char* Name;
    bool BesideProgram;
    bool InData;
    const char* Expected;
  };
  const TCase cases[] = {
    {"beside the program only", true, false, "program/DotNetConfig.xml"},
    {"in the data folder only", false, true, "data/DotNetConfig.xml"},
    {"in both", true, true, "program/DotNetConfig.xml"},
    // The error about the missing file names the program's folder.
    {"in neither", false, false, "program/DotNetConfig.xml"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    // A new folder per case, so a file written for one case cannot be found in the next.
    const Testing::TTempFolder folder;
    std::filesystem::create_directories(folder.File("program"));
    std::filesystem::create_directories(folder.File("data"));
    if (test.BesideProgram)
      folder.Write("program/DotNetConfig.xml", "");
    if (test.InData)
      folder.Write("data/DotNetConfig.xml", "");
    // Folders with and without the trailing "/".
    EXPECT_EQ(FindDotNetConfigFile(folder.File("program/"), folder.File("data")), folder.File(test.Expected));
  }
}

TEST(VersionToBigIntTest, ReadsTheFirstDigitPairAroundADot)
{
  // One digit is taken from each side of the first dot: "v2.0.50727" gives 2 and 0, so 20, and
  // "v10.1" gives 0 and 1, so 1. Without a dot, "45" is read as it stands, and a text without
  // digits gives 0.
  const std::pair<const char*, std::int32_t> cases[] = {
    {"v4.0", 40}, {"v2.0.50727", 20}, {"4.5.1", 45}, {"v10.1", 1}, {"45", 45}, {"vX", 0}, {"", 0},
  };
  for (const auto& [version, expected] : cases)
    EXPECT_EQ(VersionToBigInt(version), expected) << version;
}

} // namespace
