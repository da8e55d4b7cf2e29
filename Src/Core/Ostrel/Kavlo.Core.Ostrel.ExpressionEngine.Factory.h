#pragma once

#include "Core/Ostrel/Kavlo.Core.Ostrel.Interfaces.h"
#include "Platform/Kavlo.Platform.Api.h"

namespace Kavlo {

// Makes expression engines for hosts and module packages. An engine expands
// a text as the engine's own expansions do and gives its value as a
// descriptor: a text that is one reference keeps that reference's type.
class KAVLO_API TExpressionEngineFactory
{
public:
  TExpressionEngineFactory() = delete;

  // An engine that resolves variables in variableNamespace and its outer
  // namespaces, and the root objects of project (itself as QV, its
  // property sets, file sets and the trigger files; none for nullptr) as
  // they are now; it holds the project while it lives. Options, when
  // given, name the kinds of reference left as text (read now); with
  // maskPasswordVariables a password variable gives "*****". One thread at
  // a time uses an engine. Raises Exception "Need a variable namespace" for
  // a nullptr namespace.
  static IExpressionEnginePtr Create(const IInterfacePtr& project, const IVariableNameSpacePtr& variableNamespace,
                                     const IExpressionEngineOptionsPtr& options = nullptr,
                                     bool maskPasswordVariables = false);
  // Options that leave no kind of reference as text until told to.
  static IExpressionEngineOptionsPtr CreateOptions();
};

} // namespace Kavlo
