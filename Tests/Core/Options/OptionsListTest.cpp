/*
 * Exercises the option list as a whole: classes are registered with a service, the list creates
 * and loads their objects, look-ups find them by category, name or script name, and saving writes
 * them to the user or machine file. The sample classes at the top supply known names, keys and
 * values. Registrations outlive a reset of the list and are shared by the process, so the tests
 * look for their own entries and do not count all of them. Stored text has to be written before
 * the object that reads it is loaded, and installed look-ups and reporting procedures are removed
 * again by the test that set them.
 */
#include "OptionsFixture.h"

#include "Core/Options/Kavlo.Core.Options.Crypto.h"
#include "Core/Options/Kavlo.Core.Options.General.h"
#include "Core/Utils/System/Kavlo.Core.Utils.System.SysInfo.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.ErrorReporting.h"
#include "Support/Concurrently.h"

#include <algorithm>

using namespace Kavlo;
using Kavlo::Testing::TTempFolder;

namespace {

// A user option with one string value. It has a section of its own and an older section name, so
// tests can follow a value from memory to file and through an upgrade.
class TSampleOptions : public TZBOptionsObjectOf<TSampleOptions>
{
public:
  TSampleOptions() { SetOptionType(TZBOptionType::ktUser); }
  static std::string GetName() { return "Sample Options"; }
  static std::string GetCategory() { return "Tests"; }
  std::string GetOptionKey() override { return "Tests\\Sample"; }
  std::string GetOldVersionOptionKey() override { return "Tests_OldSample"; }
  // Several script names are packed into one string between bars; a look-up of "samplescript"
  // matches the first of them without regard to case.
  std::string GetScriptOptionsName() override { return "|SampleScript|Other|"; }

  void LoadOptions(const IZBOptionsReaderPtr& reader) override
  {
    TZBOptionsObject::LoadOptions(reader);
    // The fallback "default" shows whether an object was loaded afresh: a value set only in memory
    // would be replaced by it.
    Value = reader->ReadString("Value", "default");
  }
  void SaveOptions(const IZBOptionsWriterPtr& writer) override
  {
    TZBOptionsObject::SaveOptions(writer);
    writer->WriteString("Value", Value);
  }
  std::string Value;
};

// Sets no option type, in contrast to the user classes here. Its values belong to the machine
// file, which makes it the class that fails when that file cannot be written.
class TMachineOptions : public TZBOptionsObjectOf<TMachineOptions>
{
public:
  static std::string GetName() { return "Machine Options"; }
  static std::string GetCategory() { return "Tests"; }
  std::string GetOptionKey() override { return "Tests\\Machine"; }
};

// Registered only after the list already holds objects, to show that a newcomer does not disturb
// them.
class TLateOptions : public TZBOptionsObjectOf<TLateOptions>
{
public:
  TLateOptions() { SetOptionType(TZBOptionType::ktUser); }
  static std::string GetName() { return "Late"; }
  static std::string GetCategory() { return "Tests"; }
  std::string GetOptionKey() override { return "Tests\\Late"; }
};

class TPicturedOptions : public TZBOptionsObjectOf<TPicturedOptions>
{
public:
  static std::string GetName() { return "Pictured"; }
  static std::string GetCategory() { return "Tests"; }
  std::string GetOptionKey() override { return "Tests\\Pictured"; }
};

// The category and name are spelled in another case on purpose, so every use also checks that
// look-ups ignore case. The result is null if the object is missing or of another class.
std::shared_ptr<TSampleOptions> Sample()
{
  return std::dynamic_pointer_cast<TSampleOptions>(OptionsList()->FindOptions("TESTS", "sample options"));
}

} // namespace

