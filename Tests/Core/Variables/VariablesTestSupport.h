#pragma once

#include "Core/Messaging/Kavlo.Core.Messaging.Interfaces.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Target.h"
#include "Core/Messaging/Kavlo.Core.Messaging.VariableChangeMessage.h"
#include "Core/Variables/Kavlo.Core.Variables.Interfaces.h"
#include "Support/VariableNamespaces.h"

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

// Namespaces and variables as most tests make them (the benchmarks too).
using Kavlo::Testing::Add;
using Kavlo::Testing::NewNamespace;

// Collects the change records posted on a channel of its own.
class TChangeRecorder : public Kavlo::TMessageTarget
{
public:
  explicit TChangeRecorder(const std::string& ownerID = "owner");
  ~TChangeRecorder() override;

  const Kavlo::IMessageChannelPtr& Channel() const { return FChannel; }
  // Stops and starts listening on the channel (it listens from the start).
  void Detach();
  void Attach();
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
