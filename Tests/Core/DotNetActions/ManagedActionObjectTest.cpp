/*
 * These tests drive objects of a managed test assembly through the native custom action interfaces
 * and check what comes back. ManagedAction wraps an instance of a test class, Store builds the
 * properties it works on, and Filled ties that store to the context handed to the object. The
 * managed side writes its results into the store, so most checks read them back with Value after
 * the call returns. Calls go straight to the wrapper in the order a host would make them, with no
 * engine in between.
 */
#include "Core/CustomActions/Kavlo.Core.CustomActions.Context.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Message.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.NativeObjects.h"
#include "Core/DotNet/Kavlo.Core.DotNet.AssemblyCache.h"
#include "Core/DotNet/Kavlo.Core.DotNet.CLRException.h"
#include "Core/DotNet/Kavlo.Core.DotNet.CLRHost.h"
#include "Core/DotNet/Kavlo.Core.DotNet.FrameWorkInfo.h"
#include "Core/DotNet/Kavlo.Core.DotNet.Managed.h"
#include "Core/DotNetActions/Kavlo.Core.DotNetActions.ManagedActionObject.h"
#include "Support/CoreEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace Kavlo;
using Platform::Variant;

namespace {

// A managed action object of a class of the test assembly.
TManagedActionObjectPtr ManagedAction(const std::string& className)
{
  // The runtime has to be started before the cache loads an assembly. This runs on each call of
  // the helper, six times in the first test alone, so it relies on a repeated start in one process
  // being accepted.
  StartHostedRuntime(*CLRHost(), *DotNetFrameWorkInfoService());
  const IAssemblyCachePtr cache = CoreAssemblyCache();
  // The namespace is added here, so callers pass the bare class name: "Standard" becomes
  // "KVTest.Standard".
  return TManagedActionObject::Create(cache->LoadAssembly("KVTestActions")->CreateInstance("KVTest." + className),
                                      *cache);
}

// A property store with the values given as text, of the variants' types.
IPropertyStorePtr Store(const std::vector<std::pair<std::string, Variant>>& values)
{
  const IPropertyStorePtr store = CoPropertyStoreImpl::Create();
  // The builder is a second interface of the same store, so what is added through it shows up in
  // the store returned.
  const auto builder = Supports<IPropertyStoreBuilder>(store);
  // The variant's type decides the property's type: Variant(true) gives a Boolean, Variant(0) an
  // integer, and whatever is neither becomes a string property.
  for (const auto& [name, value] : values)
    builder->AddProperty(name,
                         value.VarType() == Platform::varBoolean     ? TPropertyValueType::pvBoolean
                           : value.VarType() == Platform::varInteger ? TPropertyValueType::pvInteger
                                                                     : TPropertyValueType::pvString,
                         value);
  return store;
}

// Returns the pointer it was given with its type unchanged, so a caller can still use members
// specific to that context, such as GetErrorCount on a validation context.
template <class C>
std::shared_ptr<C> Filled(std::shared_ptr<C> context, const IPropertyStorePtr& store)
{
  // Only the property store is supplied; the other four arguments stay null, so a test class used
  // here must manage with properties alone.
  Supports<ICustomActionContextBuilder>(context)->Initialize(nullptr, store, nullptr, nullptr, nullptr);
  return context;
}

// The name must be one that was passed to Store, because the property found is used without a
// check. Integers come back as text too, which is why a count is compared with "1" and "2".
std::string Value(const IPropertyStorePtr& store, const std::string& name)
{
  return store->ByName(name)->GetValueAsString();
}

} // namespace

