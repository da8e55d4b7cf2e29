#pragma once

#include "Core/Ostrel/Kavlo.Core.Ostrel.ReferenceKindOptions.h"
#include "Core/Variables/Kavlo.Core.Variables.Interfaces.h"

#include <memory>
#include <string>

namespace Kavlo {

// Which kinds of reference an expansion leaves as plain text.
class IExpressionExpanderOptions : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{38BDD785-EAD2-46C6-838F-DBE1CE080BDA}");

  virtual bool GetIgnoreDollarExpressions() = 0;
  virtual void SetIgnoreDollarExpressions(bool value) = 0;
  virtual bool GetIgnorePercentExpressions() = 0;
  virtual void SetIgnorePercentExpressions(bool value) = 0;
};

using IExpressionExpanderOptionsPtr = std::shared_ptr<IExpressionExpanderOptions>;

class TExpressionExpanderOptions : public TReferenceKindOptions<IExpressionExpanderOptions>
{};

// The one entry through which every text with references is expanded in a
// variable namespace, for a project (which may be nullptr). Each call runs
// on a pipeline of its own, which its thread reuses for a later call, so
// calls on different threads share nothing but the namespaces and the
// project. A text without "%" or "$(" is returned
// as it is.
//
// With raiseExceptions a failure raises EInvalidExpressionException with
// the error message (parse errors joined by "|"); without, a text that did
// not parse gives what could be parsed and a failed evaluation gives "".
// The guard, when given, is the caller's expansion in progress; otherwise
// each call starts a new one.
class TExpressionExpander
{
public:
  TExpressionExpander() = delete;

  // Current values. A nullptr namespace raises "Need a variable namespace".
  static std::string ExpandExpression(const IInterfacePtr& project, const IVariableNameSpacePtr& variableNamespace,
                                      const std::string& expression, bool raiseExceptions,
                                      const IVariableAntiRecursionPtr& antiRecursion = nullptr);
  // Every variable contributes its default value; "" for an empty text.
  static std::string ExpandExpressionDefault(const IInterfacePtr& project,
                                             const IVariableNameSpacePtr& variableNamespace,
                                             const std::string& expression, bool raiseExceptions,
                                             const IVariableAntiRecursionPtr& antiRecursion = nullptr);
  // Current values with passwords masked, for texts that are shown or logged.
  static std::string SafeExpandExpression(const IInterfacePtr& project, const IVariableNameSpacePtr& variableNamespace,
                                          const std::string& expression, bool raiseExceptions,
                                          const IVariableAntiRecursionPtr& antiRecursion = nullptr);
  // Current values, leaving the kinds of reference the options name as text.
  static std::string ExpandExpressionWithOptions(const IExpressionExpanderOptionsPtr& options,
                                                 const IInterfacePtr& project,
                                                 const IVariableNameSpacePtr& variableNamespace,
                                                 const std::string& expression, bool raiseExceptions);
  static IExpressionExpanderOptionsPtr CreateOptions();
  // The variable expander that expands for the given project: defaults or
  // current values as the variable asks.
  static TVariableExpanderFunc ExpanderFor(const IInterfacePtr& project);

  // Makes every variable namespace expand its variables through this
  // expander, for the namespace's project. Start-up does it first.
  static void InstallIntoVariableNamespaces();
};

} // namespace Kavlo
