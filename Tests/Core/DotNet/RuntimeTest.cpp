/*
 * Exercises the embedded managed runtime from native code: starting it, loading assemblies,
 * unloading app domains, errors that cross the border in both directions, and managed objects that
 * call native ones back. A global environment starts the runtime before the first test runs, and
 * the fixture gives its tests a fresh program folder and an assembly cache of their own on the one
 * shared host. Objects made from a loaded assembly belong to the cache's domain, so the bridge
 * tests let go of them before that domain is unloaded. The stop of the shared host is tried in a
 * child process, so that the other tests keep their runtime.
 */
#include "Core/DotNet/Kavlo.Core.DotNet.AssemblyCache.h"
#include "Core/DotNet/Kavlo.Core.DotNet.Bridge.h"
#include "Core/DotNet/Kavlo.Core.DotNet.CLRException.h"
#include "Core/DotNet/Kavlo.Core.DotNet.CLRHost.h"
#include "Core/DotNet/Kavlo.Core.DotNet.ClassInfo.h"
#include "Core/DotNet/Kavlo.Core.DotNet.FrameWorkInfo.h"
#include "Core/DotNet/Kavlo.Core.DotNet.NativeCalls.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.RTTI.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Registry.h"
#include "Core/Scripting/ScriptingTestSupport.h"
#include "Support/Registrations.h"
#include "Support/TempFolder.h"
#include "Support/TestPaths.h"

#include <gtest/gtest.h>

#include <mono/metadata/appdomain.h>
#include <mono/metadata/object.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace Kavlo;

namespace {

// The runtime starts once per process: one start for every test here.
class TRuntimeEnvironment : public ::testing::Environment
{
public:
  void SetUp() override
  {
    // The guard lets NativeClassInfoTest ask for the same registration later in the process.
    Testing::RegisterUnlessRegistered<IClassInfoCache>(&RegisterClassInfoCache);
    StartHostedRuntime(*CLRHost(), *DotNetFrameWorkInfoService());
  }
};

::testing::Environment* const RuntimeEnvironment = ::testing::AddGlobalTestEnvironment(new TRuntimeEnvironment);

// The cache is given the plain address of a listener, so a test takes its listener off the list
// before the listener goes out of scope.
class TCountingListener : public IAppDomainUnloadNotify
{
public:
  virtual ~TCountingListener() = default;
  void NotifyUnloadPending() override { ++Count; }
  int Count = 0;
};

// The cast is unchecked: the value must be a managed string, which holds for the methods of
// Foo.BridgeUser whose answers are passed in here.
std::string Text(MonoObject* value)
{
  return ToUtf8(reinterpret_cast<MonoString*>(value));
}

// A program folder whose hosted framework folder holds the test assembly
// "Foo", and whose other framework folders hold a file "Bar.dll".
class RuntimeTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The cache expects the private bin path ActionDefs/Assemblies/v4.0 below the application
    // base, so the folders are laid out in that shape.
    const std::filesystem::path assemblies = Folder.File("ActionDefs/Assemblies");
    for (const char* framework : {"v4.0", "v1.1", "v2.0", "1.0"})
      std::filesystem::create_directories(assemblies / framework);
    std::filesystem::copy_file(Kavlo::Testing::BuildPath("Tests/Core/DotNet/Foo.dll"), assemblies / "v4.0/Foo.dll");
    // The files are empty because only their presence in a folder matters. The folder 1.0, without
    // the leading v, is a counter-case: the hint about other frameworks is expected to list v1.1
    // and v2.0 but not 1.0.
    for (const char* framework : {"v2.0", "v1.1", "1.0"})
      Folder.Write(std::string("ActionDefs/Assemblies/") + framework + "/Bar.dll", "");
  }

  // Makes a new cache on each call, so loaded assemblies and listeners are not carried over
  // between tests, while the host and its default domain are. With the default arguments the cache
  // sets up a domain of its own and unloads it at the end of a build.
  std::shared_ptr<TZBAssemblyCache> Cache(bool useCustomAppDomain = true, bool unloadOnBuildEnd = true)
  {
    TAssemblyCacheSettings settings;
    settings.Host = CLRHost();
    settings.FrameWorks = DotNetFrameWorkInfoService();
    settings.ApplicationBase = Folder.Path() + "/";
    settings.UseCustomAppDomain = useCustomAppDomain;
    // The option is a function that the cache can ask later, so the flag is captured by value and
    // outlives this call.
    settings.UnloadOnBuildEnd = [unloadOnBuildEnd] { return unloadOnBuildEnd; };
    return std::make_shared<TZBAssemblyCache>(std::move(settings));
  }

  // A new fixture object is made for each test, so each one also gets a folder of its own.
  Testing::TTempFolder Folder;
};

