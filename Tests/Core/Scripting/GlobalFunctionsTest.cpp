/*
 * Checks the functions that every script can call without naming an object. Most tests call them
 * straight on the wrapper the fixture holds; the later ones go by name through IDispatch, as a
 * script engine does, where a failure comes back as a result code instead of an exception.
 * Functions that need a host reach it through process-wide hooks, which a test sets and the
 * fixture's destructor clears. The interrupt and the action that receives messages are not
 * arguments either: a running-script scope supplies them, so it has to exist before the call that
 * relies on it.
 */
#include "Core/Actions/ActionTestSupport.h"
#include "Core/Actions/Kavlo.Core.Actions.RunningScript.h"
#include "Core/Process/Kavlo.Core.Process.Impl.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Data.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Registry.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Functions.h"
#include "Core/Scripting/Kavlo.Core.Scripting.GlobalFunctions.h"
#include "Core/Scripting/Kavlo.Core.Scripting.HostHooks.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Service.h"
#include "Platform/Kavlo.Platform.Event.h"
#include "ScriptingTestSupport.h"
#include "Support/Registrations.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Kavlo;
using namespace Kavlo::Platform;
using namespace Kavlo::Testing;
using namespace ScriptingTest;

namespace {

// An action whose messages a test reads.
class TLoggingAction : public TZBAction
{
public:
  static const TClassMeta& ClassMeta()
  {
    // The local static registers the class once, on the first call, and asks for the parent's meta
    // first so that the parent is registered before it.
    static const TClassMeta& meta = TClassBuilder<TLoggingAction>("TLoggingAction", &TZBAction::ClassMeta()).Register();
    return meta;
  }
};

// Registers the class during static initialization, without waiting for a test to use it; no code
// reads the reference.
[[maybe_unused]] const TClassMeta& DeclaredLoggingAction = TLoggingAction::ClassMeta();

class GlobalFunctionsTest : public ::testing::Test
{
protected:
  GlobalFunctionsTest()
  {
    // Each test builds a new fixture in the same process, so the registration has to accept an
    // interface that is already there.
    RegisterUnlessRegistered<IProcess>(&TZBProcess::RegisterTypes);
    RegisterUnlessRegistered<ICoreScriptingService>(&TCoreScriptingService::RegisterTypes);
  }
  // The hooks are shared by the whole process and hold lambdas that capture a test's locals by
  // reference. Clearing them here, which also happens after a failed assertion, keeps a later test
  // from calling into a finished one.
  ~GlobalFunctionsTest() override
  {
    MessageBoxMethod().Set(nullptr);
    SaveProjectFromScriptMethod().Set(nullptr);
    ZBGetClipBoardTextMethod().Set(nullptr);
    ZBCopyToClipBoardMethod().Set(nullptr);
  }

  // The message of the script error a call raised.
  static std::string ErrorOf(const std::function<void()>& call)
  {
    // Only the library's Exception is turned into text; another type passes through and fails the
    // test. A call that raises nothing yields "no error", which then differs visibly from the
    // expected message.
    try {
      call();
    } catch (const Exception& e) {
      return e.Message();
    }
    return "no error";
  }

  TGlobalScriptFunctionsWrapper Functions;
};

} // namespace

