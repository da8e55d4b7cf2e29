/*
 * Tests the zip container around a project, both through the project writer and reader and
 * directly on the archive bytes. Valid archives are made with ZipBytes and then altered in place,
 * for example by renaming the entry or changing its claimed size, to reach cases the writer does
 * not produce. The alterations keep the archive's length, so the offsets inside it remain valid.
 * The archive password is shared by the whole process, and the test that changes it must put it
 * back.
 */
#include "ProjectFormatsSupport.h"

#include "Core/Project/Kavlo.Core.Project.Reader.h"
#include "Core/Project/Kavlo.Core.Project.Writer.h"
#include "Core/Project/Kavlo.Core.Project.ZipStreams.h"
#include "Platform/Kavlo.Platform.Files.h"
#include "Support/TempFolder.h"
#include "Support/TestPaths.h"

#include <cstring>

using namespace ProjectFormats;

namespace {

// Starts at the highest byte and shifts each one in: the bytes 34 12 with size 2 give 0x12 and
// then 0x1234. The size may be at most 4, and offset plus size must lie within the bytes.
std::uint32_t LittleEndian(std::string_view bytes, std::size_t offset, std::size_t size)
{
  std::uint32_t value = 0;
  for (std::size_t index = size; index-- > 0;)
    value = (value << 8) | static_cast<unsigned char>(bytes[offset + index]);
  return value;
}

// Overwrites four bytes in place, lowest first, so nothing after them moves.
void PutLittleEndian32(std::string& bytes, std::size_t offset, std::uint32_t value)
{
  for (std::size_t index = 0; index < 4; ++index)
    bytes[offset + index] = static_cast<char>((value >> (8 * index)) & 0xFF);
}

// What the archive's directory and first local header say.
struct TArchiveFacts
{
  std::uint32_t EntryCount;
  std::string FirstName;
  bool Encrypted;
  std::uint32_t Method;
};

TArchiveFacts FactsOf(const std::string& archive)
{
  // EXPECT is used because the ASSERT macros need a function that returns void.
  EXPECT_TRUE(archive.starts_with("PK\x03\x04"));
  const std::size_t end = archive.rfind("PK\x05\x06");
  EXPECT_NE(end, std::string::npos);
  // The entry count comes from the end record. The rest comes from the first local header: the
  // name starts at byte 30 with its length at 26, bit 0 of the flags at 6 marks encryption, and
  // the method is at 8.
  return {LittleEndian(archive, end + 10, 2), archive.substr(30, LittleEndian(archive, 26, 2)),
          (LittleEndian(archive, 6, 2) & 1) != 0, LittleEndian(archive, 8, 2)};
}

// Every occurrence of from, which has the same length as to.
std::string Patched(std::string bytes, const std::string& from, const std::string& to)
{
  // The entry name stands in both the local header and the central directory, so each occurrence
  // has to change. Equal lengths matter because the archive stores name lengths and offsets.
  for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1))
    bytes.replace(at, from.size(), to);
  return bytes;
}

// Turns success and failure alike into text, so that a test can compare either with a single
// check.
std::string UnzipError(const std::string& archive, TProjectFileVersion version = TProjectFileVersion::qv5)
{
  std::string content;
  try {
    TZBProjectZipToStream::UnzipBytes(archive, version, content);
  } catch (const Exception& error) {
    return error.what();
  }
  return "no error";
}

TEST(ProjectContainers, ASavedContainerHoldsOneDeflatedEntryEncryptedOnlyWithAnEditPassword)
{
  Testing::TTempFolder folder;
  const std::string fileName = folder.File("p.qvz5");
  // Saving has to replace a file that is already there and is not an archive.
  Platform::WriteFileAtomically(fileName, "an older file in its place");
  for (const std::string password : {"", "s3cret"}) {
    SCOPED_TRACE(password);
    const auto project = ProjectWithEveryKind();
    project->SetEditPassword(password);
    ASSERT_TRUE(TProjectWriterFactory::CreateWriter(fileName)->WriteToFile(project, fileName, nullptr));
    const TArchiveFacts facts = FactsOf(Platform::ReadFileBytes(fileName));
    EXPECT_EQ(facts.EntryCount, 1u);
    EXPECT_EQ(facts.FirstName, "project.zbp8");
    EXPECT_EQ(facts.Encrypted, !password.empty());
    // Method 8 is deflate.
    EXPECT_EQ(facts.Method, 8u);
    const IZBProjectPtr read = TProjectReaderFactory::CreateReader(fileName)->LoadFromFile(fileName);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetEditPassword(), password);
    EXPECT_EQ(RecordProject(read), RecordProject(project));
  }
}

