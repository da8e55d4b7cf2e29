/*
 * Checks how action packages are saved to and loaded from plain .pkg files, encrypted .pkgx files
 * and memory streams. Most tests start from the Full.pkg fixture or a short XML text, run it
 * through a load, a save or both, and compare texts, values or error messages. Bad input is
 * answered in two ways: some failures return false and fill an error string, while unreadable
 * definitions raise an exception, and the tests keep the two apart. Tests write into the fixture's
 * temporary folder, and one of them swaps a process-wide key that it must put back.
 */
#include "Core/CustomActions/Kavlo.Core.CustomActions.PackageDef.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Utils.h"
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Crypto.h"
#include "CustomActionTestSupport.h"
#include "Platform/Kavlo.Platform.Streams.h"
#include "Support/MemoryStream.h"
#include "Support/TempFolder.h"
#include "Support/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace Kavlo;
using Kavlo::Testing::MemoryStreamOf;
using Kavlo::Testing::TTempFolder;

namespace {

// File names are appended to this directly, so it has to end with the separator.
const std::string Fixtures = Kavlo::Testing::FixturePath("CustomActions/");

std::string Read(const std::string& fileName)
{
  return TTempFolder::Read(fileName);
}

// Gives the text a save produces without touching a file, so that two states of a package can be
// compared as strings. With the default empty password, none is stored in the text.
std::string Saved(IZBUserActionPackageDef& package, const std::string& password = {})
{
  Platform::TMemoryStream stream;
  package.SaveToStream(stream, password);
  return stream.Memory();
}

class PackageFileTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The definition types are registered before a test creates or loads its first package.
    CustomActionTest::RegisterDefinitionTypes();
    CustomActionTest::TStandInLanguages::Install(nullptr);
  }

  static std::shared_ptr<TZBUserActionPackageDef> NewPackage() { return std::make_shared<TZBUserActionPackageDef>(); }

  // The full fixture with every action, disabled ones included.
  static std::shared_ptr<TZBUserActionPackageDef> LoadFull()
  {
    // Loads all three actions of the fixture. Of the two closing flags, the first includes
    // disabled actions and the second turns on the version check. A failure is recorded with
    // EXPECT because ASSERT cannot be used in a function that returns a value; callers that depend
    // on the content check it themselves.
    auto package = NewPackage();
    std::string error;
    EXPECT_TRUE(package->LoadFromXMLFile(Fixtures + "Full.pkg", error, true, true)) << error;
    return package;
  }

  TTempFolder Folder;
};

TEST_F(PackageFileTest, EveryElementRoundTripsByteForByte)
{
  const auto package = LoadFull();
  ASSERT_EQ(package->GetActionCount(), 3);
  // The false keeps the action IDs. Passing true would give the actions new ones, and the bytes
  // could no longer match the fixture.
  ASSERT_TRUE(package->SaveToFile(Folder.File("saved.pkg"), false));
  EXPECT_EQ(Read(Folder.File("saved.pkg")), Read(Fixtures + "Full.pkg"));
  EXPECT_EQ(package->GetFileName(), Folder.File("saved.pkg"));
}

TEST_F(PackageFileTest, DefaultScriptsReadBackAsSaved)
{
  // The iterator's other event scripts take their default texts, which span lines.
  const char* const Package = R"(<zbactionpackage name="P"><action name="A" type="Script" base="Iterator Action">)"
                              R"(<scripts><script name="OnValidate" scripttype="0"><scriptcode><![CDATA[return 1;]]>)"
                              R"(</scriptcode></script></scripts></action></zbactionpackage>)";
  // Loads a text and returns what a save makes of it. The action's automatic version increment is
  // switched off first, since each save would otherwise raise the number and two passes could
  // never agree.
  const auto loadAndSave = [](const std::string& text) {
    auto package = std::make_shared<TZBUserActionPackageDef>();
    std::string error;
    EXPECT_TRUE(package->LoadFromStream(*MemoryStreamOf(text), "", error)) << error;
    package->GetAction(0)->SetAutoIncVer(false);
    return Saved(*package);
  };
  // The first result, not the hand-written text, is the reference, because saving lays the package
  // out in its own form. The second pass starts from that form and must reproduce it exactly, so a
  // line break gained or lost in a default script shows up here.
  const std::string saved = loadAndSave(Package);
  EXPECT_EQ(loadAndSave(saved), saved);
}