TEST_F(GlobalFunctionsTest, VersionPartsSplitAtTheDots)
{
  // Major and minor count only when a dot follows them: "7" has no major and "1.2" no minor, while
  // "1.2.3" does have release 3. Build is all that follows the third dot, so "1.2.3.4.5" gives
  // "4.5". Spaces are kept.
  const struct
  {
    const char* Text;
    const char* Major;
    const char* Minor;
    const char* Release;
    const char* Build;
  } cases[] = {{"1.2.3.4", "1", "2", "3", "4"},
               {"1.2.3", "1", "2", "3", ""},
               {"1.2", "1", "", "", ""},
               {"7", "", "", "", ""},
               {"1.2.3.4.5", "1", "2", "3", "4.5"},
               {" 1 .x..", " 1 ", "x", "", ""},
               {"", "", "", "", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(Functions.ExtractMajorVer(c.Text), c.Major) << c.Text;
    EXPECT_EQ(Functions.ExtractMinorVer(c.Text), c.Minor) << c.Text;
    EXPECT_EQ(Functions.ExtractReleaseVer(c.Text), c.Release) << c.Text;
    EXPECT_EQ(Functions.ExtractBuildVer(c.Text), c.Build) << c.Text;
  }
}

TEST_F(GlobalFunctionsTest, ScriptRunProcessGivesTheOutputAndFailsOnAnExitCode)
{
  // echo ends its lines with a bare line feed, but the result carries a carriage return and line
  // feed after each line, the last one included.
  EXPECT_EQ(Functions.ScriptRunProcess("/bin/sh", "-c 'echo one; echo \"two words\"'", true, true, ""),
            "one\r\ntwo words\r\n");
  // A nonzero exit code raises a script error when the call waits, so the output is not returned.
  EXPECT_EQ(ErrorOf([&] { Functions.ScriptRunProcess("/bin/sh", "-c 'exit 3'", true, true, ""); }),
            "Error running process, exit code: 3");
  EXPECT_EQ(Functions.RunProcess("/bin/sh", "-c 'exit 3'", true, false, ""), "") << "not waiting: no output, no check";

  TTempFolder folder;
  // The last argument is the program's working directory, which pwd prints back.
  EXPECT_EQ(Functions.ScriptRunProcess("/bin/pwd", "", true, true, folder.Path()), folder.Path() + "\r\n");
  // Quotes group words and are then removed, so '$HOME;' arrives as $HOME; and "a b" as one
  // argument. A shell would have expanded the variable and tried to run x.
  EXPECT_EQ(Functions.ScriptRunProcess("/bin/echo", "'$HOME;' `x` \"a b\"", true, true, ""), "$HOME; `x` a b\r\n")
    << "arguments reach the program as written, through no shell";
}

TEST_F(GlobalFunctionsTest, TheScriptsInterruptEndsAProgramItWaitsFor)
{
  TEvent interrupt(true, false);
  // ScriptRunProcess takes no event, so this scope is what ties the interrupt to the call below.
  // No action is needed, hence the null.
  const TRunningScriptScope scope(nullptr, &interrupt);
  // The delay lets the call begin waiting first. Were the interrupt ignored, sleep would end
  // normally after 60 seconds and the error would read "no error".
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    interrupt.SetEvent();
  });
  const std::string error = ErrorOf([&] { Functions.ScriptRunProcess("/bin/sleep", "60", true, true, ""); });
  // The thread uses the local event by reference and must end before it does; destroying a thread
  // that is still joinable would also terminate the process.
  stopper.join();
  // The script stops at the call, as at an interrupted sleep.
  EXPECT_EQ(error, "Script execution interrupted.");
}

TEST_F(GlobalFunctionsTest, FunctionsThatNeedTheHostAnswerWithoutIt)
{
  for (const auto& call :
       std::vector<std::function<void()>>{[&] { Functions.SaveProject(); }, [&] { Functions.GetClipBoardText(); },
                                          [&] { Functions.CopyToClipBoard("x"); }})
    EXPECT_EQ(ErrorOf(call), "This function is not available when running from the command line.");
  // Unlike the hooks cleared by the destructor, this one is installed at start-up and another test
  // relies on it. The saved value is put back below, and EXPECT rather than ASSERT makes sure a
  // mismatch does not skip that step.
  const TCreateFileReaderMethod installed = CreateFileReaderMethod().Get();
  CreateFileReaderMethod().Set(nullptr);
  EXPECT_EQ(ErrorOf([&] { Functions.CreateFileReader(); }),
            "CreateFileReader is not available: no file reader is installed");
  CreateFileReaderMethod().Set(installed);
  // Without a host this gives an empty string, not an error.
  EXPECT_EQ(Functions.BrowseForFile("a.txt", "*.txt", "Pick", "txt"), "");

  TActionFixture<TLoggingAction> run;
  run.Action->StartAction(run.Context);
  // From here on the running script belongs to this action, so texts that have no window to appear
  // in become its log messages.
  const TRunningScriptScope scope(run.Action, nullptr);
  EXPECT_EQ(Functions.MessageBox("Deploy now?", "Release", 4), 1) << "as if OK were pressed";
  Functions.alert(Variant(42));
  // An array has no string form; alert logs the conversion error as its text instead of raising
  // it.
  Functions.alert(Variant::Array(0, {Variant(1)}));
  const TStatusTag info = TStatusTag::Information;
  EXPECT_EQ(run.Messages(),
            (TMessages{{"Release: Deploy now?", info},
                       {"Quenvale: 42", info},
                       {"Quenvale: Error converting Variant value to string", info}}));
}

