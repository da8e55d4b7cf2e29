/*
 * Counting loop driven by the iterator base through four overrides. BeforeFirstIteration reads the
 * bounds and sets the start value, NoMoreIterations tests the value against To, GetCurrentValue
 * reports it, and AfterEachIteration adds the step. The value lives both in the loop variable and
 * in FLoopValue, and the variable wins whenever it holds a readable integer. Bounds are read again
 * after each iteration, so children that change a bound variable affect the rest of the loop.
 */
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.ForLoopAction.h"

#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.FlowControlBase.h"
#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <cmath>
#include <limits>

namespace Kavlo {

namespace {

// floor((to - from) / step) + 1, kept inside the 64-bit range.
std::int64_t IterationCountOf(std::int64_t from, std::int64_t to, std::int64_t step)
{
  // The subtraction is done in floating point because to - from can overflow 64 bits. From 1 to 10
  // by 3 gives floor(9 / 3) + 1 = 4 (1, 4, 7, 10); from 10 to 1 by -4 gives floor(2.25) + 1 = 3
  // (10, 6, 2). A range that runs against its step gives zero or less: from 5 to 1 by 1 gives -3.
  // The step must not be zero.
  const long double count =
    std::floor((static_cast<long double>(to) - static_cast<long double>(from)) / static_cast<long double>(step)) + 1;
  // Clamped before the cast, since converting a floating-point value outside the integer's range
  // is undefined behaviour.
  if (count >= static_cast<long double>(std::numeric_limits<std::int64_t>::max()))
    return std::numeric_limits<std::int64_t>::max();
  if (count <= static_cast<long double>(std::numeric_limits<std::int64_t>::min()))
    return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(count);
}

} // namespace

TZBForLoop::TZBForLoop()
{
  // The loop can run without a variable, because FLoopValue then carries the count.
  VariableNotCompulsory = true;
}

const TClassMeta& TZBForLoop::ClassMeta()
{
  using A = TZBForLoop;
  static const TClassMeta& meta = TClassBuilder<A>("TZBForLoop", &TZBBaseIterator::ClassMeta())
                                    .SerializeAs("action.forloop")
                                    .Field("UseToVariable", &A::UseToVariable)
                                    .Field("UseFromVariable", &A::UseFromVariable)
                                    .Field("UseStepVariable", &A::UseStepVariable)
                                    .Field("StepValue", &A::StepValue)
                                    .Field("ToValue", &A::ToValue)
                                    .Field("FromValue", &A::FromValue)
                                    .Field("StepVariable", &A::StepVariable)
                                    .TypeName("TVariableName")
                                    .Field("ToVariable", &A::ToVariable)
                                    .TypeName("TVariableName")
                                    .Field("FromVariable", &A::FromVariable)
                                    .TypeName("TVariableName")
                                    .Field("SubtractOneFromVar", &A::SubtractOneFromVar)
                                    .Field("LoopValueInLogTitle", &A::LoopValueInLogTitle)
                                    .Register();
  return meta;
}

void TZBForLoop::RegisterAction()
{
  ActionService()->RegisterActionClass("Flow Control", &ClassMeta(), "FORLOOPACTION");
}

std::int64_t TZBForLoop::VariableBound(const TVariableName& name)
{
  // An undefined bound variable raises an error naming it, so the loop never runs with a made-up
  // bound.
  if (!IsVariableDefined(name))
    throw Exception("Variable not defined : " + name);
  return GetVariableValue(name).AsInt64();
}

std::int64_t TZBForLoop::GetFrom()
{
  return UseFromVariable ? VariableBound(FromVariable) : FromValue;
}

std::int64_t TZBForLoop::GetTo()
{
  if (!UseToVariable)
    return ToValue;
  std::int64_t to = VariableBound(ToVariable);
  // Applies to a To variable only, never to the fixed ToValue. With From 0 and a variable holding
  // 5, To becomes 4 and the loop runs five times, 0 to 4. The checked subtraction catches the
  // smallest 64-bit value, which would otherwise wrap to the largest.
  if (SubtractOneFromVar && __builtin_sub_overflow(to, 1, &to))
    throw Exception("Variable " + ToVariable + " is below the smallest To value");
  return to;
}

std::int64_t TZBForLoop::GetStep()
{
  return UseStepVariable ? VariableBound(StepVariable) : StepValue;
}

void TZBForLoop::ReadBounds()
{
  // These members are what the end test and the step use, so a changed bound variable takes effect
  // only at the next call.
  FTo = GetTo();
  FFrom = GetFrom();
  FStep = GetStep();
}

std::int64_t TZBForLoop::GetLoopValue()
{
  const TVariableName& name = GetZBVariable();
  if (name.empty())
    return FLoopValue;
  // The variable is read first so that a value set by a child counts. If a child sets it to 8 in a
  // loop with step 1, the next iteration gets 9. Empty or non-integer text falls back to the last
  // value the loop set itself.
  try {
    const std::string text = GetVariableAsString(name);
    std::int64_t value = 0;
    if (!text.empty() && Platform::TryStrToInt64(text, value))
      return value;
  } catch (const std::exception&) {
    // an unreadable variable leaves the loop's own value
  }
  return FLoopValue;
}

void TZBForLoop::SetLoopValue(std::int64_t Value)
{
  const TVariableName& name = GetZBVariable();
  if (!name.empty() && IsVariableDefined(name))
    SetVariable(name, Platform::Variant(Value));
  // Kept in step with the variable, as the fallback for GetLoopValue and as the sole store when no
  // variable is named or defined.
  FLoopValue = Value;
}

bool TZBForLoop::BeforeFirstIteration()
{
  // Cleared here because the same object may run again, for example inside an outer loop, and a
  // leftover flag would end it at once.
  FPassedEnd = false;
  ReadBounds();
  // A zero step has no count and would divide by zero, so the iteration count is not set for it.
  if (FStep != 0)
    SetIterationCount(IterationCountOf(FFrom, FTo, FStep));
  SetLoopValue(FFrom);
  return true;
}

void TZBForLoop::AfterEachIteration()
{
  ReadBounds();
  std::int64_t next = 0;
  // On overflow the value stays as it was and the flag ends the loop. A wrapped value would land
  // at the other end of the range and could pass the end test again.
  if (__builtin_add_overflow(GetLoopValue(), FStep, &next))
    FPassedEnd = true;
  else
    SetLoopValue(next);
}

bool TZBForLoop::NoMoreIterations()
{
  if (GetExitLoopCalled() || FPassedEnd)
    return true;
  const std::int64_t value = GetLoopValue();
  // To is inclusive, and the sign of the step picks the direction. From 1 to 10 by 3, the value 10
  // still runs and 13 ends the loop; with a negative step the loop ends once the value is below
  // To.
  return FStep < 0 ? value < FTo : value > FTo;
}

Platform::Variant TZBForLoop::GetCurrentValue()
{
  const std::int64_t value = GetLoopValue();
  // The log line and title use the text from ShownValueFor, while the caller gets the number
  // itself.
  const std::string text = ShownValueFor(GetZBVariable(), std::to_string(value));
  SendMessage("Looping with " + GetZBVariable() + " set to " + text, TStatusTag::Success);
  if (LoopValueInLogTitle)
    SendSetActionLogTitleMessage(ShownLogTitle(*this) + "  [ " + GetZBVariable() + " = " + text + " ]");
  return Platform::Variant(value);
}

std::string TZBForLoop::GetKeyValue(int Kind)
{
  const auto bound = [](bool useVariable, const TVariableName& variable, std::int32_t value) {
    return useVariable ? variable : std::to_string(value);
  };
  switch (Kind) {
  case 1:
    return GetZBVariable();
  case 2:
    return bound(UseFromVariable, FromVariable, FromValue);
  case 3:
    return bound(UseToVariable, ToVariable, ToValue);
  case 4:
    return bound(UseStepVariable, StepVariable, StepValue);
  default:
    return {};
  }
}

std::string TZBForLoop::GetFormattedDescription()
{
  std::string text = "For [ " + GetKeyValue(1) + " ] = [ " + GetKeyValue(2) + " ] To [ " + GetKeyValue(3) + " ]";
  // A fixed step of 1 is left out of the text; a step variable is always shown, since its value
  // isn't known here.
  if (UseStepVariable || StepValue != 1)
    text += " Step [ " + GetKeyValue(4) + " ]";
  return text;
}

std::string TZBForLoop::GetActionName()
{
  return "For Loop";
}

std::string TZBForLoop::GetQuickHelpFilename()
{
  return "ForLoop.html";
}

int TZBForLoop::GetHelpTopicID()
{
  return 5020;
}

void TZBForLoop::GetPropertyAlias(Platform::TStringList& alias)
{
  TZBBaseIterator::GetPropertyAlias(alias);
  for (const char* line : {"[For Loop]", "FromValue=From Value", "ToValue=To Value", "StepValue=Step Value",
                           "UseFromVariable=Use From Variable", "UseToVariable=Use To Variable",
                           "UseStepVariable=Use Step Variable", "FromVariable=From Variable", "ToVariable=To Variable",
                           "StepVariable=Step Variable", "SubtractOneFromVar=Subtract One From To Variable"})
    alias.Add(line);
}

void TZBForLoop::GetPropertyHelp(Platform::TStringList& desc)
{
  TZBBaseIterator::GetPropertyHelp(desc);
  for (const char* line :
       {"FromValue=From Value (integer)", "ToValue=To Value (integer)", "StepValue=Step Value (integer)",
        "UseFromVariable=Use From Variable (instead of the From value)",
        "UseToVariable=Use To Variable (instead of the To value)",
        "UseStepVariable=Use Step Variable (instead of the Step value)",
        "FromVariable=Variable representing the From value", "ToVariable=Variable representing the To value",
        "StepVariable=Variable respresenting the Step value",
        "SubtractOneFromVar=Subtracts 1 From the value of the To variable"})
    desc.Add(line);
}

} // namespace Kavlo
