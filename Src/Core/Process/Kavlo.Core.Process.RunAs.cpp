/*
 * Checks a name and password through PAM and starts programs under the account they belong to.
 * CheckRunAsAccount authenticates first, then copies the passwd entry and group list into a
 * TRunAsAccount, which SpawnAsAccount applies in a forked child. A close-on-exec pipe carries the
 * errno of a failed child step back, so the caller learns of it from the call itself and not from
 * an exit status. SpawnAsAccount does not test for root itself; CanRunAsAnotherUser answers that
 * beforehand.
 */
#include "Core/Process/Kavlo.Core.Process.RunAs.h"

#include "Platform/Kavlo.Platform.ChildProcess.h"
#include "Platform/Kavlo.Platform.Environment.h"
#include "Platform/Kavlo.Platform.Exception.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Kavlo {

namespace {

// Answers PAM's prompts: the password for hidden input, the account's name
// for visible input; informational messages get no answer.
int Conversation(int count, const pam_message** messages, pam_response** responses, void* data)
{
  const auto* credentials = static_cast<const std::pair<const std::string*, const std::string*>*>(data);
  // PAM takes over the array and its strings and releases them with free, hence calloc and strdup.
  // The zeroed entries leave resp null for messages that get no answer.
  auto* answers = static_cast<pam_response*>(std::calloc(static_cast<std::size_t>(count), sizeof(pam_response)));
  if (!answers)
    return PAM_BUF_ERR;
  for (int i = 0; i < count; ++i) {
    const char* answer = nullptr;
    if (messages[i]->msg_style == PAM_PROMPT_ECHO_OFF)
      answer = credentials->second->c_str();
    else if (messages[i]->msg_style == PAM_PROMPT_ECHO_ON)
      answer = credentials->first->c_str();
    if (answer && !(answers[i].resp = ::strdup(answer))) {
      for (int j = 0; j < i; ++j)
        std::free(answers[j].resp);
      std::free(answers);
      return PAM_BUF_ERR;
    }
  }
  *responses = answers;
  return PAM_SUCCESS;
}

// The one answer to a name and password that do not log in, whether the
// account is unknown or the password wrong: it never tells a caller which
// accounts exist.
[[noreturn]] void RefuseLogon()
{
  throw Exception("the account's password was not accepted (Authentication failure)");
}

// Refuses a name and password that PAM does not accept. Unknown accounts
// go through PAM too, so that they take the same path as wrong passwords.
void CheckPassword(const std::string& userName, const std::string& password)
{
  std::pair<const std::string*, const std::string*> credentials(&userName, &password);
  const pam_conv conversation{&Conversation, &credentials};
  pam_handle_t* handle = nullptr;
  int result = ::pam_start(RunAsPamService, userName.c_str(), &conversation, &handle);
  if (result != PAM_SUCCESS) {
    if (handle)
      ::pam_end(handle, result);
    throw Exception("the account's password was not accepted (PAM could not be started)");
  }
  result = ::pam_authenticate(handle, PAM_SILENT);
  if (result != PAM_SUCCESS) {
    ::pam_end(handle, result);
    RefuseLogon();
  }
  // The password was right: what keeps the account out may be told.
  result = ::pam_acct_mgmt(handle, PAM_SILENT);
  // Copied before pam_end, since the text may belong to the handle.
  const std::string reason = ::pam_strerror(handle, result);
  ::pam_end(handle, result);
  if (result != PAM_SUCCESS)
    throw Exception("the account's password was not accepted (" + reason + ")");
}

// The file the child runs: a name without "/" is looked up along $PATH.
std::string ResolveProgram(const std::string& program)
{
  if (program.find('/') != std::string::npos)
    return program;
  // The engine's own PATH is searched, not the one in the child's environment.
  std::string path = Platform::TEnvironment::GetVariable("PATH");
  if (path.empty())
    path = "/usr/local/bin:/usr/bin:/bin";
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = path.find(':', begin);
    // An empty entry stands for the current directory: "/usr/bin::/bin" gives "/usr/bin", "." and
    // "/bin" in turn.
    const std::string folder = path.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + program;
    struct stat info
    {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode))
      return candidate;
    if (end == std::string::npos)
      return program;
    begin = end + 1;
  }
}

