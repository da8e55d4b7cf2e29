#pragma once

#include "Core/Kavlo.Core.IoC.h"
#include "Core/Logging/Kavlo.Core.Logging.VariableChangeMessage.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Interfaces.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Target.h"
#include "Core/Variables/Kavlo.Core.Variables.Interfaces.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace VariablesTest {

// Expands "%NAME%" and "%NAMESPACE.NAME%" (dollar forms too) through the
// namespace: a stand-in for the reference language, installed for every
// test. An unknown name raises when asked to, else stays as written.
std::string ExpandReferences(bool useDefaults, const Kavlo::IVariableNameSpacePtr& nameSpace,
                             const Kavlo::IVariableAntiRecursionPtr& antiRecursion, const std::string& value,
                             bool raiseExceptions);

// A new namespace from the service container (the benchmarks use it too).
inline Kavlo::IVariableNameSpacePtr NewNamespace(const std::string& name, Kavlo::TVariableScope scope,
                                                 const Kavlo::IVariableNameSpacePtr& parent = nullptr)
{
  Kavlo::IVariableNameSpacePtr nameSpace = Kavlo::TCoreIoC::Resolve<Kavlo::IVariableNameSpace>();
  nameSpace->SetName(name);
  nameSpace->SetNameSpaceScope(scope);
  if (parent)
    nameSpace->SetParentNamespace(parent);
  return nameSpace;
}

// Adds a variable with only the fields most tests need.
inline Kavlo::IVariablePtr Add(const Kavlo::IVariableNameSpacePtr& nameSpace, const std::string& name,
                               Kavlo::TVariableType type, const std::string& defaultValue, bool isMacro = false)
{
  return nameSpace->AddVariable(name, "", type, "", defaultValue, false, isMacro, false, "", "");
}

// Collects the change records posted on a channel of its own.
class TChangeRecorder : public Kavlo::TMessageTarget
{
public:
  explicit TChangeRecorder(const std::string& ownerID = "owner");
  ~TChangeRecorder() override;

  const Kavlo::IMessageChannelPtr& Channel() const { return FChannel; }
  // Every record posted so far (waits until all arrived).
  std::vector<Kavlo::TCoreVariableChangeMessage> Records();

private:
  Kavlo::IMessageChannelPtr FChannel;
  Kavlo::IMessageDispatcherPtr FDispatcher;
  std::mutex FLock;
  std::condition_variable FChanged;
  std::vector<Kavlo::TCoreVariableChangeMessage> FRecords;
  int FFlushes = 0;
};

} // namespace VariablesTest
