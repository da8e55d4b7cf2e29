#pragma once

#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.FlowControlBase.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <cstdint>
#include <string>

namespace Kavlo {

// The comparison of one term; project files store each as its display
// string.
enum class TZBIfOperator : std::uint8_t {
  coEqual,
  coNotEqual,
  coLessThan,
  coLessThanOrEqual,
  coGreaterThan,
  coGreaterThanOrEqual,
  coRegExpMatch,
  coNotRegExpMatch,
  coIsSubstring,
  coNotSubstring,
  coIsCSVMember,
  coNotCSVMember,
  coStartsWith,
  coNotStartsWith,
  coEndsWith,
  coNotEndsWith
};

// How the terms of an If combine.
enum class TZBIfTermJoiner : std::uint8_t { jwAnd, jwOr };

// How the two values of a term were compared.
enum class TZBIfComparisonType : std::uint8_t { ctString, ctInteger, ctFloat, ctBoolean, ctDateTime };

template <>
const TEnumMeta& EnumMetaOf<TZBIfOperator>();
template <>
const TEnumMeta& EnumMetaOf<TZBIfTermJoiner>();

// Runs its children when its terms, joined by and or or, hold. Each term
// compares two expanded texts: as date-times when both are plain references
// to date-time variables, else as integers, floating-point numbers,
// Booleans or texts, whichever both values read as. Patterns run under the
// regular-expression facade's limits.
class TZBIfThenAction : public TZBAction, public virtual IDecisionAction
{
public:
  TZBIfThenAction();
  static const TClassMeta& ClassMeta();

  // The term list: three lists kept at one length.
  int GetTermCount();
  void DeleteTerm(int index);
  TZBIfOperator GetOperators(int index);
  void SetOperators(int index, TZBIfOperator value);
  // The operator of a display string; older files' "matches RegExp" and
  // "does not match RegExp" are understood, anything else is "=".
  static TZBIfOperator GetOperatorFromString(const std::string& text);
  static std::string GetOperatorString(TZBIfOperator value);
  Platform::TStringList& GetLHSValues() { return FLHSValues; }
  Platform::TStringList& GetRHSValues() { return FRHSValues; }

  // The first term.
  std::string GetValue1();
  void SetValue1(const std::string& value);
  std::string GetValue2();
  void SetValue2(const std::string& value);
  TZBIfOperator GetIfOperator();
  void SetIfOperator(TZBIfOperator value);

  // IDecisionAction: the result of the last evaluation.
  bool TestResult() override;

  bool Execute() override;
  void GetNextActionSource(TZBNextActionSourceState state, TZBNextAction& next) override;
  bool Validate(const IZBActionValidationErrorPtr& errors) override;
  void GetHiddenProperties(Platform::TStringList& props) override;
  TZBActionType GetActionType() override;
  std::string GetActionName() override;
  std::string GetFormattedDescription() override;
  std::string GetQuickHelpFilename() override;
  int GetHelpTopicID() override;

  TZBIfTermJoiner TermJoiner = TZBIfTermJoiner::jwOr;
  bool ShortCircuitEvaluation = true;
  bool ResultInLogTitle = true;

private:
  std::string GetOperatorsStorageString() { return FOperators.Text(); }
  void SetOperatorsStorageString(const std::string& value) { FOperators.SetText(value); }
  std::string GetLHSStorageString() { return FLHSValues.Text(); }
  void SetLHSStorageString(const std::string& value) { FLHSValues.SetText(value); }
  std::string GetRHSStorageString() { return FRHSValues.Text(); }
  void SetRHSStorageString(const std::string& value) { FRHSValues.SetText(value); }
  // Compares one term's expanded values and logs the comparison.
  bool EvaluateTerm(int index, const std::string& left, const std::string& right);

  Platform::TStringList FLHSValues;
  Platform::TStringList FRHSValues;
  Platform::TStringList FOperators;
  bool FResult = false;
};

// Runs its children when the nearest enabled If before it decided against
// its own, or, as the last child of a Switch, when no Case matched.
class TZBElseAction : public TZBFlowControlAction
{
public:
  static const TClassMeta& ClassMeta();

  bool Execute() override;
  void GetNextActionSource(TZBNextActionSourceState state, TZBNextAction& next) override;
  TZBActionType GetActionType() override;
  std::string GetActionName() override;
  std::string GetQuickHelpFilename() override;
  int GetHelpTopicID() override;

private:
  bool FDecision = false;
};

// Runs its children when the action before it (comments and disabled
// actions passed over) failed, its failure ignored or not.
class TZBIfPrevFailedAction : public TZBFlowControlAction, public virtual IDecisionAction
{
public:
  static const TClassMeta& ClassMeta();

  bool TestResult() override;
  bool Execute() override;
  using TZBAction::GetNextAction;
  IZBActionPtr GetNextAction(const IZBActionContextPtr& context, const IZBActionPtr& Action) override;
  TZBActionType GetActionType() override;
  std::string GetActionName() override;
  std::string GetQuickHelpFilename() override;
  int GetHelpTopicID() override;

private:
  bool FDecision = false;
};

// Registers If .. Then, Else and If Prev Action Failed with the action type
// registry.
void RegisterIfThenActions();

} // namespace Kavlo
