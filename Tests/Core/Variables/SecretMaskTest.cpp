/*
 * Checks how secret texts are replaced by five asterisks, first from a given list of secrets, then
 * from the passwords that a chain of namespaces holds. The second test keeps one TPasswordMask
 * through all its steps, so each Apply has to take in what changed since the one before. Those
 * steps build on each other and cannot be reordered.
 */
#include "Core/Variables/Kavlo.Core.Variables.SecretMask.h"
#include "Support/VariableNamespaces.h"

#include <gtest/gtest.h>

using namespace Kavlo;
using Testing::Add;
using Testing::NewNamespace;

namespace {

TEST(MaskSecretsTest, MasksEveryStretchASecretCovers)
{
  struct TCase
  {
    const char* Name;
    std::string Text;
    std::vector<std::string> Secrets;
    std::string Expected;
  };
  // One mask stands for one unbroken covered stretch, whatever its length. In "xabcdey" the
  // secrets cover positions 1 to 4 and 3 to 5, which join into 1 to 5, so only x and y stay. In
  // "aaaaa" the matches of "aa" start at 0, 1, 2 and 3; a search that jumped past each match would
  // leave the fifth letter showing.
  const TCase cases[] = {
    {"inside text", "login with hunter2 now", {"hunter2"}, "login with ***** now"},
    {"several occurrences", "hunter2,hunter2;hunter2", {"hunter2"}, "*****,*****;*****"},
    {"the whole text", "hunter2", {"hunter2"}, "*****"},
    {"a secret inside another", "key=abcdef", {"abc", "abcdef"}, "key=*****"},
    {"overlapping secrets", "xabcdey", {"abcd", "cde"}, "x*****y"},
    {"touching secrets", "[abcdef]", {"abc", "def"}, "[*****]"},
    {"overlapping occurrences of one secret", "aaaaa b", {"aa"}, "***** b"},
    {"an empty secret masks nothing", "plain text", {""}, "plain text"},
    {"an empty secret beside a real one", "pw=s3cret", {"", "s3cret"}, "pw=*****"},
    {"no secrets", "plain text", {}, "plain text"},
    {"UTF-8 and line breaks", "äö\r\npässwört\n", {"pässwört"}, "äö\r\n*****\n"},
  };
  for (const TCase& test : cases)
    EXPECT_EQ(MaskSecrets(test.Text, test.Secrets), test.Expected) << test.Name;
}

TEST(PasswordMaskTest, MasksThePasswordsOfTheNamespacesAroundAsTheyChange)
{
  const IVariableNameSpacePtr outer = NewNamespace("Project", TVariableScope::vtProject);
  const IVariableNameSpacePtr inner = NewNamespace("Local", TVariableScope::vtLocal, outer);
  Add(outer, "PW", TVariableType::btPassword, "s3cret");
  Add(outer, "NAME", TVariableType::btString, "visible");
  TPasswordMask mask;
  EXPECT_EQ(mask.Apply(inner, "pw s3cret, name visible"), "pw *****, name visible");

  // A value set during the run, a password added later, and the default a
  // script may read all count.
  outer->GetVariable("PW")->SetAsString("n3w");
  // PW now has the value n3w and still the default s3cret, and both are masked. The space between
  // them is covered by neither, so two masks appear.
  EXPECT_EQ(mask.Apply(inner, "n3w s3cret"), "***** *****");
  Add(inner, "TOKEN", TVariableType::btPassword, "tok-123");
  EXPECT_EQ(mask.Apply(inner, "tok-123"), "*****");
  // Another namespace has passwords of its own.
  EXPECT_EQ(mask.Apply(NewNamespace("Other", TVariableScope::vtProject), "tok-123 n3w"), "tok-123 n3w");
  // A variable no longer a password is shown again.
  outer->GetVariable("PW")->SetVariableType(TVariableType::btString);
  EXPECT_EQ(mask.Apply(inner, "n3w tok-123"), "n3w *****");
  // An empty password masks nothing.
  inner->GetVariable("TOKEN")->SetAsString("");
  // The default is emptied along with the value, since either one is masked on its own.
  inner->GetVariable("TOKEN")->SetDefaultValue("");
  EXPECT_EQ(mask.Apply(inner, "nothing to hide"), "nothing to hide");
}

} // namespace
