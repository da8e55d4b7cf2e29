#include "Core/Scripting/Python/Kavlo.Core.Scripting.Python.Library.h"

#include "Core/Scripting/Python/Kavlo.Core.Scripting.Python.Interpreter.h"

#include "Core/Actions/Kavlo.Core.Actions.ScriptEngines.h"

#include "Core/Scripting/Python/Kavlo.Core.Scripting.Python.Runtime.h"
#include "Core/Scripting/Python/Kavlo.Core.Scripting.Python.Startup.h"
#include "Core/Scripting/Python/Kavlo.Core.Scripting.Python.Values.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <strings.h>
#include <utility>

namespace Kavlo::Python {

namespace {

constexpr const char* InterruptedText = "Script execution interrupted.";
constexpr const char* OutOfMemoryText = "Out of memory";

// Raised in a run's thread to stop it; derives from BaseException so that
// "except Exception" in a script does not swallow it.
PyObject* InterruptType = nullptr;

// The line trace of an interrupted run: raises the interrupt again at each
// new line or call, until the run's code has unwound.
int RaiseInterruptAgain(PyObject* /*object*/, PyFrameObject* /*frame*/, int what, PyObject* /*argument*/)
{
  if (what != PyTrace_LINE && what != PyTrace_CALL)
    return 0;
  PyErr_SetNone(InterruptType);
  return -1;
}

// The output of the run on this thread.
thread_local IPythonOutput* CurrentOutput = nullptr;

// sys.stdout and sys.stderr: pass what is written to the current run.
struct TOutputStream
{
  PyObject_HEAD bool IsError;
};

PyObject* StreamWrite(PyObject* self, PyObject* text)
{
  if (!PyUnicode_Check(text)) {
    PyErr_SetString(PyExc_TypeError, "write() argument must be str");
    return nullptr;
  }
  if (CurrentOutput)
    CurrentOutput->WriteOutput(Utf8Of(text), reinterpret_cast<TOutputStream*>(self)->IsError);
  return PyLong_FromSsize_t(PyUnicode_GetLength(text));
}

PyObject* StreamFlush(PyObject*, PyObject*)
{
  Py_RETURN_NONE;
}

PyMethodDef StreamMethods[] = {
  {"write", &StreamWrite, METH_O, nullptr},
  {"flush", &StreamFlush, METH_NOARGS, nullptr},
  {nullptr, nullptr, 0, nullptr},
};

PyType_Slot StreamSlots[] = {
  {Py_tp_methods, StreamMethods},
  {0, nullptr},
};

PyType_Spec StreamSpec = {"kavlo.OutputStream", sizeof(TOutputStream), 0, Py_TPFLAGS_DEFAULT, StreamSlots};

bool InstallStream(PyTypeObject* type, const char* name, bool isError)
{
  TOutputStream* stream = PyObject_New(TOutputStream, type);
  if (!stream)
    return false;
  stream->IsError = isError;
  const bool installed = PySys_SetObject(name, reinterpret_cast<PyObject*>(stream)) == 0;
  Py_DECREF(stream);
  return installed;
}

// The breaks of the run on this thread, while a debugger listens.
thread_local const TPythonBreaks* CurrentBreaks = nullptr;

// Stops in the debugger at the frame's line, letting other threads run
// Python meanwhile.
void BreakAt(const TPythonBreaks& breaks, PyFrameObject* frame)
{
  PyCodeObject* code = PyFrame_GetCode(frame);
  const char* const section = PyUnicode_AsUTF8(code->co_filename);
  Py_DECREF(code);
  const int line = PyFrame_GetLineNumber(frame);
  if (!section) {
    PyErr_Clear();
    return;
  }
  const std::string name(section);
  Py_BEGIN_ALLOW_THREADS breaks.Break(name, line);
  Py_END_ALLOW_THREADS
}

// The trace function of a run with a debugger: line events of the
// breakpoint section's breakpoint lines break.
int TraceLine(PyObject*, PyFrameObject* frame, int what, PyObject*)
{
  const TPythonBreaks* const breaks = CurrentBreaks;
  if (what != PyTrace_LINE || !breaks)
    return 0;
  if (std::ranges::find(breaks->Lines, PyFrame_GetLineNumber(frame)) == breaks->Lines.end())
    return 0;
  PyCodeObject* code = PyFrame_GetCode(frame);
  const bool inSection = PyUnicode_CompareWithASCIIString(code->co_filename, breaks->Section.c_str()) == 0;
  Py_DECREF(code);
  if (inSection)
    BreakAt(*breaks, frame);
  return 0;
}

// sys.breakpointhook: breaks in the debugger when one listens, and does
// nothing otherwise (scripts have no console to debug on).
PyObject* BreakpointHook(PyObject*, PyObject*, PyObject*)
{
  if (const TPythonBreaks* const breaks = CurrentBreaks)
    if (PyFrameObject* frame = PyEval_GetFrame())
      BreakAt(*breaks, frame);
  Py_RETURN_NONE;
}

PyMethodDef BreakpointHookMethod = {"breakpointhook",
                                    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&BreakpointHook)),
                                    METH_VARARGS | METH_KEYWORDS, nullptr};

