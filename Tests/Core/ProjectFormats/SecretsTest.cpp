#include "ProjectFormatsSupport.h"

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
      project->GetVariables()->AddVariable("PW", "Secrets", TVariableType::btPassword, "", "project-pa55", false,
                                           false, false, "", "");

      const std::string fileName = folder.File(std::string("secrets") + extension);
      ASSERT_TRUE(TProjectWriterFactory::CreateWriter(fileName)->WriteToFile(project, fileName,
                                                                            GetDefaultFileEncoding()));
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

} // namespace