TEST(ProjectContainers, AnEntryUnderAnotherNameIsReadAsTheFirstEntry)
{
  // No entry has the expected name any more, so reading succeeds only by falling back to the first
  // entry, for both versions tried.
  const std::string archive =
    Patched(TZBProjectZipToStream::ZipBytes("content", false), "project.zbp8", "project.zbp6");
  std::string content;
  EXPECT_TRUE(TZBProjectZipToStream::UnzipBytes(archive, TProjectFileVersion::qv5, content));
  EXPECT_EQ(content, "content");
  EXPECT_TRUE(TZBProjectZipToStream::UnzipBytes(archive, TProjectFileVersion::qv3, content));
  EXPECT_EQ(content, "content");
}

TEST(ProjectContainers, ACompressedOlderGenerationProjectIsUnpackedAndUpgraded)
{
  Testing::TTempFolder folder;
  RegisterTypes();
  const std::string fileName = folder.File("old.qvz4");
  // Packs an older project with the archive password and renames the entry, so the reader has to
  // decrypt, find the entry and upgrade the content in one load.
  Platform::WriteFileAtomically(
    fileName,
    Patched(TZBProjectZipToStream::ZipBytes(
              Platform::ReadFileBytes(Kavlo::Testing::FixturePath("Projects/generation4.qvp4")), true),
            "project.zbp8", "project.zbp7"));
  const IProjectReaderPtr reader = TProjectReaderFactory::CreateReader(fileName);
  const IZBProjectPtr project = reader->LoadFromFile(fileName);
  ASSERT_TRUE(project);
  // The upgrade marks the result as modified, while the version reported is still that of the file
  // read.
  EXPECT_TRUE(reader->GetIsModified());
  EXPECT_EQ(reader->GetProjectVersion(), TProjectFileVersion::qv4);
  EXPECT_EQ(project->GetName(), "Deploy");
  EXPECT_EQ(project->GetActionLists()->GetListByIndex(0)->GetListName(), "Default");
}

TEST(ProjectContainers, BadArchivesAreRefusedNamingTheFault)
{
  const std::string archive = TZBProjectZipToStream::ZipBytes("content", false);
  const std::size_t central = archive.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  std::string huge = archive;
  // The unpacked size is stored twice, in the central directory and in the local header, and both
  // are changed so that they agree. 0xFFFFFF00 is 4294967040, far above the limit of 268435456,
  // and the error names the claimed size.
  PutLittleEndian32(huge, central + 24, 0xFFFFFF00u);
  PutLittleEndian32(huge, 22, 0xFFFFFF00u);
  EXPECT_EQ(UnzipError(huge),
            "The project archive cannot be read: the entry \"project.zbp8\" claims 4294967040 "
            "bytes, more than the limit of 268435456");

  // An entry that holds more than it claims is refused too.
  std::string longer = archive;
  // The entry claims 3 bytes while "content" has 7.
  PutLittleEndian32(longer, central + 24, 3);
  PutLittleEndian32(longer, 22, 3);
  EXPECT_EQ(UnzipError(longer), "The project archive cannot be read: the entry \"project.zbp8\" is damaged");

  EXPECT_EQ(UnzipError("not a zip at all"), "The project archive cannot be read: it is not a zip archive");

  const std::string locked = TZBProjectZipToStream::ZipBytes("content", true);
  const std::string password = TZBProjectZipToStream::ArchivePassword();
  TZBProjectZipToStream::SetArchivePassword("another one");
  const std::string wrongPassword = UnzipError(locked);
  // Restored as soon as the error text is captured, since the password is shared state. The last
  // check then opens the same archive, which shows that only the password was wrong.
  TZBProjectZipToStream::SetArchivePassword(password);
  EXPECT_EQ(wrongPassword,
            "The project archive cannot be read: the entry \"project.zbp8\" is damaged or protected by another "
            "archive password");
  EXPECT_EQ(UnzipError(locked), "no error");
}

} // namespace
