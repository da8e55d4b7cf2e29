#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Support/ConditionBenchmark.h"

#include <benchmark/benchmark.h>

using namespace Kavlo;
using namespace Kavlo::Testing;

namespace {

constexpr const char* Condition = "ZBVariables.COUNT > 2 and 'abc'.find('b') == 1";

void BM_ConditionThroughTheEngine(benchmark::State& state)
{
  RunConditionThroughTheEngine(state, "Python", Condition);
}
BENCHMARK(BM_ConditionThroughTheEngine);

// The interpreter's own namespace for the peers: an object of a class of
// its own in place of the variables object. Starts the interpreter when no
// engine has yet.
class TPlainNamespace
{
public:
  TPlainNamespace()
  {
    if (!Py_IsInitialized()) {
      Py_InitializeEx(0);
      PyEval_SaveThread();
    }
    FGil = PyGILState_Ensure();
    FGlobals = PyDict_New();
    PyDict_SetItemString(FGlobals, "__builtins__", PyEval_GetBuiltins());
    PyObject* done =
      PyRun_String("class TVariables:\n    COUNT = 3\nZBVariables = TVariables()\n", Py_file_input, FGlobals, FGlobals);
    FReady = done != nullptr;
    Py_XDECREF(done);
  }
  ~TPlainNamespace()
  {
    Py_DECREF(FGlobals);
    PyGILState_Release(FGil);
  }
  TPlainNamespace(const TPlainNamespace&) = delete;
  TPlainNamespace& operator=(const TPlainNamespace&) = delete;

  bool Ready() const { return FReady; }
  PyObject* Globals() const { return FGlobals; }

private:
  PyGILState_STATE FGil;
  PyObject* FGlobals;
  bool FReady;
};

// Whether an evaluation gave True; takes the reference.
bool IsTrue(PyObject* value)
{
  const bool isTrue = value == Py_True;
  Py_XDECREF(value);
  return isTrue;
}

// The peer: the text run by the interpreter directly, compiled and
// evaluated each time as a condition's text is.
void BM_ConditionPlainRunString(benchmark::State& state)
{
  const TPlainNamespace python;
  if (!python.Ready())
    state.SkipWithError("the set-up failed");
  for (auto _ : state)
    if (!IsTrue(PyRun_String(Condition, Py_eval_input, python.Globals(), python.Globals())))
      state.SkipWithError("the condition failed");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConditionPlainRunString);

// The expression compiled once and evaluated each time: the interpreter's
// bare evaluation.
void BM_ConditionPlainEvalCode(benchmark::State& state)
{
  const TPlainNamespace python;
  PyObject* code = Py_CompileString(Condition, "<condition>", Py_eval_input);
  if (!python.Ready() || !code)
    state.SkipWithError("the set-up failed");
  for (auto _ : state)
    if (!IsTrue(PyEval_EvalCode(code, python.Globals(), python.Globals())))
      state.SkipWithError("the condition failed");
  Py_XDECREF(code);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConditionPlainEvalCode);

} // namespace