TEST_F(RuntimeTest, TheRuntimeStartsOnceAndNeedsNoSecondStart)
{
  const IKVCLRHostPtr host = CLRHost();
  EXPECT_TRUE(host->GetStarted());
  EXPECT_TRUE(host->GetCanStart());
  // A start of a running host answers false instead of throwing, and the host stays started.
  EXPECT_FALSE(host->Start("v4.0.30319", TCLRRuntimeType::rtWorkstation, 0));
  EXPECT_TRUE(host->GetStarted());
  // Even a host object that was just made answers false, with another runtime type and flag, so
  // the check is on the process and not on the object.
  EXPECT_FALSE(TKVCLRHost().Start("v4.0.30319", TCLRRuntimeType::rtServer, 1));
}

TEST_F(RuntimeTest, AStoppedHostCannotStartAgain)
{
  // A local host that was not started itself: it has no default domain to give, although the
  // runtime is running in the process.
  TKVCLRHost host;
  EXPECT_THROW(host.GetDefaultDomain(), Exception);
  host.Stop();
  EXPECT_TRUE(host.GetCanStart());
  // The text of the error matters here and not only its type, hence the catch block; ADD_FAILURE
  // covers the case that nothing is thrown.
  try {
    host.CreateDomainSetup();
    ADD_FAILURE() << "no error";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), "CLR not loaded!");
  }
}

// In a process of its own: a stop of the runtime lasts until the process
// ends. Exits 0 when a start afterwards says the runtime was stopped.
void ExitAfterStartingAStoppedRuntime()
{
  const IKVCLRHostPtr host = CLRHost();
  host->Stop();
  std::string message = "no error";
  try {
    StartHostedRuntime(*host, *DotNetFrameWorkInfoService());
  } catch (const Exception& error) {
    message = error.Message();
  }
  // The message goes to stderr so that a failing death test shows what the start really said.
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  // _Exit ends the process without running static destructors or exit handlers, which could
  // otherwise touch the stopped runtime. It need not flush streams either, hence the explicit
  // flush before it.
  std::_Exit(message.starts_with("The .NET runtime was stopped in this process") ? 0 : 1);
}

TEST(RuntimeDeathTest, AStartAfterAStopSaysTheRuntimeWasStopped)
{
  // In this style the child process runs the test binary anew, so it goes through the
  // environment's start itself. A plain fork would carry over only the calling thread and leave
  // the runtime without its other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ExitAfterStartingAStoppedRuntime(), ::testing::ExitedWithCode(0), "");
}

TEST(AssemblyKeyTest, StripsOnlyAssemblyExtensionsAndKeepsFullNames)
{
  // Only a trailing .dll or .exe in any case is cut off: Foo.EXE gives Foo, while the dot in
  // Company.Actions does not begin an extension. A full name with version and culture stays whole,
  // and so does a bare .dll, which would leave nothing as a key.
  const std::pair<const char*, const char*> cases[] = {
    {"Foo.dll", "Foo"},
    {"Foo.EXE", "Foo"},
    {"Foo", "Foo"},
    {"Company.Actions", "Company.Actions"},
    {"Company.Actions.dll", "Company.Actions"},
    {"Foo, Version=1.0.0.0, Culture=neutral", "Foo, Version=1.0.0.0, Culture=neutral"},
    {".dll", ".dll"},
  };
  for (const auto& [name, key] : cases)
    EXPECT_EQ(TZBAssemblyCache::AssemblyKey(name), key) << name;
}

TEST_F(RuntimeTest, AnAssemblyLoadsOnceUnderEitherName)
{
  const auto cache = Cache();
  const TManagedAssemblyPtr byFile = cache->LoadAssembly("Foo.dll");
  ASSERT_NE(byFile, nullptr);
  EXPECT_TRUE(byFile->GetFullName().starts_with("Foo, Version="));
  // The same pointer comes back, so the assembly is found under its key without its extension, and
  // foo.DLL shows that the key is compared without regard to case.
  EXPECT_EQ(cache->LoadAssembly("Foo"), byFile);
  EXPECT_EQ(cache->LoadAssembly("foo.DLL"), byFile);

  const TAppDomainPtr domain = cache->GetAppDomain();
  EXPECT_EQ(domain->GetFriendlyName(), "Quenvale5");
  EXPECT_EQ(domain->GetPrivateBinPath(), "ActionDefs/Assemblies/v4.0");
  // Different handles show that the cache works in a domain of its own and not in the default one.
  EXPECT_NE(domain->Handle(), CLRHost()->GetDefaultDomain()->Handle());
  cache->UnloadAppDomain();
}

