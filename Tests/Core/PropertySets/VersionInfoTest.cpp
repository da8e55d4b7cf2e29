/*
 * Checks how version data is held in a model, written out as a Windows resource script and read
 * back from a note section of an ELF file. The script tests set values on the fixture's Info
 * container and compare the lines that GenerateVersionInfoRC produces. The note tests build a
 * small ELF image byte by byte and pass it to ReadVersionNote, or store it in a temporary folder
 * for TVersionInfo::GetVersion. Damaged and shortened copies of that image must be refused. The
 * last test reads the engine's built library instead of a made-up image.
 */
#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Kavlo.Core.Version.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.VersionInfo.Container.h"
#include "Core/Utils/Dates/Kavlo.Core.Utils.Dates.DateTime.h"
#include "Core/Utils/System/Kavlo.Core.Utils.System.VersionNote.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "PropertySetTestSupport.h"
#include "Support/FakeActionContext.h"
#include "Support/TempFolder.h"
#include "Support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Kavlo;

namespace {

// The bytes of a little-endian 64-bit ELF file whose only section is a note
// section holding the given notes (name, type, descriptor).
struct TNote
{
  std::string Name;
  std::uint32_t Type;
  std::string Descriptor;
};

// Stores value lowest byte first, growing the buffer when the range ends past it and leaving a
// longer buffer at its size. Put(bytes, 4, 0x1A7, 4) stores A7 01 00 00 at offsets 4 to 7. Width
// must not exceed 8, because shifting a 64-bit value by 64 is undefined.
void Put(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value, unsigned width)
{
  if (bytes.size() < at + width)
    bytes.resize(at + width);
  for (unsigned i = 0; i < width; ++i)
    bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Lays the image out as a 64-byte file header, the note bytes and two 64-byte section headers.
// Fields not set here stay zero, so a reader that starts to need another field needs it added here
// too.
std::vector<std::uint8_t> ElfWithNotes(const std::vector<TNote>& notes)
{
  std::vector<std::uint8_t> section;
  for (const TNote& note : notes) {
    const std::size_t at = section.size();
    // The stored name size counts the closing NUL but not the padding: "Kavlo" gives 6, though it
    // takes up 8 bytes.
    Put(section, at, note.Name.size() + 1, 4);
    Put(section, at + 4, note.Descriptor.size(), 4);
    Put(section, at + 8, note.Type, 4);
    section.insert(section.end(), note.Name.begin(), note.Name.end());
    // Adds the NUL and pads to a multiple of 4; resize fills with zeros. In the first note, 12
    // bytes of header and "Kavlo" make 17, and (17 + 4) & ~3 = 20 is where the descriptor starts.
    section.resize((section.size() + 1 + 3) & ~std::size_t(3));
    section.insert(section.end(), note.Descriptor.begin(), note.Descriptor.end());
    section.resize((section.size() + 3) & ~std::size_t(3));
  }
  std::vector<std::uint8_t> image(64, 0);
  // The literal is split after \x7F because the E of ELF would otherwise be read as one more hex
  // digit of the escape.
  std::memcpy(image.data(),
              "\x7F"
              "ELF\x02\x01\x01",
              7);
  const std::size_t sectionAt = image.size();
  image.insert(image.end(), section.begin(), section.end());
  const std::size_t headersAt = image.size();
  image.resize(headersAt + 2 * 64, 0); // the null section, then the note section
  // The file header gets the offset of the section table, the size of one section header and their
  // number.
  Put(image, 0x28, headersAt, 8);
  Put(image, 0x3A, 64, 2);
  Put(image, 0x3C, 2, 2);
  // The second header starts 64 bytes into the table. It receives the note section type, then the
  // file offset and byte size of the notes.
  Put(image, headersAt + 64 + 4, 7, 4);
  Put(image, headersAt + 64 + 0x18, sectionAt, 8);
  Put(image, headersAt + 64 + 0x20, section.size(), 8);
  return image;
}

std::string VersionDescriptor()
{
  // The explicit length is needed because the text holds NULs, at which a plain conversion would
  // stop. The three entries take 22, 26 and 19 bytes with their NULs, 67 together, so byte 68 is
  // the first letter of the last word: a tail with no '=' that must not show up among the values.
  return std::string("FileVersion=2.10.0.17\0CompanyName=Quenvale Labs\0LegalTradeMarks=QV\0junk\0", 68);
}

class VersionInfoTest : public testing::Test
{
protected:
  // The expansion callback hands the value back unchanged and reports success, so differences
  // between a set value and the script come from the code under test.
  TVersionInfoContainer Info{[](const std::string&, const std::string& value, std::string& result, bool) {
    result = value;
    return true;
  }};

  std::vector<std::string> Script(const std::string& module = "Tool")
  {
    Platform::TStringList lines;
    EXPECT_TRUE(TVersionInfo::GenerateVersionInfoRC(Info, lines, module, true, nullptr));
    std::vector<std::string> result;
    for (int index = 0; index < lines.Count(); ++index)
      result.push_back(lines.Strings(index));
    return result;
  }

  // Compares whole lines, so the indentation is part of what is checked.
  static bool Has(const std::vector<std::string>& lines, const std::string& line)
  {
    return std::ranges::find(lines, line) != lines.end();
  }
};

} // namespace

TEST_F(VersionInfoTest, ResourceScriptOfAFreshModel)
{
  Info.SetMajorVersion(1);
  Info.SetMinorVersion(2);
  Info.SetReleaseVersion(3);
  Info.SetBuildVersion(4);
  // In the script a quote is doubled and a backslash is escaped, as the expected CompanyName line
  // shows.
  Info.SetVersionInfoKey("CompanyName", "Quenvale \"Labs\" C:\\Build");
  // A value of blanks only is left out of the script, unlike the empty ProductVersion, which is
  // still written.
  Info.SetVersionInfoKey("Comments", "  ");
  // The fixture's callback expands nothing, so "Tool.bin" shows that the generator itself puts in
  // the module name.
  Info.SetVersionInfoKey("InternalName", "$(modulename).bin");
  EXPECT_EQ(Script(),
            (std::vector<std::string>{"1 VERSIONINFO",
                                      "FILEVERSION 1,2,3,4",
                                      "PRODUCTVERSION 1,2,3,4",
                                      "FILEFLAGSMASK 0x3FL",
                                      "FILEFLAGS 0x00L",
                                      "FILEOS 0x40004L",
                                      "FILETYPE 0x1L",
                                      "FILESUBTYPE 0x00L",
                                      "BEGIN",
                                      "    BLOCK \"StringFileInfo\"",
                                      "    BEGIN",
                                      "         BLOCK \"040904E4\"",
                                      "         BEGIN",
                                      "              VALUE \"CompanyName\", \"Quenvale \"\"Labs\"\" C:\\\\Build\\0\"",
                                      "              VALUE \"InternalName\", \"Tool.bin\\0\"",
                                      "              VALUE \"FileVersion\", \"1.2.3.4\\0\"",
                                      "              VALUE \"ProductVersion\", \"\\0\"",
                                      "         END",
                                      "    END",
                                      "    BLOCK \"VarFileInfo\"",
                                      "    BEGIN",
                                      "         VALUE \"Translation\", 0x0409, 1252",
                                      "    END",
                                      "END"}));
}

TEST_F(VersionInfoTest, ProductVersionGivesTheNumbersOfAZeroFileVersion)
{
  Info.SetLinkFileAndProductVersion(false);
  Info.SetProductVersion("2.1.0.17");
  auto lines = Script();
  EXPECT_TRUE(Has(lines, "FILEVERSION 2,1,0,17"));
  EXPECT_TRUE(Has(lines, "PRODUCTVERSION 2,1,0,17"));

  Info.SetProductVersion("1.02.3.4");
  // One nonzero part is enough for the file version to stand on its own: 5,0,0,0 is no longer
  // replaced.
  Info.SetMajorVersion(5);
  Info.SetAutoUpdateProductVersionString(true);
  lines = Script();
  EXPECT_TRUE(Has(lines, "FILEVERSION 5,0,0,0"));
  EXPECT_TRUE(Has(lines, "PRODUCTVERSION 1,2,3,4"));
  // The numeric line parses "02" as 2, while the string value keeps the text as it was entered.
  EXPECT_TRUE(Has(lines, "              VALUE \"ProductVersion\", \"1.02.3.4\\0\""));
}

TEST_F(VersionInfoTest, FlagsTypesAndStoredVersionStrings)
{
  Info.SetIsDriverFileType(true);
  Info.SetIsVXDFileType(true);
  // The file types exclude one another: setting DLL clears the driver and VxD types set just
  // before.
  Info.SetIsDLLFileType(true);
  EXPECT_FALSE(Info.GetIsDriverFileType());
  EXPECT_FALSE(Info.GetIsVXDFileType());
  Info.SetIsDLLFileType(false);
  Info.SetIsVXDFileType(true);
  Info.SetIsDebugFlag(true);
  Info.SetIsSpecialFlag(true);
  Info.SetFileSubType(0x1A7);
  Info.SetAutoUpdateFileVersionString(false);
  Info.SetFileVersionString("custom file text");
  const auto lines = Script();
  // Debug is 0x1 and special build 0x20, which combine to 0x21.
  EXPECT_TRUE(Has(lines, "FILEFLAGS 0x21L"));
  EXPECT_TRUE(Has(lines, "FILETYPE 0x5L"));
  EXPECT_TRUE(Has(lines, "FILESUBTYPE 0x1A7L"));
  EXPECT_TRUE(Has(lines, "              VALUE \"FileVersion\", \"custom file text\\0\""));
  EXPECT_EQ(Info.GetFileVersionString(), "custom file text");
  EXPECT_EQ(TVersionInfo::GetFileFlagString(nullptr), "");
}

TEST_F(VersionInfoTest, FailedExpansionOrHandledCallbackStops)
{
  // Without an expansion function generation fails, but only after the first line has been added,
  // so a caller must not use the lines of a failed run.
  TVersionInfoContainer noExpansion(nullptr);
  Platform::TStringList lines;
  EXPECT_FALSE(TVersionInfo::GenerateVersionInfoRC(noExpansion, lines, "m", true, nullptr));
  EXPECT_EQ(lines.Text(), "1 VERSIONINFO\r\n");

  lines.Clear();
  std::string seen;
  // The callback sees the file version text before any line is written. Setting handled ends
  // generation with false and an empty list.
  EXPECT_FALSE(
    TVersionInfo::GenerateVersionInfoRC(Info, lines, "m", false, [&](std::string& file, std::string&, bool& handled) {
      seen = file;
      handled = true;
    }));
  EXPECT_EQ(seen, "0.0.0.0");
  EXPECT_EQ(lines.Count(), 0);
}

TEST_F(VersionInfoTest, CompileDateIsWrittenInIso8601)
{
  Info.SetIncludeCompileDate(true);
  const auto lines = Script();
  const auto line =
    std::ranges::find_if(lines, [](const std::string& l) { return l.find("\"CompileDate\"") != std::string::npos; });
  // Must be fatal, since the iterator is dereferenced below.
  ASSERT_NE(line, lines.end());
  Platform::TDateTime date;
  // The value starts after the three characters of the separator, and the line ends in a
  // backslash, a 0 and a quote, hence the 3 taken off the length.
  const std::size_t start = line->find(", \"") + 3;
  EXPECT_TRUE(TDateTimeUtils::TryISO8601OrLegacyToDate(line->substr(start, line->size() - start - 3), date)) << *line;
  // The date part yyyy-mm-dd fills ten characters, so the T stands at index 10. Parsing alone
  // would not prove this layout.
  EXPECT_EQ((*line)[start + 10], 'T');
}

TEST_F(VersionInfoTest, LoadedFromAWin32VersionInfoSet)
{
  const IPropertySetPtr set = PropertySetTest::NewSet("Win32 Version Info", "Info");
  for (const auto& [name, value] : {std::pair{"MajorVersion", "3"},
                                    {"BuildVersion", "9"},
                                    {"FileTypeDLL", "True"},
                                    {"FileFlagPrivate", "True"},
                                    {"FileFlagDebug", "True"},
                                    {"SpecialBuildDetails", "nightly"},
                                    {"CompanyName", "Quenvale"},
                                    {"ProductVersionString", "3 beta"},
                                    {"LinkProductVersion", "False"},
                                    {"ProductVersion", "3.1"}})
    set->SetPropertyAsString(name, value, true);
  // Loading must clear keys from before; this one is gone afterwards.
  Info.SetVersionInfoKey("Stale", "x");
  TVersionInfo::LoadFromPropertySet(*set, Info);

  // Minor and release are not in the set and count as 0.
  EXPECT_EQ(Info.GetFileVersion(), "3.0.0.9");
  EXPECT_TRUE(Info.GetIsDLLFileType());
  EXPECT_TRUE(Info.GetIsPrivateFlag());
  EXPECT_TRUE(Info.GetIsDebugFlag());
  EXPECT_FALSE(Info.GetLinkFileAndProductVersion());
  EXPECT_EQ(Info.GetProductVersion(), "3.1");
  Platform::TStringList keys;
  keys.SetText(Info.GetVersionInfoKeys());
  EXPECT_EQ(keys.Values("Stale"), "");
  EXPECT_EQ(keys.Values("CompanyName"), "Quenvale");
  // The key ProductVersion comes from the property ProductVersionString, while the property
  // ProductVersion feeds GetProductVersion.
  EXPECT_EQ(keys.Values("ProductVersion"), "3 beta");
  EXPECT_EQ(keys.Values("FileFlagPrivate"), "True");
  EXPECT_EQ(keys.Values("SpecialBuildDetails"), "True") << "the debug flag's value replaces the details";
  EXPECT_THROW(TVersionInfo::LoadFromPropertySet(*PropertySetTest::NewSet(".Net Assembly Info", "N"), Info), Exception);
}

TEST(VersionNoteTest, ReadsTheFirstVersionNote)
{
  TVersionNoteValues values;
  // The reader must step over the GNU note and stop at the first matching one, so X=1 does not
  // appear.
  const auto image = ElfWithNotes({{"GNU", 3, "abcd"}, {"Kavlo", 1, VersionDescriptor()}, {"Kavlo", 1, "X=1"}});
  ASSERT_TRUE(ReadVersionNote(image, values));
  EXPECT_EQ(
    values,
    (TVersionNoteValues{{"FileVersion", "2.10.0.17"}, {"CompanyName", "Quenvale Labs"}, {"LegalTradeMarks", "QV"}}));
}

TEST(VersionNoteTest, DamagedImagesHaveNoNote)
{
  TVersionNoteValues values;
  const auto good = ElfWithNotes({{"Kavlo", 1, VersionDescriptor()}});
  struct TCase
  {
    const char* What;
    std::size_t At;
    std::uint64_t Value;
    unsigned Width;
  };
  for (const TCase& c :
       {TCase{"magic", 1, 'X', 1}, TCase{"class", 4, 9, 1}, TCase{"section table offset", 0x28, 0xFFFFFFFFFFFF0000, 8},
        TCase{"only the null section", 0x3C, 1, 2}, TCase{"note name size", 64, 0xFFFFFFF0, 4},
        TCase{"descriptor size", 68, 0x7FFFFFFF, 4}, TCase{"note type", 72, 2, 4}}) {
    // Each case damages a fresh copy, so one refusal cannot hide another. Offsets 64, 68 and 72
    // are the name size, descriptor size and type of the first note.
    auto image = good;
    Put(image, c.At, c.Value, c.Width);
    EXPECT_FALSE(ReadVersionNote(image, values)) << c.What;
    EXPECT_TRUE(values.empty()) << c.What;
  }
  // The image has 64 + 88 + 128 = 280 bytes, so usedEnd is 280 - 64 + 40 = 256 and the longest
  // prefix tried is 252. Longer cuts could lose only header fields that the builder leaves at
  // zero.
  const std::size_t usedEnd = good.size() - 64 + 0x28; // the note section's header ends with its size
  for (std::size_t length = 0; length < usedEnd; length += 7)
    EXPECT_FALSE(ReadVersionNote(std::span(good).first(length), values)) << length;
}

TEST(VersionNoteTest, GetVersionReadsTheNoteOfAFile)
{
  const Testing::TTempFolder folder;
  const auto image = ElfWithNotes({{"Kavlo", 1, VersionDescriptor()}});
  const std::string file = folder.Write("tool.so", std::string(image.begin(), image.end()));

  const TVersionRec rec = TVersionInfo::GetVersion(file, nullptr, TStatusTag::Information);
  EXPECT_TRUE(rec.Loaded);
  EXPECT_EQ(rec.FileName, "tool.so");
  EXPECT_EQ(rec.FullFileName, file);
  EXPECT_EQ(rec.FileVersion, "2.10.0.17");
  // Parts are read as whole numbers between the dots, so the minor version is 10 and not 1.
  EXPECT_EQ(rec.MinorVersion, 10);
  EXPECT_EQ(rec.BuildVersion, 17);
  EXPECT_EQ(rec.CompanyName, "Quenvale Labs");
  EXPECT_EQ(rec.LegalTrademarks, "QV");
  // Names are matched without regard to case.
  EXPECT_EQ(TVersionInfo::GetCustomValue(file, "companyname"), "Quenvale Labs");
  EXPECT_EQ(TVersionInfo::GetCustomValue(file, "Missing"), "");
  EXPECT_EQ(TVersionInfo::GetCustomValue("", "CompanyName"), "");
}

TEST(VersionNoteTest, FileWithoutNoteIsNotLoadedAndSaysSo)
{
  const Testing::TTempFolder folder;
  const std::string file = folder.Write("plain.txt", "no version here");
  const auto context = std::make_shared<Testing::TFakeActionContext>();
  const auto action = std::make_shared<TZBAction>();
  // The action is started with the context before the call, so that the message can be recorded
  // there.
  action->StartAction(context);
  const TVersionRec rec = TVersionInfo::GetVersion(file, action, TStatusTag::Warning);
  EXPECT_FALSE(rec.Loaded);
  EXPECT_EQ(rec.FileName, "");
  EXPECT_EQ(context->Texts(), std::vector<std::string>{"Version Information block not in file"});
  EXPECT_EQ(context->Records.at(0).Tag, TStatusTag::Warning);
  action->EndAction(true);

  EXPECT_FALSE(TVersionInfo::GetVersion("", nullptr, TStatusTag::Information).Loaded)
    << "the test program carries no version note";
}

// The engine's library carries the project's version (the install check
// reads it from the installed library and kavlo-run too).
TEST(VersionNoteTest, TheEnginesLibraryCarriesItsVersion)
{
  const TVersionRec rec =
    TVersionInfo::GetVersion(Testing::BuildPath("lib/libKavlo.Core.so"), nullptr, TStatusTag::Information);
  EXPECT_TRUE(rec.Loaded);
  // Comparing with CoreVersionText() instead of a literal keeps the test valid when the version
  // number changes.
  EXPECT_EQ(rec.FileVersion, CoreVersionText());
  EXPECT_EQ(rec.ProductName, "Quenvale Core");
  EXPECT_EQ(rec.OriginalFilename, "libKavlo.Core.so");
}
