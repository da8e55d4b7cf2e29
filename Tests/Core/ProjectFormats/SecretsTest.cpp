#include "ProjectFormatsSupport.h"

#include "Core/Actions/Kavlo.Core.Actions.Variables.h"
#include "Core/Project/Kavlo.Core.Project.Reader.h"
#include "Core/Project/Kavlo.Core.Project.Writer.h"
#include "Core/Variables/Kavlo.Core.Variables.Interfaces.h"
#include "Platform/Kavlo.Platform.Files.h"
#include "Support/TempFolder.h"

using namespace ProjectFormats;

namespace {

// Password variables of a group come back from every project format under
// either algorithm, and never stand in the file in the clear.
TEST(ProjectSecrets, PasswordVariablesRoundTripInEveryFormatAndAlgorithm)
{
  Testing::TTempFolder folder;
  for (const char* extension : {".qvp5", ".qvx5", ".qvz5"}) {
    for (const TCryptoAlgorithm algorithm : {TCryptoAlgorithm::Blowfish, TCryptoAlgorithm::AES256}) {
      SCOPED_TRACE(std::string(extension) + (algorithm == TCryptoAlgorithm::AES256 ? " AES256" : " Blowfish"));
      const auto project = NewProject();
      project->SetCryptoAlgorithm(algorithm);
      project->GetVariables()->AddVariable("PW", "Secrets", TVariableType::btPassword, "", "project-pa55", false, false,
                                           false, "", "");

      const std::string fileName = folder.File(std::string("secrets") + extension);
      ASSERT_TRUE(
        TProjectWriterFactory::CreateWriter(fileName)->WriteToFile(project, fileName, GetDefaultFileEncoding()));
      const std::string bytes = Platform::ReadFileBytes(fileName);
      EXPECT_EQ(bytes.find("pa55"), std::string::npos);

      const IZBProjectPtr read = TProjectReaderFactory::CreateReader(fileName)->LoadFromFile(fileName);
      ASSERT_TRUE(read);
      const IVariablePtr variable = read->GetVariables()->GetVariable("PW");
      ASSERT_TRUE(variable);
      EXPECT_EQ(variable->GetVariableType(), TVariableType::btPassword);
      EXPECT_EQ(variable->GetDefaultValue(), "project-pa55");
    }
  }
}

// Whether the file holds the text, in UTF-8 or in UTF-16 LE.
bool Holds(const std::string& bytes, const std::string& text)
{
  std::string wide;
  for (const char c : text)
    wide += std::string{c, '\0'};
  return bytes.find(text) != std::string::npos || bytes.find(wide) != std::string::npos;
}

// A Set Variable into a password variable is a secret whatever its force
// type: every format stores it encrypted and reads it back.
TEST(ProjectSecrets, SetVariableIntoAPasswordIsStoredEncryptedInEveryFormat)
{
  TSerializationRegistry::RegisterClass<TSetVariableAction>();
  Testing::TTempFolder folder;
  for (const char* extension : {".qvp5", ".qvx5", ".qvz5"}) {
    SCOPED_TRACE(extension);
    const auto project = NewProject();
    project->GetVariables()->AddVariable("PW", "Secrets", TVariableType::btPassword, "", "", false, false, false, "",
                                         "");
    const auto action = std::make_shared<TSetVariableAction>();
    action->SetParent(MainRoot(project));
    action->VariableName = "PW";
    action->NewValue = "next-pa55";

    const std::string fileName = folder.File(std::string("set") + extension);
    ASSERT_TRUE(
      TProjectWriterFactory::CreateWriter(fileName)->WriteToFile(project, fileName, GetDefaultFileEncoding()));
    const std::string bytes = Platform::ReadFileBytes(fileName);
    if (extension != std::string(".qvz5")) { // compressed
      EXPECT_TRUE(Holds(bytes, "PW"));       // the test would see the value
    }
    EXPECT_FALSE(Holds(bytes, "pa55"));

    const IZBProjectPtr read = TProjectReaderFactory::CreateReader(fileName)->LoadFromFile(fileName);
    ASSERT_TRUE(read);
    const auto copy = std::dynamic_pointer_cast<TSetVariableAction>(MainRoot(read)->GetChildAction(0));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->NewValue, "next-pa55");
  }
}

} // namespace