TEST_F(RuntimeTest, AMissingAssemblyNamesTheOtherFrameworksThatHaveIt)
{
  const auto cache = Cache();
  try {
    // Bar.dll is in each framework folder but v4.0, the one that the domain probes, so the load
    // fails although the file exists elsewhere.
    cache->LoadAssembly("Bar.dll");
    ADD_FAILURE() << "no error";
  } catch (const ECLRException& error) {
    EXPECT_EQ(error.ManagedException().TypeName, "System.IO.FileNotFoundException");
    const std::string hint = " Assembly Bar is only available under CLR version(s) v1.1, v2.0. To change your CLR "
                             "version, go to Tools->Options->Dot Net Tools->CLR Hosting.";
    EXPECT_TRUE(error.Message().ends_with(hint)) << error.Message();
    // The hint is appended to the managed error's own text, which stays complete in front of it.
    EXPECT_EQ(error.Message(), error.ToString() + hint);
  }
  try {
    // No framework folder has this name, so the message is expected without a hint.
    cache->LoadAssembly("Nowhere");
    ADD_FAILURE() << "no error";
  } catch (const ECLRException& error) {
    EXPECT_EQ(error.Message(), error.ToString());
  }
  cache->UnloadAppDomain();
}

TEST_F(RuntimeTest, TheDomainUnloadsAtBuildEndAndTellsItsListeners)
{
  const auto cache = Cache();
  TCountingListener listener, removed;
  cache->AddUnloadNotify(&listener);
  cache->AddUnloadNotify(&removed);
  // Taken off before the unload, so its count has to stay at 0 while the other listener is told.
  cache->RemoveUnloadNotify(&removed);
  const TManagedAssemblyPtr first = cache->LoadAssembly("Foo");

  // The cache has its own domain and the option is on, so the end of the build unloads it.
  cache->NotifyBuildEnd();
  EXPECT_EQ(listener.Count, 1);
  EXPECT_EQ(removed.Count, 0);

  // The next use sets a new domain up and loads again.
  const TManagedAssemblyPtr second = cache->LoadAssembly("Foo");
  ASSERT_NE(second, nullptr);
  // The first pointer is still held here, so the new object cannot have taken over its address and
  // the comparison is meaningful.
  EXPECT_NE(second, first);
  cache->UnloadAppDomain();
  // One notice for the build end and one for the explicit unload make 2: both ways out tell the
  // listeners.
  EXPECT_EQ(listener.Count, 2);
  cache->RemoveUnloadNotify(&listener);
}

TEST_F(RuntimeTest, BuildEndLeavesTheDomainWhenTheOptionsSaySo)
{
  // Each pair switches off one of the two conditions: a domain of its own with the option off,
  // then the default domain with the option on. Either is enough to keep the domain.
  for (const auto& [custom, unload] : {std::pair{true, false}, std::pair{false, true}}) {
    const auto cache = Cache(custom, unload);
    TCountingListener listener;
    cache->AddUnloadNotify(&listener);
    const TAppDomainPtr domain = cache->GetAppDomain();
    cache->NotifyBuildEnd();
    EXPECT_EQ(listener.Count, 0);
    EXPECT_EQ(cache->GetAppDomain(), domain);
    // The listener is destroyed before the cache at the end of the round, so it must leave the
    // list first.
    cache->RemoveUnloadNotify(&listener);
    cache->UnloadAppDomain();
  }
}

TEST_F(RuntimeTest, TheDefaultDomainGetsItsProbingPathOnceAcrossResets)
{
  const auto cache = Cache(false);
  ASSERT_TRUE(cache->Initialise());
  EXPECT_EQ(cache->GetAppDomain()->Handle(), CLRHost()->GetDefaultDomain()->Handle());
  // The default domain lives as long as the runtime, so a reset cannot give a clean one. After the
  // second Initialise the path must still stand there once; appending it again would change the
  // text compared below.
  cache->Reset();
  ASSERT_TRUE(cache->Initialise());
  EXPECT_EQ(cache->GetAppDomain()->GetPrivateBinPath(), "ActionDefs/Assemblies/v4.0");
}

