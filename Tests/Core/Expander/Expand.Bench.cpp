#include "Core/Ostrel/Kavlo.Core.Ostrel.ExpressionExpander.h"
#include "Core/Variables/Kavlo.Core.Variables.Namespace.h"
#include "Core/Variables/Kavlo.Core.Variables.Variable.h"
#include "Support/VariableNamespaces.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

using namespace Kavlo;

namespace {

IVariableNameSpacePtr NewNamespace(const std::string& name, TVariableScope scope, const IVariableNameSpacePtr& parent)
{
  Testing::RegisterVariableTypes();
  return Testing::NewNamespace(name, scope, parent);
}

// The project's variables: names and values.
const std::vector<std::pair<std::string, std::string>>& ProjectVariables()
{
  static const std::vector<std::pair<std::string, std::string>> variables = [] {
    std::vector<std::pair<std::string, std::string>> list;
    for (int index = 0; index < 16; ++index)
      list.emplace_back("VAR" + std::to_string(index), "value");
    list.emplace_back("OUTPUT_DIR", "/var/tmp/build");
    list.emplace_back("VERSION", "4.2.0-release");
    list.emplace_back("CONFIG", "Release");
    list.emplace_back("PROJECTDIR", "/home/build");
    list.emplace_back("OutDir", "/var/tmp/out");
    list.emplace_back("Name", "quenvale-tools");
    list.emplace_back("Version", "5.0.1");
    return list;
  }();
  return variables;
}

// An action's local namespace under a project of the variables above; the
// local namespace links to the project weakly, so both are kept.
struct TNamespaces
{
  IVariableNameSpacePtr Project;
  IVariableNameSpacePtr Local;
};

TNamespaces MakeNamespaces()
{
  const IVariableNameSpacePtr project = NewNamespace("Project", TVariableScope::vtProject, nullptr);
  for (const auto& [name, value] : ProjectVariables())
    Testing::Add(project, name, TVariableType::btString, value);
  return {project, NewNamespace("Local", TVariableScope::vtLocal, project)};
}

// A typical property text: both forms of reference and a member function.
const std::string TypicalText = "$(OutDir)/%Name%-%Version%.zip $(Name.ToUpper)";
// A property text with a few references and a member function with parameters.
const std::string PropertyText =
  "--output \"%OUTPUT_DIR%/bin\" --version $(VERSION.SubString(1,5)) --config %CONFIG% $(PROJECTDIR)/src";
// A long command line with one reference.
const std::string LongText = "tool --jobs 4 --retries 2 --timeout 60 --log-level info --output \"%OUTPUT_DIR%/bin\" "
                             "--format zip --compress 9 --sign --notarize --verbose --keep-going";
// The same size of text as the property text, without any reference.
const std::string PlainText =
  "--output \"/var/tmp/build/bin\" --version 4.2.0-release --config Release --jobs 4 /home/build/src";
// Twenty references of both forms, with text between them.
const std::string TwentyReferences = [] {
  std::string text;
  for (int index = 0; index < 20; ++index) {
    const std::string name = "VAR" + std::to_string(index % 16);
    text += index % 2 ? "$(" + name + ")" : "%" + name + "%";
    text += index % 4 == 3 ? " -o " : "/";
  }
  return text;
}();

// Expansions per second.
void Expand(benchmark::State& state, const std::string& text)
{
  const TNamespaces namespaces = MakeNamespaces();
  for (auto _ : state)
    benchmark::DoNotOptimize(TExpressionExpander::ExpandExpression(nullptr, namespaces.Local, text, true));
  state.counters["expansions"] =
    benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The floor: one scan of the text for "%NAME%" and "$(NAME...)", each name
// looked up in a hash table of the values, the text between copied. Members
// are not applied.
std::string ScanAndLookUp(std::string_view text, const std::unordered_map<std::string_view, std::string>& values)
{
  std::string out;
  out.reserve(text.size() + 64);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t next = text.find_first_of("%$", pos);
    if (next == std::string_view::npos)
      break;
    out.append(text, pos, next - pos);
    const bool dollar = text[next] == '$';
    if (dollar && (next + 1 >= text.size() || text[next + 1] != '(')) {
      out += '$';
      pos = next + 1;
      continue;
    }
    const std::size_t start = next + (dollar ? 2 : 1);
    const std::size_t end = text.find(dollar ? ')' : '%', start);
    if (end == std::string_view::npos) {
      pos = next;
      break;
    }
    const std::string_view reference = text.substr(start, end - start);
    const auto found = values.find(reference.substr(0, reference.find_first_of(".(")));
    if (found != values.end())
      out += found->second;
    pos = end + 1;
  }
  out.append(text, pos);
  return out;
}

void Floor(benchmark::State& state, const std::string& text)
{
  std::unordered_map<std::string_view, std::string> values;
  for (const auto& [name, value] : ProjectVariables())
    values.emplace(name, value);
  for (auto _ : state)
    benchmark::DoNotOptimize(ScanAndLookUp(text, values));
  state.counters["expansions"] =
    benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ExpandTypicalText(benchmark::State& state)
{
  Expand(state, TypicalText);
}

void BM_FloorTypicalText(benchmark::State& state)
{
  Floor(state, TypicalText);
}

void BM_ExpandTwentyReferences(benchmark::State& state)
{
  Expand(state, TwentyReferences);
}

void BM_FloorTwentyReferences(benchmark::State& state)
{
  Floor(state, TwentyReferences);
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

// A project of macros that each read the next: M0 = %M1%, ..., the last "end".
IVariableNameSpacePtr MacroChain(std::int64_t links)
{
  const IVariableNameSpacePtr project = NewNamespace("Project", TVariableScope::vtProject, nullptr);
  for (std::int64_t index = 0; index < links; ++index)
    Testing::Add(project, "M" + std::to_string(index), TVariableType::btString,
                 index + 1 < links ? "%M" + std::to_string(index + 1) + "%" : "end", true);
  return project;
}

// Reads of the chain's first macro, which evaluates every link.
void BM_ReadMacroChain(benchmark::State& state)
{
  const IVariableNameSpacePtr project = MacroChain(state.range(0));
  for (auto _ : state)
    benchmark::DoNotOptimize(TExpressionExpander::ExpandExpression(nullptr, project, "%M0%", true));
  state.counters["links"] =
    benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)), benchmark::Counter::kIsRate);
}

