/*
 * Puts together an expression engine from a project, a namespace and options. The resolver and the
 * engine must agree on where names are found, so both get the same namespace and the same root
 * descriptor.
 */
#include "Core/Ostrel/Kavlo.Core.Ostrel.ExpressionEngine.Factory.h"

#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Root.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.ExpressionEngine.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Resolver.h"
#include "Core/Variables/Kavlo.Core.Variables.AntiRecursion.h"

namespace Kavlo {

IExpressionEnginePtr TExpressionEngineFactory::Create(const IInterfacePtr& project,
                                                      const IVariableNameSpacePtr& variableNamespace,
                                                      const IExpressionEngineOptionsPtr& options,
                                                      bool maskPasswordVariables)
{
  // Checked before anything is built, so a bad call fails here and not in a later expansion.
  if (!variableNamespace)
    throw Exception("Need a variable namespace");
  const IRootDescriptorPtr root = TRootDescriptorFactory::For_Runtime(project);
  return std::make_shared<TExpressionEngine>(
    options, std::make_shared<TOstrelResolver>(variableNamespace, root, maskPasswordVariables), variableNamespace, root,
    TVariableAntiRecursion::Create(), maskPasswordVariables);
}

IExpressionEngineOptionsPtr TExpressionEngineFactory::CreateOptions()
{
  return std::make_shared<TExpressionEngineOptions>();
}

} // namespace Kavlo