TEST_F(RuntimeTest, AManagedExceptionArrivesWithOneInnerLevel)
{
  const auto cache = Cache();
  const TManagedObjectPtr thrower = cache->LoadAssembly("Foo")->CreateInstance("Foo.Thrower");
  try {
    thrower->Call("Throw", 0, nullptr);
    ADD_FAILURE() << "no error";
  } catch (const ECLRException& error) {
    EXPECT_EQ(error.ManagedException().TypeName, "System.ApplicationException");
    EXPECT_EQ(error.ManagedException().Message, "outer");
    ASSERT_NE(error.InnerException(), nullptr);
    EXPECT_EQ(error.InnerException()->TypeName, "System.InvalidOperationException");
    // The outer text comes first, then a line break, then the inner exception's full text; the
    // stack traces are joined in the same order.
    EXPECT_EQ(error.Message(), error.ToString() + "\r\n" + error.InnerException()->FullText);
    EXPECT_EQ(error.StackTrace(), error.ManagedException().StackTrace + "\r\n" + error.InnerException()->StackTrace);
    EXPECT_NE(error.StackTrace().find("Foo.Thrower.Throw"), std::string::npos) << error.StackTrace();
  }
  // A type that the assembly lacks raises an error and does not come back as a null object.
  EXPECT_THROW(cache->LoadAssembly("Foo")->CreateInstance("Foo.Missing"), Exception);
}

TEST_F(RuntimeTest, OtherThreadsCallManagedCode)
{
  const auto cache = Cache();
  const TManagedObjectPtr thrower = cache->LoadAssembly("Foo")->CreateInstance("Foo.Thrower");
  // Each round uses a new thread that the runtime has not seen before, so coming and going of
  // native threads is covered as well as the first call.
  for (int round = 0; round < 2; ++round) {
    std::string caught;
    // The exception has to be caught inside the thread, since one that leaves a thread function
    // ends the process. The join makes it sound to read the text afterwards.
    std::thread([&] {
      try {
        thrower->Call("Throw", 0, nullptr);
      } catch (const ECLRException& error) {
        caught = error.ManagedException().Message;
      }
    }).join();
    EXPECT_EQ(caught, "outer");
  }
  cache->UnloadAppDomain();
}

// A managed object that stands for a native one calls it back.
class BridgeTest : public RuntimeTest
{
protected:
  void SetUp() override
  {
    // The base must come first: it fills the folder that the cache loads Foo from.
    RuntimeTest::SetUp();
    FCache = Cache();
    Factory = std::make_shared<TDotNetWrapperFactory>(FCache);
    User = FCache->LoadAssembly("Foo")->CreateInstance("Foo.BridgeUser");
    Sample->Name = "sample";
    Sample->Child = std::make_shared<ScriptingTest::TSample>();
    Sample->Child->Name = "child";
  }

  // The managed object and the factory go before their domain is unloaded, so no handle into the
  // domain is released after it is gone.
  void TearDown() override
  {
    User.reset();
    Factory.reset();
    FCache->UnloadAppDomain();
  }

  // A null argument means that there is none: the method is then looked up with one parameter
  // instead of two, so a managed null cannot be passed through this helper.
  MonoObject* Call(const char* method, const TManagedObjectPtr& wrapper, MonoObject* argument = nullptr)
  {
    void* args[] = {wrapper->Get(), argument};
    return User->Call(method, argument ? 2 : 1, args);
  }

  std::shared_ptr<TZBAssemblyCache> FCache;
  std::shared_ptr<TDotNetWrapperFactory> Factory;
  TManagedObjectPtr User;
  std::shared_ptr<ScriptingTest::TSample> Sample = std::make_shared<ScriptingTest::TSample>();
};

TEST_F(BridgeTest, ManagedCodeCallsMethodsAndPropertiesOfTheNativeObject)
{
  const TManagedObjectPtr wrapper = Factory->WrapObject(Sample);
  ASSERT_NE(wrapper, nullptr);
  EXPECT_EQ(wrapper->ClassName(), "Kavlo.ManagedScriptHost.NativeBridge.NativeObject");

  EXPECT_EQ(*static_cast<std::int32_t*>(mono_object_unbox(Call("Sum", wrapper))), 5);
  // The new string is a raw pointer without a handle, so it is passed on at once.
  MonoObject* name = reinterpret_cast<MonoObject*>(mono_string_new(mono_domain_get(), "renamed"));
  EXPECT_EQ(Text(Call("Rename", wrapper, name)), "renamed");
  // The managed return value alone could be an echo; the native field shows that the property was
  // really written.
  EXPECT_EQ(Sample->Name, "renamed");
  EXPECT_EQ(Text(Call("GrandchildName", wrapper)), "child");
  EXPECT_EQ(Text(Call("ClassNameOf", wrapper)), ScriptingTest::TSample::ClassMeta().Name());
}

