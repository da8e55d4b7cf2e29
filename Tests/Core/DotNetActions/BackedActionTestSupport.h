/*
 * Lets a test run a .NET backed action with an object it controls, and gathers what the action
 * reports. When the base class asks for its object, the request is counted and goes to the maker
 * the test supplied, or to the base creation if there is none. Messages are copied into a list
 * under a lock on their way to the base class, so another thread can read them while the action
 * runs. A second class keeps validation errors as flat strings for comparison.
 */
#pragma once

#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Context.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.NativeObjects.h"
#include "Core/DotNetActions/Kavlo.Core.DotNetActions.BackedAction.h"
#include "Support/ValidationErrorReaders.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace BackedActionTest {

using namespace Kavlo;

// A backed action whose object comes from the test (or, without a maker,
// from the assembly cache), and which records the messages it sends.
class TTestBackedAction : public TZBDotNetBackedAction
{
public:
  using TObjectMaker = std::function<IInterfacePtr()>;

  static const TClassMeta& ClassMeta()
  {
    static const TClassMeta& meta =
      TClassBuilder<TTestBackedAction>("TTestBackedAction", &TZBDotNetBackedAction::ClassMeta()).Register();
    return meta;
  }

  std::string GetBackingAssemblyName() override { return AssemblyName; }
  std::string GetBackingTypeName() override { return TypeName; }

  void SendMessage(const std::string& text, TStatusTag tag) override
  {
    {
      // The lock covers only the append. It is released before the base call, so a nested send on
      // this thread would not block on the non-recursive mutex.
      std::lock_guard lock(MessagesLock);
      Messages.push_back(text);
    }
    TZBDotNetBackedAction::SendMessage(text, tag);
  }
  std::vector<std::string> SentMessages()
  {
    std::lock_guard lock(MessagesLock);
    return Messages;
  }

  using TZBDotNetBackedAction::DefinePropertyStore;
  using TZBDotNetBackedAction::DoCustomCleanUp;
  using TZBDotNetBackedAction::FCanTimeout;
  using TZBDotNetBackedAction::FDescriptionFormat;
  using TZBDotNetBackedAction::FLiveCapture;
  using TZBDotNetBackedAction::FTimeoutlength;
  using TZBDotNetBackedAction::SetExecAction;
  using TZBDotNetBackedAction::SetTimeoutOptions;
  using TZBDotNetBackedAction::TerminateEvent;

  std::string AssemblyName = "Tests.Backed";
  std::string TypeName = "Tests.Backed.Say";
  TObjectMaker MakeObject;
  int Made = 0;

protected:
  IInterfacePtr CreateActionObject() override
  {
    // Counted before the maker runs, so an attempt that throws or yields null still counts.
    ++Made;
    return MakeObject ? MakeObject() : TZBDotNetBackedAction::CreateActionObject();
  }

private:
  std::mutex MessagesLock;
  std::vector<std::string> Messages;
};

// The errors one validation files.
class TRecordingValidationError : public TWeakReferencedObject, public Testing::TValidationErrorReaders
{
public:
  IZBActionPtr GetAction() override { return nullptr; }
  void AddError(const std::string& property, const std::string& message, const std::string& page) override
  {
    // Property Text with message "empty" on page Main becomes "Text|empty|Main"; without a page
    // the last bar is dropped too.
    Errors.push_back(property + "|" + message + (page.empty() ? "" : "|" + page));
  }
  int GetErrorCount() override { return static_cast<int>(Errors.size()); }

  std::vector<std::string> Errors;
};

} // namespace BackedActionTest
