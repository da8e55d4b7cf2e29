/*
 * Supplies the base class of the command-line tests: one reset that runs on both sides of a test,
 * and a short call to the registry's parser.
 */
#pragma once

#include "CommandLine/Kavlo.CommandLine.Options.h"
#include "CommandLine/Kavlo.CommandLine.Parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Every test starts and ends with an empty registry and fixed settings: the
// registry is process-wide.
class RegistryFixture : public ::testing::Test
{
protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }

  static void Reset()
  {
    using Kavlo::CommandLine::TOptionsRegistry;
    TOptionsRegistry::Clear();
    // The default command is still there after Clear, so its examples are emptied separately.
    TOptionsRegistry::GetDefaultCommand().GetExamples().clear();
    TOptionsRegistry::SetNameValueSeparator(":");
    TOptionsRegistry::SetDescriptionTab(35);
    TOptionsRegistry::SetConsoleWidth(80);
  }

  // Uses the separator in force at the time of the call.
  static std::shared_ptr<Kavlo::CommandLine::ICommandLineParseResult> Parse(const std::vector<std::string>& arguments)
  {
    return Kavlo::CommandLine::TOptionsRegistry::Parse(arguments);
  }
};
