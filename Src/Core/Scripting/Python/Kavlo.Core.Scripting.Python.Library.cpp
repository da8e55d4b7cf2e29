/*
 * Binds the Python C API at run time, so that the engine links without the Python library and a
 * process can load the one it is given. Two macro lists name the functions and variables needed;
 * they are expanded again and again to make slots, jump stubs, pointers, lookups and assignments,
 * so an entry added to a list reaches all these places. A call to a listed function lands in a
 * stub that jumps through its slot. OpenPythonLibrary loads the file, finds the addresses, checks
 * the version, and only then fills the slots and sets Opened. Python calls must come after that.
 */
#include "Core/Scripting/Python/Kavlo.Core.Scripting.Python.Library.h"

#include "Platform/Kavlo.Platform.SharedLibrary.h"

#include <dlfcn.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#if !defined(__x86_64__)
#error "The Python library's stubs below are x86-64 code; add the jump of this processor."
#endif

// The library's functions the engine calls. A function missing here fails
// the engine's link as an undefined symbol.
#define KAVLO_PYTHON_FUNCTIONS(F)                                                                                      \
  F(PyBool_FromLong)                                                                                                   \
  F(PyCMethod_New)                                                                                                     \
  F(PyConfig_Clear)                                                                                                    \
  F(PyConfig_InitIsolatedConfig)                                                                                       \
  F(PyConfig_SetBytesString)                                                                                           \
  F(PyDict_Clear)                                                                                                      \
  F(PyDict_Contains)                                                                                                   \
  F(PyDict_Copy)                                                                                                       \
  F(PyDict_DelItem)                                                                                                    \
  F(PyDict_GetItemString)                                                                                              \
  F(PyDict_GetItemWithError)                                                                                           \
  F(PyDict_Items)                                                                                                      \
  F(PyDict_New)                                                                                                        \
  F(PyDict_SetItem)                                                                                                    \
  F(PyDict_SetItemString)                                                                                              \
  F(PyDict_Size)                                                                                                       \
  F(PyErr_Clear)                                                                                                       \
  F(PyErr_ExceptionMatches)                                                                                            \
  F(PyErr_Fetch)                                                                                                       \
  F(PyErr_Format)                                                                                                      \
  F(PyErr_GivenExceptionMatches)                                                                                       \
  F(PyErr_NewException)                                                                                                \
  F(PyErr_NoMemory)                                                                                                    \
  F(PyErr_NormalizeException)                                                                                          \
  F(PyErr_Occurred)                                                                                                    \
  F(PyErr_Print)                                                                                                       \
  F(PyErr_Restore)                                                                                                     \
  F(PyErr_SetNone)                                                                                                     \
  F(PyErr_SetString)                                                                                                   \
  F(PyEval_EvalCode)                                                                                                   \
  F(PyEval_GetBuiltins)                                                                                                \
  F(PyEval_GetFrame)                                                                                                   \
  F(PyEval_RestoreThread)                                                                                              \
  F(PyEval_SaveThread)                                                                                                 \
  F(PyEval_SetTrace)                                                                                                   \
  F(PyFloat_AsDouble)                                                                                                  \
  F(PyFloat_FromDouble)                                                                                                \
  F(PyFrame_GetCode)                                                                                                   \
  F(PyFrame_GetLineNumber)                                                                                             \
  F(PyImport_GetModuleDict)                                                                                            \
  F(PyGILState_Ensure)                                                                                                 \
  F(PyGILState_Release)                                                                                                \
  F(PyImport_ImportModule)                                                                                             \
  F(PyList_New)                                                                                                        \
  F(PyLong_AsDouble)                                                                                                   \
  F(PyLong_AsLong)                                                                                                     \
  F(PyLong_AsLongLongAndOverflow)                                                                                      \
  F(PyLong_FromLong)                                                                                                   \
  F(PyLong_FromLongLong)                                                                                               \
  F(PyLong_FromSsize_t)                                                                                                \
  F(PyLong_FromUnsignedLongLong)                                                                                       \
  F(PyObject_CallObject)                                                                                               \
  F(PyObject_GenericGetAttr)                                                                                           \
  F(PyObject_GetAttrString)                                                                                            \
  F(PyObject_IsInstance)                                                                                               \
  F(PyObject_IsTrue)                                                                                                   \
  F(PyObject_SetAttrString)                                                                                            \
  F(PyObject_Str)                                                                                                      \
  F(PyRun_SimpleStringFlags)                                                                                           \
  F(PySequence_GetItem)                                                                                                \
  F(PySequence_Size)                                                                                                   \
  F(PyStatus_Exception)                                                                                                \
  F(PySys_SetObject)                                                                                                   \
  F(PyThreadState_Get)                                                                                                 \
  F(PyThreadState_SetAsyncExc)                                                                                         \
  F(PyThread_get_thread_ident)                                                                                         \
  F(PyTuple_GetItem)                                                                                                   \
  F(PyTuple_Size)                                                                                                      \
  F(PyType_FromSpec)                                                                                                   \
  F(PyType_IsSubtype)                                                                                                  \
  F(PyUnicode_AsEncodedString)                                                                                         \
  F(PyUnicode_AsUTF8)                                                                                                  \
  F(PyUnicode_AsUTF8AndSize)                                                                                           \
  F(PyUnicode_CompareWithASCIIString)                                                                                  \
  F(PyUnicode_DecodeUTF8)                                                                                              \
  F(PyUnicode_FromString)                                                                                              \
  F(PyUnicode_GetLength)                                                                                               \
  F(Py_CompileStringExFlags)                                                                                           \
  F(Py_InitializeFromConfig)                                                                                           \
  F(Py_IsInitialized)                                                                                                  \
  F(_PyEval_SetTrace)                                                                                                  \
  F(_PyObject_New)                                                                                                     \
  F(_Py_Dealloc)