TEST_F(GlobalFunctionsTest, FunctionsThatNeedTheHostCallItsHooks)
{
  std::string shown;
  // Title and text are joined in the opposite order to the parameters, so swapped arguments would
  // show in the comparison.
  MessageBoxMethod().Set([&](const std::string& text, const std::string& title, std::int32_t style) {
    shown = title + "|" + text + "|" + std::to_string(style);
    return 8;
  });
  std::string clipboard;
  ZBCopyToClipBoardMethod().Set([&](const std::string& value) { clipboard = value; });
  // The added mark proves that the text came through this hook and was not remembered from the
  // copy.
  ZBGetClipBoardTextMethod().Set([&] { return clipboard + "!"; });
  int saved = 0;
  SaveProjectFromScriptMethod().Set([&] { ++saved; });

  // The hook's 8 reaches the script unchanged; 7 would be mrNO.
  EXPECT_EQ(Functions.MessageBox("Go?", "Q", 36), 8) << "mrCLOSE is not mrNO";
  EXPECT_EQ(shown, "Q|Go?|36");
  Functions.CopyToClipBoard("copied");
  EXPECT_EQ(Functions.GetClipBoardText(), "copied!");
  Functions.SaveProject();
  EXPECT_EQ(saved, 1);
}

TEST_F(GlobalFunctionsTest, PathsFilesAndStringLists)
{
  // A ".." removes the name before it. In "a/../../b" the first cancels a and the second has
  // nothing left to cancel, so it stays; directly under the root, as in "/../x", it is dropped.
  // Doubled and trailing slashes go too.
  const std::vector<std::pair<std::string, std::string>> canonical{
    {"/a/./b/../c", "/a/c"}, {"a/../../b", "../b"}, {"/../x", "/x"}, {"a//b/", "a/b"}};
  for (const auto& [path, expected] : canonical)
    EXPECT_EQ(Functions.CanonicalizePath(path), expected) << path;
  EXPECT_EQ(Functions.CanonicalizePathWithBase("/base/dir", "../x/./y"), "/base/x/y");
  // A path that starts at the root ignores the base.
  EXPECT_EQ(Functions.CanonicalizePathWithBase("/base", "/abs/../z"), "/z");

  TTempFolder folder;
  // The two lines end differently on purpose: both endings are recognized, and the final one does
  // not start a third, empty line.
  const std::string file = folder.Write("lines.txt", "first\r\nsecond\n");
  EXPECT_TRUE(Functions.FileExists(file));
  EXPECT_FALSE(Functions.FileExists(folder.Path()));
  const IDispatchPtr lines = Functions.FileToStringsObject(file);
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(Get(*lines, "Count").Result, Variant(2));
  // The index counts from zero, so 1 is the second line.
  EXPECT_EQ(Get(*lines, "Strings", {Variant(1)}).Result, Variant("second"));
  const IDispatchPtr reader = Functions.CreateFileReader();
  ASSERT_NE(reader, nullptr) << "start-up installs the file reader";
  CallMethod(*reader, "Open", {Variant(file)});
  EXPECT_EQ(CallMethod(*reader, "ReadLine").Result, Variant("first"));
  EXPECT_EQ(CallMethod(*reader, "ReadLine").Result, Variant("second"));
  EXPECT_EQ(Get(*reader, "EOF").Result, Variant(true));
  EXPECT_EQ(ErrorOf([&] { Functions.FileToStringsObject(folder.File("none.txt")); }),
            "File [" + folder.File("none.txt") + "] not found");

  const std::string ini = folder.File("settings.ini");
  // The file does not exist yet; setting a value creates it.
  Functions.SetValueInIniFile(ini, "Build", "Number", "12");
  EXPECT_EQ(Functions.GetValueFromIniFile(ini, "Build", "Number", "0"), "12");
  // A missing key gives the caller's default.
  EXPECT_EQ(Functions.GetValueFromIniFile(ini, "Build", "Missing", "0"), "0");
}

