/*
 * Covers the actions that define a property set and those that log, increment, save, load, assign
 * or join its properties. The fixture's define action owns the name "Ver" and puts the set into
 * the project; other actions created through User find it there by that name when they run. Save
 * and load tests change the set between the two steps, so a value that returns must have come from
 * the file, the registry or the project information. Where loads take defaults, these are given as
 * two parallel lists, one choosing properties and the other holding their values.
 */
#include "ActionTestSupport.h"

#include "Core/Actions/Kavlo.Core.Actions.PropertySets.h"
#include "Core/Project/Kavlo.Core.Project.Validation.ErrorList.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Classes.h"
#include "Core/Rtl/Kavlo.Core.Rtl.IniFiles.h"
#include "Core/Rtl/Kavlo.Core.Rtl.Registry.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Platform/Kavlo.Platform.Variant.h"
#include "Support/ObjectTree.h"
#include "Support/ScopedEnvironment.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

using namespace Kavlo;
using namespace Kavlo::Testing;
using Platform::Variant;

namespace {

using TVersion = TZBWin32VersionNumberPropertySetObject;

// A project with the property set "Ver" (version numbers) defined, the
// variable Out, and a temporary folder that also holds the registry.
struct TPropertySetFixture : TActionFixture<TZBPropertySetDefineAction>
{
  // Shared with the define action, so tests can still look at the set directly after that action
  // is gone.
  std::shared_ptr<TVersion> Set = std::make_shared<TVersion>();
  TTempFolder Folder;
  // Declared after Folder and so destroyed before it, which means the variables stop pointing into
  // the folder before the folder object goes.
  TScopedEnvironment Environment;

  TPropertySetFixture()
  {
    // Registry data is kept below the user's config folder, so both search paths are moved into
    // the temporary folder before any action runs. Otherwise the registry tests would write to the
    // real configuration of whoever runs them.
    Environment.Set("XDG_CONFIG_HOME", Folder.File("config"));
    Environment.Set("XDG_CONFIG_DIRS", Folder.File("etc"));
    Add(Project->Variables, "Out", TVariableType::btVariant, "");
    // Naming the action before adding the set is enough for the set to receive the name; the
    // renaming test shows that the opposite order works too.
    Action->SetPropertySetName("Ver");
    Action->AddChildObject(Set);
  }

  template <class A>
  std::shared_ptr<A> User(const std::string& name = "Ver")
  {
    // The new action belongs to the fixture's project, and that is how it reaches the set the
    // define action registered.
    const auto action = NewAction<A>();
    action->PropertySetName = name;
    return action;
  }