bool InstallBreakpointHook()
{
  PyObject* hook = PyCFunction_New(&BreakpointHookMethod, nullptr);
  const bool installed = hook && PySys_SetObject("breakpointhook", hook) == 0;
  Py_XDECREF(hook);
  return installed;
}

// Traces the run's lines while it has breaks; the thread's trace function
// is gone again after it.
class TTraceScope
{
public:
  explicit TTraceScope(const TPythonBreaks* breaks) : FOuter(CurrentBreaks)
  {
    CurrentBreaks = breaks;
    if (breaks)
      PyEval_SetTrace(&TraceLine, nullptr);
  }
  ~TTraceScope()
  {
    if (CurrentBreaks)
      PyEval_SetTrace(nullptr, nullptr);
    CurrentBreaks = FOuter;
  }
  TTraceScope(const TTraceScope&) = delete;
  TTraceScope& operator=(const TTraceScope&) = delete;

private:
  const TPythonBreaks* const FOuter;
};

// Makes our types and streams; scripts read no input (input() ends at once).
bool SetUpInterpreter()
{
  auto* streamType = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&StreamSpec));
  InterruptType = PyErr_NewException("kavlo.ScriptInterrupted", PyExc_BaseException, nullptr);
  return streamType && InterruptType && InitValueTypes() && InstallStream(streamType, "stdout", false) &&
    InstallStream(streamType, "stderr", true) && InstallBreakpointHook() &&
    PyRun_SimpleString("import io, sys\nsys.stdin = io.StringIO()\n") == 0;
}

// Starts the interpreter on the opened library; why Python cannot run in
// this process, empty when it runs.
std::string StartOpenedInterpreter(const std::string& home)
{
  if (!Py_IsInitialized()) {
    try {
      StartIsolatedInterpreter(home);
    } catch (const std::exception& error) {
      return error.what();
    }
    PyEval_SaveThread();
  }
  const PyGILState_STATE gil = PyGILState_Ensure();
  std::string failure;
  if (!SetUpInterpreter()) {
    PyErr_Print();
    failure = "The Python interpreter could not be set up";
  }
  PyGILState_Release(gil);
  return failure;
}

// Guards the start. Until a library opens, each start reads the script
// option again and raises what is wrong with it; once one opened, the
// process keeps it and the start's outcome (StartFailure) for good.
std::mutex StartLock;
std::atomic<bool> StartEnded = false;
std::string StartFailure; // set before StartEnded

void StartInterpreter()
{
  if (!StartEnded.load(std::memory_order_acquire)) {
    const std::lock_guard lock(StartLock);
    if (!StartEnded.load(std::memory_order_relaxed)) {
      const TPythonRuntime runtime = ConfiguredPythonRuntime();
      OpenPythonLibrary(runtime.Library);
      StartFailure = StartOpenedInterpreter(runtime.Home);
      StartEnded.store(true, std::memory_order_release);
    }
  }
  if (!StartFailure.empty())
    throw std::runtime_error(StartFailure);
}