[[noreturn]] void FailInChild(int reportHandle)
{
  // Saved first, because the write below may change errno. _exit then skips the exit handlers and
  // stream buffers copied from the parent.
  const int error = errno;
  while (::write(reportHandle, &error, sizeof error) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

} // namespace

bool CanRunAsAnotherUser()
{
  return ::geteuid() == 0;
}

TRunAsAccount CheckRunAsAccount(const std::string& userName, const std::string& password)
{
  // The strings that entry points to live in this buffer, so it has to last until they are copied
  // into account.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  CheckPassword(userName, password);
  if (::getpwnam_r(userName.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
    RefuseLogon();
  TRunAsAccount account;
  account.Name = found->pw_name;
  account.Uid = found->pw_uid;
  account.Gid = found->pw_gid;
  account.Home = found->pw_dir ? found->pw_dir : "";
  account.Shell = found->pw_shell ? found->pw_shell : "";
  int count = 64;
  account.Groups.resize(static_cast<std::size_t>(count));
  // When the array is too small, getgrouplist returns -1 and sets count to the number needed. With
  // 80 groups the first call fails, the array grows from 64 to 80 and the second call fills it;
  // with 3 groups the resize after the loop trims it to 3.
  while (::getgrouplist(account.Name.c_str(), account.Gid, account.Groups.data(), &count) < 0)
    account.Groups.resize(static_cast<std::size_t>(count));
  account.Groups.resize(static_cast<std::size_t>(count));
  return account;
}

pid_t SpawnAsAccount(const TRunAsAccount& account, const TRunAsStart& start, int& error)
{
  error = 0;
  // Everything the child needs is made before the fork: after it, only
  // system calls are safe.
  const std::string program = ResolveProgram(start.Program);
  std::vector<char*> argv;
  for (const std::string& argument : start.Arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  int report[2];
  // A successful execve closes the write end, so the parent reads end of file; a failed step
  // writes its errno there instead.
  if (::pipe2(report, O_CLOEXEC) != 0) {
    error = errno;
    return 0;
  }
  // All signals stay blocked across the fork so that no handler of the engine runs in the child
  // before the loop there has reset them. The parent restores its own mask afterwards.
  sigset_t allSignals;
  ::sigfillset(&allSignals);
  sigset_t previous;
  ::pthread_sigmask(SIG_SETMASK, &allSignals, &previous);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    for (int signal = 1; signal < NSIG; ++signal)
      ::signal(signal, SIG_DFL);
    // The signal mask survives execve, so the program would otherwise start with everything
    // blocked.
    sigset_t none;
    ::sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
    if (::setpgid(0, 0) != 0)
      FailInChild(report[1]);
    for (int target = 0; target < 3; ++target) {
      if (start.StdHandles[target] >= 0 && ::dup2(start.StdHandles[target], target) < 0)
        FailInChild(report[1]);
    }
    // The user is changed last: once setuid has given up root, the groups could no longer be set.
    if (::setgroups(account.Groups.size(), account.Groups.data()) != 0 || ::setgid(account.Gid) != 0 ||
        ::setuid(account.Uid) != 0)
      FailInChild(report[1]);
    // Done after the switch, so the account's own rights decide whether the folder can be entered.
    if (!start.StartDir.empty() && ::chdir(start.StartDir.c_str()) != 0)
      FailInChild(report[1]);
    ::execve(program.c_str(), argv.data(), start.Environment);
    FailInChild(report[1]);
  }
  if (pid < 0)
    error = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::close(report[1]);
  if (pid > 0) {
    int childError = 0;
    ssize_t count = 0;
    // Waits until the child has started the program or failed. The parent's copy of the write end
    // must be closed by now, or end of file would never come.
    while ((count = ::read(report[0], &childError, sizeof childError)) < 0 && errno == EINTR) {
    }
    if (count == static_cast<ssize_t>(sizeof childError)) {
      Platform::ReapChild(pid);
      error = childError;
    }
  }
  ::close(report[0]);
  return error == 0 ? pid : 0;
}

} // namespace Kavlo
