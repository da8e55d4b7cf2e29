/*
 * Decides whether a hit on an action should break, and keeps breakpoints in an ordered list. A
 * breakpoint holds its condition text and language in a script object and counts its own hits,
 * while the condition itself is run by one evaluator shared by the whole process. That evaluator
 * must be installed before a breakpoint with a condition is evaluated. The list ties breakpoints
 * to actions by the text of the object ID, but looks up and removes the breakpoints themselves by
 * pointer.
 */
#include "Core/Actions/Kavlo.Core.Actions.BreakPoint.h"

#include "Core/Actions/Kavlo.Core.Actions.Scripts.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Classes/Kavlo.Core.Classes.ListIndex.h"
#include "Core/Kavlo.Core.IoC.Register.h"

#include <algorithm>
#include <mutex>

namespace Kavlo {

namespace {

// Names the script object and is also the script name the evaluator receives, whatever name
// FScript holds by then.
const char* const ScriptName = "breakpoint";

// The process-wide evaluator together with its lock; Evaluator is read and replaced only while
// Lock is held.
struct TEvaluatorSetting
{
  std::mutex Lock;
  TBreakPointConditionEvaluator Evaluator;
};

// A function-local static is built on first use, so even a static initialiser in another source
// file can install an evaluator.
TEvaluatorSetting& EvaluatorSetting()
{
  static TEvaluatorSetting setting;
  return setting;
}

} // namespace

TActionBreakPoint::TActionBreakPoint() : FScript(CreateScriptObject())
{
  FScript->SetName(ScriptName);
  FScript->SetScriptLanguage("JavaScript");
}

const TClassMeta& TActionBreakPoint::ClassMeta()
{
  static const TClassMeta& meta =
    TClassBuilder<TActionBreakPoint>("TActionBreakPoint", nullptr)
      .Property("Enabled", &TActionBreakPoint::GetEnabled, &TActionBreakPoint::SetEnabled)
      .Property("Condition", &TActionBreakPoint::GetCondition, &TActionBreakPoint::SetCondition)
      .Property("Language", &TActionBreakPoint::GetConditionLang, &TActionBreakPoint::SetConditionLang)
      .Property("PassCount", &TActionBreakPoint::GetPassCount, &TActionBreakPoint::SetPassCount)
      .Property("ActionID", &TActionBreakPoint::GetActionID, &TActionBreakPoint::SetActionID)
      .Register();
  return meta;
}

// Affects all breakpoints at once; an evaluation that has already taken its copy finishes with the
// old evaluator.
void TActionBreakPoint::SetConditionEvaluator(TBreakPointConditionEvaluator evaluator)
{
  TEvaluatorSetting& setting = EvaluatorSetting();
  std::lock_guard lock(setting.Lock);
  setting.Evaluator = std::move(evaluator);
}

std::string TActionBreakPoint::GetActionID()
{
  return FActionID;
}

void TActionBreakPoint::SetActionID(const std::string& value)
{
  FActionID = value;
}

bool TActionBreakPoint::GetEnabled()
{
  return FEnabled;
}

void TActionBreakPoint::SetEnabled(bool value)
{
  FEnabled = value;
}

std::string TActionBreakPoint::GetCondition()
{
  return FScript->GetScript();
}

void TActionBreakPoint::SetCondition(const std::string& value)
{
  FScript->SetScript(value);
}

std::string TActionBreakPoint::GetConditionLang()
{
  return FScript->GetScriptLanguage();
}

void TActionBreakPoint::SetConditionLang(const std::string& value)
{
  FScript->SetScriptLanguage(value);
}

int TActionBreakPoint::GetPassCount()
{
  return FPassCount;
}

void TActionBreakPoint::SetPassCount(int value)
{
  FPassCount = value;
}

void TActionBreakPoint::Reset()
{
  FHitCount = 0;
}

// The hit count goes along: a clone of a breakpoint with 2 hits and pass count 3 answers true on
// its next hit.
IActionBreakPointPtr TActionBreakPoint::Clone()
{
  const auto clone = std::make_shared<TActionBreakPoint>();
  clone->FScript->SetName(FScript->GetName());
  clone->SetCondition(GetCondition());
  clone->SetConditionLang(GetConditionLang());
  clone->FEnabled = FEnabled;
  clone->FPassCount = FPassCount;
  clone->FHitCount = FHitCount;
  return clone;
}

bool TActionBreakPoint::Evaluate(const IZBActionPtr& AAction)
{
  // Counted before the condition runs, so a hit whose condition raises still counts.
  ++FHitCount;
  bool result = true;
  const std::string condition = GetCondition();
  if (!condition.empty()) {
    TBreakPointConditionEvaluator evaluator;
    {
      // Copied under the lock and called after its release: the mutex is not recursive, so a
      // condition that led back to SetConditionEvaluator would deadlock, and other threads would
      // wait for the script to end.
      TEvaluatorSetting& setting = EvaluatorSetting();
      std::lock_guard lock(setting.Lock);
      evaluator = setting.Evaluator;
    }
    if (!evaluator)
      throw Exception("No script engine registered for language : " + GetConditionLang());
    result = evaluator(AAction, ScriptName, condition, GetConditionLang());
  }
  // With pass count 3, hits 1 and 2 give false, hit 3 and later ones true until Reset.
  if (FPassCount != 0)
    result = FHitCount >= FPassCount;
  return result;
}

int TActionBreakPointList::GetCount()
{
  return static_cast<int>(FBreakPoints.size());
}

void TActionBreakPointList::RegisterTypes()
{
  // Called for its effect: the first call builds and registers the class description.
  TActionBreakPoint::ClassMeta();
  // An action's CreateBreakPoint resolves its new breakpoint.
  TCoreIoCRegister::RegisterType<IActionBreakPoint, TActionBreakPoint>(false);
  TCoreIoCRegister::RegisterType<IActionBreakPointList, TActionBreakPointList>(false);
}

IActionBreakPointPtr TActionBreakPointList::AddNewBreakPoint(const IZBActionPtr& AAction)
{
  const auto breakPoint = std::make_shared<TActionBreakPoint>();
  if (AAction)
    breakPoint->SetActionID(AAction->GetObjectID());
  FBreakPoints.push_back(breakPoint);
  return breakPoint;
}

void TActionBreakPointList::Add(const IActionBreakPointPtr& ABreakPoint)
{
  FBreakPoints.push_back(ABreakPoint);
}

void TActionBreakPointList::AddList(const IActionBreakPointListPtr& AList)
{
  // Read once before the loop, so adding a list to itself ends: 2 entries become 4.
  const int count = AList->GetCount();
  for (int index = 0; index < count; ++index)
    FBreakPoints.push_back(AList->GetByIndex(index));
}

void TActionBreakPointList::Insert(int index, const IActionBreakPointPtr& ABreakPoint)
{
  // An index equal to the count is valid and appends.
  if (index < 0 || index > GetCount())
    throw Platform::EArgumentOutOfRangeException("Argument out of range");
  FBreakPoints.insert(FBreakPoints.begin() + index, ABreakPoint);
}

// Drops the first entry with this pointer; a second entry for the same breakpoint stays, and an
// absent one changes nothing.
void TActionBreakPointList::Remove(const IActionBreakPointPtr& ABreakPoint)
{
  if (const auto found = std::ranges::find(FBreakPoints, ABreakPoint); found != FBreakPoints.end())
    FBreakPoints.erase(found);
}

IActionBreakPointPtr TActionBreakPointList::GetByAction(const IZBActionPtr& AAction)
{
  // A null action finds nothing, not even a breakpoint whose action ID is empty.
  if (!AAction)
    return nullptr;
  const std::string id = AAction->GetObjectID();
  const auto found = std::ranges::find_if(FBreakPoints, [&](const auto& item) { return item->GetActionID() == id; });
  return found == FBreakPoints.end() ? nullptr : *found;
}

IActionBreakPointPtr TActionBreakPointList::GetByIndex(int index)
{
  return ListItem(FBreakPoints, index);
}

int TActionBreakPointList::IndexOf(const IActionBreakPointPtr& ABreakPoint)
{
  const auto found = std::ranges::find(FBreakPoints, ABreakPoint);
  return found == FBreakPoints.end() ? -1 : static_cast<int>(found - FBreakPoints.begin());
}

void TActionBreakPointList::Clear()
{
  FBreakPoints.clear();
}

} // namespace Kavlo