TEST_F(GlobalFunctionsTest, ScriptsCallTheGlobalFunctionsByName)
{
  const auto globals = std::dynamic_pointer_cast<IDispatch>(TGlobalScriptFunctionsWrapper::ClassMeta().Create());
  ASSERT_NE(globals, nullptr);
  // Names are matched without regard to case.
  EXPECT_EQ(CallMethod(*globals, "extractminorver", {Variant("4.5.6")}).Result, Variant("5"));
  const Variant secret =
    CallMethod(*globals, "_EncryptStringWithKey", {Variant(1), Variant("s3cret"), Variant("key")}).Result;
  EXPECT_NE(secret, Variant("s3cret"));
  EXPECT_EQ(CallMethod(*globals, "_DecryptStringWithKey", {Variant(1), secret, Variant("key")}).Result,
            Variant("s3cret"));
  EXPECT_EQ(
    CallMethod(*globals, "DecryptString", {CallMethod(*globals, "EncryptString", {Variant("x")}).Result}).Result,
    Variant("x"));
  // The exception does not cross IDispatch: the call returns DISP_E_EXCEPTION and the message
  // travels in the exception details.
  const TCall failed = CallMethod(*globals, "SaveProject");
  EXPECT_EQ(failed.Code, DISP_E_EXCEPTION);
  EXPECT_EQ(failed.Excep.Description, "This function is not available when running from the command line.");
  // The first argument selects a variant of which 1 is accepted above; 2 raises a script error.
  EXPECT_EQ(CallMethod(*globals, "_EncryptStringWithKey", {Variant(2), Variant("v"), Variant("k")}).Code,
            DISP_E_EXCEPTION);
}

TEST_F(GlobalFunctionsTest, RegistrationShowsActionMembersGlobalFunctionsAndConstants)
{
  // The second call is deliberate: registering again must not list the wrapper twice.
  RegisterScriptFunctions();
  RegisterScriptFunctions();
  EXPECT_EQ(std::ranges::count(TDispatchWrapperData::GlobalWrappers(), &TGlobalScriptFunctionsWrapper::ClassMeta()), 1);

  const auto constants = TDispatchWrapperData::Constants();
  // An unknown name gives Null, whose type matches none of the expected ones.
  const auto valueOf = [&](const std::string& name) {
    const auto found = std::ranges::find(constants, name, &decltype(constants)::value_type::first);
    return found == constants.end() ? Variant::Null() : found->second;
  };
  // Each constant has the smallest type that holds it: up to 255 a byte, 768 a word, and -1 a
  // signed short integer. Scripts can see the type, so it is checked along with the value.
  const struct
  {
    const char* Name;
    int Value;
    TVarType Type;
  } cases[] = {{"lfText", 2, varByte},
               {"mbRETRYCANCEL", 5, varByte},
               {"mbICONASTERISK", 64, varByte},
               {"mbDEFBUTTON1", 0, varByte},
               {"mbDEFBUTTON4", 768, varWord},
               {"mrCLOSE", 8, varByte},
               {"mrHELP", 9, varByte},
               {"mrNO", 7, varByte},
               {"btSelectedAndChilren", 3, varByte},
               {"ForAppending", 8, varByte},
               {"TristateTrue", -1, varShortInt},
               {"TristateUseDefault", 2, varByte},
               {"stDebug", 4, varByte},
               {"qtNone", 0, varByte},
               {"qtSingle", 1, varByte},
               {"qtDouble", 2, varByte},
               {"qtAutoSingle", 3, varByte},
               {"qtAutoDouble", 4, varByte}};
  for (const auto& c : cases) {
    EXPECT_EQ(valueOf(c.Name).VarType(), c.Type) << c.Name;
    EXPECT_EQ(valueOf(c.Name).AsInteger(), c.Value) << c.Name;
  }

  TActionFixture<TLoggingAction> run;
  const auto child = run.NewAction();
  child->SetParent(run.Action);
  run.Action->StartAction(run.Context);
  const IDispatchPtr script = TDispatchWrapperRegistry::GetDispatchWrapper(run.Action);
  CallMethod(*script, "SendLogMessage", {Variant("warned"), Variant(2)});
  CallMethod(*script, "Echo", {Variant("echoed")});
  EXPECT_EQ(run.Messages(), (TMessages{{"warned", TStatusTag::Warning}, {"echoed", TStatusTag::Information}}));
  // Text with nothing to expand comes back as it was.
  EXPECT_EQ(CallMethod(*script, "ExpandExpression", {Variant("plain")}).Result, Variant("plain"));
  const IDispatchPtr first = CallMethod(*script, "ChildActions", {Variant(0)}).Result.AsDispatch();
  ASSERT_NE(first, nullptr);
  // Compares the actions behind the wrappers, so the check does not depend on which wrapper object
  // a call hands out.
  EXPECT_EQ(TDispatchWrapperRegistry::ObjectFromVar(Variant(first)), child);
  EXPECT_EQ(TDispatchWrapperRegistry::ObjectFromVar(CallMethod(*first, "Parent").Result), run.Action);
  EXPECT_EQ(IDOf(*script, "SendMessageFromScript"), DISPID_UNKNOWN) << "only under its script name";
}
