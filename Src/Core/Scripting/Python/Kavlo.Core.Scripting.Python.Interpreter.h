#pragma once

#include "Platform/Kavlo.Platform.Variant.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _object PyObject;
typedef struct _ts PyThreadState;

// Runs Python code on the interpreter embedded in the process. The
// interpreter starts on the first run (or check) with the runtime the
// PythonLibraryDir script option names at that time, and lives as long as
// the process with that runtime: a later change of the option takes effect
// in the next process. A start that fails before a library opens (a wrong
// option, a library that does not load) is tried again by the next run; one
// that fails after stays failed. Every run gets a fresh global namespace and
// holds the interpreter lock only while it runs, so runs on several threads
// interleave. The built-in names and modules a run changed are put back when
// it ends (when the last of the runs that overlap ends), and what it leaves
// (its namespace, with the __del__ of its objects) goes before its end, so
// an interrupt stops that code too. CheckSyntax and Execute raise why the interpreter cannot start.
namespace Kavlo::Python {

// Where a run's printed text goes; called on the run's thread.
class IPythonOutput
{
public:
  // isError: the text was written to the error stream.
  virtual void WriteOutput(std::string_view text, bool isError) = 0;

protected:
  ~IPythonOutput() = default;
};

// One piece of code of a run; a failure inside it is located as
// LocationPrefix followed by the line within the piece. With a ValueName,
// the piece runs as "ValueName = Text": a text that is an expression is
// compiled and evaluated as one.
struct TPythonSection
{
  std::string LocationPrefix;
  std::string Text;
  std::string ValueName;
};

// Where a run stops for a debugger: at the breakpoint lines of one section
// and at breakpoint() anywhere in the run's code. Break is called on the
// run's thread without the interpreter lock and returns when the run may go
// on; it gets the section's LocationPrefix and the line within it.
struct TPythonBreaks
{
  std::function<void(const std::string& section, int line)> Break;
  std::string Section; // LocationPrefix of the section BreakLines are in
  std::vector<int> Lines;
};

// What one run starts from and what it leaves.
struct TPythonJob
{
  // Global names every script sees (registered constants and objects);
  // Names hide them, and only Names are read back.
  std::vector<std::pair<std::string, Platform::Variant>> SharedNames;
  // Global names the code sees, with their values.
  std::vector<std::pair<std::string, Platform::Variant>> Names;
  // A name of Names whose truth is read back into Truth: Python's rules, but
  // for the texts "True" and "False" (any case), which keep their word;
  // empty for none.
  std::string TruthName;
  // Run in order in the same namespace.
  std::vector<TPythonSection> Sections;
  // Set only while a debugger listens: the run then traces its lines.
  const TPythonBreaks* Breaks = nullptr;
  // After a successful run, the values the code left in Names, in the same
  // order; a name the code deleted keeps its value.
  std::vector<Platform::Variant> Results;
  // After a successful run, the truth of TruthName's value; none when the
  // code left no such name.
  std::optional<bool> Truth;
  // After a failed run: the exception's type and text (or "Script execution
  // interrupted."), and where it was raised ("" when not in the code).
  std::string ErrorMessage;
  std::string ErrorLocation;
};

// Where compiling a text failed.
struct TPythonSyntaxError
{
  int Line = 0;   // 1-based
  int Column = 0; // 0-based
  std::string Message;
};

// Starts the interpreter unless it runs; false when it cannot (a run then
// raises why).
bool InterpreterStarts();

// Compiles the text without running it; false with the first error.
bool CheckSyntax(const std::string& text, TPythonSyntaxError& error);

// Runs one job at a time and stops it on request.
//
// Locks: the interpreter lock, then FLock (the run's thread takes FLock with
// the interpreter lock held, so Interrupt takes them in the same order).
class TPythonRun
{
public:
  explicit TPythonRun(IPythonOutput& output) : FOutput(output) {}

  // False when the code raised or was interrupted.
  bool Execute(TPythonJob& job);
  // Raises an exception in the running code, and again at each line it
  // reaches after that until the run ends, so that a handler that catches
  // the exception does not keep it running; nothing when none runs.
  // Callable from any thread. A run that starts while the thread's stop
  // scope asks to stop (TScriptStopScope) runs nothing and is interrupted.
  void Interrupt();
  bool IsRunning() const { return FRunning; }

private:
  bool RunSections(TPythonJob& job, PyObject* globals);
  // False when a value could not be given to Python.
  // False when a value of job's Names could not be read back.
  static bool ReadResults(TPythonJob& job, PyObject* globals);
  static bool SetGlobals(const std::vector<std::pair<std::string, Platform::Variant>>& names, PyObject* globals);
  // False when the section's code raised.
  static bool RunSection(const TPythonSection& section, PyObject* globals);

  IPythonOutput& FOutput;
  std::mutex FLock;
  std::atomic<bool> FRunning = false;
  bool FInterrupted = false;
  unsigned long FThreadID = 0;
  PyThreadState* FThreadState = nullptr;
  // The interrupt's line trace is set on the run's thread.
  bool FTracing = false;
};

} // namespace Kavlo::Python