TEST_F(BridgeTest, ANativeFailureReachesTheCallerThroughManagedCode)
{
  const TManagedObjectPtr wrapper = Factory->WrapObject(Sample);
  try {
    // The error crosses the border twice: the native failure becomes a managed
    // NativeObjectException, and that one leaves the managed method as an ECLRException.
    Call("Fail", wrapper);
    ADD_FAILURE() << "no error";
  } catch (const ECLRException& error) {
    EXPECT_EQ(error.ManagedException().TypeName, "Kavlo.ManagedScriptHost.NativeBridge.NativeObjectException");
    EXPECT_NE(error.ManagedException().Message.find("the sample failed"), std::string::npos);
  }
}

TEST_F(BridgeTest, UnloadingTheDomainReleasesTheNativeObjectsAndTheNextWrapWorks)
{
  // The count covers the whole process, so the test compares it with a baseline instead of with
  // zero.
  const std::size_t before = HeldNativeObjectCount();
  {
    const TManagedObjectPtr wrapper = Factory->WrapObject(Sample);
    EXPECT_EQ(HeldNativeObjectCount(), before + 1);
  }
  // The user object belongs to the domain about to be unloaded, so it is let go first and made
  // again afterwards; the native factory is kept on purpose.
  User.reset();
  FCache->UnloadAppDomain();
  EXPECT_EQ(HeldNativeObjectCount(), before);

  // A new managed factory in the new domain.
  User = FCache->LoadAssembly("Foo")->CreateInstance("Foo.BridgeUser");
  const TManagedObjectPtr wrapper = Factory->WrapObject(Sample);
  EXPECT_EQ(*static_cast<std::int32_t*>(mono_object_unbox(Call("Sum", wrapper))), 5);
}

TEST(NativeClassInfoTest, DescribesMethodsPropertiesAndClassIdentities)
{
  // This test does not use the runtime fixture, so it makes sure of the registration by itself.
  Testing::RegisterUnlessRegistered<IClassInfoCache>(&RegisterClassInfoCache);
  // Scripts see the registered methods of a class.
  for (const char* name : {"Add", "Fail", "GetChild"})
    TDispatchWrapperRegistry::RegisterMethod(ScriptingTest::TSample::ClassMeta(), name, "");
  const std::int32_t identity = NativeClassIdentity(&ScriptingTest::TSample::ClassMeta());
  // An identity is a stable number for a class: asking twice gives the same one, and 0 is kept for
  // no class.
  EXPECT_NE(identity, 0);
  EXPECT_EQ(NativeClassIdentity(&ScriptingTest::TSample::ClassMeta()), identity);
  EXPECT_EQ(NativeClassIdentity(nullptr), 0);

  const TNativeClassInfo info = GetNativeClassInfo(identity);
  EXPECT_EQ(info.ClassName, ScriptingTest::TSample::ClassMeta().Name());
  // Throwing on a missing name fails the test with that name, where dereferencing the end iterator
  // would be undefined.
  auto method = [&](const std::string& name) {
    const auto found =
      std::find_if(info.Methods.begin(), info.Methods.end(), [&](const auto& m) { return m.Name == name; });
    if (found == info.Methods.end())
      throw std::runtime_error("no method " + name);
    return *found;
  };
  EXPECT_EQ(method("Add").Params.size(), 2u);
  EXPECT_FALSE(method("Add").ResultTypeName.empty());
  EXPECT_EQ(method("Fail").ResultTypeName, "");
  EXPECT_EQ(method("Fail").ResultClass, 0);
  // GetChild returns another TSample, so its result class is the identity that was asked about.
  EXPECT_EQ(method("GetChild").ResultClass, identity);

  const auto child = std::find_if(info.Properties.begin(), info.Properties.end(),
                                  [](const auto& p) { return p.PropertyName == "Child"; });
  ASSERT_NE(child, info.Properties.end());
  EXPECT_TRUE(child->CanGet && child->CanSet);
  // A class met in a description is described by its identity.
  EXPECT_EQ(GetNativeClassInfo(method("GetChild").ResultClass).ClassName, info.ClassName);
  // A number that was not handed out as an identity is refused with an error.
  EXPECT_THROW(GetNativeClassInfo(999999), Exception);
}

} // namespace