// Holds the interpreter lock on this thread and sends its output to a run.
class TRunScope
{
public:
  explicit TRunScope(IPythonOutput& output) : FGil(PyGILState_Ensure()), FOuterOutput(CurrentOutput)
  {
    CurrentOutput = &output;
  }
  ~TRunScope()
  {
    CurrentOutput = FOuterOutput;
    PyGILState_Release(FGil);
  }
  TRunScope(const TRunScope&) = delete;
  TRunScope& operator=(const TRunScope&) = delete;

private:
  const PyGILState_STATE FGil;
  IPythonOutput* const FOuterOutput;
};

// An owned reference, released at the end of its scope.
class TRef
{
public:
  explicit TRef(PyObject* object = nullptr) : FObject(object) {}
  ~TRef() { Py_XDECREF(FObject); }
  TRef(const TRef&) = delete;
  TRef& operator=(const TRef&) = delete;
  PyObject* get() const { return FObject; }
  PyObject** out() { return &FObject; }
  // Gives up the reference to the caller.
  PyObject* Release() { return std::exchange(FObject, nullptr); }
  explicit operator bool() const { return FObject != nullptr; }

private:
  PyObject* FObject;
};

std::string TextOf(PyObject* object)
{
  TRef text(object ? PyObject_Str(object) : nullptr);
  if (!text) {
    PyErr_Clear();
    return {};
  }
  return Utf8Of(text.get());
}

long IntAttribute(PyObject* object, const char* name)
{
  TRef value(PyObject_GetAttrString(object, name));
  const long number = value ? PyLong_AsLong(value.get()) : 0;
  PyErr_Clear();
  return number;
}

// The section and line of the innermost frame of the traceback that runs
// our code, or of a syntax error in it (with its column, from 1).
std::string ErrorLocation(PyObject* value, PyObject* traceback, const std::vector<TPythonSection>& sections)
{
  const auto located = [&](const std::string& fileName, long line) -> std::string {
    for (const TPythonSection& section : sections)
      if (section.LocationPrefix == fileName)
        return section.LocationPrefix + std::to_string(line);
    return {};
  };
  std::string location;
  if (value && PyErr_GivenExceptionMatches(value, PyExc_SyntaxError)) {
    TRef fileName(PyObject_GetAttrString(value, "filename"));
    location = located(TextOf(fileName.get()), IntAttribute(value, "lineno"));
    if (const long offset = IntAttribute(value, "offset"); offset > 0 && !location.empty())
      location += "\r\nChar : " + std::to_string(offset);
  }
  for (PyObject* entry = traceback; entry && entry != Py_None;) {
    TRef frame(PyObject_GetAttrString(entry, "tb_frame"));
    TRef code(frame ? PyObject_GetAttrString(frame.get(), "f_code") : nullptr);
    TRef fileName(code ? PyObject_GetAttrString(code.get(), "co_filename") : nullptr);
    if (std::string here = located(TextOf(fileName.get()), IntAttribute(entry, "tb_lineno")); !here.empty())
      location = std::move(here);
    TRef next(PyObject_GetAttrString(entry, "tb_next"));
    entry = next.get(); // the traceback holds the next entry alive
  }
  PyErr_Clear();
  return location;
}

// "Type: text" of an exception; a MemoryError, which says nothing more,
// says what it is.
std::string ExceptionText(PyObject* type, PyObject* value)
{
  const std::string typeName = type ? reinterpret_cast<PyTypeObject*>(type)->tp_name : "Error";
  // A syntax error's text names the file and line; its message alone does not.
  const bool syntaxError = value && PyErr_GivenExceptionMatches(value, PyExc_SyntaxError);
  const TRef syntaxMessage(syntaxError ? PyObject_GetAttrString(value, "msg") : nullptr);
  std::string text = TextOf(syntaxMessage ? syntaxMessage.get() : value);
  if (text.empty() && type && PyErr_GivenExceptionMatches(type, PyExc_MemoryError))
    text = OutOfMemoryText;
  return text.empty() ? typeName : typeName + ": " + text;
}

