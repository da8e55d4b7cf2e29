/*
 * Checks switching .NET hosting on: what stops it and with which message, and when the options and
 * the class for .NET actions become available. The fixture opens a configuration as a framework
 * list and passes it to RegisterDotNetHosting with a host and an assembly cache. The options and
 * the action class belong to the process, not to a test, so the tests set or clear the class
 * themselves, and the one that registers the options comes last.
 */
#include "Core/CustomActions/Kavlo.Core.CustomActions.Services.h"
#include "Core/DotNet/Kavlo.Core.DotNet.AssemblyCache.h"
#include "Core/DotNet/Kavlo.Core.DotNet.CLRHost.h"
#include "Core/DotNet/Kavlo.Core.DotNet.CLROptions.h"
#include "Core/DotNet/Kavlo.Core.DotNet.FrameWorkInfo.h"
#include "Core/DotNet/Kavlo.Core.DotNet.Registration.h"
#include "Core/DotNetActions/Kavlo.Core.DotNetActions.CustomAction.h"
#include "Core/DotNetActions/Kavlo.Core.DotNetActions.Registration.h"
#include "Core/Options/OptionsFixture.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Service.h"

using namespace Kavlo;

namespace {

// Switching hosting on with a framework list from a configuration that
// lists the frameworks given.
class RegistrationTest : public OptionsTest
{
protected:
  void Register(const std::string& frameworks, IKVCLRHost& host)
  {
    Folder.Write("DotNetConfig.xml", "<DotNetConfig>" + frameworks + "</DotNetConfig>");
    RegisterWith(OpenFrameWorks("DotNetConfig.xml"), host);
  }

  // The frameworks of the configuration file of that name in the folder.
  IDotNetFrameWorkInfoServicePtr OpenFrameWorks(const std::string& name)
  {
    // The configurations here use this folder, so their frameworks count as installed. The profile
    // folder also has to exist for a missing configuration to be an error.
    std::filesystem::create_directories(Folder.File("profiles/4.5"));
    // Does not raise on a bad file; the list keeps the error until hosting is switched on.
    return OpenDotNetFrameWorkInfoService(Folder.File(name), Folder.File("profiles"));
  }

  void RegisterWith(const IDotNetFrameWorkInfoServicePtr& frameWorks, IKVCLRHost& host)
  {
    TAssemblyCacheSettings settings;
    // The cache works with the process's own host, while the host passed in, the one being tested,
    // may be one that cannot start.
    settings.Host = CLRHost();
    settings.FrameWorks = frameWorks;
    settings.ApplicationBase = Folder.Path() + "/";
    TZBAssemblyCache cache(settings);
    RegisterDotNetHosting(host, *frameWorks, cache);
    // The cache lives only for this call, so its domain is unloaded before it goes.
    cache.UnloadAppDomain();
  }

  // Has the version v4.0 that hosting looks for, with a number and an existing folder.
  static constexpr const char* Hosted = R"(<Framework version="v4.0" integer="40"><Directory>4.5</Directory>)"
                                        R"(<CLRVersion>v4.0.30319</CLRVersion></Framework>)";
};

// Registered options stay for the process: this test comes before the next.
TEST_F(RegistrationTest, FailuresNameWhatIsMissingAndRegisterNothing)
{
  struct TCase
  {
    const char* Frameworks;
    const char* Message;
  };
  // The first list lacks v4.0 and fails before the host is started; the second has it and gets as
  // far as starting the host.
  const TCase cases[] = {
    {R"(<Framework version="v2.0" integer="20"><Directory>4.5</Directory></Framework>)",
     "Unable to load the CLR for .NET Framework version v4.0 - Quenvale requires at least version 2.0 of the "
     ".NET framework."},
    {Hosted, "Unable to start the .NET CLR - Quenvale requires at least version 2.0 of the .NET framework."},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Frameworks);
    // A host of its own cannot start: the process's runtime already runs.
    TKVCLRHost host;
    try {
      Register(test.Frameworks, host);
      ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
      EXPECT_EQ(error.Message(), test.Message);
    }
    // A failure at either step has to leave the options unregistered.
    EXPECT_EQ(CLROptions(), nullptr);
  }
}

