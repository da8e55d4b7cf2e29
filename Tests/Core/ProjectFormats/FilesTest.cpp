/*
 * Pins down what a file name's extension decides: the version, zipping and file type that
 * GetProjectVersion reports, and the classes of reader and writer that the factories create. No
 * project is loaded or written; the names alone drive each result. The reader tests turn a reader
 * or its exception into a short string, so that a table of names and expected strings covers them.
 * The two levels differ on purpose of the tables: .qvp3 is reported as dsl, yet its reader is a
 * kvxml one.
 */
#include "Core/Project/Kavlo.Core.Project.Reader.DSL.h"
#include "Core/Project/Kavlo.Core.Project.Reader.KVXML.h"
#include "Core/Project/Kavlo.Core.Project.Reader.XML.h"
#include "Core/Project/Kavlo.Core.Project.Reader.Zip.h"
#include "Core/Project/Kavlo.Core.Project.Utils.h"
#include "Core/Project/Kavlo.Core.Project.Writer.DSL.h"
#include "Core/Project/Kavlo.Core.Project.Writer.XML.h"
#include "Core/Project/Kavlo.Core.Project.Writer.Zip.h"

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
  // Unknown extensions do not all fall back alike: .txt and the empty one count as unzipped, .xyz
  // as zipped. The names .qvp1 and .qvx6 get version 5 here, while the reader factory refuses
  // both.
  const TCase cases[] = {
    {".qvpz", V::qv1, true, F::dsl},  {".qvp", V::qv1, false, F::dsl},  {".qvp0", V::qv1, false, F::dsl},
    {".qvp1", V::qv5, false, F::dsl}, {".qvp3", V::qv3, false, F::dsl}, {".qvz4", V::qv4, true, F::dsl},
    {".qvp5", V::qv5, false, F::dsl}, {".qvx5", V::qv5, false, F::xml}, {".qvz5", V::qv5, true, F::dsl},
    {".qvx6", V::qv5, false, F::dsl}, {".txt", V::qv1, false, F::dsl},  {"", V::qv1, false, F::dsl},
    {".xyz", V::qv1, true, F::dsl},
  };
  for (const TCase& testCase : cases) {
    SCOPED_TRACE(testCase.Extension);
    // Both output arguments start with values that no row expects, so a call that leaves them
    // untouched fails.
    bool zipped = !testCase.Zipped;
    F fileType = F::kvxml;
    EXPECT_EQ(GetProjectVersion(testCase.Extension, zipped, fileType), testCase.Version);
    EXPECT_EQ(zipped, testCase.Zipped);
    EXPECT_EQ(fileType, testCase.FileType);
  }
}

// Gives the text "no error" when a reader is created, so a missing exception shows up as a plain
// mismatch of strings.
std::string ReaderError(const std::string& fileName)
{
  try {
    TProjectReaderFactory::CreateReader(fileName);
  } catch (const Exception& error) {
    return error.what();
  }
  return "no error";
}

// The reader's class and generation, and the inner reader's of a container.
std::string ReaderKind(const std::string& fileName)
{
  const IProjectReaderPtr reader = TProjectReaderFactory::CreateReader(fileName);
  const auto kind = [](const IProjectReaderPtr& each) -> std::string {
    if (std::dynamic_pointer_cast<TDSLProjectReader>(each))
      return "text";
    if (std::dynamic_pointer_cast<TXMLProjectReader>(each))
      return "xml";
    if (std::dynamic_pointer_cast<TKVXMLProjectReader>(each))
      return "kvxml";
    // Reached for a null pointer or another reader class, which includes a zip reader inside a zip
    // reader.
    return "?";
  };
  const auto zip = std::dynamic_pointer_cast<TZipProjectReader>(reader);
  const std::string text = zip ? "zip of " + kind(zip->InnerReader()) : kind(reader);
  // The version and the modified flag come from the outer reader, before any load. In the table
  // below every reader of a version other than 5 starts out modified: b.qvz4 gives "zip of kvxml 4
  // modified".
  return text + " " + std::to_string(static_cast<int>(reader->GetProjectVersion())) +
    (reader->GetIsModified() ? " modified" : "");
}

TEST(ProjectFiles, ReadersAreChosenByTheExtensionInAnyCase)
{
  const std::pair<const char*, const char*> cases[] = {
    {"a/b.qvp5", "text 5"},
    {"B.QVP5", "text 5"},
    {"b.qvx5", "xml 5"},
    {"b.QVX5", "xml 5"},
    {"b.qvz5", "zip of text 5"},
    {"b.QVZ5", "zip of text 5"},
    {"b.qvp3", "kvxml 3 modified"},
    {"b.qvz4", "zip of kvxml 4 modified"},
    {"b.QVPZ", "zip of kvxml 1 modified"},
    {"b.txt", "kvxml 1 modified"},
    {"b", "kvxml 1 modified"},
    {"b.xyz", "zip of kvxml 1 modified"},
  };
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(ReaderKind(name), expected) << name;
  EXPECT_EQ(ReaderError("b.qvp1"), "Invalid project file format");
  EXPECT_EQ(ReaderError("b.QVX6"), "Invalid project file format");
}

TEST(ProjectFiles, WritersAreChosenByTheExtension)
{
  // Writers do not mirror readers: b.qvp3, b.txt and b are read by a kvxml reader but written by
  // the DSL one.
  for (const char* name : {"b.qvp5", "b.qvp3", "b.QVP5", "b.txt", "b"})
    EXPECT_TRUE(std::dynamic_pointer_cast<TDSLProjectWriter>(TProjectWriterFactory::CreateWriter(name))) << name;
  for (const char* name : {"b.qvx5", "b.QVX5"})
    EXPECT_TRUE(std::dynamic_pointer_cast<TXMLProjectWriter>(TProjectWriterFactory::CreateWriter(name))) << name;
  for (const char* name : {"b.kvxml", "b.KVXML"})
    EXPECT_TRUE(std::dynamic_pointer_cast<TKVXMLProjectWriter>(TProjectWriterFactory::CreateWriter(name))) << name;
  for (const char* name : {"b.qvz5", "b.QVZ5"})
    EXPECT_TRUE(std::dynamic_pointer_cast<TCompressedProjectWriter>(TProjectWriterFactory::CreateWriter(name))) << name;
}

} // namespace