TEST(ManagedActionObjectTest, AnswersExactlyTheInterfacesItsClassImplements)
{
  struct TCase
  {
    std::string ClassName;
    // The complete set: an interface not listed here must be refused, not merely left untested.
    std::vector<TManagedActionInterface> Expected;
  };
  using enum TManagedActionInterface;
  // "Plain" implements none of the interfaces, yet it must still be wrapped and report its class
  // name.
  const std::vector<TCase> cases{
    {"Standard", {CustomAction}},        {"Thrower", {CustomAction, DesignTime}},
    {"Program", {ExecuteAction}},        {"Lister", {IteratorAction, DesignTime, DesignTimeCleanup, RenameVariables}},
    {"Correspondent", {MailboxHandler}}, {"Plain", {}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.ClassName);
    const TManagedActionObjectPtr object = ManagedAction(test.ClassName);
    EXPECT_EQ(object->GetObject()->ClassName(), "KVTest." + test.ClassName);
    const auto expects = [&](TManagedActionInterface kind) {
      return std::ranges::find(test.Expected, kind) != test.Expected.end();
    };
    // Support is asked for in two ways that must agree, the interface query here and Implements
    // below. For "Thrower" the queries for CustomAction and DesignTime give a pointer and the
    // other five give null.
    EXPECT_EQ(Supports<ICustomAction>(object) != nullptr, expects(CustomAction));
    EXPECT_EQ(Supports<ICustomExecuteAction>(object) != nullptr, expects(ExecuteAction));
    EXPECT_EQ(Supports<ICustomIteratorAction>(object) != nullptr, expects(IteratorAction));
    EXPECT_EQ(Supports<ICustomActionDesignTime>(object) != nullptr, expects(DesignTime));
    EXPECT_EQ(Supports<ICustomActionDesignTimeCleanup>(object) != nullptr, expects(DesignTimeCleanup));
    EXPECT_EQ(Supports<ICustomActionRenameVariables>(object) != nullptr, expects(RenameVariables));
    EXPECT_EQ(Supports<ICustomActionMailboxHandler>(object) != nullptr, expects(MailboxHandler));
    for (const TManagedActionInterface kind :
         {CustomAction, ExecuteAction, IteratorAction, DesignTime, DesignTimeCleanup, RenameVariables, MailboxHandler})
      EXPECT_EQ(object->Implements(kind), expects(kind));
  }
}

TEST(ManagedActionObjectTest, AStandardObjectWorksOnTheContextsItIsHanded)
{
  const auto action = Supports<ICustomAction>(ManagedAction("Standard"));
  const IPropertyStorePtr store =
    Store({{"Text", Variant("hi")}, {"Answer", Variant(true)}, {"Echo", Variant("")}, {"Runs", Variant(0)}});
  const auto context = Filled(CoCustomActionExecuteContext::Create(), store);
  // Two runs on one object and one store: "Echo" is "hi!" both times, while "Runs" goes from 0 to
  // 1 to 2.
  for (int run = 1; run <= 2; ++run) {
    bool result = false;
    // The returned status and the result are separate answers: the status tells whether the call
    // worked, the result what the action decided. The result starts false, so true can only come
    // from the call.
    ASSERT_FALSE(action->Execute(context, result).Failed());
    EXPECT_TRUE(result);
    EXPECT_EQ(Value(store, "Echo"), "hi!");
    EXPECT_EQ(Value(store, "Runs"), std::to_string(run)) << "the object keeps its state between calls";
  }
  bool canTerminate = false;
  action->GetCanTerminate(canTerminate);
  EXPECT_TRUE(canTerminate);
  action->Terminate(context);
  EXPECT_EQ(Value(store, "Echo"), "terminated");

  // Emptying "Text" comes after the runs, which needed "hi", and gives validation exactly one
  // error to report.
  store->ByName("Text")->SetValueAsString("");
  const auto validation = Filled(CoCustomActionValidateContext::Create(), store);
  bool valid = true;
  action->Validate(validation, valid);
  EXPECT_FALSE(valid);
  // Stops the test here when the count is wrong, since the lines below read the error at index 0.
  ASSERT_EQ(validation->GetErrorCount(), 1);
  EXPECT_EQ(validation->GetErrorCategory(0), "Text");
  EXPECT_EQ(validation->GetErrorMessage(0), "Text is empty");
}

