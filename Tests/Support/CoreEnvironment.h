#pragma once

#include "Core/Application/Kavlo.Core.Application.Init.h"

#include <gtest/gtest.h>

namespace Kavlo::Testing {

// InitCore before the first test of the process. InitCore raises when one
// of its modules was registered before it, so a test binary in which some
// tests need the whole core includes this header in one of its sources:
// the module registrations of its other tests then find their modules
// registered (RegisterUnlessRegistered) and leave them as they are.
class TCoreEnvironment : public ::testing::Environment
{
public:
  void SetUp() override { InitCore(); }
};

inline ::testing::Environment* const CoreEnvironment = ::testing::AddGlobalTestEnvironment(new TCoreEnvironment);

} // namespace Kavlo::Testing