TEST_F(PackageFileTest, ValuesComeBackAsTheyWere)
{
  const auto package = LoadFull();
  EXPECT_EQ(package->GetName(), "Build <Tools>");
  EXPECT_EQ(package->GetAuthor(), "Ann & Bo");
  EXPECT_EQ(package->GetCopyright(), "'24 \"Kavlo\"");
  // The value holds the two things XML loses most easily: "]]>", which would end a CDATA section
  // early, and a CR LF pair, which a parser reduces to a single LF when it stands raw in the file.
  EXPECT_EQ(package->GetDescription(), "Tools for \"builds\" & tests]]>\r\nsecond line");
  EXPECT_EQ(package->GetCommonScript("JavaScript"), "function Shared() { return 1 < 2; }");
  EXPECT_EQ(package->GetAssociatedMCX(), "BuildTools");
  // The checks below go through this pointer, so the test stops here if the action is not found.
  const IZBUserActionDefPtr copy = package->FindAction("copy <files>");
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetCategory(), "File & Folder");
  EXPECT_EQ(copy->GetCodePage(), 65001);
  // Properties, events, parameters and pages are addressed by index from here on, so reordering
  // them in the fixture breaks these checks.
  EXPECT_EQ(copy->GetProperty(0)->GetFileFilter(), "Text files|*.txt");
  EXPECT_EQ(copy->GetEvent(0)->GetParameter(1)->GetParamType(), TZBEventParamType::ptInOut);
  EXPECT_TRUE(copy->GetPropertyPage(1)->GetIsProxy());
  EXPECT_EQ(package->GetPropertySet(0)->GetSerializeName(), "propertyset.mysettwo");
  EXPECT_EQ(package->GetOptions()->GetOptionsLocation(), TZBOptionsSaveLocation::olUser);
  EXPECT_EQ(package->GetPropertyPage(0)->GetScriptLanguage(), "VBScript");
}

// Longer than libxml2's own limit of a CDATA section.
TEST_F(PackageFileTest, ATenMebibyteScriptSavesAndLoadsBack)
{
  const auto package = LoadFull();
  // 10 << 20 is 10,485,760 characters, and the two comment lines with their breaks add 18 more.
  // The CR LF pairs sit near both ends, so a cut or a changed line break at either end makes the
  // comparison fail.
  const std::string script = "// start\r\n" + std::string(10 << 20, 'x') + "\r\n// end";
  package->SetCommonScript("JavaScript", script);
  ASSERT_TRUE(package->SaveToFile(Folder.File("big.pkg"), false));
  auto loaded = NewPackage();
  std::string error;
  // Only the first 300 characters are printed, which keeps a failure readable should the message
  // quote the huge input.
  ASSERT_TRUE(loaded->LoadFromFile(Folder.File("big.pkg"), error)) << error.substr(0, 300);
  // Compared with == inside EXPECT_TRUE because EXPECT_EQ would print both strings of over ten
  // million characters on a failure.
  EXPECT_TRUE(loaded->GetCommonScript("JavaScript") == script);
}

TEST_F(PackageFileTest, OlderCommonScriptsAreReadAndWrittenInTheCurrentForm)
{
  auto package = NewPackage();
  std::string error;
  ASSERT_TRUE(package->LoadFromFile(Fixtures + "Older.pkg", error)) << error;
  EXPECT_EQ(package->GetCommonScript("VBScript"), "Dim x");
  EXPECT_EQ(package->GetCommonScript("JavaScript"), "var y;"); // the later "Script" wins
  // Languages are found regardless of case: the query is in capitals, while the saved text below
  // spells the name in lower case.
  EXPECT_EQ(package->GetCommonScript("PYTHON"), "y = 1");
  // Repeated entries for one language share a slot, so three languages give a count of three.
  EXPECT_EQ(package->GetCommonScriptCount(), 3);
  const std::string saved = Saved(*package);
  // The whole block is matched, including indentation and CR LF line ends. The scripts come out
  // ordered by language name, with JavaScript first and VBScript last, each in its own CDATA
  // section.
  EXPECT_NE(saved.find("  <CommonScript>\r\n"
                       "    <Script Language=\"javascript\">\r\n"
                       "      <![CDATA[var y;]]>\r\n"
                       "    </Script>\r\n"
                       "    <Script Language=\"python\">\r\n"
                       "      <![CDATA[y = 1]]>\r\n"
                       "    </Script>\r\n"
                       "    <Script Language=\"vbscript\">\r\n"
                       "      <![CDATA[Dim x]]>\r\n"
                       "    </Script>\r\n"
                       "  </CommonScript>\r\n"),
            std::string::npos)
    << saved;
  // The older element must be gone after the save; otherwise the file would hold the same script
  // in both forms.
  EXPECT_EQ(saved.find("CommonVBScript"), std::string::npos);
}

