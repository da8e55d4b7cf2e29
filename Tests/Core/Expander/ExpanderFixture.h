#pragma once

#include "Core/Variables/Kavlo.Core.Variables.Interfaces.h"
#include "Support/VariableNamespaces.h"

#include <gtest/gtest.h>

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

} // namespace ExpanderTest
