#pragma once

#include "Core/Actions/Kavlo.Core.Actions.Base.h"

namespace Kavlo {

// A line of documentation in an action list: shown in the designer's tree in
// its own colour, passed over by the runner and the walker.
class TCustomCommentAction : public TZBAction
{
public:
  static constexpr std::uint32_t CommentTextColor = 0x808000;

  TCustomCommentAction();
  static const TClassMeta& ClassMeta();

  bool Execute() override;
  bool GetCanHaveScripts() override;
  bool GetCanIgnoreFailure() override;
  void GetHiddenProperties(Platform::TStringList& props) override;
  std::string GetQuickHelpFilename() override;
  int GetHelpTopicID() override;
  TZBActionType GetActionType() override;
  bool IsComment() override;
  std::string GetActionName() override;
};

// The registered comment action ("action.comment").
class TCommentAction : public TCustomCommentAction
{
public:
  static const TClassMeta& ClassMeta();

  // Registers the class with the action type registry.
  static void RegisterAction();
};

} // namespace Kavlo