TEST_F(RegistrationTest, AnUnreadableConfigurationNamesTheFileWhenDotNetIsNeeded)
{
  Testing::RegisterUnlessRegistered<ICoreScriptingService>(&TCoreScriptingService::RegisterTypes);
  Folder.Write("Malformed.xml", "<DotNetConfig><Framework");
  // Missing.xml is never written, so both a missing and an unreadable file are covered.
  for (const char* name : {"Missing.xml", "Malformed.xml"}) {
    SCOPED_TRACE(name);
    const IDotNetFrameWorkInfoServicePtr frameWorks = OpenFrameWorks(name);
    // The .NET actions stay known, so that each one fails with the reason.
    SetCustomActionClass(TZBUserActionImplType::atDotNet, nullptr);
    // The class was cleared just above, so the one found next comes from this call, made with a
    // list that holds only an error.
    RegisterDotNetCustomActions(*frameWorks);
    EXPECT_EQ(CustomActionClass(TZBUserActionImplType::atDotNet), &TZBDotNetCustomAction::ClassMeta());
    UnregisterDotNetCustomActions();
    TKVCLRHost host;
    // The second round shows that the first failure does not use up the error: the same list and
    // host fail again with the reason.
    for (int time = 0; time < 2; ++time)
      try {
        RegisterWith(frameWorks, host);
        ADD_FAILURE() << "no error";
      } catch (const Exception& error) {
        EXPECT_TRUE(error.Message().starts_with(".NET is unavailable: ")) << error.Message();
        EXPECT_NE(error.Message().find(Folder.File(name)), std::string::npos) << error.Message();
      }
    EXPECT_EQ(CLROptions(), nullptr);
  }
  // A readable file without the hosted framework switches .NET actions off.
  Folder.Write("Old.xml",
               R"(<DotNetConfig><Framework version="v2.0" integer="20"><Directory>4.5</Directory>)"
               "</Framework></DotNetConfig>");
  // This list was read without error but has only v2.0, so the class stays cleared, unlike with an
  // unreadable file.
  RegisterDotNetCustomActions(*OpenFrameWorks("Old.xml"));
  EXPECT_EQ(CustomActionClass(TZBUserActionImplType::atDotNet), nullptr);
}

// A source is asked only while the kind has no class and only when a
// definition needs it; shut-down forgets both.
TEST(DotNetActionClass, TheSourceIsAskedWhenADefinitionNeedsTheClass)
{
  // Static, so the lambdas can count without capturing it. It is set to 0 separately because the
  // initializer runs only once, even if the test is repeated.
  static int asked = 0;
  asked = 0;
  SetCustomActionClass(TZBUserActionImplType::atDotNet, nullptr);
  SetCustomActionClassSource(TZBUserActionImplType::atDotNet, [] {
    ++asked;
    return &TZBDotNetCustomAction::ClassMeta();
  });
  // Setting a source does not call it; the first lookup below does.
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(CustomActionClass(TZBUserActionImplType::atDotNet), &TZBDotNetCustomAction::ClassMeta());
  EXPECT_EQ(asked, 1);
  // The return type is spelled out because a bare nullptr would not give the lambda a class
  // pointer type.
  SetCustomActionClassSource(TZBUserActionImplType::atDotNet, []() -> const TClassMeta* {
    ++asked;
    return nullptr;
  });
  // The new source's null is the answer, so the class from the earlier source no longer counts.
  EXPECT_EQ(CustomActionClass(TZBUserActionImplType::atDotNet), nullptr);
  SetCustomActionClass(TZBUserActionImplType::atDotNet, &TZBDotNetCustomAction::ClassMeta());
  EXPECT_EQ(CustomActionClass(TZBUserActionImplType::atDotNet), &TZBDotNetCustomAction::ClassMeta());
  // One call for each source so far; the last lookup found a class set directly and asked nobody.
  EXPECT_EQ(asked, 2);
  UnregisterDotNetCustomActions();
  EXPECT_EQ(CustomActionClass(TZBUserActionImplType::atDotNet), nullptr);
  // A source still in place would have been asked by the lookup above, making this 3.
  EXPECT_EQ(asked, 2);
}

TEST_F(RegistrationTest, TheRunningRuntimeAndADomainRegisterTheOptions)
{
  // The process's host is already running, so the step that fails for a host of its own passes
  // here.
  Register(Hosted, *CLRHost());
  const IZBCLROptionsPtr options = CLROptions();
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->GetImplementation()->GetOptionsName(), ".NET Framework Version");
}

} // namespace
