/*
 * Expands the references in a text to their current, default or password-masked values by lending
 * a bound engine to each call. The public entries differ in their namespace check, options and
 * mode, then meet in Run, which returns a text without references at once and otherwise binds
 * guard, resolver and engine for the length of the call. The one state that outlives a call is a
 * spare pipeline in each thread, taken at the start and offered back at the end. Two further
 * functions wrap the entries as callbacks through which variables expand their own values.
 */
#include "Core/Ostrel/Kavlo.Core.Ostrel.ExpressionExpander.h"

#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Root.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.ExpressionEngine.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Resolver.h"
#include "Core/Variables/Kavlo.Core.Variables.AntiRecursion.h"
#include "Core/Variables/Kavlo.Core.Variables.Namespace.h"

#include <memory>
#include <optional>

namespace Kavlo {

namespace {

// Current and Safe both read current values and differ only in the mask flag that Run derives;
// Defaults takes the other engine call.
enum class TExpansion { Current, Defaults, Safe };

void RequireNamespace(const IVariableNameSpacePtr& variableNamespace)
{
  if (!variableNamespace)
    throw Exception("Need a variable namespace");
}

// The guard, resolver and engine of an expansion. Each thread keeps one that
// nothing else holds for its next expansion without options: made anew they
// cost more than the expansion of a short property text. Unbound while kept.
struct TPipeline
{
  std::shared_ptr<TVariableAntiRecursion> Guard;
  std::shared_ptr<TOstrelResolver> Resolver;
  std::shared_ptr<TExpressionEngine> Engine;

  // Whether this pipeline may serve another expansion: no one else holds a
  // part of it (the engine holds the resolver) and its guard is empty.
  bool Reusable() const
  {
    // At rest the guard and the engine are each held by this struct alone, and the resolver twice,
    // here and in the engine. A higher count means something could still reach the part during a
    // later expansion.
    return Guard.use_count() == 1 && Guard->IsEmpty() && Resolver.use_count() == 2 && Engine.use_count() == 1;
  }
};

// A pipeline bound to one expansion: the thread's kept one when it has one
// and the expansion has no options, else a new one. Given back to the thread
// unbound when the expansion ends, if the thread has none by then. It
// expands under the caller's guard when given, under its own otherwise.
class TBoundPipeline
{
public:
  TBoundPipeline(const IExpressionEngineOptionsPtr& engineOptions, const IVariableNameSpacePtr& variableNamespace,
                 const IRootDescriptorPtr& root, bool mask, const IVariableAntiRecursionPtr& callersGuard)
    : FKeepable(!engineOptions)
  {
    if (FKeepable && Kept()) {
      FPipeline = std::move(*Kept());
      // Moving out of an optional leaves it engaged, so without this reset a nested expansion on
      // the thread would pick up the emptied pipeline.
      Kept().reset();
    } else {
      FPipeline.Guard = std::make_shared<TVariableAntiRecursion>();
      FPipeline.Resolver = std::make_shared<TOstrelResolver>(nullptr, nullptr, false);
      FPipeline.Engine =
        std::make_shared<TExpressionEngine>(engineOptions, FPipeline.Resolver, nullptr, nullptr, nullptr, false);
    }
    // Under a caller's guard a variable already being expanded further out is still recognised;
    // the pipeline's own guard then stays unused and empty.
    FGuard = callersGuard ? callersGuard : FPipeline.Guard;
    FPipeline.Resolver->Bind(variableNamespace, root, mask);
    FPipeline.Engine->Bind(variableNamespace, root, FGuard, mask);
  }

  ~TBoundPipeline()
  {
    // An engine made with options keeps them through Bind, so it must not serve a later call. The
    // slot can also be full already: an expansion nested in this one finds it empty, makes its own
    // pipeline and leaves that one there, and the outer pipeline is then destroyed.
    if (!FKeepable || Kept())
      return;
    // The own guard can have three holders here: FGuard, the engine and the pipeline. This reset
    // and the engine's unbinding must both precede the Reusable test, which wants one. Binding to
    // nullptr also keeps an idle pipeline from holding on to the namespace and root of a finished
    // call.
    FGuard.reset();
    FPipeline.Resolver->Bind(nullptr, nullptr, false);
    FPipeline.Engine->Bind(nullptr, nullptr, nullptr, false);
    if (FPipeline.Reusable())
      Kept() = std::move(FPipeline);
  }

  TBoundPipeline(const TBoundPipeline&) = delete;
  TBoundPipeline& operator=(const TBoundPipeline&) = delete;

  const IVariableAntiRecursionPtr& Guard() const { return FGuard; }
  TExpressionEngine& Engine() const { return *FPipeline.Engine; }

private:
  static std::optional<TPipeline>& Kept()
  {
    // One slot per thread, so taking and returning a pipeline needs no lock.
    thread_local std::optional<TPipeline> kept;
    return kept;
  }