TEST_F(OptionsTest, ListFindsObjectsAndUpgradesOldSections)
{
  OptionsService()->RegisterOptionClass<TSampleOptions>("");
  OptionsService()->RegisterOptionClass<TSampleOptions>(""); // kept once
  OptionsService()->RegisterOptionClass<TMachineOptions>("");
  // The text must be in place before the first Sample() call, which has the object created and
  // loaded.
  WriteFile(UserFile(), "[Tests_OldSample]\r\nValue=from old\r\n");

  ASSERT_NE(Sample(), nullptr);
  EXPECT_EQ(Sample()->Value, "from old");
  EXPECT_TRUE(Sample()->GetWasUpgraded());
  EXPECT_EQ(OptionsList()->FindByScriptName("samplescript"), Sample());
  EXPECT_EQ(OptionsList()->FindByScriptName("tests\\machine")->GetOptionsName(), "Machine Options");
  EXPECT_EQ(OptionsList()->FindByScriptName("nothing"), nullptr);
  // An index past the end gives null and raises nothing.
  EXPECT_EQ(OptionsList()->GetItem(99), nullptr);

  // Saving completes the upgrade: the value moves to [Tests\Sample] and the old section disappears
  // from the file.
  OptionsList()->SaveOptions(false, false, false);
  const std::string text = TTempFolder::Read(UserFile());
  EXPECT_EQ(text.find("Tests_OldSample"), std::string::npos);
  EXPECT_NE(text.find("[Tests\\Sample]\r\nValue=from old"), std::string::npos);
}

TEST_F(OptionsTest, NewRegistrationKeepsLiveObjects)
{
  OptionsService()->RegisterOptionClass<TSampleOptions>("");
  // This value is never saved. If the next registration rebuilt the list, Sample() would come back
  // with "default".
  Sample()->Value = "changed in memory";
  OptionsService()->RegisterOptionClass<TLateOptions>("");
  EXPECT_EQ(Sample()->Value, "changed in memory");
  EXPECT_NE(OptionsList()->FindOptions("Tests", "Late"), nullptr);
}

TEST_F(OptionsTest, UnwritableMachineFileIsReported)
{
  OptionsService()->RegisterOptionClass<TSampleOptions>("");
  OptionsService()->RegisterOptionClass<TMachineOptions>("");
  // A machine folder below a plain file can never be made.
  WriteFile(Folder.File("blocker"), "x");
  Environment.Set("XDG_CONFIG_DIRS", Folder.File("blocker"));
  ResetOptionFiles();
  // Drops the live objects but keeps the registered classes, since Sample() finds its class again
  // on the next line. Both resets are needed for the changed folder to take effect.
  ResetRegisteredOptionsList();
  Sample()->Value = "saved anyway";
  try {
    OptionsList()->SaveOptions(false, false, false);
    FAIL();
  } catch (const Exception& e) {
    // Machine classes other tests of this process registered are listed too;
    // the user class, whose file is writable, is not.
    const std::string header = "\r\nThe following options could not be saved: ";
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // message begins with the header.
    EXPECT_EQ(e.Message().rfind(header, 0), 0u) << e.Message();
    EXPECT_NE(e.Message().find("\r\nMachine Options (failed writing to Quenvale INI)"), std::string::npos)
      << e.Message();
    EXPECT_EQ(e.Message().find("Sample Options"), std::string::npos) << e.Message();
  }
  // One failing file does not stop the others: the user value reached the disk although the call
  // raised.
  EXPECT_NE(TTempFolder::Read(UserFile()).find("Value=saved anyway"), std::string::npos);
  EXPECT_THROW(OptionsList()->SaveOptions(true, false, false), std::exception); // forced: the write itself fails
}

// Old entries are converted while loading: olUser is dropped from the list types, and
// DebugDisplayScriptError=0 from the old general section turns into script debugging being off.
// Values absent from the file, such as the comment position of 85, keep their defaults.
TEST_F(OptionsTest, GeneralOptionsDefaultsAndOldValues)
{
  RegisterGeneralOptions();
  WriteFile(UserFile(),
            "[Variables]\r\nOstrelListTypes=[olLocal,olUser,olProject]\r\n"
            "[Quenvale_General]\r\nDebugDisplayScriptError=0\r\n");
  ResetOptionFiles();
  EXPECT_EQ(VariableOptions()->GetVariablesEditDlgCommentPos(), 85);
  EXPECT_TRUE(VariableOptions()->GetResetVarsOnRunFromCurrent());
  EXPECT_EQ(VariableOptions()->GetOstrelListTypes(),
            (TZBOstrelListTypes{TZBOstrelListType::olLocal, TZBOstrelListType::olProject}));
  EXPECT_FALSE(ScriptOptions()->GetScriptDebugging());
  // An upgraded value does not count as a modification, yet the save below still writes it under
  // its new section and name.
  EXPECT_FALSE(Supports<IZBOptionsObject>(ScriptOptions())->IsModified());
  ScriptOptions()->SetScriptDebugging(false);
  EXPECT_FALSE(Supports<IZBOptionsObject>(ScriptOptions())->IsModified()); // unchanged values do not mark
  ValidateOptions()->SetValidateOnRunFrom(false);

  OptionsList()->SaveOptions(false, false, false);
  const std::string text = TTempFolder::Read(UserFile());
  EXPECT_EQ(text.find("Quenvale_General"), std::string::npos);
  EXPECT_NE(text.find("[Scripting]\r\nEnableScriptDebugging=0"), std::string::npos);
  EXPECT_NE(text.find("OstrelListTypes=[olLocal,olProject]"), std::string::npos);
  EXPECT_EQ(text.find("ValidateOnRunFrom"), std::string::npos);
}

