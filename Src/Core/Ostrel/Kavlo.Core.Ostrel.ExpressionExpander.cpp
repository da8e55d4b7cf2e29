#include "Core/Ostrel/Kavlo.Core.Ostrel.ExpressionExpander.h"

#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Root.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.ExpressionEngine.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Resolver.h"
#include "Core/Variables/Kavlo.Core.Variables.AntiRecursion.h"
#include "Core/Variables/Kavlo.Core.Variables.Namespace.h"

namespace Kavlo {

namespace {

enum class TExpansion { Current, Defaults, Safe };

void RequireNamespace(const IVariableNameSpacePtr& variableNamespace)
{
  if (!variableNamespace)
    throw Exception("Need a variable namespace");
}

std::string Run(TExpansion expansion, const IExpressionEngineOptionsPtr& engineOptions, const IInterfacePtr& project,
                const IVariableNameSpacePtr& variableNamespace, const std::string& expression, bool raiseExceptions,
                const IVariableAntiRecursionPtr& antiRecursion)
{
  if (!MayHoldReferences(expression))
    return expression;
  const IVariableAntiRecursionPtr guard = antiRecursion ? antiRecursion : TVariableAntiRecursion::Create();
  const bool mask = expansion == TExpansion::Safe;
  const IRootDescriptorPtr root = TRootDescriptorFactory::For_Runtime(project);
  const auto resolver = std::make_shared<TOstrelResolver>(variableNamespace, root, mask);
  const auto engine =
    std::make_shared<TExpressionEngine>(engineOptions, resolver, variableNamespace, root, guard, mask);
  return expansion == TExpansion::Defaults ? engine->ExpandTextDefaults(expression, guard, raiseExceptions)
                                           : engine->ExpandText(expression, guard, raiseExceptions);
}

} // namespace

std::string TExpressionExpander::ExpandExpression(const IInterfacePtr& project,
                                                  const IVariableNameSpacePtr& variableNamespace,
                                                  const std::string& expression, bool raiseExceptions,
                                                  const IVariableAntiRecursionPtr& antiRecursion)
{
  RequireNamespace(variableNamespace);
  return Run(TExpansion::Current, nullptr, project, variableNamespace, expression, raiseExceptions, antiRecursion);
}

std::string TExpressionExpander::ExpandExpressionDefault(const IInterfacePtr& project,
                                                         const IVariableNameSpacePtr& variableNamespace,
                                                         const std::string& expression, bool raiseExceptions,
                                                         const IVariableAntiRecursionPtr& antiRecursion)
{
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
    const IInterfacePtr project = variableNamespace ? variableNamespace->GetProject() : nullptr;
    return useDefaults ? ExpandExpressionDefault(project, variableNamespace, value, raiseExceptions, antiRecursion)
                       : ExpandExpression(project, variableNamespace, value, raiseExceptions, antiRecursion);
  });
}

} // namespace Kavlo
