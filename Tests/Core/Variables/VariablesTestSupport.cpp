/*
 * Gives the variable tests a simple reference expander and a recorder for change messages. A
 * global test environment installs the expander before the first test runs. The recorder owns a
 * channel and a dispatcher; the dispatcher hands messages to a handler that fills a list under a
 * lock, and Records posts a marker message and waits for it, so the list is complete when it is
 * returned.
 */
#include "VariablesTestSupport.h"

#include "Core/Messaging/Kavlo.Core.Messaging.Channel.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Dispatcher.h"
#include "Core/Variables/Kavlo.Core.Variables.Namespace.h"
#include "Core/Variables/Kavlo.Core.Variables.Variable.h"

#include "Support/VariableNamespaces.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace Kavlo;

namespace VariablesTest {

namespace {

// Marks the recorder's own messages. A change record with this name is counted as a marker and
// never shows up among the records.
const char* const FlushName = "#flush";

class TRegistration : public ::testing::Environment
{
public:
  void SetUp() override
  {
    Testing::RegisterVariableTypes();
    TVariableNamespace::SetExpressionExpander(ExpandReferences);
  }
};

// The variable exists only so that its initializer runs before main and registers the environment.
// GoogleTest takes ownership of the object, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const Registration = ::testing::AddGlobalTestEnvironment(new TRegistration);

// Splits at the first dot only: "A.B.C" asks for the name "B.C" in namespace "A". Without a dot
// the whole text is the name.
IVariablePtr ResolveReference(const IVariableNameSpacePtr& nameSpace, const std::string& reference)
{
  const std::size_t dot = reference.find('.');
  return dot == std::string::npos ? nameSpace->ResolveVariable(reference)
                                  : nameSpace->ResolveVariable(reference.substr(0, dot), reference.substr(dot + 1));
}

} // namespace

// Scans from left to right for pairs of percent signs, copying the text between them. With X set
// to "1", "a%X%b" gives "a", then "1", then "b".
std::string ExpandReferences(bool useDefaults, const IVariableNameSpacePtr& nameSpace,
                             const IVariableAntiRecursionPtr& antiRecursion, const std::string& value,
                             bool raiseExceptions)
{
  std::string text = value;
  // Runs before the scan, on a copy, so that the loop has only percent signs to look for.
  TVariableNamespace::FixDollarReferences(text, raiseExceptions);
  std::string result;
  std::size_t position = 0;
  while (position < text.size()) {
    const std::size_t open = text.find('%', position);
    const std::size_t close = open == std::string::npos ? open : text.find('%', open + 1);
    // Without a complete pair the rest is copied as it is, so "50% off" comes out unchanged. This
    // also ends the loop for text with no percent sign.
    if (close == std::string::npos) {
      result += text.substr(position);
      break;
    }
    result += text.substr(position, open - position);
    position = close + 1;
    // Two signs in a row stand for one literal percent sign: "100%%" gives "100%".
    if (close == open + 1) {
      result += '%';
      continue;
    }
    const std::string reference = text.substr(open + 1, close - open - 1);
    const IVariablePtr variable = ResolveReference(nameSpace, reference);
    if (!variable) {
      if (raiseExceptions)
        throw Exception("Variable " + reference + " does not exist");
      result += reference;
    } else {
      // The inserted text is not scanned again, since the position is already past the closing
      // sign. Nested references are left to the variable, which gets the same anti-recursion
      // object.
      result += useDefaults ? variable->GetDefaultValue() : variable->GetAsString(antiRecursion, raiseExceptions);
    }
  }
  return result;
}

// The channel is connected last, once the handler and the target are in place, so no message can
// reach a recorder that is half set up.
TChangeRecorder::TChangeRecorder(const std::string& ownerID)
  : FChannel(TMessageChannelFactory::CreateChannel()), FDispatcher(TMessageDispatcherFactory::CreateDispatcher())
{
  FChannel->SetOwnerID(ownerID);
  RegisterHandler<TCoreVariableChangeMessage>(TCoreVariableChangeMessage::ID,
                                              [this](const TCoreVariableChangeMessage& record) {
                                                // The lock pairs with the wait in Records, which may
                                                // be running on another thread.
                                                std::lock_guard lock(FLock);
                                                if (record.Name == FlushName)
                                                  ++FFlushes;
                                                else
                                                  FRecords.push_back(record);
                                                FChanged.notify_all();
                                              });
  FDispatcher->SetTarget(this);
  FDispatcher->SetChannel(FChannel);
}

// Disconnects before the members are destroyed, because the handler uses the lock, the list and
// the condition variable through this object.
TChangeRecorder::~TChangeRecorder()
{
  FDispatcher->SetChannel(nullptr);
  FDispatcher->SetTarget(nullptr);
}

void TChangeRecorder::Detach()
{
  FDispatcher->SetChannel(nullptr);
}

void TChangeRecorder::Attach()
{
  FDispatcher->SetChannel(FChannel);
}

std::vector<TCoreVariableChangeMessage> TChangeRecorder::Records()
{
  int expected;
  {
    std::lock_guard lock(FLock);
    // Read before the marker is sent. Read afterwards, it could already include this marker, and
    // the wait would then expect one more that never comes.
    expected = FFlushes + 1;
  }
  const bool enabled = FChannel->GetEnabled();
  // A test may have disabled the channel; it is enabled just long enough to send the marker and
  // then put back as it was.
  FChannel->SetEnabled(true);
  FChannel->GetQueue().Send(TCoreVariableChangeMessage(FlushName, {}, TVariableScope::vtLocal, false, ""));
  FChannel->SetEnabled(enabled);
  std::unique_lock lock(FLock);
  // The predicate is checked before waiting, so a marker that has already arrived is not missed.
  // After 30 seconds the test is marked as failed, but the records collected so far are still
  // returned.
  EXPECT_TRUE(FChanged.wait_for(lock, std::chrono::seconds(30), [&] { return FFlushes >= expected; }));
  return FRecords;
}

} // namespace VariablesTest