// The stored number 1 selects AES256, and text encrypted under that choice must decrypt to itself.
// Changing the algorithm on the one object is enough to make the whole list report a modification.
TEST_F(OptionsTest, CryptoOptionsChooseTheAlgorithm)
{
  RegisterOptionsCrypto();
  WriteFile(UserFile(), "[Quenvale\\Encryption]\r\nDefaultCryptoAlgorithm=1\r\n");
  ASSERT_NE(CryptoOptions(), nullptr);
  EXPECT_EQ(CryptoOptions()->GetDefaultCryptoAlgorithm(), TCryptoAlgorithm::AES256);
  EXPECT_EQ(TZBOptionsObject::DecryptString(TZBOptionsObject::EncryptString("secret")), "secret");
  CryptoOptions()->SetDefaultCryptoAlgorithm(TCryptoAlgorithm::Blowfish);
  EXPECT_TRUE(OptionsList()->IsModified());
}

namespace {

// An option page whose identity is given at run time: one class serves several IDs, and the ID
// becomes part of its section name. It derives from the plain base class and answers its names
// through virtual methods.
class TPackageOptions : public TZBOptionsObject, public ICustomOptionsObjectConfigure
{
public:
  std::string GetOptionsName() override { return "Package Page"; }
  std::string GetOptionsCategory() override { return "Packages"; }
  std::string GetSearchKeyWords() override { return {}; }
  // The key depends on TypeID, so the ID has to be set before loading. With "{PKG}" the section is
  // [Packages\{PKG}]; with no ID yet it would end at the backslash.
  std::string GetOptionKey() override { return "Packages\\" + TypeID; }
  void SetOptionTypeID(const std::string& optionTypeID) override { TypeID = optionTypeID; }
  void SetOptionType(TZBOptionType optionType) override { TZBOptionsObject::SetOptionType(optionType); }

  void LoadOptions(const IZBOptionsReaderPtr& reader) override
  {
    TZBOptionsObject::LoadOptions(reader);
    Value = reader->ReadString("Value", "");
  }

  std::string TypeID;
  std::string Value;
};

// Answers the definition of ID {PKG} and of the IDs in Late, each under a
// name of its own.
std::optional<TCustomOptionsDefinition> PackageDefinition(const std::string& id)
{
  // These IDs share one naming rule, so "{LATE}" gets the name "Page {LATE}". An ID found in
  // neither branch gives an empty optional.
  static const std::vector<std::string> late{"{LATE}", "{PICTURED}"};
  std::string name;
  if (id == "{PKG}")
    name = "Package Page";
  else if (std::find(late.begin(), late.end(), id) != late.end())
    name = "Page " + id;
  else
    return std::nullopt;
  // The last field is a factory, so each call makes a separate object and two IDs do not share
  // state.
  return TCustomOptionsDefinition{
    "Packages", name, true, [] { return std::shared_ptr<TZBOptionsObject>(std::make_shared<TPackageOptions>()); }};
}

} // namespace

