/*
 * Pins down what a comment action exposes, what survives when it is read from a record, and what
 * running it leaves behind. The first test inspects a fresh object, the second writes one to a
 * record, adds scripts by hand and reads it back, and the third starts and then executes one with
 * a fake context. They share no fixture, so each test builds its own action.
 */
#include "Core/Actions/Kavlo.Core.Actions.Comment.h"
#include "Core/Actions/Kavlo.Core.Actions.Scripts.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Support/FakeActionContext.h"
#include "Support/ObjectTree.h"

#include <gtest/gtest.h>

using namespace Kavlo;
using namespace Kavlo::Testing;

namespace {

TEST(CommentAction, HasOnlyItsConditionAndItsColour)
{
  const auto comment = std::make_shared<TCommentAction>();
  ASSERT_EQ(comment->GetScriptCount(), 1);
  EXPECT_EQ(comment->GetScript(0)->GetName(), "Condition");
  EXPECT_EQ(comment->GetActionTextColor(), 0x808000u);
  EXPECT_EQ(comment->GetActionType(), TZBActionType::atCommentAction);
  EXPECT_EQ(comment->GetDescription(), "Comment");
  EXPECT_EQ(comment->GetActionLogTitle(), "Comment");
  EXPECT_EQ(comment->GetQuickHelpFilename(), "Comment.html");
  EXPECT_EQ(comment->GetHelpTopicID(), 1580);
  EXPECT_FALSE(comment->GetCanHaveScripts());
  EXPECT_FALSE(comment->GetIsRunable());
  // Setting true first matters, because a false default alone would prove nothing: the getter must
  // still answer false afterwards.
  comment->SetIgnoreFailure(true);
  EXPECT_FALSE(comment->GetIgnoreFailure());

  Platform::TStringList hidden;
  comment->GetHiddenProperties(hidden);
  for (const char* name : {"IgnoreFailure", "PauseInterval", "Enabled"})
    EXPECT_GE(hidden.IndexOf(name), 0) << name;
}

TEST(CommentAction, ScriptsReadForACommentAreDropped)
{
  TSerializationRegistry::RegisterClass<TCommentAction>(); // what registering the action type does
  const auto comment = std::make_shared<TCommentAction>();
  comment->SetDescription("Release steps follow");
  // The action has no such scripts of its own to write, so the record is taken first and the two
  // extra scripts are appended to its children by hand.
  TObjectRecord record = WriteObjectTree(comment);
  EXPECT_EQ(record.SerializeName, "action.comment");
  for (const char* name : {"BeforeAction", "AfterAction"})
    record.Children.push_back({"action.script", {{"Name", name}, {"Script", "log('x');"}}, {}});

  const auto copy = std::dynamic_pointer_cast<TCommentAction>(ReadObjectTree(record, nullptr));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetDescription(), "Release steps follow");
  ASSERT_EQ(copy->GetScriptCount(), 1);
  EXPECT_EQ(copy->GetScript(0)->GetName(), "Condition");
}

TEST(CommentAction, RunsWithoutDoingAnything)
{
  const auto context = std::make_shared<TFakeActionContext>();
  const auto comment = std::make_shared<TCommentAction>();
  comment->StartAction(context);
  EXPECT_TRUE(comment->DoExecute());
  EXPECT_EQ(comment->GetActionStatus(), TZBActionStatus::bsCompleted);
  EXPECT_TRUE(context->Records.empty());
}

} // namespace
