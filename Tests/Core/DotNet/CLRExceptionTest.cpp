/*
 * Checks how ECLRException joins the details of a managed exception with those of an optional
 * inner one, and what a clone with added text keeps.
 */
#include "Core/DotNet/Kavlo.Core.DotNet.CLRException.h"

#include <gtest/gtest.h>

using namespace Kavlo;

namespace {

// Gives every field its own text, so a mix-up shows: Message() is built from the "full" text, not
// from the "message" one.
TManagedExceptionInfo Managed(const std::string& name)
{
  return {"System." + name, name + " message", name + " stack", name + " source", name + " full"};
}

TEST(CLRExceptionTest, JoinsOneInnerExceptionToMessageAndStackTrace)
{
  const ECLRException alone(Managed("Outer"));
  EXPECT_EQ(alone.Message(), "Outer full");
  EXPECT_EQ(alone.StackTrace(), "Outer stack");
  EXPECT_EQ(alone.Source(), "Outer source");
  EXPECT_EQ(alone.InnerException(), nullptr);

  const ECLRException nested(Managed("Outer"), Managed("Inner"));
  EXPECT_EQ(nested.Message(), "Outer full\r\nInner full");
  EXPECT_EQ(nested.StackTrace(), "Outer stack\r\nInner stack");
  EXPECT_EQ(nested.Source(), "Outer source");
  // Only message and stack trace are joined; source and ToString stay those of the outer
  // exception.
  EXPECT_EQ(nested.ToString(), "Outer full");
  ASSERT_NE(nested.InnerException(), nullptr);
  EXPECT_EQ(nested.InnerException()->TypeName, "System.Inner");
}

TEST(CLRExceptionTest, CloneAppendsANonEmptyTextAfterABlank)
{
  const ECLRException original(Managed("Outer"), Managed("Inner"));
  // The added text goes behind the inner exception's part, and an empty one leaves no trailing
  // blank.
  const std::pair<const char*, const char*> cases[] = {
    {"", "Outer full\r\nInner full"},
    {"See the log.", "Outer full\r\nInner full See the log."},
  };
  for (const auto& [text, expected] : cases) {
    const ECLRException copy = original.Clone(text);
    EXPECT_EQ(copy.Message(), expected);
    EXPECT_EQ(copy.StackTrace(), original.StackTrace());
    EXPECT_EQ(copy.ManagedException().TypeName, "System.Outer");
    EXPECT_NE(copy.InnerException(), nullptr);
  }
}

} // namespace
