#include "Core/Kavlo.Core.ExpressionExpander.h"
#include "Core/Variables/Kavlo.Core.Variable.h"
#include "Core/Variables/Kavlo.Core.Variables.Namespace.h"
#include "Support/VariableNamespaces.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace Kavlo;

namespace {

IVariableNameSpacePtr NewNamespace(const std::string& name, TVariableScope scope, const IVariableNameSpacePtr& parent)
{
  Testing::RegisterVariableTypes();
  return Testing::NewNamespace(name, scope, parent);
}

// An action's local namespace under a project of twenty variables; the
// local namespace links to the project weakly, so both are kept.
struct TNamespaces
{
  IVariableNameSpacePtr Project;
  IVariableNameSpacePtr Local;
};

TNamespaces MakeNamespaces()
{
  const IVariableNameSpacePtr project = NewNamespace("Project", TVariableScope::vtProject, nullptr);
  for (int index = 0; index < 16; ++index)
    Testing::Add(project, "VAR" + std::to_string(index), TVariableType::btString, "value");
  Testing::Add(project, "OUTPUT_DIR", TVariableType::btString, "/var/tmp/build");
  Testing::Add(project, "VERSION", TVariableType::btString, "4.2.0-release");
  Testing::Add(project, "CONFIG", TVariableType::btString, "Release");
  Testing::Add(project, "PROJECTDIR", TVariableType::btString, "/home/build");
  return {project, NewNamespace("Local", TVariableScope::vtLocal, project)};
}

// A property text with a few references and one member function.
const std::string PropertyText =
  "--output \"%OUTPUT_DIR%/bin\" --version $(VERSION.SubString(1,5)) --config %CONFIG% $(PROJECTDIR)/src";
// A long command line with one reference.
const std::string LongText = "tool --jobs 4 --retries 2 --timeout 60 --log-level info --output \"%OUTPUT_DIR%/bin\" "
                             "--format zip --compress 9 --sign --notarize --verbose --keep-going";
// The same size of text as the property text, without any reference.
const std::string PlainText =
  "--output \"/var/tmp/build/bin\" --version 4.2.0-release --config Release --jobs 4 /home/build/src";

// Expansions per second.
void Expand(benchmark::State& state, const std::string& text)
{
  const TNamespaces namespaces = MakeNamespaces();
  for (auto _ : state)
    benchmark::DoNotOptimize(TExpressionExpander::ExpandExpression(nullptr, namespaces.Local, text, true));
  state.counters["expansions"] =
    benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ExpandPropertyText(benchmark::State& state)
{
  Expand(state, PropertyText);
}

void BM_ExpandPlainText(benchmark::State& state)
{
  Expand(state, PlainText);
}

void BM_ExpandLongText(benchmark::State& state)
{
  Expand(state, LongText);
}

BENCHMARK(BM_ExpandPropertyText);
// Four threads at once, each in namespaces of its own: shows what the
// threads contend for.
BENCHMARK(BM_ExpandPropertyText)->Threads(4)->UseRealTime();
BENCHMARK(BM_ExpandLongText);
BENCHMARK(BM_ExpandPlainText);

} // namespace
