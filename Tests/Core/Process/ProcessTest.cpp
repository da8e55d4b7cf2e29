/*
 * Runs real child processes, mostly small shell scripts, and checks what TProcess reports about
 * them: output lines, exit codes, time-outs, environment, input and start errors. A test sets the
 * properties first and then calls Execute, with a TRecorder as callback if output matters, or
 * ExecuteToStrings, which fills a list. Execute blocks until the child ends unless told not to
 * wait or stopped early, so actions on a running child are started from the recorder's first
 * output batch. Tests about killing processes look up the pids in /proc afterwards.
 */
#include "Core/Process/Kavlo.Core.Process.ErrorDialogMonitor.h"
#include "Core/Process/Kavlo.Core.Process.Impl.h"
#include "Core/Process/Kavlo.Core.Process.Pipe.h"
#include "Core/Utils/System/Kavlo.Core.Utils.System.SysInfo.h"
#include "Platform/Kavlo.Platform.Encoding.h"
#include "Platform/Kavlo.Platform.Event.h"
#include "Platform/Kavlo.Platform.FileNames.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include "Support/Eventually.h"
#include "Support/ScopedEnvironment.h"
#include "Support/TempFolder.h"
#include "Support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace Kavlo;
using Kavlo::Testing::Eventually;

namespace {

const std::string Fixtures = Kavlo::Testing::FixturePath("Process/");

IProcessPtr NewShellProcess(const std::string& script, const std::string& params = {})
{
  // The comma expression registers the types and yields true; as a local static it runs once, on
  // the first call, and so before the first NewProcess.
  static const bool registered = (TZBProcess::RegisterTypes(), true);
  (void)registered;
  IProcessPtr process = TProcess::NewProcess();
  process->SetExecutable("/bin/sh");
  // The parameter text is split by shell quoting rules, and the script path goes in unquoted, so
  // the fixture folder's path must hold no blanks.
  process->SetParams(Fixtures + script + (params.empty() ? "" : " " + params));
  return process;
}

std::vector<std::string> Lines(const Platform::TStringList& list)
{
  std::vector<std::string> lines;
  for (int i = 0; i < list.Count(); ++i)
    lines.push_back(list.Strings(i));
  return lines;
}

// A process that is there and not a zombie.
bool IsAlive(pid_t pid)
{
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text))
    return false;
  // The line reads "pid (name) state ...", and the name may itself hold blanks and brackets.
  // Searching for the last ")" gets past it: in "42 (a) b) S 1" the state S stands two characters
  // after that bracket.
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z' && text[close + 2] != 'X';
}

pid_t ReadPid(const std::string& fileName)
{
  pid_t pid = 0;
  // The script writes the file at its own pace, so reading is retried until a positive number is
  // there. If none turns up the result stays 0.
  Eventually([&] {
    std::ifstream(fileName) >> pid;
    return pid > 0;
  });
  return pid;
}

// Records every batch; runs an action on the first batch of standard output.
class TRecorder : public IStdIOCallback
{
public:
  bool RequiresSync() override { return false; }
  void OnStdOutData(const IProcessPtr& process, const std::string& text) override
  {
    std::function<void(const IProcessPtr&)> action;
    {
      std::lock_guard lock(FLock);
      FOut.push_back(text);
      // Means something only after Expect: without it FExpected is null and the first batch turns
      // the flag false. Once false, it stays false.
      FSameProcess = FSameProcess && process.get() == FExpected;
      // Swapping empties the member under the lock, so the action runs for one batch only. It is
      // called after the lock is released, because it may write to the child or kill it, and a
      // callback arriving meanwhile must be able to take FLock.
      action.swap(FOnFirstOut);
    }
    if (action)
      action(process);
  }
  void OnStdErrData(const IProcessPtr&, const std::string& text) override
  {
    std::lock_guard lock(FLock);
    FErr.push_back(text);
  }

