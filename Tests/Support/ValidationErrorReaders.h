#pragma once

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <string>
#include <vector>

namespace Kavlo::Testing {

// The readers of a validation error for fakes that only record what an
// action files: no action or list, no findings to read.
class TValidationErrorReaders : public virtual IZBActionValidationError
{
public:
  std::string GetActionID() const override { return {}; }
  std::string GetActionListID() const override { return {}; }
  std::string GetActionDesc() const override { return {}; }
  std::string GetActionListName() const override { return {}; }
  const Platform::TStringList& GetErrors() const override { return FNoErrors; }
  std::string GetErrorOptionsName(int) const override { return {}; }
  void Clear() override {}
  int GetImageIndex() const override { return -1; }

private:
  Platform::TStringList FNoErrors;
};

// Records the validation errors an action files as "property|message".
class TRecordedValidationErrors : public TWeakReferencedObject, public TValidationErrorReaders
{
public:
  IZBActionPtr GetAction() override { return nullptr; }
  void AddError(const std::string& property, const std::string& message, const std::string&) override
  {
    Lines.push_back(property + "|" + message);
  }
  int GetErrorCount() override { return static_cast<int>(Lines.size()); }
  std::vector<std::string> Lines;
};

} // namespace Kavlo::Testing