TEST_F(OptionsTest, PackageOptionsAreConfiguredWithTheirDefinition)
{
  // This test has not installed a look-up yet, so the ID has no definition and registering it
  // raises.
  EXPECT_THROW(CustomOptionsService()->RegisterCustomOptions("{PKG}", "", ""), Exception);
  EXPECT_EQ(ICustomOptionsObjectConfigure::IID, TGUID::FromLiteral("{93B05E27-1B6C-48E4-ABB2-0268E73140B9}"));
  SetCustomOptionsLookup(PackageDefinition);
  CustomOptionsService()->RegisterCustomOptions("{PKG}", "words", "BMP");
  WriteFile(UserFile(), "[Packages\\{PKG}]\r\nValue=stored\r\n");

  auto options = std::dynamic_pointer_cast<TPackageOptions>(OptionsList()->FindOptions("packages", "package page"));
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->TypeID, "{PKG}");
  // TPackageOptions sets no type in its own code, so the user type must have been given to it from
  // outside, before its value was read from the user file.
  EXPECT_EQ(options->GetOptionType(), TZBOptionType::ktUser);
  EXPECT_EQ(options->Value, "stored");
  const std::optional<TOptionInfo> info = OptionsDef()->FindOptionInfo(options);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->OptionTypeID, "{PKG}");
  EXPECT_EQ(info->SearchKeyWords, "words");
  // The look-up belongs to the process and not to this fixture; left in place, it would answer in
  // later tests too.
  SetCustomOptionsLookup(nullptr);
}

// Registers one page through each of the two services under the same resource name and expects
// both definitions to keep that name but hold no bitmap.
TEST_F(OptionsTest, OutsideADesignerNoPageHasAPicture)
{
  ASSERT_FALSE(_ISIDE());
  // The bitmap is 16 by 16, hence 256 pixel values.
  const auto picture = std::make_shared<const TActionBitmap>(TActionBitmap{16, 16, std::vector<std::uint32_t>(256)});
  // This answers any resource name with a picture, so a null bitmap cannot be explained by a
  // failed look-up.
  SetOptionPictureLookup([&](const std::string&) { return picture; });
  SetCustomOptionsLookup(PackageDefinition);
  OptionsService()->RegisterOptionClass<TPicturedOptions>("PICTURE");
  CustomOptionsService()->RegisterCustomOptions("{PICTURED}", "", "PICTURE");
  SetCustomOptionsLookup(nullptr);
  SetOptionPictureLookup(nullptr);
  std::vector<std::string> pictured;
  // Filtering by resource name skips classes registered by other tests. The two that remain are
  // expected in the order they were registered.
  for (int i = 0; i < OptionsDef()->GetCount(); ++i)
    if (const std::optional<TOptionInfo> info = OptionsDef()->GetOptionInfo(i); info->BitmapResourceID == "PICTURE") {
      pictured.push_back(info->OptionClass.Name);
      EXPECT_EQ(info->Bitmap, nullptr) << info->OptionClass.Name;
    }
  EXPECT_EQ(pictured, (std::vector<std::string>{"Pictured", "Page {PICTURED}"}));
}

TEST_F(OptionsTest, VersionMarkIsWrittenOrQuietlySkipped)
{
  OptionsService()->RegisterOptionClass<TMachineOptions>("");
  std::string reported;
  // The procedure holds a reference to a local string, so it must be removed before the test ends;
  // "this" is the key under which it is removed.
  AssignGlobalErrorReportingProcedure([&](const std::string& text) { reported += text; }, this);
  // The third argument asks for the version mark, which goes to the machine file.
  OptionsList()->SaveOptions(false, false, true);
  EXPECT_NE(TTempFolder::Read(MachineFile()).find("[Zarnbuild]\r\nZBVersion=7.0.0.2101\r\n"), std::string::npos);

  // A machine folder below a plain file can never be made.
  WriteFile(Folder.File("blocker"), "x");
  Environment.Set("XDG_CONFIG_DIRS", Folder.File("blocker"));
  ResetOptionFiles();
  ResetRegisteredOptionsList();
  EXPECT_THROW(OptionsList()->SaveOptions(false, false, true), Exception); // lists the machine options
  RemoveGlobalErrorReportingProcedure(this);
  // The failure to store the machine options is raised to the caller, while nothing about the
  // version mark goes through the reporting procedure.
  EXPECT_EQ(reported, "");
}