// The truth of the value of name in globals (TPythonJob::TruthName), none
// when the code deleted it or never set it; false with the Python error set
// when the value has no truth.
bool ReadTruth(PyObject* globals, const std::string& name, std::optional<bool>& truth)
{
  truth.reset();
  PyObject* const value = PyDict_GetItemString(globals, name.c_str());
  if (!value)
    return true;
  const char* const text = PyUnicode_Check(value) ? PyUnicode_AsUTF8(value) : nullptr;
  int answer = -1;
  if (text && strcasecmp(text, "true") == 0)
    answer = 1;
  else if (text && strcasecmp(text, "false") == 0)
    answer = 0;
  else
    answer = PyObject_IsTrue(value);
  if (answer < 0)
    return false;
  truth = answer != 0;
  return true;
}

// The exception being raised, normalized; the caller owns the references.
struct TFetchedError
{
  TFetchedError()
  {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    *Type.out() = type;
    *Value.out() = value;
    *Traceback.out() = traceback;
  }

  TRef Type, Value, Traceback;
};

// Moves the column of the syntax error being raised on the first line by
// delta (to no less than 1): the text compiled had more before it than the
// user wrote.
void ShiftSyntaxErrorColumn(long delta)
{
  if (!PyErr_ExceptionMatches(PyExc_SyntaxError))
    return;
  TFetchedError fetched;
  if (PyObject* value = fetched.Value.get(); value && IntAttribute(value, "lineno") == 1) {
    const TRef offset(PyLong_FromLong(std::max(IntAttribute(value, "offset") + delta, 1L)));
    if (!offset || PyObject_SetAttrString(value, "offset", offset.get()) != 0)
      PyErr_Clear();
  }
  PyErr_Restore(fetched.Type.Release(), fetched.Value.Release(), fetched.Traceback.Release());
}

// Runs empty code, so that an interrupt that came after the run's last
// instruction is raised and dropped now instead of hitting later code of
// this thread. (Clearing it with PyThreadState_SetAsyncExc would leave the
// interpreter's signal for it set: every later frame start would check it
// again, and a traced frame would loop on its first instruction.)
void TakePendingInterrupt(PyObject* globals)
{
  if (TRef code(Py_CompileString("pass", "<interrupt>", Py_file_input)); code)
    TRef(PyEval_EvalCode(code.get(), globals, globals));
  PyErr_Clear();
}

// The built-in names and the modules every Python script of the process
// shares, as they were before a script changed them: the first of the runs
// that overlap takes them, the last puts them back as it ends (a name a run
// added goes, one it replaced or deleted comes back; a module it replaced or
// removed comes back, one it imported stays, anything else it put among the
// modules goes). Used with the interpreter lock held, which guards it.
class TSharedNamesScope
{
public:
  TSharedNamesScope()
  {
    if (Runs++ > 0)
      return;
    Builtins = PyDict_Copy(PyEval_GetBuiltins());
    Modules = PyDict_Copy(PyImport_GetModuleDict());
    PyErr_Clear();
  }
  ~TSharedNamesScope()
  {
    // Still counted while it restores: a run that starts meanwhile (a
    // __del__ may let other threads run) keeps these for the last one.
    if (Runs == 1) {
      Restore(PyEval_GetBuiltins(), Builtins, [](PyObject*) { return false; });
      Restore(PyImport_GetModuleDict(), Modules, [](PyObject* value) { return PyModule_Check(value) != 0; });
      PyErr_Clear();
    }
    if (--Runs == 0) {
      Py_CLEAR(Builtins);
      Py_CLEAR(Modules);
    }
  }
  TSharedNamesScope(const TSharedNamesScope&) = delete;
  TSharedNamesScope& operator=(const TSharedNamesScope&) = delete;

private:
  // Puts back the entries of saved that current lost or has replaced, and
  // drops those it gained unless keepAdded says to keep the value.
  static void Restore(PyObject* current, PyObject* saved, bool (*keepAdded)(PyObject* value))
  {
    if (!current || !saved)
      return;
    TRef added(PyDict_Items(current));
    for (Py_ssize_t i = 0; added && i < PyList_GET_SIZE(added.get()); ++i) {
      PyObject* const item = PyList_GET_ITEM(added.get(), i);
      PyObject* const key = PyTuple_GET_ITEM(item, 0);
      if (PyDict_Contains(saved, key) == 0 && !keepAdded(PyTuple_GET_ITEM(item, 1)))
        PyDict_DelItem(current, key);
    }
    TRef items(PyDict_Items(saved));
    for (Py_ssize_t i = 0; items && i < PyList_GET_SIZE(items.get()); ++i) {
      PyObject* const item = PyList_GET_ITEM(items.get(), i);
      PyObject* const key = PyTuple_GET_ITEM(item, 0);
      PyObject* const value = PyTuple_GET_ITEM(item, 1);
      if (PyDict_GetItemWithError(current, key) != value)
        PyDict_SetItem(current, key, value);
    }
  }

