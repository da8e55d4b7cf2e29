/*
 * Collects validation findings, grouped into one item per validated action. A validator first sets
 * the current action list, then adds an item for an action and fills the returned item with
 * errors. The current list's ID and name are copied into each item as it is made, so a later
 * change of list leaves earlier items alone.
 */
#include "Core/Project/Kavlo.Core.Project.Validation.ErrorList.h"

#include "Core/Kavlo.Core.IoC.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"

#include <algorithm>

namespace Kavlo {

TZBActionValidationError::TZBActionValidationError(const IZBActionPtr& AAction, std::string AActionListID,
                                                   std::string AActionListName)
  : FActionListID(std::move(AActionListID)), FActionListName(std::move(AActionListName))
{
  // A null action is accepted: the ID and description stay empty and the image index stays -1.
  // Otherwise these values are copied, so they remain readable without the action, which is held
  // by a weak reference.
  if (AAction) {
    FAction = TWeakReference<IZBAction>(AAction);
    FActionID = AAction->GetObjectID();
    FActionDesc = AAction->GetDescription();
    FImageIndex = AAction->GetImageIndex();
  }
}

IZBActionPtr TZBActionValidationError::GetAction()
{
  return FAction.Data();
}

void TZBActionValidationError::AddError(const std::string& APropertyName, const std::string& AMessage,
                                        const std::string& AOptionsPageName)
{
  // Both lists grow together, so one index finds an error and its options page. An empty page name
  // is added too, or later names would slip out of step.
  FErrors.Add(APropertyName + "=" + AMessage);
  FErrorOptions.Add(AOptionsPageName);
}

int TZBActionValidationError::GetErrorCount()
{
  return FErrors.Count();
}

std::string TZBActionValidationError::GetErrorOptionsName(int index) const
{
  return FErrorOptions.Strings(index);
}

void TZBActionValidationError::Clear()
{
  FErrors.Clear();
  FErrorOptions.Clear();
}

void TZBActionValidateErrorList::RegisterTypes()
{
  TCoreIoCRegister::RegisterType<IZBActionValidateErrorList, TZBActionValidateErrorList>(false);
}

int TZBActionValidateErrorList::GetErrorCount()
{
  return static_cast<int>(FErrors.size());
}

void TZBActionValidateErrorList::Clear()
{
  FErrors.clear();
}

void TZBActionValidateErrorList::SetActionList(const ITargetPtr& AActionList)
{
  // A null target resets the ID and name to empty strings, so items added afterwards carry no
  // action list.
  SetActionList(AActionList ? AActionList->GetTargetID() : std::string(),
                AActionList ? AActionList->GetListName() : std::string());
}

void TZBActionValidateErrorList::SetActionList(const std::string& AActionListID, const std::string& AActionListName)
{
  FActionListID = AActionListID;
  FActionListName = AActionListName;
}

IZBActionValidationErrorPtr TZBActionValidateErrorList::AddActionValidationError(const IZBActionPtr& AAction)
{
  // The item joins the list while it still has no errors, and adding the same action again makes a
  // second item.
  auto error = std::make_shared<TZBActionValidationError>(AAction, FActionListID, FActionListName);
  FErrors.push_back(error);
  return error;
}

void TZBActionValidateErrorList::Remove(const IZBActionValidationErrorPtr& AError)
{
  // The comparison is by pointer, so another item for the same action does not match. An item that
  // is not in the list is ignored.
  if (const auto found = std::ranges::find(FErrors, AError); found != FErrors.end())
    FErrors.erase(found);
}

std::vector<IZBActionValidationErrorPtr> TZBActionValidateErrorList::GetValidationErrors()
{
  // The caller gets a copy of the vector that shares the items, so removing from the list does not
  // disturb a loop over the result.
  return FErrors;
}

IZBActionValidationErrorPtr TZBActionValidateErrorList::GetValidationError(int AIndex)
{
  if (AIndex < 0 || AIndex >= GetErrorCount())
    return nullptr;
  return FErrors[static_cast<std::size_t>(AIndex)];
}

} // namespace Kavlo
