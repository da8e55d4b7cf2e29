#pragma once

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"

#include <functional>
#include <string>
#include <vector>

namespace Kavlo {

// Evaluates a breakpoint condition for an action: script name, text and
// language; the scripting hosts install it.
using TBreakPointConditionEvaluator = std::function<bool(const IZBActionPtr& action, const std::string& scriptName,
                                                         const std::string& script, const std::string& language)>;

// A breakpoint on an action: enabled, with an optional condition script and
// pass count.
class TActionBreakPoint : public TWeakReferencedObject, public IActionBreakPoint
{
public:
  TActionBreakPoint();

  static const TClassMeta& ClassMeta();
  // Without an evaluator a non-empty condition raises.
  static void SetConditionEvaluator(TBreakPointConditionEvaluator evaluator);

  std::string GetActionID() override;
  void SetActionID(const std::string& value) override;
  bool GetEnabled() override;
  void SetEnabled(bool value) override;
  std::string GetCondition() override;
  void SetCondition(const std::string& value) override;
  std::string GetConditionLang() override;
  void SetConditionLang(const std::string& value) override;
  int GetPassCount() override;
  void SetPassCount(int value) override;
  void Reset() override;
  // A copy without action ID.
  IActionBreakPointPtr Clone() override;
  // Counts the hit; with a pass count the answer is whether the hits reached
  // it (the condition still runs), else the condition's value (true when empty).
  bool Evaluate(const IZBActionPtr& AAction) override;

private:
  IZBActionScriptPtr FScript;
  bool FEnabled = true;
  int FPassCount = 0;
  int FHitCount = 0;
  std::string FActionID;
};

// The ordered breakpoints of a project.
class TActionBreakPointList : public TWeakReferencedObject, public IActionBreakPointList
{
public:
  // Declares the breakpoint class, registers it as the transient
  // IActionBreakPoint an action's CreateBreakPoint makes, and the list as
  // the transient IActionBreakPointList, which the breakpoint side file of
  // a project reads its breakpoints into.
  static void RegisterTypes();

  int GetCount() override;
  // A new breakpoint for the action (its object ID as action ID), appended.
  IActionBreakPointPtr AddNewBreakPoint(const IZBActionPtr& AAction) override;
  void Add(const IActionBreakPointPtr& ABreakPoint) override;
  void AddList(const IActionBreakPointListPtr& AList) override;
  void Insert(int index, const IActionBreakPointPtr& ABreakPoint) override;
  void Remove(const IActionBreakPointPtr& ABreakPoint) override;
  // The first breakpoint whose action ID equals the action's object ID exactly.
  IActionBreakPointPtr GetByAction(const IZBActionPtr& AAction) override;
  IActionBreakPointPtr GetByIndex(int index) override;
  int IndexOf(const IActionBreakPointPtr& ABreakPoint) override;
  void Clear() override;

private:
  std::vector<IActionBreakPointPtr> FBreakPoints;
};

} // namespace Kavlo