TEST(ManagedActionObjectTest, AManagedFailureRaisesItsMessageSourceAndStackTrace)
{
  const auto thrower = Supports<ICustomAction>(ManagedAction("Thrower"));
  // An empty store is enough, as the failure expected here depends on no property.
  const auto context = Filled(CoCustomActionExecuteContext::Create(), Store({}));
  try {
    bool result = false;
    thrower->Execute(context, result);
    FAIL() << "no error";
  } catch (const ECLRException& error) {
    EXPECT_EQ(error.ManagedException().Message, "no way");
    EXPECT_EQ(error.Source(), "KVTestActions");
    // Only the method's name is searched for, because the rest of a stack trace varies with the
    // build and runtime.
    EXPECT_NE(error.StackTrace().find("KVTest.Thrower.Execute"), std::string::npos) << error.StackTrace();
  }
}

TEST(ManagedActionObjectTest, AProgramObjectChangesSwitchesAndCommandLineAndHearsOutputOnOtherThreads)
{
  const auto program = Supports<ICustomExecuteAction>(ManagedAction("Program"));
  const IPropertyStorePtr store = Store({{"Program", Variant("/bin/echo")},
                                         {"Words", Variant("one two")},
                                         {"Live", Variant(true)},
                                         {"Switches", Variant("")},
                                         {"Output", Variant("")},
                                         {"Result", Variant("")}});
  const auto context = Filled(CoCustomActionExecuteContext::Create(), store);
  std::string path;
  program->GetExecutablePath(context, path);
  EXPECT_EQ(path, "/bin/echo");

  const ICommandLineBuilderPtr commandLine = CoCommandLineBuilder::Create();
  bool ready = false;
  program->GetCommandLine(context, commandLine, ready);
  EXPECT_TRUE(ready);
  EXPECT_EQ(commandLine->GetAsString(), "one two");

  // The switches go in by reference, so the object can both read the presets and change them.
  // "TrueTrueTrue" below is three of them as .NET writes a Boolean.
  TProgramSwitches switches;
  program->BeforeExecute(context, commandLine, switches, ready);
  EXPECT_TRUE(switches.LiveCapture);
  EXPECT_TRUE(switches.RedirectStdErr);
  EXPECT_TRUE(switches.RedirectStdOut && switches.HideWindow && switches.WaitForCompletion);
  EXPECT_EQ(Value(store, "Switches"), "TrueTrueTrue") << "the object sees the preset switches";

  // The object was made on the test's thread but is called here from another. Both calls share one
  // thread, which fixes their order in "Output", and the join ensures both writes are done before
  // it is read.
  std::thread reader([&] {
    program->OnStdOut(context, "line 1");
    program->OnStdErr(context, "oops");
  });
  reader.join();
  EXPECT_EQ(Value(store, "Output"), "out:line 1|err:oops|");

  for (const auto& [exitCode, expected] : {std::pair{0, "success 0"}, std::pair{3, "failure 3"}}) {
    bool ok = false;
    program->OnInterpretResult(context, exitCode, ok);
    // Starts as the opposite of what is expected, so a call that leaves it alone fails the test.
    // Exit code 0 gives ok true and a start of false that OnSuccess must turn to true; exit code 3
    // starts true and OnFailure must clear it.
    bool result = !ok;
    ok ? program->OnSuccess(context, exitCode, result) : program->OnFailure(context, exitCode, result);
    EXPECT_EQ(result, exitCode == 0);
    EXPECT_EQ(Value(store, "Result"), expected);
  }
}