  std::string Get(const std::string& name) { return Set->GetPropertyAsString(name, true); }
  void Put(const std::string& name, const std::string& value) { Set->SetPropertyAsString(name, value, true); }
  // Lets tests check that an action has given up its lock on the set by the time it ends.
  bool Locked() { return Project->ObjectList->HasEntryLock(Set); }
};

void SetLines(Platform::TStringList& list, std::initializer_list<const char*> lines)
{
  // Clears first, so a second call replaces the lines instead of adding to them.
  list.Clear();
  for (const char* line : lines)
    list.Add(line);
}

TEST(PropertySetDefineAction, RegistersItsSetAndAppliesExclusions)
{
  TPropertySetFixture run;
  // The lookup ignores case: the set is registered as "Ver" and found as "ver".
  EXPECT_EQ(run.Project->PropertySets->GetPropertySetByName("ver"), run.Set);
  EXPECT_EQ(run.Set->Get_Name(), "Ver");
  SetLines(run.Action->ExcludedProperties(), {"BuildVersion"});
  ASSERT_TRUE(run.Run());
  EXPECT_TRUE(run.Messages().empty());
  EXPECT_EQ(run.Set->GetPropertyList().find("BuildVersion"), std::string::npos);
  EXPECT_EQ(run.Action->GetDescription(), "PropertySet define [ Ver ]");

  run.ClearMessages();
  // The fixture still holds the set here, so the null result below means that its entry was
  // removed along with the action, not that the object died.
  run.Action.reset();
  EXPECT_EQ(run.Project->PropertySets->GetPropertySetByName("Ver"), nullptr);
}

TEST(PropertySetDefineAction, RenamingToATakenNameMakesCopies)
{
  TPropertySetFixture run;
  const auto other = run.NewAction<TZBPropertySetDefineAction>();
  const auto otherSet = std::make_shared<TVersion>();
  other->SetPropertySetName("Other");
  other->AddChildObject(otherSet);
  // "Ver" belongs to the fixture's own action, so the prefix Copy_of_ is put in front. The third
  // action finds "Ver" and "Copy_of_Ver" both taken and gets the prefix twice. The new name is
  // passed on to the set, and the old name "Other" no longer finds anything.
  other->SetPropertySetName("Ver");
  EXPECT_EQ(other->GetPropertySetName(), "Copy_of_Ver");
  EXPECT_EQ(otherSet->Get_Name(), "Copy_of_Ver");
  const auto third = run.NewAction<TZBPropertySetDefineAction>();
  third->AddChildObject(std::make_shared<TVersion>());
  third->SetPropertySetName("Ver");
  EXPECT_EQ(third->GetPropertySetName(), "Copy_of_Copy_of_Ver");
  EXPECT_EQ(run.Project->PropertySets->GetPropertySetByName("Copy_of_Ver"), otherSet);
  EXPECT_EQ(run.Project->PropertySets->GetPropertySetByName("Other"), nullptr);
}

TEST(PropertySetDefineAction, RefusesBadDefinitions)
{
  const struct
  {
    const char* Name;
    bool WithSet;
    const char* Message;
  } cases[] = {
    {"", true, "Property set name is blank"},
    {"Ver", false, "Property set object is nil - have you set the property set name?"},
    {"My Ver", true, "PropertySet names cannot contain spaces."},
  };
  for (const auto& c : cases) {
    // Uses the plain fixture because TPropertySetFixture already comes with a valid name and set.
    // Each row breaks one condition and expects exactly one error.
    TActionFixture<TZBPropertySetDefineAction> run;
    run.Action->SetPropertySetName(c.Name);
    if (c.WithSet)
      run.Action->AddChildObject(std::make_shared<TVersion>());
    EXPECT_FALSE(run.Run()) << c.Name;
    EXPECT_EQ(run.Messages(), (TMessages{{c.Message, TStatusTag::Error}})) << c.Name;
  }
}

TEST(PropertySetActions, FindTheSetByItsNameAsWritten)
{
  TPropertySetFixture run;
  // Which expands to the existing name "Ver", so if the action expanded its set name, the second
  // row would succeed. The error shows the name as typed.
  Add(run.Project->Variables, "Which", TVariableType::btString, "Ver");
  const struct
  {
    const char* Name;
    const char* Message;
  } cases[] = {
    {"", "Property set name is not set"},
    {"%Which%", "Property set object not found: %Which%"},
    {"Nothing", "Property set object not found: Nothing"},
  };
  for (const auto& c : cases) {
    run.ClearMessages();
    const auto log = run.User<TZBPropertySetLogAction>(c.Name);
    EXPECT_FALSE(run.Run(*log));
    EXPECT_EQ(run.Messages(), (TMessages{{c.Message, TStatusTag::Error}}));
  }
}

TEST(PropertySetActions, LogAndIncrement)
{
  TPropertySetFixture run;
  run.Put("MajorVersion", "4");
  const auto log = run.User<TZBPropertySetLogAction>();
  ASSERT_TRUE(run.Run(*log));
  const TMessages logged = run.Messages();
  // Searches the log instead of comparing it whole, because the set has further properties that
  // are logged too.
  EXPECT_NE(std::find(logged.begin(), logged.end(),
                      std::make_pair(std::string("Property MajorVersion is set to 4"), TStatusTag::Information)),
            logged.end());
  // ObjectID and Name describe the object and not the version, and logging has to leave both out.
  for (const auto& [text, tag] : logged)
    EXPECT_TRUE(text.find("ObjectID") == std::string::npos && text.find("Property Name ") == std::string::npos) << text;
  EXPECT_FALSE(run.Locked());

  run.ClearMessages();
  const auto increment = run.User<TZBPropertySetIncAction>();
  increment->TheProperty = "MajorVersion";
  increment->IncrementBy = 3;
  ASSERT_TRUE(run.Run(*increment));
  EXPECT_EQ(run.Get("MajorVersion"), "7");
  // An unknown property is passed over: the run succeeds and logs nothing. The log isn't cleared
  // between the two runs, so the single message compared below is the one from the first, where 4
  // plus 3 gave 7.
  increment->TheProperty = "NoSuchProperty";
  ASSERT_TRUE(run.Run(*increment));
  EXPECT_EQ(run.Messages(), (TMessages{{"Property MajorVersion is now 7", TStatusTag::Information}}));
  EXPECT_EQ(increment->GetDescription(), "PropertySet [ Ver ] increment [ NoSuchProperty ]");
}

// A set whose one text property can hold anything, for the conversion failure.
TEST(PropertySetActions, IncrementingTextFailsWithTheConversionMessage)
{
  TActionFixture<TZBPropertySetDefineAction> run;
  const auto set = std::make_shared<TZBWin32VersionInfoPropertySet>();
  run.Action->SetPropertySetName("Info");
  run.Action->AddChildObject(set);
  set->SetPropertyAsString("CompanyName", "abc", true);
  const auto increment = run.NewAction<TZBPropertySetIncAction>();
  increment->PropertySetName = "Info";
  increment->TheProperty = "CompanyName";
  // Text that is not a number fails the action instead of counting as zero, and the message
  // carries both the value and the converter's own text.
  EXPECT_FALSE(run.Run(*increment));
  EXPECT_EQ(run.Messages(),
            (TMessages{{"Error converting property value \"abc\" to integer: 'abc' is not a valid integer value",
                        TStatusTag::Error}}));
}

TEST(PropertySetActions, IniSaveAndLoadRoundTrip)
{
  TPropertySetFixture run;
  // Stale sits in the section about to be saved and Keep in another one. Saving replaces its own
  // section completely, so Stale must disappear, while the other section has to survive.
  const std::string file = run.Folder.Write("ver.ini", "[Numbers]\r\nStale=1\r\n[Other]\r\nKeep=1\r\n");
  run.Put("MajorVersion", "5");
  run.Put("MinorVersion", "6");
  const auto save = run.User<TZBPropertySetSaveToINIAction>();
  save->INIFilename = file;
  save->Section = "Numbers";
  ASSERT_TRUE(run.Run(*save));
  // Opened only after the save, so that it reads what the action wrote.
  TMemIniFile saved(file);
  EXPECT_EQ(saved.ReadString("Numbers", "MajorVersion", ""), "5");
  EXPECT_FALSE(saved.ValueExists("Numbers", "Stale"));
  EXPECT_FALSE(saved.ValueExists("Numbers", "ObjectID"));
  EXPECT_FALSE(saved.ValueExists("Numbers", "Name"));
  EXPECT_EQ(saved.ReadString("Other", "Keep", ""), "1");
  EXPECT_EQ(run.Messages(), (TMessages{{"PropertySet saved.", TStatusTag::Success}}));

  // Keys the set lacks and the two skipped names are ignored; defaults come
  // first, so the file's values win.
  saved.WriteString("Numbers", "Unknown", "9");
  saved.WriteString("Numbers", "Name", "Hijack");
  // With its key gone, ReleaseVersion can only get a value from the defaults.
  saved.DeleteKey("Numbers", "ReleaseVersion");
  // Writes the edits back to disk, where the load action will read them.
  saved.UpdateFile();
  run.Put("MajorVersion", "0");
  run.Put("MinorVersion", "0");
  run.ClearMessages();
  const auto load = run.User<TZBPropertySetLoadFromINIAction>();
  load->INIFilename = file;
  load->Section = "Numbers";
  // Line n here goes with line n of SetValuesTo, and only lines marked True apply. MajorVersion
  // gets 1 and is then overwritten by the file's 5, ReleaseVersion keeps its default 3, and
  // MinorVersion skips the 2 and takes 6 from the file.
  SetLines(load->ValuesToSet(), {"MajorVersion=True", "ReleaseVersion=True", "MinorVersion=False"});
  SetLines(load->SetValuesTo(), {"1", "3", "2"});
  ASSERT_TRUE(run.Run(*load));
  EXPECT_EQ(run.Get("MajorVersion"), "5");
  EXPECT_EQ(run.Get("MinorVersion"), "6");
  EXPECT_EQ(run.Get("ReleaseVersion"), "3");
  EXPECT_EQ(run.Set->Get_Name(), "Ver");
  const TMessages messages = run.Messages();
  // Only a lower bound, as the log may also hold messages for the values loaded; the checks below
  // look at the first three entries and the last.
  ASSERT_GE(messages.size(), 4u);
  EXPECT_EQ(messages[0].first, "Loading default values");
  EXPECT_EQ(messages[1].first, "Property MajorVersion set to 1");
  EXPECT_EQ(messages[2].first, "Property ReleaseVersion set to 3");
  EXPECT_EQ(messages.back(), std::make_pair(std::string("PropertySet loaded"), TStatusTag::Success));
  EXPECT_FALSE(run.Locked());
}

TEST(PropertySetActions, MissingIniFilesAndSectionsFallBackToDefaults)
{
  // FailIfFileMissing governs a missing section as well as a missing file. The error is logged in
  // all four rows, but when the flag is off the run succeeds and the default 8 is applied; when it
  // is on, the property stays at 0.
  const struct
  {
    bool FileExists;
    bool FailIfMissing;
    bool Result;
    const char* Error;
  } cases[] = {
    {false, true, false, "INI file not found: "},
    {false, false, true, "INI file not found: "},
    {true, true, false, "Section not found: Numbers"},
    {true, false, true, "Section not found: Numbers"},
  };
  for (const auto& c : cases) {
    TPropertySetFixture run;
    const std::string file =
      c.FileExists ? run.Folder.Write("ver.ini", "[Else]\r\nA=1\r\n") : run.Folder.File("missing.ini");
    const auto load = run.User<TZBPropertySetLoadFromINIAction>();
    load->INIFilename = file;
    load->Section = "Numbers";
    load->FailIfFileMissing = c.FailIfMissing;
    SetLines(load->ValuesToSet(), {"MajorVersion=True"});
    SetLines(load->SetValuesTo(), {"8"});
    EXPECT_EQ(run.Run(*load), c.Result);
    EXPECT_EQ(run.Get("MajorVersion"), c.Result ? "8" : "0");
    // Compares only the start, since the message for a missing file may go on with the path of the
    // temporary folder.
    EXPECT_EQ(run.Messages().at(0).first.rfind(c.Error, 0), 0u) << run.Messages().at(0).first;
  }
}

TEST(PropertySetActions, RegistrySaveAndLoadThroughTheUsersConfigFolder)
{
  TPropertySetFixture run;
  run.Put("MajorVersion", "2");
  run.Put("BuildVersion", "77");
  const auto save = run.User<TZBPropertySetSaveToRegAction>();
  save->RegRoot = HKEY_CURRENT_USER_ROOT;
  save->RegKey = "Software\\Tools\\Ver";
  ASSERT_TRUE(run.Run(*save));
  std::string stored;
  // Each property is stored as a value under the key, and the helper takes the value name as the
  // last part of the path.
  ASSERT_TRUE(RegGetString(TRegistryRoot::CurrentUser, "Software\\Tools\\Ver\\BuildVersion", stored));
  EXPECT_EQ(stored, "77");
  EXPECT_FALSE(RegValueExists(TRegistryRoot::CurrentUser, "Software\\Tools\\Ver\\ObjectID"));

  // Resets both properties, so the 2 and 77 expected below can only come from the registry.
  run.Put("MajorVersion", "0");
  run.Put("BuildVersion", "0");
  const auto load = run.User<TZBPropertySetLoadFromRegAction>();
  load->RegRoot = HKEY_CURRENT_USER_ROOT;
  load->RegKey = "Software\\Tools\\Ver";
  SetLines(load->ValuesToSet(), {"MinorVersion=True"});
  SetLines(load->SetValuesTo(), {"9"});
  ASSERT_TRUE(run.Run(*load));
  EXPECT_EQ(run.Get("MajorVersion"), "2");
  EXPECT_EQ(run.Get("BuildVersion"), "77");
  EXPECT_EQ(run.Get("MinorVersion"), "0"); // no defaults when the key exists
  EXPECT_EQ(run.Messages(),
            (TMessages{{"PropertySet saved", TStatusTag::Success}, {"PropertySet loaded", TStatusTag::Success}}));

  // A key that is not there falls back to the defaults unless told to fail.
  run.ClearMessages();
  load->RegKey = "Software\\Tools\\Nothing";
  // FailIfRegKeyMissing hasn't been touched yet, so this also shows that a missing key fails the
  // load by default.
  EXPECT_FALSE(run.Run(*load));
  load->FailIfRegKeyMissing = false;
  ASSERT_TRUE(run.Run(*load));
  EXPECT_EQ(run.Get("MinorVersion"), "9");
  // Entry 0 comes from the failed run above, because the log was not cleared before the second
  // try.
  EXPECT_EQ(run.Messages().at(0),
            std::make_pair(std::string("Registry key not found: Software\\Tools\\Nothing"), TStatusTag::Error));
}

TEST(PropertySetActions, ARegistryKeyThatCannotBeOpenedFailsTheSave)
{
  TPropertySetFixture run;
  const auto save = run.User<TZBPropertySetSaveToRegAction>();
  // Zero names no registry root, so the key can't be opened. The action logs a general line first
  // and the reason second.
  save->RegRoot = 0;
  save->RegKey = "Software\\Tools\\Ver";
  EXPECT_FALSE(run.Run(*save));
  EXPECT_EQ(run.Messages(),
            (TMessages{{"An error occurred trying to save to the registry : ", TStatusTag::Error},
                       {"Unable to open registry key Software\\Tools\\Ver", TStatusTag::Error}}));
}

TEST(PropertySetActions, ProjectInformationSaveAndLoad)
{
  TPropertySetFixture run;
  run.Put("ReleaseVersion", "12");
  const auto save = run.User<TZBPropertySetSaveToZBDAction>();
  ASSERT_TRUE(run.Run(*save));
  // Besides storing the values, the action has to make the project save its information, and do so
  // once.
  EXPECT_EQ(run.Project->ProjectInfoSaves, 1);
  EXPECT_EQ(run.Project->ProjectInfoPropertySetRetrieveValue("Ver", "ReleaseVersion"), "12");
  EXPECT_FALSE(run.Project->PropertySetValues["Ver"].contains("Name"));

  run.Put("ReleaseVersion", "0");
  const auto load = run.User<TZBPropertySetLoadFromZBDAction>();
  ASSERT_TRUE(run.Run(*load));
  EXPECT_EQ(run.Get("ReleaseVersion"), "12");

  // Emptying the stored values removes the section for "Ver". With FailIfFileMissing on, that ends
  // the load with an error naming the set, as the set's name serves as the section name.
  run.Project->PropertySetValues.clear();
  run.ClearMessages();
  load->FailIfFileMissing = true;
  EXPECT_FALSE(run.Run(*load));
  EXPECT_EQ(run.Messages(), (TMessages{{"Section not found: Ver", TStatusTag::Error}}));
  EXPECT_EQ(save->GetDescription(), "PropertySet  [ Ver ] Save to Proj Info");
}

TEST(PropertySetActions, AssignPropertiesSetsTheChosenLines)
{
  TPropertySetFixture run;
  Add(run.Project->Variables, "Next", TVariableType::btString, "42");
  const auto assign = run.User<TZBPropertySetSetValuesAction>();
  // The first message counts the lines marked True, here three, before it is known which can be
  // applied. Only MajorVersion is then set: Name is skipped so that the set keeps its registered
  // name, and Missing is not a property of the set. Unlike set names, the values are expanded, so
  // %Next% becomes 42.
  SetLines(assign->ValuesToSet(), {"MajorVersion=True", "MinorVersion=False", "Name=True", "Missing=True"});
  SetLines(assign->SetValuesTo(), {"%Next%", "5", "Hijack", "1"});
  ASSERT_TRUE(run.Run(*assign));
  EXPECT_EQ(run.Get("MajorVersion"), "42");
  EXPECT_EQ(run.Get("MinorVersion"), "0");
  EXPECT_EQ(run.Set->Get_Name(), "Ver");
  EXPECT_EQ(run.Messages(),
            (TMessages{{"Setting 3 property values on PropertySet Ver", TStatusTag::Information},
                       {"Property MajorVersion set to 42", TStatusTag::Information}}));

  // An expansion that fails stops the walk.
  run.ClearMessages();
  // The undefined variable stands in the first line, so MinorVersion is never reached and keeps
  // its 0 instead of taking the 5.
  SetLines(assign->ValuesToSet(), {"MajorVersion=True", "MinorVersion=True"});
  SetLines(assign->SetValuesTo(), {"%Undefined%", "5"});
  EXPECT_FALSE(run.Run(*assign));
  EXPECT_EQ(run.Get("MinorVersion"), "0");
}

TEST(PropertySetActions, ToVariablePadsAndJoins)
{
  // Padding needs both a length and a character; if either is blank, the values are joined as they
  // are. With length 3 and "0", 7 and 2 become 007 and 002, giving "v007.002]". Only the first
  // character of "ab" is used, so length 2 turns 7 into a7.
  const struct
  {
    const char* PadLength;
    const char* PadCharacter;
    const char* Expected;
  } cases[] = {
    {"3", "0", "v007.002]"},
    {"3", "", "v7.2]"},
    {"", "0", "v7.2]"},
    {"2", "ab", "va7.a2]"},
  };
  for (const auto& c : cases) {
    TPropertySetFixture run;
    run.Put("MajorVersion", "7");
    run.Put("MinorVersion", "2");
    const auto toVariable = run.User<TZBPropertySetToVariableAction>();
    SetLines(toVariable->ChosenProperties(), {"MajorVersion", "MinorVersion"});
    toVariable->Prefix = "v";
    toVariable->Separator = ".";
    toVariable->Suffix = "]";
    toVariable->PadLength = c.PadLength;
    toVariable->PadCharacter = c.PadCharacter;
    toVariable->ZBVariable = "Out";
    ASSERT_TRUE(run.Run(*toVariable));
    EXPECT_EQ(Platform::VarToStr(run.Project->Variables->GetVariableValue("Out")), c.Expected);
    EXPECT_EQ(run.Messages(), (TMessages{{std::string("Out set to ") + c.Expected, TStatusTag::Information}}));
  }

  TPropertySetFixture run;
  const auto toVariable = run.User<TZBPropertySetToVariableAction>();
  // A length without a character is reported by Validate as one error, although the rows above
  // show that a run with the same settings succeeds without padding.
  toVariable->PadLength = "3";
  const auto errors = std::make_shared<TZBActionValidationError>(toVariable, "", "");
  EXPECT_FALSE(toVariable->Validate(errors));
  EXPECT_EQ(errors->GetErrorCount(), 1);
  toVariable->PadCharacter = "0";
  // Takes a new error list, so the error collected above can't affect this result.
  EXPECT_TRUE(toVariable->Validate(std::make_shared<TZBActionValidationError>(toVariable, "", "")));

  toVariable->ZBVariable.clear();
  EXPECT_FALSE(run.Run(*toVariable));
  EXPECT_EQ(run.Messages(), (TMessages{{"ZB Variable has not been set", TStatusTag::Error}}));
}

TEST(PropertySetActions, ToAPasswordVariableShowsTheMask)
{
  TPropertySetFixture run;
  Add(run.Project->Variables, "PW", TVariableType::btPassword, "");
  run.Put("MajorVersion", "7");
  const auto toVariable = run.User<TZBPropertySetToVariableAction>();
  SetLines(toVariable->ChosenProperties(), {"MajorVersion"});
  toVariable->ZBVariable = "PW";
  ASSERT_TRUE(run.Run(*toVariable));
  // Only the message is masked; the variable itself holds the real value.
  EXPECT_EQ(Platform::VarToStr(run.Project->Variables->GetVariableValue("PW")), "7");
  EXPECT_EQ(run.Messages(), (TMessages{{"PW set to ****", TStatusTag::Information}}));
}

} // namespace
