#pragma once

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <string>
#include <vector>

namespace Kavlo {

// The findings of validating one action: lines "property=message", each
// with the name of an options page (or empty).
class TZBActionValidationError : public TWeakReferencedObject, public IZBActionValidationError
{
public:
  TZBActionValidationError(const IZBActionPtr& AAction, std::string AActionListID, std::string AActionListName);

  IZBActionPtr GetAction() override;
  void AddError(const std::string& APropertyName, const std::string& AMessage,
                const std::string& AOptionsPageName = {}) override;
  int GetErrorCount() override;

  std::string GetActionID() const override { return FActionID; }
  std::string GetActionListID() const override { return FActionListID; }
  std::string GetActionDesc() const override { return FActionDesc; }
  std::string GetActionListName() const override { return FActionListName; }
  const Platform::TStringList& GetErrors() const override { return FErrors; }
  std::string GetErrorOptionsName(int index) const override;
  void Clear() override;
  int GetImageIndex() const override { return FImageIndex; }

private:
  TWeakReference<IZBAction> FAction;
  Platform::TStringList FErrors;
  Platform::TStringList FErrorOptions;
  std::string FActionID;
  std::string FActionDesc;
  std::string FActionListID;
  std::string FActionListName;
  int FImageIndex = -1;
};

// The findings of validating a project, action lists or selected actions,
// one item per action, each stamped with the current action list.
class TZBActionValidateErrorList : public TWeakReferencedObject, public IZBActionValidateErrorList
{
public:
  // Registers the class as the transient IZBActionValidateErrorList.
  static void RegisterTypes();

  int GetErrorCount() override;
  void Clear() override;
  void SetActionList(const ITargetPtr& AActionList) override;
  IZBActionValidationErrorPtr AddActionValidationError(const IZBActionPtr& AAction) override;
  void Remove(const IZBActionValidationErrorPtr& AError) override;
  std::vector<IZBActionValidationErrorPtr> GetValidationErrors() override;

  void SetActionList(const std::string& AActionListID, const std::string& AActionListName);
  // nullptr for an index below 0 or not below the count.
  IZBActionValidationErrorPtr GetValidationError(int AIndex);

private:
  std::vector<IZBActionValidationErrorPtr> FErrors;
  std::string FActionListID;
  std::string FActionListName;
};

} // namespace Kavlo