TEST_F(PackageFileTest, EncryptedPackageLoadsBackEqualAndAsLongAsItsXml)
{
  auto package = NewPackage();
  std::string loadError;
  ASSERT_TRUE(package->LoadFromFile(Fixtures + "Full.pkg", loadError)) << loadError;
  // The reference text uses the same password as the export below, because the password is stored
  // in the XML and so affects both its content and its length.
  const std::string xml = Saved(*package, "secret");
  // The two spellings show that the extension selects encryption regardless of case.
  for (const std::string name : {"full.pkgx", "FULL.PKGX"}) {
    const std::string fileName = Folder.File(name);
    ExportActionPackage(package, "secret", fileName);
    const std::string bytes = Read(fileName);
    // Encryption adds neither a header nor padding, so the file is exactly as long as the XML it
    // holds.
    EXPECT_EQ(bytes.size(), xml.size());
    // The root element's name would be found if the XML had been written in the clear.
    EXPECT_EQ(bytes.find("zbactionpackage"), std::string::npos);

    auto loaded = NewPackage();
    std::string error;
    ASSERT_TRUE(loaded->LoadFromFile(fileName, error)) << error; // the password is not asked for
    // Saving the loaded package with the same password must give the reference text again, which
    // compares every saved value at once.
    EXPECT_EQ(Saved(*loaded, "secret"), xml);
    EXPECT_EQ(loaded->GetFileName(), fileName);
    EXPECT_TRUE(loaded->GetIsEncrypted());
  }
}

TEST_F(PackageFileTest, AnotherPassPhraseReportsNotAPackage)
{
  const std::string fileName = Folder.File("full.pkgx");
  ExportActionPackage(LoadFull(), "", fileName);
  // The built-in key belongs to the whole process, so the current one is kept here and restored
  // after the load. Only an EXPECT stands in between: an ASSERT would leave the test early with
  // the other key still set for the tests that follow.
  const std::string original = TCryptoUtils::BuiltInKey(TBuiltInKey::bkActionPackage);
  TCryptoUtils::SetBuiltInKey(TBuiltInKey::bkActionPackage, "another phrase");
  auto package = NewPackage();
  std::string error;
  EXPECT_FALSE(package->LoadFromFile(fileName, error));
  TCryptoUtils::SetBuiltInKey(TBuiltInKey::bkActionPackage, original);
  EXPECT_EQ(error, "File : " + fileName + " - not a package or wrong pass phrase");
  // A refused load leaves the package as it was created, with no actions and no file name.
  EXPECT_EQ(package->GetActionCount(), 0);
  EXPECT_EQ(package->GetFileName(), "");
}

// The bytes this process has read from files so far, as the kernel counts them.
std::uint64_t BytesRead()
{
  // Each line of this Linux file is a name with a colon followed by a number, so reading word
  // pairs leaves the colon in the key. The result is 0 if the file cannot be opened.
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:")
      return value;
  return 0;
}

// A file of the size holding only zeros, which takes no room on disk.
std::string SparseFile(const TTempFolder& folder, const std::string& name, std::uintmax_t size)
{
  const std::string fileName = folder.Write(name, "");
  // Growing an empty file leaves a hole that reads back as zeros, so even a file of 64 MiB is made
  // at once.
  std::filesystem::resize_file(fileName, size);
  return fileName;
}

