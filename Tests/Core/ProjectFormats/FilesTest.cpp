#include "Core/Project/Kavlo.Core.Project.Reader.DSL.h"
#include "Core/Project/Kavlo.Core.Project.Utils.h"
#include "Core/Project/Kavlo.Core.Project.Writer.DSL.h"

#include <gtest/gtest.h>

using namespace Kavlo;

namespace {

TEST(ProjectFiles, GenerationsByExtension)
{
  using V = TProjectFileVersion;
  using F = TProjectFileType;
  struct TCase
  {
    const char* Extension;
    V Version;
    bool Zipped;
    F FileType;
  };
  const TCase cases[] = {
      {".qvpz", V::qv1, true, F::dsl},  {".qvp", V::qv1, false, F::dsl},  {".qvp0", V::qv1, false, F::dsl},
      {".qvp1", V::qv5, false, F::dsl}, {".qvp3", V::qv3, false, F::dsl}, {".qvz4", V::qv4, true, F::dsl},
      {".qvp5", V::qv5, false, F::dsl}, {".qvx5", V::qv5, false, F::xml}, {".qvz5", V::qv5, true, F::dsl},
      {".qvx6", V::qv5, false, F::dsl}, {".txt", V::qv1, false, F::dsl},  {"", V::qv1, false, F::dsl},
      {".xyz", V::qv1, true, F::dsl},
  };
  for (const TCase& testCase : cases) {
    SCOPED_TRACE(testCase.Extension);
    bool zipped = !testCase.Zipped;
    F fileType = F::kvxml;
    EXPECT_EQ(GetProjectVersion(testCase.Extension, zipped, fileType), testCase.Version);
    EXPECT_EQ(zipped, testCase.Zipped);
    EXPECT_EQ(fileType, testCase.FileType);
  }
}

std::string ReaderError(const std::string& fileName)
{
  try {
    TProjectReaderFactory::CreateReader(fileName);
  } catch (const Exception& error) {
    return error.what();
  }
  return "no error";
}

TEST(ProjectFiles, ReadersAreChosenByTheExtensionInAnyCase)
{
  for (const char* name : {"a/b.qvp5", "B.QVP5"}) {
    const auto reader = std::dynamic_pointer_cast<TDSLProjectReader>(TProjectReaderFactory::CreateReader(name));
    ASSERT_TRUE(reader) << name;
    EXPECT_EQ(reader->GetProjectVersion(), TProjectFileVersion::qv5);
    EXPECT_FALSE(reader->GetIsModified());
  }
  EXPECT_EQ(ReaderError("b.qvp1"), "Invalid project file format");
  EXPECT_EQ(ReaderError("b.QVX6"), "Invalid project file format");
  EXPECT_EQ(ReaderError("b.txt"), "Reading project files of generation 1 (KVXML) is not supported yet: b.txt");
  EXPECT_EQ(ReaderError("b"), "Reading project files of generation 1 (KVXML) is not supported yet: b");
  EXPECT_EQ(ReaderError("b.QVPZ"),
            "Reading compressed project files of generation 1 (KVXML) is not supported yet: b.QVPZ");
  EXPECT_EQ(ReaderError("b.qvp3"), "Reading project files of generation 3 (KVXML) is not supported yet: b.qvp3");
  EXPECT_EQ(ReaderError("b.qvx5"), "Reading XML project files (.qvx5) is not supported yet: b.qvx5");
  EXPECT_EQ(ReaderError("b.qvz5"), "Reading compressed project files (.qvz5) is not supported yet: b.qvz5");
}

TEST(ProjectFiles, WritersAreChosenByTheExtension)
{
  for (const char* name : {"b.qvp5", "b.qvp3", "b.QVP5", "b.txt", "b"})
    EXPECT_TRUE(std::dynamic_pointer_cast<TDSLProjectWriter>(TProjectWriterFactory::CreateWriter(name))) << name;
  for (const char* name : {"b.qvz5", "b.QVX5", "b.kvxml"}) {
    try {
      TProjectWriterFactory::CreateWriter(name);
      ADD_FAILURE() << name;
    } catch (const Exception& error) {
      EXPECT_NE(std::string(error.what()).find("is not supported yet: " + std::string(name)), std::string::npos);
    }
  }
}

} // namespace
