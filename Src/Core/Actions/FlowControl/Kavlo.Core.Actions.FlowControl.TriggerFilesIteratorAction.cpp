/*
 * Feeds the details of each trigger file to the base iterator. BeforeFirstIteration reads the
 * list's size and sets the number of iterations; GetCurrentValue then fetches the file for the
 * current iteration, fills the named variables and returns the file name as the loop value. The
 * file-name variable and the base's loop variable must hold the same name, which
 * SetFileNameVariable sees to.
 */
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.TriggerFilesIteratorAction.h"

#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/BuildServer/Kavlo.Core.BuildServer.TriggerFiles.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Platform/Kavlo.Platform.StringList.h"

namespace Kavlo {

const TClassMeta& TTrigerFilesIteratorAction::ClassMeta()
{
  using A = TTrigerFilesIteratorAction;
  // FileNameVariable is described by getter and setter, unlike the plain fields after it, so that
  // a value set through this description also reaches the loop variable.
  static const TClassMeta& meta = TClassBuilder<A>("TTrigerFilesIteratorAction", &TZBBaseIterator::ClassMeta())
                                    .SerializeAs("action.zbserver.triggerfiles.iterate")
                                    .Property("FileNameVariable", &A::GetFileNameVariable, &A::SetFileNameVariable)
                                    .TypeName("TVariableName")
                                    .Field("VersionVariable", &A::VersionVariable)
                                    .TypeName("TVariableName")
                                    .Field("UserNameVariable", &A::UserNameVariable)
                                    .TypeName("TVariableName")
                                    .Field("CommentVariable", &A::CommentVariable)
                                    .TypeName("TVariableName")
                                    .Field("ActionVariable", &A::ActionVariable)
                                    .TypeName("TVariableName")
                                    // The file-name variable stores the loop variable.
                                    .Property("ZBVariable", &A::GetZBVariable, &A::SetZBVariable)
                                    .TypeName("TVariableName")
                                    .NotStored()
                                    .Register();
  return meta;
}

void TTrigerFilesIteratorAction::RegisterAction()
{
  ActionService()->RegisterActionClass("Flow Control", &ClassMeta(), "TRIGGERFILESITERATOR");
}

// Writing FFileNameVariable alone would leave the base iterating with the old variable name.
void TTrigerFilesIteratorAction::SetFileNameVariable(const TVariableName& value)
{
  FFileNameVariable = value;
  SetZBVariable(value);
}

// An empty list is no error: it gives zero iterations and returns true. Only an exception while
// reading the list makes it return false.
bool TTrigerFilesIteratorAction::BeforeFirstIteration()
{
  try {
    const int count = TriggerFiles()->GetCount();
    SetIterationCount(count);
    SendMessage(std::to_string(count) + " items in Trigger Files", TStatusTag::Information);
    return true;
  } catch (const std::exception& e) {
    SendMessage(std::string("Error initialising: ") + e.what(), TStatusTag::Error);
    return false;
  }
}

Platform::Variant TTrigerFilesIteratorAction::GetCurrentValue()
{
  try {
    // Iterations count from 1 and list positions from 0, so iteration 3 reads item 2. The error
    // message below gives the position counted from 1.
    const IZBTriggerFileInfoPtr item = TriggerFiles()->GetItem(static_cast<int>(GetCurrentIteration() - 1));
    if (!item)
      throw Exception("No trigger file at position " + std::to_string(GetCurrentIteration()));
    // All five details are read before the first variable is set, so a getter that throws leaves
    // the variables untouched.
    const std::pair<const TVariableName*, std::string> values[] = {{&FFileNameVariable, item->GetFileName()},
                                                                   {&VersionVariable, item->GetVersion()},
                                                                   {&UserNameVariable, item->GetUserName()},
                                                                   {&CommentVariable, item->GetComment()},
                                                                   {&ActionVariable, item->GetAction()}};
    // Set in the order listed, so when two settings name the same variable the later one wins:
    // with "Info" for both version and action, it ends up holding the action.
    for (const auto& [name, value] : values)
      if (!name->empty())
        SetVariable(*name, Platform::Variant(value));
    return Platform::Variant(item->GetFileName());
  } catch (const std::exception& e) {
    // Every standard exception, the missing-item one above included, leaves here as
    // EIteratorException.
    throw EIteratorException(std::string("Error Setting Variable: ") + e.what());
  }
}

std::string TTrigerFilesIteratorAction::GetActionName()
{
  return "Trigger Files Iterator";
}

std::string TTrigerFilesIteratorAction::GetQuickHelpFilename()
{
  return {};
}

int TTrigerFilesIteratorAction::GetHelpTopicID()
{
  return 0;
}

// Hidden because the loop variable follows FileNameVariable; editing it separately would let the
// two names differ.
void TTrigerFilesIteratorAction::GetHiddenProperties(Platform::TStringList& props)
{
  TZBBaseIterator::GetHiddenProperties(props);
  props.Add("ZBVariable");
}

} // namespace Kavlo