// The library's variables the engine reads, each through the pointer that
// the header's macro names.
#define KAVLO_PYTHON_VARIABLES(F)                                                                                      \
  F(PyBool_Type)                                                                                                       \
  F(PyFloat_Type)                                                                                                      \
  F(PyModule_Type)                                                                                                     \
  F(_Py_NoneStruct)                                                                                                    \
  F(_Py_TrueStruct)                                                                                                    \
  F(PyExc_AttributeError)                                                                                              \
  F(PyExc_BaseException)                                                                                               \
  F(PyExc_MemoryError)                                                                                                 \
  F(PyExc_RuntimeError)                                                                                                \
  F(PyExc_SyntaxError)                                                                                                 \
  F(PyExc_TypeError)

extern "C" {

// Where a stub jumps before the library is open: a fault of the engine.
[[noreturn]] __attribute__((visibility("hidden"))) void KavloPython_NotOpened()
{
  // Plain C output, because a Python exception cannot be raised here: PyErr_SetString and its kin
  // are stubs too and would jump straight back to this function.
  std::fputs("Python was called before its library was opened\n", stderr);
  // Returning is no option: a stub jumped here in place of a function with some other signature,
  // so the caller would go on with a result that nobody had set.
  std::abort();
}

// Each function's stub jumps through its slot; the names stay inside the
// engine's library, so the Python library's own calls never reach them.
#define KAVLO_PYTHON_SLOT(name)                                                                                        \
  __attribute__((visibility("hidden"), used)) void* KavloPython_Slot_##name =                                          \
    reinterpret_cast<void*>(&KavloPython_NotOpened);
// Defines one pointer per listed function, for example KavloPython_Slot_PyDict_New for PyDict_New.
// Starting at KavloPython_NotOpened, an early call ends with a message instead of a jump to
// address zero. The slots need C linkage because the assembly text of the stubs spells their plain
// names, and the used attribute because the compiler does not see that reference. A stub is a bare
// jump that leaves registers and stack as the caller set them, so one form fits all signatures,
// variadic PyErr_Format included.
KAVLO_PYTHON_FUNCTIONS(KAVLO_PYTHON_SLOT)
#undef KAVLO_PYTHON_SLOT

#define KAVLO_PYTHON_STUB(name)                                                                                        \
  asm(".pushsection .text\n.globl " #name "\n.hidden " #name "\n.type " #name ", @function\n" #name                    \
      ":\n\tjmp *KavloPython_Slot_" #name "(%rip)\n.size " #name ", .-" #name "\n.popsection\n");
KAVLO_PYTHON_FUNCTIONS(KAVLO_PYTHON_STUB)
#undef KAVLO_PYTHON_STUB

#define KAVLO_PYTHON_VARIABLE(name) decltype(KavloPython_##name) KavloPython_##name = nullptr;
KAVLO_PYTHON_VARIABLES(KAVLO_PYTHON_VARIABLE)
#undef KAVLO_PYTHON_VARIABLE
}

namespace Kavlo::Python {

namespace {

// Guards the open; the stubs' slots and the variables' pointers are set
// under it, once, before Opened says they may be used.
std::mutex OpenLock;
// Goes from false to true once and is never reset. It is atomic because OpenPythonLibrary() and
// PythonLibraryPath read it without taking OpenLock.
std::atomic<bool> Opened = false;

// Refuses a library of another Python version than the engine's headers
// (Py_GetVersion may be called before the interpreter starts): the layout
// of what the engine hands it would differ.
void CheckVersion(const Platform::TSharedLibrary& library)
{
  using TGetVersion = const char* (*)();
  // Called through the address just found, not through a stub: Py_GetVersion is not in the
  // function list, and the slots are still unfilled when this check runs. The text starts with the
  // version number and goes on with build details after a blank.
  const std::string version = reinterpret_cast<TGetVersion>(library.Find("Py_GetVersion"))();
  // Only major and minor count, such as "3.12"; libraries that differ just in the number after
  // these, say 3.12.1 and 3.12.7, both pass.
  const std::string engine = std::to_string(PY_MAJOR_VERSION) + "." + std::to_string(PY_MINOR_VERSION);
  // The prefix alone is not enough, since the minor number may have more digits. With engine
  // "3.1", version "3.12.4" starts with it, but the next character is the digit 2, so it is
  // another version; "3.1.5" goes on with a dot and matches. A version that ends right after the
  // prefix matches as well. The cast is needed because isdigit is undefined for negative char
  // values.
  const bool same = version.starts_with(engine) &&
    (version.size() == engine.size() || !std::isdigit(static_cast<unsigned char>(version[engine.size()])));
  // The message names just the part before the first blank: "3.11.4 (main, ...)" is shown as
  // "3.11.4". Without a blank, find gives npos and substr takes the whole text.
  if (!same)
    library.Unavailable("it is Python " + version.substr(0, version.find(' ')) + ", the engine is built for " + engine);
}

} // namespace

// The library name fixed when the engine was built. It stays the same whatever library is opened
// later; PythonLibraryPath tells which one is in use.
const char* EnginePythonLibrary()
{
  return KAVLO_PYTHON_LIBRARY;
}

// Opens the built-in default unless some library is already open; one opened earlier under another
// name is kept and counts as well.
void OpenPythonLibrary()
{
  // A quick way out without the lock. Two threads may both read false here and both go on; the
  // lock in the other overload lets them in one after the other, and the second finds Opened set
  // there.
  if (!Opened.load(std::memory_order_acquire))
    OpenPythonLibrary(KAVLO_PYTHON_LIBRARY);
}

// The first library that gets through all steps stays for the life of the process. A later call
// with another file name still loads that file and checks it, so what is wrong with it is
// reported, but the stubs keep pointing to the first. An exception from loading, finding or
// checking leaves the slots and Opened as they were, so the open can be tried again.
void OpenPythonLibrary(const std::string& fileName)
{
  // Held to the end of the function, so that loading, checking and filling the slots are one step
  // for other threads that open.
  const std::lock_guard lock(OpenLock);
  // Global: the interpreter's extension modules take its functions from the
  // process's scope.
  Platform::TSharedLibrary library("Python runtime", fileName, RTLD_NOW | RTLD_GLOBAL);
  // Every address is found before any is used.
#define KAVLO_PYTHON_FIND(name) void* const name##_Address = library.Find(#name);
  // Declares a local such as PyDict_New_Address for each entry; both lists share this scope, so a
  // name may stand in only one of them. The macro uses the name only with # and ##, which take it
  // unexpanded, so a header macro called PyBool_Type does not change the symbol looked up.
  KAVLO_PYTHON_FUNCTIONS(KAVLO_PYTHON_FIND)
  KAVLO_PYTHON_VARIABLES(KAVLO_PYTHON_FIND)
#undef KAVLO_PYTHON_FIND
  CheckVersion(library);
  // Tested only after the lookups and the version check, so that a second file is still examined.
  // Going on would redirect stubs that other threads may be jumping through, and split Python's
  // state between two libraries.
  if (Opened)
    return;
// Ordinary pointer writes, with no lock or atomic on the reading side: a stub just jumps. They are
// sound because they happen once, before Opened is published.
#define KAVLO_PYTHON_SET_SLOT(name) KavloPython_Slot_##name = name##_Address;
  // From here on nothing is looked up any more, so the slots cannot end up half from the library
  // and half at KavloPython_NotOpened because a symbol was absent.
  KAVLO_PYTHON_FUNCTIONS(KAVLO_PYTHON_SET_SLOT)
#undef KAVLO_PYTHON_SET_SLOT
#define KAVLO_PYTHON_SET_VARIABLE(name) KavloPython_##name = static_cast<decltype(KavloPython_##name)>(name##_Address);
  KAVLO_PYTHON_VARIABLES(KAVLO_PYTHON_SET_VARIABLE)
#undef KAVLO_PYTHON_SET_VARIABLE
  library.Keep();
  // Must stay last. The release pairs with the acquire loads elsewhere: a thread that reads true
  // also sees all slots and variable pointers filled. Set earlier, it would let a thread skip the
  // open and jump to KavloPython_NotOpened.
  Opened.store(true, std::memory_order_release);
}

// The file of the library in use, asked from the dynamic loader; the built-in name while none is
// open or when the loader cannot tell.
std::string PythonLibraryPath()
{
  // Zeroed, so that dli_fname is null unless dladdr sets it.
  Dl_info info{};
  // Opened has to be tested first. Before the open, the slot holds the address of
  // KavloPython_NotOpened, which lies in the engine's own binary, and dladdr would report that
  // file as the Python library. Afterwards the slot holds an address inside the library; any other
  // listed function would serve as well. dladdr returns 0 when it fails, unlike most C calls.
  if (!Opened.load(std::memory_order_acquire) || ::dladdr(KavloPython_Slot_Py_InitializeFromConfig, &info) == 0 ||
      !info.dli_fname)
    return KAVLO_PYTHON_LIBRARY;
  // The text belongs to the loader; the conversion to std::string gives the caller its own copy.
  return info.dli_fname;
}

} // namespace Kavlo::Python
