#pragma once

#include "Core/Variables/Kavlo.Core.Variables.Interfaces.h"
#include "Support/VariableNamespaces.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace ExpanderTest {

// A project namespace "Project" holding the variables most tests use, under
// a local namespace "Local" that expansions run in.
//   NAME = World, N = 5 (integer), S = abcdef, PW = secret (password),
//   D = 2.5 (double), BIG = 9007199254740993 (integer), DE = de,
//   PCT = 50%, A = %B% and B = x%N% (nested), REC = %REC% (recursive),
//   R1 = %R2% and R2 = %R1% (recursive through another).
class TExpanderFixture : public ::testing::Test
{
protected:
  TExpanderFixture();

  Kavlo::IVariableNameSpacePtr FProject;
  Kavlo::IVariableNameSpacePtr FLocal;
};

// open repeated depth times, then inner, then close as often.
std::string Nested(const std::string& open, const std::string& inner, const std::string& close, int depth);

// The expansion of text in local (raising on) on a thread with a stack of
// stackSize bytes; "raised: " and the message when it raised.
std::string ExpandOnThread(const Kavlo::IVariableNameSpacePtr& local, const std::string& text, std::size_t stackSize);

} // namespace ExpanderTest