// A file that is no package is refused by its first bytes or by its size,
// without being read whole.
TEST_F(PackageFileTest, LargeFilesAreRefusedBeforeTheyAreRead)
{
  // At 48 MiB the file is below the 64 MiB limit, so its size cannot be the reason for refusal;
  // only its first bytes can.
  const std::string zeros = SparseFile(Folder, "zeros.pkgx", 48 << 20);
  std::string error;
  const std::uint64_t before = BytesRead();
  EXPECT_FALSE(NewPackage()->LoadFromFile(zeros, error));
  // The margin of 1 MiB covers the first bytes and the reading of the counter itself, yet stays
  // far below the 48 MiB a full read would add.
  EXPECT_LT(BytesRead() - before, 1u << 20);
  EXPECT_EQ(error, "File : " + zeros + " - not a package or wrong pass phrase");
  for (const std::string name : {"huge.pkg", "huge.pkgx"}) {
    // One byte above the limit: 64 << 20 is 67,108,864, so the message must name 67,108,865. Zeros
    // are no package either, so getting this message shows that the size is judged before the
    // content.
    const std::string huge = SparseFile(Folder, name, (64 << 20) + 1);
    EXPECT_FALSE(NewPackage()->LoadFromFile(huge, error));
    EXPECT_EQ(error,
              "File : " + huge + " - 67108865 bytes is too large for a package (a package file holds at most 64 MiB)");
  }
}

TEST_F(PackageFileTest, FailedLoadsAnswerWhy)
{
  const struct
  {
    const char* Content;
    const char* Error; // "" for any parser reason
  } cases[] = {
    {"<zbactionpackage/>", "Missing action package name attribute"},
    {"<zbactionpackage name=\"P\" zbversion=\"81\"/>", "Invalid Action Package Version: 81"},
    {"<zbactionpackage name=\"P\"", ""},
    {"", ""},
  };
  for (const auto& c : cases) {
    auto package = NewPackage();
    std::string error;
    // The same path is rewritten for each case, and a new package is used so that nothing carries
    // over from the previous one.
    EXPECT_FALSE(package->LoadFromXMLFile(Folder.Write("bad.pkg", c.Content), error, false, true)) << c.Content;
    if (*c.Error)
      EXPECT_EQ(error, c.Error);
    else
      EXPECT_FALSE(error.empty()) << c.Content;
    EXPECT_EQ(package->GetFileName(), "");
  }
  // A file that is no XML says where it breaks.
  std::string broken;
  // The action element is still open when the closing tag of the package arrives. That tag is on
  // the third line, which is the position the message has to give.
  EXPECT_FALSE(NewPackage()->LoadFromXMLFile(
    Folder.Write("bad.pkg", "<zbactionpackage name=\"P\">\n<action>\n</zbactionpackage>"), broken, false, true));
  EXPECT_NE(broken.find(" (line 3, character "), std::string::npos) << broken;
  // Both extensions must report the missing file itself, not a parser or pass phrase error.
  for (const std::string name : {"missing.pkg", "missing.pkgx"}) {
    std::string error;
    EXPECT_FALSE(NewPackage()->LoadFromFile(Folder.File(name), error));
    EXPECT_EQ(error, "File : " + Folder.File(name) + " - does not exist!");
  }
}

TEST_F(PackageFileTest, VersionsAboveTheOwnFailOnlyTheVersionCheck)
{
  // 80 is the highest version accepted and 81 the first refused. A missing version (nullptr leaves
  // the attribute out) and one that is not a number both load.
  const struct
  {
    const char* Version;
    bool Loads;
  } cases[] = {{nullptr, true}, {"80", true}, {"abc", true}, {"81", false}};
  for (const auto& c : cases) {
    const std::string content = std::string("<zbactionpackage name=\"P\"") +
      (c.Version ? std::string(" zbversion=\"") + c.Version + "\"" : "") + "/>";
    const std::string fileName = Folder.Write("version.pkg", content);
    std::string error;
    EXPECT_EQ(NewPackage()->LoadFromXMLFile(fileName, error, false, true), c.Loads) << content;
    // The same file is loaded again with only the version check turned off. Success here proves
    // that the check alone refused version 81.
    EXPECT_TRUE(NewPackage()->LoadFromXMLFile(fileName, error, false, false)) << content;
  }
}