// A page registered after the list was built must be created, configured and loaded without
// rebuilding the list, because a rebuild would lose the unsaved value of the sample object.
TEST_F(OptionsTest, RegistrationsAfterTheListExistsJoinItAtOnce)
{
  OptionsService()->RegisterOptionClass<TSampleOptions>("");
  Sample()->Value = "changed in memory"; // the list exists from here on
  WriteFile(UserFile(), "[Packages\\{LATE}]\r\nValue=stored late\r\n");
  // Drops the file held in memory, so the section just written to disk is seen when the new page
  // loads.
  ResetOptionFiles();

  SetCustomOptionsLookup(PackageDefinition);
  CustomOptionsService()->RegisterCustomOptions("{LATE}", "", "");
  // Removed before the page is looked up, so the checks below rely only on what registration
  // stored.
  SetCustomOptionsLookup(nullptr);

  const auto late = std::dynamic_pointer_cast<TPackageOptions>(OptionsService()->GetOptions("Packages", "Page {LATE}"));
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(late->TypeID, "{LATE}");
  EXPECT_EQ(late->GetOptionType(), TZBOptionType::ktUser);
  EXPECT_EQ(late->Value, "stored late");
  // The page defines no script name of its own and is found by its ID, again without regard to
  // case.
  EXPECT_EQ(OptionsService()->FindOptionsByScriptName("{late}"), late);
  EXPECT_EQ(Sample()->Value, "changed in memory");
}

// One thread adds classes while another searches the same list. A search must find the sample
// object on every pass, whatever stage an addition has reached.
TEST_F(OptionsTest, LookUpsWhileClassesAreRegisteredSeeWholeLists)
{
  OptionsService()->RegisterOptionClass<TSampleOptions>("");
  ASSERT_NE(Sample(), nullptr);
  constexpr int classes = 200;
  Testing::RunConcurrently({
    [] {
      for (int i = 0; i < classes; ++i) {
        const std::string name = "Concurrent " + std::to_string(i);
        // All 200 entries create the same class; their distinct names keep them from being taken
        // as duplicates.
        OptionsService()->RegisterOptionClass(
          {name, "Tests", "", [] { return std::shared_ptr<TZBOptionsObject>(std::make_shared<TMachineOptions>()); }},
          "");
      }
    },
    [] {
      // With 200 registrations on the other thread, this makes 1000 rounds of look-ups, so many of
      // them can fall between or during additions.
      for (int i = 0; i < classes * 5; ++i) {
        EXPECT_NE(OptionsService()->GetOptions("Tests", "Sample Options"), nullptr);
        OptionsService()->FindOptionsByScriptName("nothing of that name");
        OptionsList()->IsModified();
      }
    },
  });
  // The highest index is 199; finding it shows that the last registration arrived too.
  EXPECT_NE(OptionsService()->GetOptions("Tests", "Concurrent " + std::to_string(classes - 1)), nullptr);
}

TEST_F(OptionsTest, AnUnreadableStoredValueFallsBackToTheDefaultsAndIsReportedOnce)
{
  RegisterGeneralOptions();
  OptionsService()->RegisterOptionClass<TSampleOptions>("");
  // The position of 10 is readable, but olUnknown is not a valid list type. One bad value makes
  // the whole Variables object fall back, so the position is expected to be 85 and not 10.
  WriteFile(UserFile(),
            "[Variables]\r\nVariablesEditDlgCommentPos=10\r\nOstrelListTypes=[olLocal,olUnknown]\r\n"
            "[Tests\\Sample]\r\nValue=still read\r\n");
  ResetOptionFiles();
  std::vector<std::string> reports;
  AssignGlobalErrorReportingProcedure([&](const std::string& text) { reports.push_back(text); }, this);

  // Repeating the look-up shows that the failed load is neither raised nor reported again on later
  // calls.
  for (int lookUp = 0; lookUp < 3; ++lookUp) {
    ASSERT_NO_THROW(VariableOptions());
    ASSERT_NE(VariableOptions(), nullptr);
    EXPECT_EQ(VariableOptions()->GetVariablesEditDlgCommentPos(), 85);
    // The default set leaves out olUser, which also disappears when an old list is upgraded.
    EXPECT_EQ(VariableOptions()->GetOstrelListTypes(),
              (TZBOstrelListTypes{TZBOstrelListType::olLocal, TZBOstrelListType::olProject, TZBOstrelListType::olSystem,
                                  TZBOstrelListType::olEnvironment, TZBOstrelListType::olPropertySet,
                                  TZBOstrelListType::olFileSet, TZBOstrelListType::olActionListParameters}));
    // The damage is confined to one object: a section after the bad one in the same file still
    // loads.
    EXPECT_EQ(Sample()->Value, "still read");
  }
  RemoveGlobalErrorReportingProcedure(this);
  // This has to be an ASSERT, because the lines below index the first report.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("\"Variables\" could not be read"), std::string::npos) << reports[0];
  EXPECT_NE(reports[0].find("Invalid Enum Value!"), std::string::npos) << reports[0];
}
