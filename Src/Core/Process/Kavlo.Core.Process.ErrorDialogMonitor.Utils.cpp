/*
 * Reads the stat and io files and the task folders of /proc to tell whether a process tree did
 * anything between two looks. TTreeActivity::Changed sums the processor time and the I/O
 * operations of the given tree, compares each sum with the one it kept from the call before, and
 * then looks for threads waiting on I/O. A failure to open or parse comes back as false or an
 * empty list, so a process that ends between the listing and the read just drops out. The two
 * parsers work on text alone and open nothing.
 */
#include "Core/Process/Kavlo.Core.Process.ErrorDialogMonitor.Utils.h"

#include <charconv>
#include <dirent.h>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace Kavlo {

namespace {

// The whole of a small file of /proc; false when it cannot be read.
bool ReadProcFile(const std::string& fileName, std::string& text)
{
  std::ifstream file(fileName);
  if (!file)
    return false;
  std::ostringstream content;
  // An empty file puts no characters into content, so text ends up empty and the result is false,
  // as for a file that cannot be opened.
  content << file.rdbuf();
  text = content.str();
  return !text.empty();
}

// The fields of a stat file after the command name (ParseStatFields), which
// point into text.
bool ReadStatFields(const std::string& fileName, std::vector<std::string_view>& fields, std::string& text)
{
  // The fields are views into text, so text must outlive them, and the next read into the same
  // string makes them invalid.
  return ReadProcFile(fileName, text) && ParseStatFields(text, fields);
}

template <typename T>
bool ParseNumber(std::string_view text, T& value)
{
  // from_chars takes no leading blanks and reports a value too large for T; the test of end then
  // refuses trailing characters, so "12a" is no number.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Stat fields after the command name.
constexpr std::size_t StateField = 0;
constexpr std::size_t ParentField = 1;
// The proc(5) manual counts from 1 and starts with the identifier and the name, so its fields 14
// and 15 are 11 and 12 here.
constexpr std::size_t UserTimeField = 11;
constexpr std::size_t KernelTimeField = 12;

// The numeric entries of a /proc folder: processes, or a process's threads.
std::vector<pid_t> NumericEntries(const std::string& folder)
{
  std::vector<pid_t> entries;
  DIR* const directory = ::opendir(folder.c_str());
  if (!directory)
    return entries;
  while (const dirent* entry = ::readdir(directory)) {
    pid_t id = 0;
    // Entries such as "." or "self" fail to parse whole and are passed over.
    if (ParseNumber(std::string_view(entry->d_name), id))
      entries.push_back(id);
  }
  ::closedir(directory);
  return entries;
}

std::string ProcFolder(pid_t processID)
{
  return "/proc/" + std::to_string(processID);
}

// Whether the sum of the readable counts of the tree differs from the
// last, which it replaces; false when none can be read.
bool SumChanged(const std::vector<pid_t>& tree, bool (*read)(pid_t, std::uint64_t&), std::uint64_t& last)
{
  std::uint64_t sum = 0;
  bool readable = false;
  for (const pid_t process : tree) {
    std::uint64_t count = 0;
    if (read(process, count)) {
      sum += count;
      readable = true;
    }
  }
  // The last sum stays as it was, so the next readable look is compared with the last real
  // reading.
  if (!readable)
    return false;
  // Differing is enough, not only growing: with 130 kept, readings of 70 and 50 give 120, which
  // counts as a change and is kept.
  const bool changed = sum != last;
  last = sum;
  return changed;
}

bool IOPending(const std::vector<pid_t>& tree)
{
  for (const pid_t process : tree) {
    for (const pid_t thread : ProcessThreads(process)) {
      bool pending = false;
      if (GetThreadIOPendingFlag(process, thread, pending) && pending)
        return true;
    }
  }
  return false;
}

} // namespace

bool TTreeActivity::Changed(const std::vector<pid_t>& tree)
{
  // Both sums are taken before the || below; inside it, a change in the first would skip the
  // second, and its old sum would show as activity at a later call.
  const bool ran = SumChanged(tree, GetProcessTimes, FLastRuntime);
  const bool madeIO = SumChanged(tree, GetProcessIoCounters, FLastCounters);
  return ran || madeIO || IOPending(tree);
}

std::vector<pid_t> ProcessTree(pid_t processID)
{
  // One pass over /proc records each process under its parent; the tree is then gathered from this
  // map without reading /proc again.
  std::multimap<pid_t, pid_t> children;
  std::vector<std::string_view> fields;
  std::string text;
  for (const pid_t process : NumericEntries("/proc")) {
    pid_t parent = 0;
    if (ReadStatFields(ProcFolder(process) + "/stat", fields, text) && fields.size() > ParentField &&
        ParseNumber(fields[ParentField], parent))
      children.emplace(parent, process);
  }
  std::vector<pid_t> tree{processID};
  // The loop goes by index because tree grows while it is walked. If 10 has the children 11 and
  // 12, and 11 has 13, the result is 10, 11, 12, 13.
  for (std::size_t next = 0; next < tree.size(); ++next) {
    const auto [first, last] = children.equal_range(tree[next]);
    for (auto child = first; child != last; ++child)
      tree.push_back(child->second);
  }
  return tree;
}

std::vector<pid_t> ProcessThreads(pid_t processID)
{
  return NumericEntries(ProcFolder(processID) + "/task");
}

bool GetProcessTimes(pid_t processID, std::uint64_t& ticks)
{
  std::vector<std::string_view> fields;
  std::string text;
  std::uint64_t user = 0;
  std::uint64_t kernel = 0;
  // The size is tested before the fields are indexed, and ticks is written only when both numbers
  // parse.
  if (!ReadStatFields(ProcFolder(processID) + "/stat", fields, text) || fields.size() <= KernelTimeField ||
      !ParseNumber(fields[UserTimeField], user) || !ParseNumber(fields[KernelTimeField], kernel))
    return false;
  ticks = user + kernel;
  return true;
}

bool GetProcessIoCounters(pid_t processID, std::uint64_t& operations)
{
  std::string text;
  return ReadProcFile(ProcFolder(processID) + "/io", text) && ParseIoOperations(text, operations);
}

bool ParseStatFields(std::string_view text, std::vector<std::string_view>& fields)
{
  // The last parenthesis ends the name, since the name may hold some itself: "12 (a) b) S 1" gives
  // the fields S and 1.
  const std::size_t nameEnd = text.rfind(')');
  if (nameEnd == std::string_view::npos)
    return false;
  fields.clear();
  std::string_view rest = text.substr(nameEnd + 1);
  while (!rest.empty()) {
    const std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos)
      break;
    rest.remove_prefix(start);
    // After the last field find gives npos, which min turns into the rest's length. Only blanks
    // part fields, so a closing newline stays on the last one.
    const std::size_t end = std::min(rest.find(' '), rest.size());
    fields.push_back(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  return true;
}

bool ParseIoOperations(std::string_view text, std::uint64_t& operations)
{
  // Optionals tell a counter that is missing from one that reads 0.
  std::optional<std::uint64_t> reads;
  std::optional<std::uint64_t> writes;
  while (!text.empty()) {
    const std::size_t lineEnd = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, lineEnd);
    // Takes the newline off too, but no more than is left when the last line has none.
    text.remove_prefix(std::min(lineEnd + 1, text.size()));
    const std::size_t colon = line.find(": ");
    if (colon == std::string_view::npos)
      continue;
    const std::string_view name = line.substr(0, colon);
    // Lines with other names get no counter and are skipped; "syscr: 5" and "syscw: 3" together
    // give 8.
    std::optional<std::uint64_t>* const counter = name == "syscr" ? &reads : name == "syscw" ? &writes : nullptr;
    std::uint64_t count = 0;
    if (counter && ParseNumber(line.substr(colon + 2), count))
      *counter = count;
  }
  if (!reads || !writes)
    return false;
  operations = *reads + *writes;
  return true;
}

bool GetThreadIOPendingFlag(pid_t processID, pid_t threadID, bool& pending)
{
  std::vector<std::string_view> fields;
  std::string text;
  if (!ReadStatFields(ProcFolder(processID) + "/task/" + std::to_string(threadID) + "/stat", fields, text) ||
      fields.empty())
    return false;
  pending = fields[StateField] == "D";
  return true;
}

} // namespace Kavlo
