// The base action's designer metadata: names, help, aliases and the
// properties the designer hides, searches or shows read-only.

#include "Core/Actions/Kavlo.Core.Actions.Base.h"

#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <mutex>

namespace Kavlo {

std::string TZBAction::InternalGetActionName()
{
  return GetActionName();
}

std::string TZBAction::GetActionName()
{
  return "ZarnbuildAction";
}

std::string TZBAction::GetActionKeywords()
{
  return {};
}

std::string TZBAction::GetFormattedDescription()
{
  return GetActionName();
}

// Script-valued properties and the four names below are refused before ShowInCodeCompleteEx is
// asked, so an override of that method can hide more properties but cannot bring these back.
bool TZBAction::ShowInCodeComplete(const TPropertyMeta& PropInfo)
{
  if (PropInfo.TypeName == "IZBActionScript")
    return false;
  for (const char* name : {"NodeCollapsed", "ActionTypeID", "IsAction", "Enabled"})
    if (PropInfo.Name == name)
      return false;
  return ShowInCodeCompleteEx(PropInfo.TypeName, PropInfo.Name);
}

bool TZBAction::ShowInCodeCompleteEx(const std::string& /*typeName*/, const std::string& /*propertyName*/)
{
  return true;
}

// Adds to the list without clearing it, so names that are already in it stay. GetHiddenProperties
// and GetReadOnlyProperties work the same way.
void TZBAction::GetNonSearchProperties(Platform::TStringList& props)
{
  for (const char* name : {"ActionName", "Password", "EncryptedPassword", "Cookie"})
    props.Add(name);
}

void TZBAction::GetHiddenProperties(Platform::TStringList& props)
{
  for (const char* name : {"ActionTypeID", "NodeCollapsed", "ChildActionCount", "IsAction", "ActionTextColor"})
    props.Add(name);
  // The failure switch is hidden where the action says that its failure cannot be ignored.
  if (!GetCanIgnoreFailure())
    props.Add("IgnoreFailure");
  // The token is hidden in every case. The four settings below go only when the action cannot run
  // as another user.
  props.Add("ImpersonateToken");
  if (!CanImpersonateUser())
    for (const char* name :
         {"ImpersonateUser", "ImpersonateUsername", "ImpersonatePassword", "ImpersonateUseNetCredOnly"})
      props.Add(name);
  for (const char* name : {"ActionDescription", "InstanceID", "OutputMonitors", "Password"})
    props.Add(name);
}

void TZBAction::GetPropertyHelp(Platform::TStringList& desc)
{
  // Each line pairs a property name with its help text, and the doubled \r\n puts a blank line
  // inside the text.
  for (const char* line : {
         "Description=Describes the purpose of the action.\r\n\r\nClear this property to revert to an automatic "
         "description.",
         "ActionComment=Allows you to add documentation to the action instance\r\n\r\nThis property is visible "
         "in the Runtime tab of the action property page.",
         "Enabled=Enables/Disables the Action",
         "IgnoreFailure=If set, failure of the action will be ignored (the action will always be treated as if "
         "it succeeded.)",
         "PauseInterval=Interval (ms) to pause after completing action",
         "MaxRetryAttempts=The number of retry attempts to make if the action fails",
         "ActionLogTitle=Sets a different title for the action for logging purposes. This title is only ever "
         "used in the Log.\r\n\r\nClear this property to revert to the Description.",
         "ExpandActionLogTitle=Expand variables in the Action Log Title",
         "LogToVariable=Sets the value of the specified variable to the output of the action",
         "LogActionProperties=Records the properties of the action to the log before the action runs",
         "HideActionFromLog=Hide the action from the log unless it executes in error",
         "RetryPauseInterval=The length of time to wait between retries (in ms)",
         "SuppressStatusMessages=Prevents logging of the action messages",
         "ActionPackage=The action is loaded from this action package file.",
         "ActionName=The action name, as shown in the Action Types list.",
       })
    desc.Add(line);
}

void TZBAction::GetPropertyAlias(Platform::TStringList& alias)
{
  // Clearing comes first, unlike in the other property lists here, so lines that were added before
  // this call are lost. A derived class has to add its own afterwards.
  alias.Clear();
  // The order counts: a bracketed line is a heading for the lines that follow it. A line without
  // an equals sign gives no other name for its property.
  for (const char* line : {"[Behaviour]",
                           "Enabled",
                           "IgnoreFailure=Ignore Failure",
                           "PauseInterval=Pause Interval",
                           "MaxRetryAttempts=Retry Attempts",
                           "RetryPauseInterval=Retry Pause Interval",
                           "[Run As User]",
                           "ImpersonateUser=Enable Run As User",
                           "ImpersonateUserName=Username",
                           "ImpersonateUseNetCredOnly=Use Network Credentials Only",
                           "[Logging]",
                           "ActionLogTitle=Action Log Title",
                           "ExpandActionLogTitle=Expand Action Log Title",
                           "LogToVariable=Log To Variable",
                           "LogActionProperties=Log Action Properties",
                           "HideActionFromLog=Hide Action From Log",
                           "SuppressStatusMessages=Suppress Log Messages",
                           "[Identity]",
                           "ActionName=Action Name",
                           "ActionPackage=Package",
                           "[Description]",
                           "Description",
                           "ActionComment=Comment"})
    alias.Add(line);
  // The last heading is the action's own name, such as [While Loop], so lines that a derived class
  // adds after this call come under it.
  alias.Add("[" + GetActionName() + "]");
}

void TZBAction::GetReadOnlyProperties(Platform::TStringList& props)
{
  props.Add("ActionPackage");
}

std::string TZBAction::GetDefaultPropertyName()
{
  return "Description";
}

std::string TZBAction::GetQuickHelpFilename()
{
  return {};
}

int TZBAction::GetHelpTopicID()
{
  return -1;
}

std::string TZBAction::GetActionPackage()
{
  // A package name that is already stored is returned without asking the registry.
  if (const TSeldomState* seldom = Seldom(); seldom && !seldom->ActionPackage.empty())
    return seldom->ActionPackage;
  std::string package;
  // Only a failed service lookup is absorbed; another kind of exception from the registry reaches
  // the caller.
  try {
    package = ActionServiceInternal()->GetPackageByActionName(GetActionName());
  } catch (const EIoCResolutionException&) {
    // no registry: no package to name
  }
  // Only a name that was found is stored. An empty answer does not create the seldom state, and
  // the next call asks the registry again.
  if (!package.empty())
    SeldomForWrite().ActionPackage = package;
  return package;
}

std::string TZBAction::GetCopyRight()
{
  // The end year comes from the clock at each call, so a call made in 2030 gives "2000-2030".
  int year = 0, month = 0, day = 0;
  Platform::DecodeDate(Platform::Now(), year, month, day);
  return "Copyright (c) 2000-" + std::to_string(year) + " Kavlo. All rights reserved.";
}

bool TZBAction::IsComment()
{
  return false;
}

bool TZBAction::CanImpersonateUser()
{
  return false;
}

TZBActionType TZBAction::GetActionType()
{
  return TZBActionType::atStandardAction;
}

bool TZBAction::GetTimedOut()
{
  return false;
}

bool TZBAction::GetCanTimeout()
{
  return false;
}

std::string TZBAction::GetErrors()
{
  // Another thread's stop or terminate message may be adding to them.
  std::lock_guard lock(FStateLock);
  // The text is copied into the return value while the lock is still held, so the caller gets a
  // string that later messages do not change.
  const TSeldomState* seldom = Seldom();
  return seldom ? seldom->Errors : std::string();
}

std::string TZBAction::GetErrorActionDescription()
{
  // The second argument is the raise flag. It is off because this text describes an action in an
  // error report, where a failed expansion should not raise another error.
  return ExpandExpression(GetDescription(), false);
}

bool TZBAction::GetHasChildErrors()
{
  // Searches the subtree depth first and stops at the first action in error; the status of this
  // action itself is not looked at. bsErrorIgnored does not count, but the descendants of a child
  // with that status are still searched.
  for (const IZBActionPtr& child : ChildActions())
    if (child->GetActionStatus() == TZBActionStatus::bsError || child->GetHasChildErrors())
      return true;
  return false;
}

IEnvironmentBlockPtr TZBAction::GetEnvironmentBlock()
{
  return nullptr;
}

} // namespace Kavlo
