#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// Starting a program as another account: possible only while the engine
// runs as root. The account's password is checked through PAM; the child
// then runs with the account's user, group and supplementary groups.
namespace Kavlo {

struct TRunAsAccount
{
  std::string Name;
  uid_t Uid = 0;
  gid_t Gid = 0;
  std::vector<gid_t> Groups;
  std::string Home;
  std::string Shell;
};

// The PAM service whose rules check the password.
inline constexpr const char* RunAsPamService = "login";

// Whether this process may start programs as other accounts: it runs as root.
bool CanRunAsAnotherUser();

// The account once its password has been accepted. An unknown account and
// a wrong password raise the same Exception, "the account's password was
// not accepted (Authentication failure)", so no caller learns which
// accounts exist; an account that the right password cannot use (expired,
// locked) raises with PAM's reason. The password is never in a message.
TRunAsAccount CheckRunAsAccount(const std::string& userName, const std::string& password);

// What the child of a start as another account gets.
struct TRunAsStart
{
  std::string Program;                // a path (a bare name is looked up along $PATH first)
  std::vector<std::string> Arguments; // argv, the program's name first
  char* const* Environment = nullptr; // the envp vector
  std::string StartDir;
  int StdHandles[3] = {-1, -1, -1}; // descriptors for 0, 1 and 2; -1 keeps the engine's
};

// Forks and runs the program as the account, in a process group of its
// own. The process identifier; on failure (fork, the account switch or the
// program's start) the child is reaped and the errno returned through
// error, with 0 as result.
pid_t SpawnAsAccount(const TRunAsAccount& account, const TRunAsStart& start, int& error);

} // namespace Kavlo
