#pragma once

#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Support/FakeActionContext.h"
#include "Support/FakeProject.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Kavlo::Testing {

// One action of type A in a fake project, run through the base action's
// life cycle with a recording context.
template <class A>
struct TActionFixture
{
  std::shared_ptr<TFakeProject> Project = std::make_shared<TFakeProject>();
  std::shared_ptr<TFakeActionContext> Context = std::make_shared<TFakeActionContext>();
  std::shared_ptr<A> Action = NewAction();

  TActionFixture() { Context->Project = Project; }

  // A further action of type B in the same project.
  template <class B = A>
  std::shared_ptr<B> NewAction()
  {
    const auto action = std::make_shared<B>();
    action->SetRootObject(Project);
    action->SetRtryPauseInterval(0);
    return action;
  }

  bool Run() { return Run(*Action); }

  template <class B>
  bool Run(B& action)
  {
    action.StartAction(Context);
    const bool result = action.DoExecute();
    action.EndAction(result);
    return result;
  }

  TMessages Messages() const { return Context->Messages(); }

  // Forgets what was recorded so far.
  void ClearMessages() { Context->Records.clear(); }
};

} // namespace Kavlo::Testing
