// The values of password variables never reach the run's records, whoever
// writes them into a message.
#include "ProjectRunSupport.h"

#include <gmock/gmock.h>

namespace PasswordMaskingTest {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

class PasswordMaskingTest : public ProjectRunTest::ProjectHostFixture<>
{};

TEST_F(PasswordMaskingTest, ScriptsAndProgramsPrintingAPasswordLogTheMask)
{
  LoadSample("../Runner/Secrets.qvp5");
  Project()->GetVariables()->GetVariable("PW")->SetAsString("Hunt3r-pw");
  EXPECT_FALSE(RunList("Default"));

  const std::vector<std::string> lines = ActionLines();
  for (const char* expected :
       {"js sees ***** twice *****", "vbs sees *****", "py sees *****", "program says *****", "bad login *****"})
    EXPECT_THAT(lines, Contains(expected));
  EXPECT_THAT(lines, Not(Contains(HasSubstr("Hunt3r"))));
  // An empty password masks nothing.
  Project()->GetVariables()->GetVariable("PW")->SetAsString("");
  Channel->Clear();
  EXPECT_FALSE(RunList("Default"));
  EXPECT_THAT(ActionLines(), Contains("js sees  twice "));
}

} // namespace
} // namespace PasswordMaskingTest