// The floor: each link's default looked up in a hash table and scanned for
// the next name, until the text without a reference.
void BM_FloorMacroChain(benchmark::State& state)
{
  std::unordered_map<std::string, std::string> defaults;
  for (std::int64_t index = 0; index < state.range(0); ++index)
    defaults.emplace("M" + std::to_string(index),
                     index + 1 < state.range(0) ? "%M" + std::to_string(index + 1) + "%" : "end");
  for (auto _ : state) {
    std::string text = "%M0%";
    while (text.front() == '%')
      text = defaults.find(text.substr(1, text.size() - 2))->second;
    benchmark::DoNotOptimize(text);
  }
  state.counters["links"] =
    benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ExpandTypicalText);
BENCHMARK(BM_FloorTypicalText);
BENCHMARK(BM_ExpandTwentyReferences);
BENCHMARK(BM_FloorTwentyReferences);
BENCHMARK(BM_ExpandPropertyText);
// Four threads at once, each in namespaces of its own: shows what the
// threads contend for.
BENCHMARK(BM_ExpandPropertyText)->Threads(4)->UseRealTime();
BENCHMARK(BM_ExpandLongText);
BENCHMARK(BM_ExpandPlainText);
// Two lengths ten times apart: the cost per link stays.
BENCHMARK(BM_ReadMacroChain)->Arg(10)->Arg(100);
BENCHMARK(BM_FloorMacroChain)->Arg(10)->Arg(100);

} // namespace
