/*
 * Keeps two host callbacks, the text editor and the property page display, and works out the names
 * a variable property offers. The callbacks are copied out under one lock and run after it is
 * released, so a callback may itself read or replace a hook. VariableNameValue builds on
 * VariableNameValues, asking the component afresh at each call.
 */
#include "Core/DesignSupport/Kavlo.Core.DesignSupport.ZoomEdit.h"

#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <algorithm>
#include <mutex>

namespace Kavlo {

namespace {

// Guards the two hooks; never held while a hook runs.
std::mutex& HookLock()
{
  static std::mutex lock;
  return lock;
}

TEditTextFieldFunc& EditHook()
{
  static TEditTextFieldFunc hook;
  return hook;
}

TZBShowActionPropertiesMethod& ShowHook()
{
  static TZBShowActionPropertiesMethod hook;
  return hook;
}

} // namespace

TEditTextFieldFunc EditTextFieldFunc()
{
  std::lock_guard lock(HookLock());
  return EditHook();
}

void SetEditTextFieldFunc(TEditTextFieldFunc func)
{
  std::lock_guard lock(HookLock());
  EditHook() = std::move(func);
}

bool EditTextField(IInterface* AOwner, std::string& stringvalue, bool AUsePerc, bool AUseCurrentForEvaluation,
                   const IStringExpandPtr& AStringExpander, int ICursorPosition)
{
  // The local copy keeps the callback usable if another thread replaces the hook during the call;
  // an empty one is tested first because calling it would throw std::bad_function_call.
  const TEditTextFieldFunc func = EditTextFieldFunc();
  return func && func(AOwner, stringvalue, AUsePerc, AUseCurrentForEvaluation, AStringExpander, ICursorPosition);
}

TZBShowActionPropertiesMethod ZBShowActionPropertiesMethod()
{
  std::lock_guard lock(HookLock());
  return ShowHook();
}

void SetZBShowActionPropertiesMethod(TZBShowActionPropertiesMethod method)
{
  std::lock_guard lock(HookLock());
  ShowHook() = std::move(method);
}

void ShowActionProperties(const std::string& page)
{
  if (const TZBShowActionPropertiesMethod method = ZBShowActionPropertiesMethod())
    method(page);
}

std::vector<std::string> VariableNameValues(IInterface& component)
{
  std::vector<std::string> names;
  // A component that does not implement IStringExpand leaves the list empty.
  if (auto* expand = dynamic_cast<IStringExpand*>(&component)) {
    Platform::TStringList list;
    expand->GetVariablesList(list, true, {}, false, {});
    for (int index = 0; index < list.Count(); ++index)
      names.push_back(list.Strings(index));
  }
  return names;
}

// A match returns the text as typed: with names Count and Total, "TOTAL" stays "TOTAL", while
// "Sum" becomes Count.
std::string VariableNameValue(IInterface& component, const std::string& value)
{
  const std::vector<std::string> names = VariableNameValues(component);
  if (std::ranges::any_of(names, [&](const std::string& name) { return Platform::SameName(name, value); }))
    return value;
  return names.empty() ? std::string() : names.front();
}

} // namespace Kavlo
