#pragma once

#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.Iterators.h"

#include <cstdint>
#include <string>

namespace Kavlo {

// Runs its children for a loop value from a From to a To value in steps,
// each bound fixed or read from a variable. The loop variable carries the
// value, so children may change it. The value counts in 64 bits, and a step
// that would leave the 64-bit range has passed the end.
class TZBForLoop : public TZBBaseIterator
{
public:
  TZBForLoop();
  static const TClassMeta& ClassMeta();
  // Registers the class with the action type registry.
  static void RegisterAction();

  // The bounds read now: fixed, or the named variable's value.
  std::int64_t GetFrom();
  std::int64_t GetTo();
  std::int64_t GetStep();
  std::int64_t GetLoopValue();
  void SetLoopValue(std::int64_t Value);
  // 1 the loop variable, 2 From, 3 To, 4 Step: each its variable's name or
  // its fixed value.
  std::string GetKeyValue(int Kind);

  Platform::Variant GetCurrentValue() override;
  bool NoMoreIterations() override;
  bool BeforeFirstIteration() override;
  void AfterEachIteration() override;
  std::string GetActionName() override;
  std::string GetFormattedDescription() override;
  std::string GetQuickHelpFilename() override;
  int GetHelpTopicID() override;
  void GetPropertyAlias(Platform::TStringList& alias) override;
  void GetPropertyHelp(Platform::TStringList& desc) override;

  bool UseToVariable = false;
  bool UseFromVariable = false;
  bool UseStepVariable = false;
  std::int32_t StepValue = 1;
  std::int32_t ToValue = 0;
  std::int32_t FromValue = 0;
  TVariableName StepVariable;
  TVariableName ToVariable;
  TVariableName FromVariable;
  bool SubtractOneFromVar = false;
  bool LoopValueInLogTitle = true;

private:
  void ReadBounds();
  std::int64_t VariableBound(const TVariableName& name);

  std::int64_t FFrom = 0;
  std::int64_t FTo = 0;
  std::int64_t FStep = 0;
  std::int64_t FLoopValue = 0;
  // The last step would have left the 64-bit range.
  bool FPassedEnd = false;
};

} // namespace Kavlo