  // Expect and OnFirstOut set their fields without the lock, so they belong before Execute, when
  // no callbacks can arrive yet.
  void Expect(const IProcessPtr& process) { FExpected = process.get(); }
  void OnFirstOut(std::function<void(const IProcessPtr&)> action) { FOnFirstOut = std::move(action); }
  std::vector<std::string> Out()
  {
    std::lock_guard lock(FLock);
    return FOut;
  }
  std::vector<std::string> Err()
  {
    std::lock_guard lock(FLock);
    return FErr;
  }
  bool SameProcess() const { return FSameProcess; }

private:
  std::mutex FLock;
  std::vector<std::string> FOut;
  std::vector<std::string> FErr;
  IProcess* FExpected = nullptr;
  bool FSameProcess = true;
  std::function<void(const IProcessPtr&)> FOnFirstOut;
};

std::string MessageOf(const std::function<void()>& action)
{
  try {
    action();
  } catch (const Exception& e) {
    return e.Message();
  }
  // Returned if the action does not throw, so a comparison with an expected message fails with a
  // readable text.
  return "no error";
}

} // namespace

TEST(ProcessTest, CapturesOutputAndErrorLinesWithTheExitCode)
{
  const IProcessPtr process = NewShellProcess("mixed-output.sh", "3");
  Platform::TStringList output;
  EXPECT_EQ(process->ExecuteToStrings(output), 3u);
  EXPECT_EQ(process->GetExitCode(), 3u);
  EXPECT_FALSE(process->GetTimedOut());
  std::vector<std::string> lines = Lines(output);
  // Nothing fixes the order between lines from standard output and standard error, so they are
  // sorted before comparing. The second run below has a single stream and checks the true order.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"err1", "no line end", "out1", "out2"}));
  // ExecuteToStrings must not leave a callback of its own behind on the process.
  EXPECT_EQ(process->GetCallBack(), nullptr);

  // Without standard error redirected only the output is captured.
  process->SetRedirectStdErr(false);
  process->SetParams(Fixtures + "mixed-output.sh 0");
  output.Clear();
  EXPECT_EQ(process->ExecuteToStrings(output), 0u);
  EXPECT_EQ(Lines(output), (std::vector<std::string>{"out1", "out2", "no line end"}));
}

TEST(ProcessTest, ParametersFollowShellQuotingWithoutAShell)
{
  // The shell only runs the script and passes its arguments on untouched, so $HOME or * could be
  // expanded only while the parameter text is split. They must arrive literally, and '' must
  // arrive as an empty argument.
  const IProcessPtr process = NewShellProcess("show-args.sh", R"(a 'b c' "d\"e" $HOME * ';' '')");
  Platform::TStringList output;
  EXPECT_EQ(process->ExecuteToStrings(output), 0u);
  EXPECT_EQ(Lines(output), (std::vector<std::string>{"[a]", "[b c]", "[d\"e]", "[$HOME]", "[*]", "[;]", "[]"}));

  // A program given as a path relative to the start folder.
  process->SetExecutable("\"Process/show-args.sh\"");
  EXPECT_EQ(process->GetExecutable(), "Process/show-args.sh");
  process->SetStartDir(Kavlo::Testing::FixturePath());
  process->SetParams("x");
  output.Clear();
  EXPECT_EQ(process->ExecuteToStrings(output), 0u);
  EXPECT_EQ(Lines(output), (std::vector<std::string>{"[x]"}));
}

