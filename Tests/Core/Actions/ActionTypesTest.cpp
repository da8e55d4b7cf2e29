/*
 * Pins the numbers behind the action enums and the interfaces a plain action answers to. Ordinals
 * are checked in two ways: value names are looked up and compared with their enumerators, and some
 * enumerators are compared with literal numbers. The first catches names and enumerators drifting
 * apart, the second catches both shifting together.
 */
#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.Types.h"
#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"

#include <gtest/gtest.h>

using namespace Kavlo;

namespace {

template <class E>
int Ordinal(E value)
{
  return static_cast<int>(value);
}

// Log records and the runner compare these ordinals: each must stay put, and
// the value names must name the same ordinals.
TEST(ActionTypes, OrdinalsAndValueNamesAreFixed)
{
  struct TCase
  {
    const TEnumMeta& Meta;
    const char* Name;
    int Ordinal;
  };
  // The two bsDoNotUseRemoved names keep places 2 and 8 filled, so the values after them hold
  // their numbers: bsError stays 6 and bsCompletedSkipped 9.
  const TCase cases[] = {
    {EnumMetaOf<TZBActionStatus>(), "bsDoNotUseRemoved_CheckCondition", 2},
    {EnumMetaOf<TZBActionStatus>(), "bsError", Ordinal(TZBActionStatus::bsError)},
    {EnumMetaOf<TZBActionStatus>(), "bsDoNotUseRemoved_SwitchingList", 8},
    {EnumMetaOf<TZBActionStatus>(), "bsCompletedSkipped", Ordinal(TZBActionStatus::bsCompletedSkipped)},
    {EnumMetaOf<TStatusTag>(), "Error", Ordinal(TStatusTag::Error)},
    {EnumMetaOf<TStatusTag>(), "Debug", Ordinal(TStatusTag::Debug)},
    {EnumMetaOf<TMessageGroupType>(), "gtExecuteCondition", Ordinal(TMessageGroupType::gtExecuteCondition)},
    {EnumMetaOf<TZBActionType>(), "atTryAction", Ordinal(TZBActionType::atTryAction)},
    {EnumMetaOf<TZBActionType>(), "atAsyncAction", Ordinal(TZBActionType::atAsyncAction)},
    {EnumMetaOf<TZBActionType>(), "atIncludeProjectAction", Ordinal(TZBActionType::atIncludeProjectAction)},
    {EnumMetaOf<TMonitorBehaviour>(), "mbMatchCountToVariable", Ordinal(TMonitorBehaviour::mbMatchCountToVariable)},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(c.Meta.IndexOf(c.Name), c.Ordinal) << c.Name;

  EXPECT_EQ(Ordinal(TZBActionStatus::bsError), 6);
  EXPECT_EQ(Ordinal(TZBActionStatus::bsCompletedSkipped), 9);
  EXPECT_EQ(Ordinal(TStatusTag::Error), 3);
  EXPECT_EQ(Ordinal(TZBActionType::atTryAction), 2);
  EXPECT_EQ(Ordinal(TZBActionType::atAsyncAction), 10);
  // The sizes catch a value added at the end, which would move none of the ordinals checked here.
  EXPECT_EQ(EnumMetaOf<TZBActionType>().ValueNames.size(), 19u);
  EXPECT_EQ(EnumMetaOf<TMonitorBehaviour>().ValueNames.size(), 11u);
  EXPECT_EQ(Ordinal(TZBNextAction::naParentNextSibling), 4);
}

// The interfaces refused here mark special kinds of action. If the base class took one on, the
// classes derived from it would inherit it too.
TEST(ActionTypes, PlainActionAnswersOnlyItsOwnInterfaces)
{
  const IZBActionPtr action = std::make_shared<TZBAction>();
  EXPECT_TRUE(Supports<IZBActionInternal>(action));
  EXPECT_TRUE(Supports<IStringExpand>(action));
  EXPECT_TRUE(Supports<IZBVariableResolve>(action));
  EXPECT_FALSE(Supports<IZBActionNeedsRuntimeReset>(action));
  EXPECT_FALSE(Supports<IDecisionAction>(action));
  EXPECT_FALSE(Supports<IZBIteratorAction>(action));
  EXPECT_FALSE(Supports<IZBTryAction>(action));
  EXPECT_FALSE(Supports<IRootAction>(action));
  EXPECT_EQ(action->GetActionType(), TZBActionType::atStandardAction);
}

} // namespace
