#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Core/Scripting/Python/Kavlo.Core.Scripting.Python.Interpreter.h"

#include "Core/Scripting/Python/Kavlo.Core.Scripting.Python.Values.h"

#include <cstring>
#include <stdexcept>

namespace Kavlo::Python {

namespace {

constexpr const char* InterruptedText = "Script execution interrupted.";

// Raised in a run's thread to stop it; derives from BaseException so that
// "except Exception" in a script does not swallow it.
PyObject* InterruptType = nullptr;

// The output of the run on this thread.
thread_local IPythonOutput* CurrentOutput = nullptr;

// sys.stdout and sys.stderr: pass what is written to the current run.
struct TOutputStream
{
  PyObject_HEAD
  bool IsError;
};

PyObject* StreamWrite(PyObject* self, PyObject* text)
{
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(text, &size);
  if (!data)
    return nullptr;
  if (CurrentOutput)
    CurrentOutput->WriteOutput({data, static_cast<std::size_t>(size)},
                               reinterpret_cast<TOutputStream*>(self)->IsError);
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

// Makes our types and streams; scripts read no input (input() ends at once).
bool SetUpInterpreter()
{
  auto* streamType = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&StreamSpec));
  InterruptType = PyErr_NewException("kavlo.ScriptInterrupted", PyExc_BaseException, nullptr);
  return streamType && InterruptType && InitValueTypes() && InstallStream(streamType, "stdout", false) &&
         InstallStream(streamType, "stderr", true) &&
         PyRun_SimpleString("import io, sys\nsys.stdin = io.StringIO()\n") == 0;
}

void StartInterpreter()
{
  static std::once_flag started;
  static bool ready = false;
  std::call_once(started, [] {
    if (!Py_IsInitialized()) {
      Py_InitializeEx(0);  // leaves the process's signal handlers alone
      PyEval_SaveThread();
    }
    const PyGILState_STATE gil = PyGILState_Ensure();
    ready = SetUpInterpreter();
    if (!ready)
      PyErr_Print();
    PyGILState_Release(gil);
  });
  if (!ready)
    throw std::runtime_error("The Python interpreter could not be set up");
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
  explicit operator bool() const { return FObject != nullptr; }

private:
  PyObject* FObject;
};

std::string TextOf(PyObject* object)
{
  TRef text(object ? PyObject_Str(object) : nullptr);
  const char* data = text ? PyUnicode_AsUTF8(text.get()) : nullptr;
  if (!data) {
    PyErr_Clear();
    return {};
  }
  return data;
}

long IntAttribute(PyObject* object, const char* name)
{
  TRef value(PyObject_GetAttrString(object, name));
  const long number = value ? PyLong_AsLong(value.get()) : 0;
  PyErr_Clear();
  return number;
}

// The section and line of the innermost frame of the traceback that runs
// our code, or of a syntax error in it.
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
  }
  for (PyObject* entry = traceback; entry && entry != Py_None;) {
    TRef frame(PyObject_GetAttrString(entry, "tb_frame"));
    TRef code(frame ? PyObject_GetAttrString(frame.get(), "f_code") : nullptr);
    TRef fileName(code ? PyObject_GetAttrString(code.get(), "co_filename") : nullptr);
    if (std::string here = located(TextOf(fileName.get()), IntAttribute(entry, "tb_lineno")); !here.empty())
      location = std::move(here);
    TRef next(PyObject_GetAttrString(entry, "tb_next"));
    entry = next.get();  // the traceback holds the next entry alive
  }
  PyErr_Clear();
  return location;
}

} // namespace

bool TPythonRun::Execute(TPythonJob& job)
{
  StartInterpreter();
  const TRunScope scope(FOutput);
  TRef globals(PyDict_New());
  if (!globals || PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins()) != 0 ||
      PyDict_SetItemString(globals.get(), "__name__", TRef(PyUnicode_FromString("__main__")).get()) != 0)
    throw std::runtime_error("The Python interpreter has no memory left");
  const bool succeeded = RunSections(job, globals.get());
  if (succeeded) {
    job.Results.clear();
    for (const auto& [name, value] : job.Names) {
      PyObject* left = PyDict_GetItemString(globals.get(), name.c_str());
      job.Results.push_back(left ? FromPython(left) : value);
    }
  }
  // Functions of the script refer to the namespace: break the cycle now.
  PyDict_Clear(globals.get());
  return succeeded;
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
  {
    std::lock_guard lock(FLock);
    FThreadID = PyThread_get_thread_ident();
    FInterrupted = false;
    FRunning = true;
  }
  for (std::size_t i = 0; succeeded && i < job.Sections.size(); ++i)
    succeeded = RunSection(job.Sections[i], globals);
  bool interrupted = false;
  {
    std::lock_guard lock(FLock);
    FRunning = false;
    interrupted = FInterrupted;
  }
  // An interrupt that came after the code's last instruction must not hit
  // later code of this thread.
  PyThreadState_SetAsyncExc(FThreadID, nullptr);
  if (succeeded && !interrupted)
    return true;
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  const TRef ownedType(type), ownedValue(value), ownedTraceback(traceback);
  if (interrupted || (type && PyErr_GivenExceptionMatches(type, InterruptType))) {
    job.ErrorMessage = InterruptedText;
    job.ErrorLocation.clear();
    return false;
  }
  const std::string typeName = type ? reinterpret_cast<PyTypeObject*>(type)->tp_name : "Error";
  // A syntax error's text names the file and line; its message alone does not.
  const bool syntaxError = value && PyErr_GivenExceptionMatches(value, PyExc_SyntaxError);
  const TRef syntaxMessage(syntaxError ? PyObject_GetAttrString(value, "msg") : nullptr);
  const std::string text = TextOf(syntaxMessage ? syntaxMessage.get() : value);
  job.ErrorMessage = text.empty() ? typeName : typeName + ": " + text;
  job.ErrorLocation = ErrorLocation(value, traceback, job.Sections);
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
  const std::string statement = section.ValueName + " = " + section.Text;
  TRef code(Py_CompileString(statement.c_str(), fileName, Py_file_input));
  return code && TRef(PyEval_EvalCode(code.get(), globals, globals));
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
    }
  }
  PyGILState_Release(gil);
}

} // namespace Kavlo::Python