TEST(ManagedActionObjectTest, AnIteratorFillsTheItemsAndDesignTimeCallsReachTheObject)
{
  const TManagedActionObjectPtr object = ManagedAction("Lister");
  const IPropertyStorePtr store =
    Store({{"Items", Variant("a,b,c")}, {"Loaded", Variant("")}, {"Renamed", Variant("")}});
  const auto context = Filled(CoCustomActionExecuteContext::Create(), store);
  const auto iterator = Supports<ICustomIteratorAction>(object);
  const IStringsObjectPtr items = CoIteratorItemsImpl::Create();
  bool ok = false;
  // The list belongs to the caller and the object fills it: "a,b,c" becomes three items.
  iterator->OnInitialiseIterator(context, items, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(items->Count(), 3);
  std::string value;
  // Positions count from 1, so 2 gives "b".
  iterator->OnGetCurrentValue(context, items, 2, value);
  EXPECT_EQ(value, "b");

  const auto designContext = Filled(CoCustomActionDesignTimeContext::Create(), store);
  Supports<ICustomActionDesignTime>(object)->OnLoaded(designContext);
  EXPECT_EQ(Value(store, "Loaded"), "yes");
  const IStringsObjectPtr names = CoStringsImpl::Create();
  names->SetText("OLD=NEW\r\n");
  Supports<ICustomActionRenameVariables>(object)->OnRenameVariables(designContext, names);
  EXPECT_EQ(Value(store, "Renamed"), "OLD=NEW\r\n");
  // A value the object rejects shows that a managed exception also gets out of a design-time call,
  // which has no result to report it in.
  store->ByName("Items")->SetValueAsString("bad");
  EXPECT_THROW(Supports<ICustomActionDesignTime>(object)->OnPropertiesChanged(designContext), ECLRException);
}

TEST(ManagedActionObjectTest, TheObjectLetsGoOfWhatItIsHandedWhenTheCallReturns)
{
  const auto action = Supports<ICustomAction>(ManagedAction("Standard"));
  const IPropertyStorePtr store =
    Store({{"Text", Variant("hi")}, {"Answer", Variant(false)}, {"Echo", Variant("")}, {"Runs", Variant(0)}});
  auto context = Filled(CoCustomActionExecuteContext::Create(), store);
  // A weak pointer observes the context without keeping it alive.
  const std::weak_ptr<ICustomActionExecuteContext> watched = context;
  bool result = true;
  action->Execute(context, result);
  EXPECT_FALSE(result);
  // Drops the test's own reference while the action still lives. The context must end at once,
  // without a garbage collection being asked for, so a reference kept on the managed side would
  // show here.
  context.reset();
  EXPECT_TRUE(watched.expired());
}

TEST(ManagedActionObjectTest, AMailboxHandlerAnswersThroughTheMailboxItWasGiven)
{
  const auto handler = Supports<ICustomActionMailboxHandler>(ManagedAction("Correspondent"));
  const ICustomActionMailboxPtr mailbox = CoCustomActionMailbox::Create();
  handler->AttachMailbox(mailbox);
  const auto context = CoCustomActionMailboxContext::Create();
  // The context carries the same mailbox that was attached, so the answer arrives there by either
  // route.
  context->SetMailbox(mailbox);
  handler->DeliverMessage(std::make_shared<TZBCustomActionMessageImpl>("ping"), context);
  // The answer is expected as soon as DeliverMessage returns, with no waiting. The assertion also
  // keeps Receive from being called on an empty mailbox.
  ASSERT_EQ(mailbox->Count(), 1);
  const ICustomActionMessagePtr answer = mailbox->Receive();
  EXPECT_EQ(answer->Get_Name(), "ping");
  EXPECT_EQ(answer->Get_Params(), "ping seen");
  handler->DetachMailbox(mailbox);
}

TEST(ManagedActionObjectTest, InvokesPublicMethodsByNameWithOneArgument)
{
  const TManagedActionObjectPtr object = ManagedAction("Standard");
  // These methods are reached by name instead of through an action interface. The argument and the
  // return value cross as variants and keep their kind: text gives text, and the integer 21 gives
  // the integer 42.
  EXPECT_EQ(object->InvokeMethod("Shout", Variant("abc")).AsString(), "ABC");
  EXPECT_EQ(object->InvokeMethod("Twice", Variant(21)).AsInteger(), 42);
  // An unknown name raises the same exception type as a failure inside managed code.
  EXPECT_THROW(object->InvokeMethod("NoSuchMethod", Variant(1)), ECLRException);
}
