/*
 * Times three operations on variable namespaces: looking a name up through a chain of four
 * parents, reading one value through that chain, and resetting a namespace whose variables refer
 * to one another. Each benchmark builds its namespaces before the timed loop, so setup does not
 * count. They all come from the local NewNamespace, because its first call does the registration
 * that must be in place before variables are added.
 */
#include "VariablesTestSupport.h"

#include "Core/Variables/Kavlo.Core.Variables.AntiRecursion.h"
#include "Core/Variables/Kavlo.Core.Variables.Namespace.h"
#include "Core/Variables/Kavlo.Core.Variables.Variable.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace Kavlo;

namespace {

// A namespace from the service container; the first call registers the
// variable types with an expander that leaves values as they are.
IVariableNameSpacePtr NewNamespace(const std::string& name, TVariableScope scope, const IVariableNameSpacePtr& parent)
{
  // The lambda runs once, when control first reaches this static, so building a chain of four
  // namespaces registers once and not four times.
  static const bool registered = [] {
    Testing::RegisterVariableTypes();
    TVariableNamespace::SetExpressionExpander([](bool, const IVariableNameSpacePtr&, const IVariableAntiRecursionPtr&,
                                                 const std::string& value, bool) { return value; });
    return true;
  }();
  (void)registered;
  return VariablesTest::NewNamespace(name, scope, parent);
}

// Four namespaces of count variables each; the looked-up name lives in the
// outermost one. No level has the environment's scope, so nothing writes
// the process environment.
IVariableNameSpacePtr MakeChain(int count)
{
  IVariableNameSpacePtr outer;
  // Listed from the outermost level to the innermost, because each entry becomes the parent of the
  // next.
  const std::pair<const char*, TVariableScope> levels[] = {{"Environment", TVariableScope::vtSystem},
                                                           {"Application", TVariableScope::vtSystem},
                                                           {"Project", TVariableScope::vtProject},
                                                           {"Local", TVariableScope::vtLocal}};
  for (const auto& [name, scope] : levels) {
    // The namespace from the previous pass is the parent here; the first pass has none. After the
    // loop the variable holds "Local", the innermost level, which is what callers get.
    outer = NewNamespace(name, scope, outer);
    for (int i = 0; i < count; ++i)
      VariablesTest::Add(outer, std::string(name) + "_Variable" + std::to_string(i), TVariableType::btString, "value");
  }
  return outer;
}

void BM_ResolveThroughChain(benchmark::State& state)
{
  // The name looked up is in lower case while MakeChain adds "Environment_Variable1", so a hit
  // depends on matching without regard to case. Index 1 exists for both sizes, 10 and 1000.
  const IVariableNameSpacePtr local = MakeChain(static_cast<int>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(local->ResolveVariable("environment_variable1"));
}
BENCHMARK(BM_ResolveThroughChain)->Arg(10)->Arg(1000);

void BM_GetVariableValue(benchmark::State& state)
{
  // "Project_Variable7" sits one level above the namespace that is asked; with 100 variables a
  // level the indexes run from 0 to 99.
  const IVariableNameSpacePtr local = MakeChain(100);
  for (auto _ : state)
    benchmark::DoNotOptimize(local->GetVariableValue("Project_Variable7"));
}
BENCHMARK(BM_GetVariableValue);

void BM_ResetNamespace(benchmark::State& state)
{
  const IVariableNameSpacePtr nameSpace = NewNamespace("Project", TVariableScope::vtProject, nullptr);
  const int count = static_cast<int>(state.range(0));
  // Each value names the next variable and the last is plain text: with 100 variables, V0 is
  // "%V1%", V98 is "%V99%" and V99 is "end".
  for (int i = 0; i < count; ++i)
    VariablesTest::Add(nameSpace, "V" + std::to_string(i), TVariableType::btString,
                       i + 1 < count ? "%V" + std::to_string(i + 1) + "%" : "end");
  const TVariableExpanderFunc expander =
    std::dynamic_pointer_cast<TVariableNamespace>(nameSpace)->ExpandExpressionFunc();
  // Every pass gets a new anti-recursion object, so no state carries over from the pass before;
  // creating it is part of the measured time.
  for (auto _ : state)
    nameSpace->ResetVariables(expander, TVariableAntiRecursion::Create(), true, {}, true);
}
BENCHMARK(BM_ResetNamespace)->Arg(100)->Arg(2000);

} // namespace