  bool FKeepable;
  TPipeline FPipeline;
  IVariableAntiRecursionPtr FGuard;
};

std::string Run(TExpansion expansion, const IExpressionEngineOptionsPtr& engineOptions, const IInterfacePtr& project,
                const IVariableNameSpacePtr& variableNamespace, const std::string& expression, bool raiseExceptions,
                const IVariableAntiRecursionPtr& antiRecursion)
{
  // Tested before any pipeline or root descriptor is made: "abc" comes straight back, while "%A%"
  // goes on to the engine.
  if (!MayHoldReferences(expression))
    return expression;
  const bool mask = expansion == TExpansion::Safe;
  TBoundPipeline pipeline(engineOptions, variableNamespace, TRootDescriptorFactory::For_Runtime(project), mask,
                          antiRecursion);
  const IVariableAntiRecursionPtr& guard = pipeline.Guard();
  TExpressionEngine& engine = pipeline.Engine();
  // The result is complete before the pipeline's destructor unbinds the engine, so the guard and
  // engine references stay valid throughout the call.
  return expansion == TExpansion::Defaults ? engine.ExpandTextDefaults(expression, guard, raiseExceptions)
                                           : engine.ExpandText(expression, guard, raiseExceptions);
}

} // namespace

std::string TExpressionExpander::ExpandExpression(const IInterfacePtr& project,
                                                  const IVariableNameSpacePtr& variableNamespace,
                                                  const std::string& expression, bool raiseExceptions,
                                                  const IVariableAntiRecursionPtr& antiRecursion)
{
  // Checked ahead of Run, so a nullptr namespace raises even for a text without references.
  RequireNamespace(variableNamespace);
  return Run(TExpansion::Current, nullptr, project, variableNamespace, expression, raiseExceptions, antiRecursion);
}

std::string TExpressionExpander::ExpandExpressionDefault(const IInterfacePtr& project,
                                                         const IVariableNameSpacePtr& variableNamespace,
                                                         const std::string& expression, bool raiseExceptions,
                                                         const IVariableAntiRecursionPtr& antiRecursion)
{
  // No namespace is demanded here, unlike in the other entries; a nullptr one is passed on to the
  // engine.
  if (expression.empty())
    return {};
  return Run(TExpansion::Defaults, nullptr, project, variableNamespace, expression, raiseExceptions, antiRecursion);
}

std::string TExpressionExpander::SafeExpandExpression(const IInterfacePtr& project,
                                                      const IVariableNameSpacePtr& variableNamespace,
                                                      const std::string& expression, bool raiseExceptions,
                                                      const IVariableAntiRecursionPtr& antiRecursion)
{
  RequireNamespace(variableNamespace);
  return Run(TExpansion::Safe, nullptr, project, variableNamespace, expression, raiseExceptions, antiRecursion);
}

std::string TExpressionExpander::ExpandExpressionWithOptions(const IExpressionExpanderOptionsPtr& options,
                                                             const IInterfacePtr& project,
                                                             const IVariableNameSpacePtr& variableNamespace,
                                                             const std::string& expression, bool raiseExceptions)
{
  RequireNamespace(variableNamespace);
  // Made even when the caller gives no options, so this entry neither takes nor leaves the
  // thread's spare pipeline.
  const auto engineOptions = std::make_shared<TExpressionEngineOptions>();
  if (options) {
    engineOptions->SetIgnoreDollarExpressions(options->GetIgnoreDollarExpressions());
    engineOptions->SetIgnorePercentExpressions(options->GetIgnorePercentExpressions());
  }
  return Run(TExpansion::Current, engineOptions, project, variableNamespace, expression, raiseExceptions, nullptr);
}

IExpressionExpanderOptionsPtr TExpressionExpander::CreateOptions()
{
  return std::make_shared<TExpressionExpanderOptions>();
}

TVariableExpanderFunc TExpressionExpander::ExpanderFor(const IInterfacePtr& project)
{
  // The project is captured by value, so the returned function can outlive the caller's pointer.
  return [project](bool useDefaults, const IVariableNameSpacePtr& variableNamespace,
                   const IVariableAntiRecursionPtr& antiRecursion, const std::string& value, bool raiseExceptions) {
    return useDefaults ? ExpandExpressionDefault(project, variableNamespace, value, raiseExceptions, antiRecursion)
                       : ExpandExpression(project, variableNamespace, value, raiseExceptions, antiRecursion);
  };
}

void TExpressionExpander::InstallIntoVariableNamespaces()
{
  TVariableNamespace::SetExpressionExpander([](bool useDefaults, const IVariableNameSpacePtr& variableNamespace,
                                               const IVariableAntiRecursionPtr& antiRecursion, const std::string& value,
                                               bool raiseExceptions) {
    // Looked up at each call, so one installed function serves namespaces of different projects.
    // Without a namespace the project is nullptr, and a request for current values then raises in
    // ExpandExpression.
    const IInterfacePtr project = variableNamespace ? variableNamespace->GetProject() : nullptr;
    return useDefaults ? ExpandExpressionDefault(project, variableNamespace, value, raiseExceptions, antiRecursion)
                       : ExpandExpression(project, variableNamespace, value, raiseExceptions, antiRecursion);
  });
}

} // namespace Kavlo