  static inline int Runs = 0;
  static inline PyObject* Builtins = nullptr;
  static inline PyObject* Modules = nullptr;
};

} // namespace

bool InterpreterStarts()
{
  try {
    StartInterpreter();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool CheckSyntax(const std::string& text, TPythonSyntaxError& error)
{
  StartInterpreter();
  const PyGILState_STATE gil = PyGILState_Ensure();
  const bool compiled = TRef(Py_CompileString(text.c_str(), "<script>", Py_file_input)).get() != nullptr;
  if (!compiled) {
    const TFetchedError fetched;
    error.Message = ExceptionText(fetched.Type.get(), fetched.Value.get());
    if (PyObject* value = fetched.Value.get(); value && PyErr_GivenExceptionMatches(value, PyExc_SyntaxError)) {
      error.Line = static_cast<int>(IntAttribute(value, "lineno"));
      error.Column = std::max(static_cast<int>(IntAttribute(value, "offset")) - 1, 0);
    }
  }
  PyGILState_Release(gil);
  return compiled;
}

bool TPythonRun::Execute(TPythonJob& job)
{
  StartInterpreter();
  const TRunScope scope(FOutput);
  TRef globals(PyDict_New());
  if (!globals || PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins()) != 0 ||
      PyDict_SetItemString(globals.get(), "__name__", TRef(PyUnicode_FromString("__main__")).get()) != 0)
    throw std::runtime_error("The Python interpreter has no memory left");
  return RunSections(job, globals.get());
}

// False with job's error when a value could not be read back.
bool TPythonRun::ReadResults(TPythonJob& job, PyObject* globals)
{
  job.Results.clear();
  try {
    for (const auto& [name, value] : job.Names) {
      PyObject* left = PyDict_GetItemString(globals, name.c_str());
      job.Results.push_back(left ? FromPython(left) : value);
    }
    return true;
  } catch (const std::bad_alloc&) {
    job.ErrorMessage = std::string("MemoryError: ") + OutOfMemoryText;
    return false;
  }
}

bool TPythonRun::SetGlobals(const std::vector<std::pair<std::string, Platform::Variant>>& names, PyObject* globals)
{
  for (const auto& [name, value] : names) {
    TRef object(ToPython(value));
    if (!object || PyDict_SetItemString(globals, name.c_str(), object.get()) != 0)
      return false;
  }
  return true;
}

bool TPythonRun::RunSections(TPythonJob& job, PyObject* globals)
{
  bool succeeded = SetGlobals(job.SharedNames, globals) && SetGlobals(job.Names, globals);
  bool stoppedBefore = false;
  {
    std::lock_guard lock(FLock);
    FThreadID = PyThread_get_thread_ident();
    FThreadState = PyThreadState_Get();
    FRunning = true;
    // After the running flag: a stop asked after this reads it interrupts.
    stoppedBefore = TScriptStopScope::StopRequested();
    FInterrupted = stoppedBefore;
  }
  std::optional<TFetchedError> failure;
  bool resultsRead = true;
  {
    const TTraceScope trace(job.Breaks);
    const TSharedNamesScope shared;
    for (std::size_t i = 0; succeeded && !stoppedBefore && i < job.Sections.size(); ++i)
      succeeded = RunSection(job.Sections[i], globals);
    // Inside the run: a value's __bool__ is the script's code.
    if (succeeded && !stoppedBefore && !job.TruthName.empty())
      succeeded = ReadTruth(globals, job.TruthName, job.Truth);
    if (!succeeded)
      failure.emplace();
    else if (!stoppedBefore)
      succeeded = resultsRead = ReadResults(job, globals);
    // What the run leaves goes while it still runs, so that the __del__ of
    // its objects stops at an interrupt as the script does: the namespace
    // (whose functions refer to it, a cycle), and as the scope ends the
    // built-in names and modules it changed.
    PyDict_Clear(globals);
  }
  bool interrupted = false;
  bool tracing = false;
  {
    std::lock_guard lock(FLock);
    FRunning = false;
    interrupted = FInterrupted;
    tracing = std::exchange(FTracing, false);
  }
  // The trace that raised the interrupt again ends with the run.
  if (tracing)
    PyEval_SetTrace(nullptr, nullptr);
  if (succeeded && !interrupted)
    return true;
  if (!failure)
    failure.emplace();
  if (interrupted)
    TakePendingInterrupt(globals);
  else if (!resultsRead)
    return false; // job holds why
  const TFetchedError& fetched = *failure;
  PyObject* type = fetched.Type.get();
  if (interrupted || (type && PyErr_GivenExceptionMatches(type, InterruptType))) {
    job.ErrorMessage = InterruptedText;
    job.ErrorLocation.clear();
    return false;
  }
  job.ErrorMessage = ExceptionText(type, fetched.Value.get());
  job.ErrorLocation = ErrorLocation(fetched.Value.get(), fetched.Traceback.get(), job.Sections);
  return false;
}

bool TPythonRun::RunSection(const TPythonSection& section, PyObject* globals)
{
  const char* const fileName = section.LocationPrefix.c_str();
  if (section.ValueName.empty()) {
    TRef code(Py_CompileString(section.Text.c_str(), fileName, Py_file_input));
    return code && TRef(PyEval_EvalCode(code.get(), globals, globals));
  }
  // Compiling the assignment costs a quarter more than the expression
  // alone. A text that starts with a token (no blank line, comment or
  // indent) compiles as an expression only if it does as the assignment's
  // value, to the same code; any other text gets the assignment.
  const bool startsWithToken = !section.Text.empty() && !std::strchr(" \t\f\r\n#\\", section.Text.front());
  if (startsWithToken) {
    if (TRef expression(Py_CompileString(section.Text.c_str(), fileName, Py_eval_input)); expression) {
      TRef value(PyEval_EvalCode(expression.get(), globals, globals));
      return value && PyDict_SetItemString(globals, section.ValueName.c_str(), value.get()) == 0;
    }
    PyErr_Clear();
  }
  const std::string prefix = section.ValueName + " = ";
  TRef code(Py_CompileString((prefix + section.Text).c_str(), fileName, Py_file_input));
  if (!code) {
    ShiftSyntaxErrorColumn(-static_cast<long>(prefix.size()));
    return false;
  }
  return TRef(PyEval_EvalCode(code.get(), globals, globals)).get() != nullptr;
}

void TPythonRun::Interrupt()
{
  if (!FRunning)
    return;
  const PyGILState_STATE gil = PyGILState_Ensure();
  {
    std::lock_guard lock(FLock);
    if (FRunning) {
      FInterrupted = true;
      PyThreadState_SetAsyncExc(FThreadID, InterruptType);
      FTracing = _PyEval_SetTrace(FThreadState, RaiseInterruptAgain, nullptr) == 0 || FTracing;
    }
  }
  PyGILState_Release(gil);
}

} // namespace Kavlo::Python