TEST_F(PackageFileTest, DefinitionsThatCannotBeReadRaiseWithTheirReason)
{
  const struct
  {
    // Placed inside a package element named P. Messages gain a prefix for each level entered, as
    // in Action "T": Property "A":, and an action without a name shows as "". The parameters a and
    // A collide because names are compared without regard to case.
    const char* Body;
    const char* Message;
  } cases[] = {
    {"<action name=\"T\" type=\"Scripted\"/>", "Action \"T\": Unknown ZBUserActionType : Scripted"},
    {"<action base=\"Standard-Action\"/>", "Action \"\": Unknown ZBUserActionBaseType : Standard-Action"},
    {"<action name=\"T\"><properties><property name=\"A\" type=\"text\"/></properties></action>",
     "Action \"T\": Property \"A\": Unknown ZBUserActionPropertyType : text"},
    {"<action><events><event name=\"E\"><parameter name=\"a\" type=\"out\"/></event></events></action>",
     "Action \"\": Unknown ZBEventParamType : out"},
    {"<action><events><event name=\"E\"><parameter name=\"a\" type=\"in\"/><parameter name=\"A\" type=\"inout\"/>"
     "</event></events></action>",
     "Action \"\": Parameter : A - already exists!"},
    {"<action><scripts><script name=\"S\" scripttype=\"x\"/></scripts></action>",
     "Action \"\": 'x' is not a valid integer value"},
    {"<action><scripts><script name=\"S\" scripttype=\"7\"/></scripts></action>",
     "Action \"\": Unknown script type : 7"},
    {"<action name=\"T\"><scripts><script name=\"OnExecute\"><scriptcode>return true;</scriptcode></script>"
     "</scripts></action>",
     "Action \"T\": The script OnExecute is not held in a CDATA section"},
    {"<options framehelptopic=\"help\"/>", "'help' is not a valid integer value"},
    {"<CommonScript><!-- note --></CommonScript>", "CommonScript may hold only Script elements"},
    {"<CommonScript><Script Language=\"VBScript\">plain</Script></CommonScript>",
     "The common script of VBScript is not held in a CDATA section"},
  };
  for (const auto& c : cases) {
    auto package = NewPackage();
    const auto stream = MemoryStreamOf(std::string("<zbactionpackage name=\"P\">") + c.Body + "</zbactionpackage>");
    std::string error;
    try {
      package->LoadFromStream(*stream, "", error);
      // Reached only if the load returns normally, which would mean the bad definition was
      // accepted.
      ADD_FAILURE() << "no error for " << c.Body;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
    EXPECT_EQ(package->GetName(), ""); // a stream is read into the package only once it reads whole
  }
}

TEST_F(PackageFileTest, BlanksInAScriptCodeAreNoScriptText)
{
  // Blanks alone are an empty script; blanks around the CDATA section are
  // not text of the script.
  auto package = NewPackage();
  // The first script holds blanks alone and the second has them on both sides of its CDATA
  // section. Any other text outside such a section is refused, as the case with "return true;" in
  // the test above shows.
  const auto stream = MemoryStreamOf("<zbactionpackage name=\"P\"><action name=\"T\"><scripts>"
                                     "<script name=\"OnExecute\"><scriptcode>\n  </scriptcode></script>"
                                     "<script name=\"OnValidate\"><scriptcode>\n  <![CDATA[return 1;]]>\n</scriptcode>"
                                     "</script></scripts></action></zbactionpackage>");
  std::string error;
  EXPECT_TRUE(package->LoadFromStream(*stream, "", error)) << error;
  // The name arrives only after the whole stream has been read, so it confirms that the load ran
  // to its end.
  EXPECT_EQ(package->GetName(), "P");
}

TEST_F(PackageFileTest, DisabledActionsAreLeftOutUnlessAskedFor)
{
  std::string error;
  auto fromFile = NewPackage();
  // This call has no flag for disabled actions and leaves them out: two of the fixture's three
  // remain, and Retired is the missing one.
  ASSERT_TRUE(fromFile->LoadFromFile(Fixtures + "Full.pkg", error)) << error;
  EXPECT_EQ(fromFile->GetActionCount(), 2);
  EXPECT_FALSE(fromFile->FindAction("Retired"));
  // The definitions read know the file they came from.
  EXPECT_EQ(fromFile->GetFileName(), Fixtures + "Full.pkg");
  EXPECT_EQ(fromFile->GetAction(0)->GetFileName(), Fixtures + "Full.pkg");
  EXPECT_EQ(fromFile->GetPropertySet(0)->GetFileName(), Fixtures + "Full.pkg");

  auto fromStream = NewPackage();
  ASSERT_TRUE(fromStream->LoadFromStream(*MemoryStreamOf(Read(Fixtures + "Full.pkg")), "", error)) << error;
  EXPECT_EQ(fromStream->GetActionCount(), 2);

  EXPECT_TRUE(LoadFull()->FindAction("Retired"));
}

TEST_F(PackageFileTest, APasswordMustMatchBeforeTheStreamIsTaken)
{
  // One letter of differing case or an empty password is enough to be refused, whereas a text
  // without a stored password accepts whatever is given.
  const std::string withPassword = Saved(*LoadFull(), "pass word");
  const struct
  {
    std::string Content;
    const char* Password;
    bool Loads;
  } cases[] = {
    {withPassword, "pass word", true},
    {withPassword, "pass Word", false},
    {withPassword, "", false},
    {Saved(*LoadFull()), "anything", true}, // no password stored
  };
  for (const auto& c : cases) {
    auto package = NewPackage();
    std::string error;
    EXPECT_EQ(package->LoadFromNamedStream("named.pkg", *MemoryStreamOf(c.Content), c.Password, error), c.Loads)
      << c.Password;
    EXPECT_EQ(error, c.Loads ? "" : "Incorrect password");
    // Two, because the disabled action is left out here as well. After a refusal the package stays
    // empty and unnamed.
    EXPECT_EQ(package->GetActionCount(), c.Loads ? 2 : 0);
    EXPECT_EQ(package->GetFileName(), c.Loads ? "named.pkg" : "");
  }
}

TEST_F(PackageFileTest, ReadOnlyFilesAreNeitherSavedOverNorExportedOver)
{
  const auto package = LoadFull();
  const std::string fileName = Folder.Write("locked.pkgx", "old bytes");
  // Replaces all permission bits, leaving nobody the right to write.
  std::filesystem::permissions(fileName, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  // Saving and exporting are wrapped alike so that both go through the same checks. The second run
  // also relies on the first having left the file untouched.
  for (const auto& write : {std::function<void()>([&] { package->SaveToFile(fileName, false); }),
                            std::function<void()>([&] { ExportActionPackage(package, "", fileName); })}) {
    try {
      write();
      ADD_FAILURE() << "a read-only file was written";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Cannot overwrite read only file!");
    }
    EXPECT_EQ(Read(fileName), "old bytes");
  }
}

TEST_F(PackageFileTest, SavingRaisesVersionsAndGivesNewIDsWhenAsked)
{
  auto package = NewPackage();
  package->SetName("P");
  const IZBUserActionDefPtr counted = package->NewAction("Counted");
  counted->SetAutoIncVer(true);
  const IZBUserActionDefPtr fixed = package->NewAction("Fixed");
  const std::string fixedID = fixed->GetActionID();
  // The stream save counts too: it raises the version from 0 to 1 and the file save below raises
  // it to 2. The action without automatic increment stays at 0.
  Saved(*package);
  package->SaveToFile(Folder.File("p.pkg"), false);
  EXPECT_EQ(counted->GetActionVersion(), 2);
  EXPECT_EQ(fixed->GetActionVersion(), 0);
  EXPECT_EQ(fixed->GetActionID(), fixedID);
  package->SaveToFile(Folder.File("p.pkg"), true);
  EXPECT_NE(fixed->GetActionID(), fixedID);
  // The new ID must already be in the written file, so IDs are replaced before the text is
  // produced.
  EXPECT_NE(Read(Folder.File("p.pkg")).find(fixed->GetActionID()), std::string::npos);
}

TEST_F(PackageFileTest, OnlyNewPackagesAndPkgxFilesCountAsEncrypted)
{
  // Only the last extension decides, so a.pkgx.pkg is plain. A package without a file name counts
  // as encrypted. No file is needed, as the answer comes from the name alone.
  const struct
  {
    const char* FileName;
    bool Encrypted;
  } cases[] = {{"", true}, {"a.pkgx", true}, {"a.PKGX", true}, {"a.pkg", false}, {"a.pkgx.pkg", false}};
  for (const auto& c : cases) {
    auto package = NewPackage();
    package->SetFileName(c.FileName);
    EXPECT_EQ(package->GetIsEncrypted(), c.Encrypted) << c.FileName;
  }
}

} // namespace
