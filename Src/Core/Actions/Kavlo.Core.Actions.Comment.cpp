/*
 * Defines the comment action, which does nothing when executed and reports success. The custom
 * class answers the questions about behaviour, and the derived class adds only the serialised name
 * and the registration.
 */
#include "Core/Actions/Kavlo.Core.Actions.Comment.h"

#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Platform/Kavlo.Platform.StringList.h"

namespace Kavlo {

TCustomCommentAction::TCustomCommentAction()
{
  SetActionTextColor(CommentTextColor);
}

// Passing the parent's ClassMeta() makes sure the parent class is registered first.
const TClassMeta& TCustomCommentAction::ClassMeta()
{
  static const TClassMeta& meta =
    TClassBuilder<TCustomCommentAction>("TCustomCommentAction", &TZBAction::ClassMeta()).Register();
  return meta;
}

bool TCustomCommentAction::Execute()
{
  return true;
}

bool TCustomCommentAction::GetCanHaveScripts()
{
  return false;
}

bool TCustomCommentAction::GetCanIgnoreFailure()
{
  return false;
}

// Extends the base class's list. IgnoreFailure goes with GetCanIgnoreFailure answering false, and
// the other two would have no effect on an action that does no work.
void TCustomCommentAction::GetHiddenProperties(Platform::TStringList& props)
{
  TZBAction::GetHiddenProperties(props);
  for (const char* name : {"IgnoreFailure", "PauseInterval", "Enabled"})
    props.Add(name);
}

std::string TCustomCommentAction::GetQuickHelpFilename()
{
  return "Comment.html";
}

int TCustomCommentAction::GetHelpTopicID()
{
  return 1580;
}

TZBActionType TCustomCommentAction::GetActionType()
{
  return TZBActionType::atCommentAction;
}

bool TCustomCommentAction::IsComment()
{
  return true;
}

std::string TCustomCommentAction::GetActionName()
{
  return "Comment";
}

const TClassMeta& TCommentAction::ClassMeta()
{
  static const TClassMeta& meta = TClassBuilder<TCommentAction>("TCommentAction", &TCustomCommentAction::ClassMeta())
                                    .SerializeAs("action.comment")
                                    .Register();
  return meta;
}

// HCOMMENT is the image name under which the built-in pictures hold the green bubble.
void TCommentAction::RegisterAction()
{
  ActionService()->RegisterActionClass("Misc", &TCommentAction::ClassMeta(), "HCOMMENT");
}

} // namespace Kavlo