TEST(ProcessTest, OutputArrivesInBatchesOfAtMostEightLines)
{
  const IProcessPtr process = NewShellProcess("show-args.sh", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20");
  auto recorder = std::make_shared<TRecorder>();
  recorder->Expect(process);
  process->SetCallBack(recorder);
  EXPECT_EQ(process->Execute(), 0u);

  std::string joined;
  for (const std::string& batch : recorder->Out()) {
    // A batch carries no line end after its last line, so the count is the line feeds plus one:
    // eight lines hold seven.
    const auto lines = std::count(batch.begin(), batch.end(), '\n') + 1;
    EXPECT_LE(lines, 8) << batch;
    EXPECT_NE(batch.substr(batch.size() - 1), "\n");
    // Batches are joined with the CR LF that also separates lines within one, so the result does
    // not depend on where they were cut.
    joined += (joined.empty() ? "" : "\r\n") + batch;
  }
  std::string expected;
  for (int i = 1; i <= 20; ++i)
    expected += (i == 1 ? "" : "\r\n") + ("[" + std::to_string(i) + "]");
  EXPECT_EQ(joined, expected);
  EXPECT_TRUE(recorder->SameProcess());
  EXPECT_TRUE(recorder->Err().empty());
}

TEST(ProcessTest, StandardErrorGoesToItsOwnCallback)
{
  const IProcessPtr process = NewShellProcess("mixed-output.sh", "0");
  auto recorder = std::make_shared<TRecorder>();
  process->SetCallBack(recorder);
  EXPECT_EQ(process->Execute(), 0u);
  EXPECT_EQ(recorder->Err(), (std::vector<std::string>{"err1"}));
  std::string out;
  for (const std::string& batch : recorder->Out())
    out += batch + "|";
  // "no line end|" is 12 characters long. Only the tail is compared, as the number of batches
  // before it may vary.
  EXPECT_EQ(out.substr(out.size() - 12), "no line end|");
}

TEST(ProcessTest, CharacterSplitAcrossReadsArrivesWhole)
{
  const IProcessPtr process = NewShellProcess("wide-characters.sh");
  Platform::TStringList output;
  EXPECT_EQ(process->ExecuteToStrings(output), 0u);
  std::string expected = "a";
  // One byte for "a" and two for each of the 20,000 characters make 40,001 bytes. The leading "a"
  // puts every character at an odd offset, so a read that ends at an even offset cuts one in half.
  for (int i = 0; i < 20000; ++i)
    expected += "\xC3\xA9";
  ASSERT_EQ(output.Count(), 1);
  EXPECT_EQ(output.Strings(0), expected);
}

TEST(ProcessTest, AnEndlessLineArrivesInBoundedPiecesThatJoinBack)
{
  constexpr int Characters = 2500000; // 5 MB without a line break
  const IProcessPtr process = NewShellProcess("wide-characters.sh", std::to_string(Characters));
  Platform::TStringList output;
  EXPECT_EQ(process->ExecuteToStrings(output), 0u);
  std::string expected = "a";
  for (int i = 0; i < Characters; ++i)
    expected += "\xC3\xA9";
  std::string joined;
  std::size_t longest = 0;
  bool whole = true;
  // How many pieces come is left open; what counts is that none is too long, none ends inside a
  // character, and together they give the output back.
  for (int i = 0; i < output.Count(); ++i) {
    longest = std::max(longest, output.Strings(i).size());
    whole = whole && Platform::IsValidUtf8(output.Strings(i));
    joined += output.Strings(i);
  }
  EXPECT_LE(longest, TZBLineDecoder::MaxLineLength);
  EXPECT_TRUE(whole) << "a piece ends inside a character";
  EXPECT_TRUE(joined == expected) << "the pieces do not join back to the output";
}

TEST(ProcessTest, StandardInputTakesEveryByteWritten)
{
  const IProcessPtr process = NewShellProcess("echo-input.sh");
  process->SetRedirectStdIn(true);
  // Before the child runs there is nothing to write to, so the call answers false instead of
  // throwing; the same holds after the run, at the end of this test.
  EXPECT_FALSE(process->WriteLn("too early"));
  auto recorder = std::make_shared<TRecorder>();
  std::atomic<bool> written{false};
  recorder->OnFirstOut([&](const IProcessPtr& running) {
    // Runs on the first batch, when the child is known to be up. The 200,000 bytes exceed the
    // usual pipe capacity of 65,536, so they cannot all be placed in the pipe at once.
    written = running->WriteLn("hello") && running->WriteString(std::string(200000, 'z'));
  });
  process->SetCallBack(recorder);
  EXPECT_EQ(process->Execute(), 0u);
  EXPECT_TRUE(written);
  std::string out;
  for (const std::string& batch : recorder->Out())
    out += batch + "\r\n";
  EXPECT_EQ(out, "ready\r\ngot:hello\r\n200000\r\n");
  EXPECT_FALSE(process->WriteLn("too late"));
}

TEST(ProcessTest, InputFileBecomesStandardInput)
{
  const Testing::TTempFolder folder;
  folder.Write("input.txt", "line one\nline two\n");
  const IProcessPtr process = NewShellProcess("", "");
  // A bare name is looked up along the search path, and without arguments cat copies its standard
  // input to its output.
  process->SetExecutable("cat");
  process->SetParams("");
  process->SetStartDir(folder.Path());
  // The relative name is taken from the start folder, where the test has just put the file.
  process->SetInputFile("input.txt");
  Platform::TStringList output;
  EXPECT_EQ(process->ExecuteToStrings(output), 0u);
  EXPECT_EQ(Lines(output), (std::vector<std::string>{"line one", "line two"}));

  process->SetInputFile("missing.txt");
  EXPECT_EQ(MessageOf([&] { process->ExecuteToStrings(output); }), "IProcess - InputFile not found!");
}

TEST(ProcessTest, ErrorsNameTheirCase)
{
  const IProcessPtr process = NewShellProcess("show-args.sh");
  // An executable of blanks only counts as not set.
  for (const char* executable : {"", "   "}) {
    process->SetExecutable(executable);
    EXPECT_EQ(MessageOf([&] { process->Execute(); }), "IProcess - Executable property not set");
  }

  process->SetExecutable("/no/such/program");
  Platform::TStringList output;
  EXPECT_EQ(MessageOf([&] { process->ExecuteToStrings(output); }),
            "Failed to execute program. Error : No such file or directory");
  // A failed start throws, and it also leaves the system's error number as the exit code, so a
  // caller can still read the cause from the object.
  EXPECT_EQ(process->GetExitCode(), static_cast<std::uint32_t>(ENOENT));
  EXPECT_EQ(process->GetLastErrorText(), "No such file or directory");

  process->SetExecutable("/bin/sh");
  process->SetParams("'unclosed");
  // Only part of the message is looked for; "no error" from MessageOf does not contain it, so a
  // missing exception fails too.
  EXPECT_NE(MessageOf([&] { process->Execute(); }).find("never closed"), std::string::npos);
}

TEST(ProcessTest, AffinityIsCheckedBeforeTheProgramStarts)
{
  const std::uint64_t machine = TSystemUtils::GetSystemProcessorAffinity();
  ASSERT_NE(machine, 0u);
  const Testing::TTempFolder folder;
  const std::string marker = folder.File("started");
  const IProcessPtr process = NewShellProcess("");
  // With -c, the shell takes the first argument after the script as $0. The marker file therefore
  // appears only if the program really ran.
  process->SetParams("-c 'echo > \"$0\"' " + marker);

  std::uint32_t missing = 0;
  // Looks for the highest of the CPUs 0 to 31 that this machine lacks. With CPUs 0 to 3 the mask
  // is 15 and missing becomes 1 << 31, or 2147483648; with all 32 present it stays 0 and the
  // refusal part is skipped.
  for (int cpu = 31; cpu >= 0 && missing == 0; --cpu) {
    if (!(machine & (std::uint64_t(1) << cpu)))
      missing = 1u << cpu;
  }
  if (missing != 0) {
    // Adding CPU 0 makes a mask that can be partly valid, here 2147483649 in that example. One
    // missing CPU is enough for a refusal.
    process->SetProcessorAffinity(missing | 1u);
    EXPECT_EQ(MessageOf([&] { process->Execute(); }),
              "Process affinity mask " + std::to_string(missing | 1u) + " is not valid on this system.");
    EXPECT_FALSE(std::ifstream(marker).good());
  }

  std::uint32_t first = 1;
  // Finds the lowest CPU in the mask: with a mask of 12 (binary 1100), first goes 1, 2, 4 and
  // stops.
  while (!(machine & first))
    first <<= 1;
  process->SetProcessorAffinity(first);
  process->SetThreadPriority(TZBExecuteThreadPriority::tpBelowNormal);
  EXPECT_EQ(process->Execute(), 0u);
  EXPECT_TRUE(std::ifstream(marker).good());
}

TEST(ProcessTest, TimeOutKillsTheWholeGroupUnlessToldOtherwise)
{
  const Testing::TTempFolder folder;
  const IProcessPtr process = NewShellProcess("family.sh", folder.File("grandchild"));
  auto recorder = std::make_shared<TRecorder>();
  process->SetCallBack(recorder);
  process->SetTimeout(300);
  // A run that is ended early gives the terminate return code, 1001 here, in place of the child's
  // own exit code.
  EXPECT_EQ(process->Execute(), 1001u);
  EXPECT_TRUE(process->GetTimedOut());
  EXPECT_EQ(process->GetTerminateReturnCode(), 1001u);
  const pid_t grandchild = ReadPid(folder.File("grandchild"));
  ASSERT_GT(grandchild, 0);
  // The grandchild is not this process's own child, so the test cannot wait for it directly and
  // has to poll. The child itself must already be gone when Execute returns, so it is checked
  // without polling.
  EXPECT_TRUE(Eventually([&] { return !IsAlive(grandchild); }));
  EXPECT_FALSE(IsAlive(process->GetProcessID()));

  process->SetParams(Fixtures + "family.sh " + folder.File("second"));
  process->SetTerminateOnTimeout(false);
  // With termination off, the time-out only ends the waiting: Execute answers 259 and the child
  // goes on running.
  EXPECT_EQ(process->Execute(), 259u);
  EXPECT_TRUE(process->GetTimedOut());
  // The test has to end the child it left running. A negative pid sends the signal to a whole
  // process group, which works because the child leads a group with its own pid as the number.
  const pid_t child = process->GetProcessID();
  EXPECT_TRUE(IsAlive(child));
  ::kill(-child, SIGKILL);
  EXPECT_TRUE(Eventually([&] { return !IsAlive(child); }));
}

TEST(ProcessTest, TerminateEventKillsTheGroupWithoutATimeOut)
{
  const Testing::TTempFolder folder;
  const IProcessPtr process = NewShellProcess("family.sh", folder.File("grandchild"));
  Platform::TEvent terminate(true, false);
  // The process keeps a pointer to this event, as GetTerminateEvent shows below, so the event has
  // to live until Execute has returned.
  process->SetTerminateEvent(&terminate);
  // Far longer than the test should take, so only the event can be what ends the run.
  process->SetTimeout(600000);
  auto recorder = std::make_shared<TRecorder>();
  recorder->OnFirstOut([&](const IProcessPtr&) { terminate.SetEvent(); });
  process->SetCallBack(recorder);
  EXPECT_EQ(process->Execute(), 1001u);
  EXPECT_FALSE(process->GetTimedOut());
  EXPECT_EQ(recorder->Out(), (std::vector<std::string>{"started"}));
  const pid_t grandchild = ReadPid(folder.File("grandchild"));
  EXPECT_TRUE(Eventually([&] { return !IsAlive(grandchild); }));
  EXPECT_EQ(process->GetTerminateEvent(), &terminate);
}

TEST(ProcessTest, TerminateProcessTreeFromAnotherThreadEndsTheRun)
{
  const Testing::TTempFolder folder;
  const IProcessPtr process = NewShellProcess("family.sh", folder.File("grandchild"));
  auto recorder = std::make_shared<TRecorder>();
  // Called from the output callback while Execute is still waiting. The result is the same 1001 as
  // for a time-out, but GetTimedOut stays false, which is how a caller tells them apart.
  recorder->OnFirstOut([](const IProcessPtr& running) { running->TerminateProcessTree(); });
  process->SetCallBack(recorder);
  EXPECT_EQ(process->Execute(), 1001u);
  EXPECT_FALSE(process->GetTimedOut());
}

TEST(ProcessTest, WithoutWaitingReturns259AtOnce)
{
  const Testing::TTempFolder folder;
  const IProcessPtr process = NewShellProcess("family.sh", folder.File("grandchild"));
  auto recorder = std::make_shared<TRecorder>();
  process->SetCallBack(recorder);
  process->SetWaitForCompletion(false);
  process->SetUseDialogMonitor(true);
  // 259 stands for a child that is still running, the same value as after a time-out without
  // termination.
  EXPECT_EQ(process->Execute(), 259u);
  const pid_t child = process->GetProcessID();
  EXPECT_TRUE(IsAlive(child));
  const IZBDialogMonitorPtr monitor = process->GetErrorDialogMonitor();
  ASSERT_NE(monitor, nullptr);
  EXPECT_TRUE(monitor->GetRunning());
  ::kill(-child, SIGKILL);
  // Nobody stops the monitor here; it has to notice the child's end and finish by itself.
  EXPECT_TRUE(Eventually([&] { return !monitor->GetRunning(); }));
  EXPECT_EQ(monitor->GetDialogState(), TZBDialogState::dsNoDialog);
  EXPECT_EQ(monitor->GetDialogText(), "");
  EXPECT_TRUE(Eventually([&] { return !IsAlive(child); }));
  EXPECT_TRUE(recorder->Out().empty()); // no pipes without waiting
}

TEST(ProcessTest, EnvironmentLinesAndStartFolderReachTheChild)
{
  Testing::TScopedEnvironment environment;
  environment.Set("KV_KEPT", "kept");
  environment.Set("KV_DROPPED", "dropped");
  const Testing::TTempFolder folder;
  const std::string before = Platform::GetCurrentDir();
  const IProcessPtr process = NewShellProcess("environment.sh");
  process->SetStartDir(folder.Path());
  Platform::TStringList& lines = process->GetEnvironmentVariables();
  lines.Add("KV_NEW=two words");
  // Both this variable and HOME exist, so an empty value removes them; the script reports the
  // missing HOME as "HOME=unset".
  lines.Add("KV_DROPPED=");
  lines.Add("HOME=");
  Platform::TStringList output;
  EXPECT_EQ(process->ExecuteToStrings(output), 0u);
  EXPECT_EQ(Lines(output), (std::vector<std::string>{folder.Path(), "KV_KEPT=kept", "KV_NEW=two words", "HOME=unset"}));
  // The start folder must apply to the child alone and leave this process's current folder as it
  // was.
  EXPECT_EQ(Platform::GetCurrentDir(), before);

  // Without lines the child gets this process's environment; without a
  // start folder it starts in this process's folder.
  lines.Clear();
  process->SetStartDir("");
  output.Clear();
  EXPECT_EQ(process->ExecuteToStrings(output), 0u);
  // Stops the test if lines are missing, because the entries 0 and 1 are read next.
  ASSERT_GE(output.Count(), 3);
  EXPECT_EQ(output.Strings(0), before);
  EXPECT_EQ(process->GetStartDir(), before);
  // The variable is back, so the earlier removal touched only the child's copy and not this
  // process's environment.
  EXPECT_EQ(output.Strings(1), "KV_DROPPED=dropped");

  // Not inheriting, the lines are the child's whole environment: none
  // leave it empty.
  process->SetInheritEnvironment(false);
  process->SetStartDir(folder.Path());
  // Two rounds, one with a single line and one with none. Clearing the list must not bring back
  // inheritance, so "HOME=unset" is expected in both.
  for (const std::vector<std::string>& given : {std::vector<std::string>{"KV_ONLY=only"}, std::vector<std::string>{}}) {
    lines.Clear();
    for (const std::string& line : given)
      lines.Add(line);
    output.Clear();
    EXPECT_EQ(process->ExecuteToStrings(output), 0u);
    std::vector<std::string> expected{folder.Path()};
    expected.insert(expected.end(), given.begin(), given.end());
    expected.push_back("HOME=unset");
    EXPECT_EQ(Lines(output), expected);
  }
}

TEST(ProcessTest, RunAsAnotherUserNeverShowsTheCommandLine)
{
  // The same secret is placed in the parameters and in the account's password, so the search
  // further down covers a leak from either.
  const IProcessPtr process = NewShellProcess("show-args.sh", "--password=hunter2");
  process->SetImpersonateUser(true);
  process->SetImpersonateUserName("no-such-account-kv");
  process->SetImpersonateUserPassword("hunter2");
  Platform::TStringList output;
  const std::string message = MessageOf([&] { process->ExecuteToStrings(output); });
  // Only root can get as far as checking the account, so the expected text depends on who runs the
  // test. The root message names the program but leaves out its parameters.
  if (::geteuid() == 0)
    EXPECT_EQ(message,
              "Failed to execute program /bin/sh as user no-such-account-kv. Error : the account's "
              "password was not accepted (Authentication failure)");
  else
    EXPECT_EQ(message,
              "Failed to execute program as user. Only an engine running as root can start a program as "
              "another user.");
  EXPECT_EQ(message.find("hunter2"), std::string::npos);

  // This refusal is expected with or without root.
  process->SetImpersonateUserNetCredsOnly(true);
  EXPECT_EQ(MessageOf([&] { process->ExecuteToStrings(output); }),
            "Failed to execute program as user. Credentials for network access only have no counterpart on Linux.");
}

TEST(ProcessTest, SettersNormaliseTheirValues)
{
  const IProcessPtr process = NewShellProcess("show-args.sh");
  const std::pair<const char*, const char*> names[] = {
    {"CORP\\builder", "builder@CORP"}, {"builder", "builder"}, {"builder@CORP", "builder@CORP"}};
  for (const auto& [given, stored] : names) {
    process->SetImpersonateUserName(given);
    EXPECT_EQ(process->GetImpersonateUserName(), stored);
  }
  process->SetExecutable("'/opt/my tools/run'");
  EXPECT_EQ(process->GetExecutable(), "/opt/my tools/run");
  EXPECT_EQ(process->GetEncoding(), Platform::TEncoding::UTF8());
  process->SetEncoding(Platform::TEncoding::ANSI());
  // A null encoding is ignored, so the one set before remains.
  process->SetEncoding(nullptr);
  EXPECT_EQ(process->GetEncoding(), Platform::TEncoding::ANSI());
  EXPECT_GE(process->GetRefCount(), 1);
}

TEST(ProcessTest, OutputIsDecodedWithTheProcessEncoding)
{
  const IProcessPtr process = NewShellProcess("");
  // Inside double quotes a backslash before a digit is kept, so printf receives \351. That is
  // octal for the single byte E9, which is not valid UTF-8 by itself and needs the encoding set
  // below.
  process->SetParams(R"(-c "printf 'caf\351\n'")");
  process->SetEncoding(Platform::TEncoding::ANSI());
  Platform::TStringList output;
  EXPECT_EQ(process->ExecuteToStrings(output), 0u);
  EXPECT_EQ(Lines(output), (std::vector<std::string>{"caf\xC3\xA9"}));
}

TEST(ProcessTest, ASignalGivesItsShellExitCodeAndTheObjectRunsAgain)
{
  const IProcessPtr process = NewShellProcess("");
  process->SetParams("-c 'kill -9 $$'");
  Platform::TStringList output;
  // A child ended by a signal gives 128 plus the signal number, as in a shell: SIGKILL is 9, so
  // 137.
  EXPECT_EQ(process->ExecuteToStrings(output), 128u + SIGKILL);
  process->SetParams("-c 'exit 7'");
  EXPECT_EQ(process->Execute(), 7u); // no callback: no pipes
  EXPECT_FALSE(process->GetTimedOut());
}

TEST(ProcessTest, StreamsReachTheChildWhenTheEngineHasNoStandardInput)
{
  // With descriptor 0 closed, the next one opened gets that number, since the lowest free one is
  // used. A pipe end may then sit on a number the child needs for its own streams, and must not be
  // lost while they are put in place.
  const int saved = ::dup(STDIN_FILENO);
  ASSERT_GE(saved, 0);
  ::close(STDIN_FILENO);
  const IProcessPtr process = NewShellProcess("mixed-output.sh", "0");
  Platform::TStringList output;
  // The result is kept and checked later, so that standard input is restored before any check is
  // made.
  const std::uint32_t code = process->ExecuteToStrings(output);
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(output.Count(), 4);
}
