// What a package-defined action shows and stores: its description from the
// definition's format, and its values across a save while its package is
// missing and across a reload of its package.
#include "UserActionTestSupport.h"

#include "Core/Actions/Kavlo.Core.Actions.PropertySets.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.PropertySetDef.h"
#include "Core/Project/Kavlo.Core.Project.Reader.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Interfaces.h"
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Crypto.h"
#include "Platform/Kavlo.Platform.DateTime.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <chrono>
#include <map>
#include <thread>

namespace UserActionTest {
namespace {

// A store of one property of each kind the description reads.
IPropertyStorePtr DescriptionStore(const std::string& flag, const std::string& text, const std::string& count)
{
  // One object serves both interfaces: properties are added through the builder, and the same
  // object is returned as the store that the description reads from.
  const IPropertyStorePtr store = CoPropertyStoreImpl::Create();
  const auto builder = std::dynamic_pointer_cast<IPropertyStoreBuilder>(store);
  // Each value is handed over as text whatever the property's type, so the rows of a test can give
  // a boolean or a number as a plain string such as "true" or "3".
  builder->AddProperty("Flag", TPropertyValueType::pvBoolean, Platform::Variant(flag));
  builder->AddProperty("Text", TPropertyValueType::pvString, Platform::Variant(text));
  builder->AddProperty("Count", TPropertyValueType::pvInteger, Platform::Variant(count));
  // Marked as encrypted and given a value that is not empty, so a row that expects nothing for
  // {Secret} proves that the value is withheld, not that it was missing.
  builder->AddProperty("Secret", TPropertyValueType::pvString, Platform::Variant("s3cret"))->SetEncrypted(true);
  return store;
}

// Renders each format against a fresh store, with "Act" as the action's name, and compares the
// whole text. No package or project is involved, so a failure here lies in the formatting itself.
TEST(UserActionDescriptionTest, RendersTheTagsOfTheFormat)
{
  struct TCase
  {
    std::string Format;
    std::string Flag, Text, Count;
    std::string Expected;
  };
  // In {?Name:first:second?} the property picks the part: Count "3" gives "some" and Count "0"
  // gives "zero", an empty Text picks the second part, and so does a property the store does not
  // have. Without a second part the result is empty. A condition without a colon leaves its own
  // text, a tag may stand inside a part, an unclosed tag stays as written, and a line break
  // becomes one space.
  const TCase cases[] = {
    {"{?Flag:on:off?}", "true", "", "0", "on"},
    {"{?Flag:on:off?}", "false", "", "0", "off"},
    {"{?Flag:on?}", "false", "", "0", ""},
    {"{?Text:has text?}", "false", "x", "0", "has text"},
    {"{?Text:has text:none?}", "false", "", "0", "none"},
    {"{?Count:some:zero?}", "false", "", "0", "zero"},
    {"{?Count:some:zero?}", "false", "", "3", "some"},
    {"{?Missing:yes:no?}", "true", "", "0", "no"},
    {"{?no colon?}", "true", "", "0", "no colon"},
    {"{Action Name} copies {Text}", "false", "a.txt", "0", "Act copies a.txt"},
    {"{?Flag:{Text}:-?}", "true", "inner", "0", "inner"},
    {"[{Secret}] [{Unknown}]", "false", "", "0", "[] []"},
    {"one\r\ntwo", "false", "", "0", "one two"},
    {"{Text", "false", "x", "0", "{Text"},
  };
  for (const TCase& row : cases) {
    // Built anew for each row, because the rows differ in their property values as well as in
    // their format.
    const IPropertyStorePtr store = DescriptionStore(row.Flag, row.Text, row.Count);
    EXPECT_EQ(FormatUserActionDescription(row.Format, "Act", *store), row.Expected) << row.Format;
  }
}

// ASCII text as project files store it: UTF-16, little-endian.
std::string StoredForm(const std::string& ascii)
{
  std::string stored;
  // Appends each character and then a zero byte, so "pw" becomes four bytes: p, 0, w, 0. The two
  // are appended as a list with a known length, since a C string would end at the zero. The result
  // matches UTF-16 for ASCII input alone, so texts searched for this way must stay ASCII.
  for (const char c : ascii)
    stored += {c, '\0'};
  return stored;
}

// The parameter is the extension of the project file, dot included. Tests declared with TEST_P run
// once for each extension and fetch it with GetParam; those declared with TEST_F run once and must
// not call GetParam, because they have no parameter.
class UserActionProjectTest : public UserActionFixture, public testing::WithParamInterface<const char*>
{
protected:
  std::string ValueOf(const IZBActionPtr& action, const std::string& name)
  {
    // Reads through the action's property store, so an encrypted property is compared by its plain
    // text. The action must be a user action and must have the property, because neither result is
    // checked for null; a property that may be gone is looked up with ByName directly.
    const auto user = std::dynamic_pointer_cast<TZBBaseUserAction>(action);
    return user->PropertyStore()->ByName(name)->GetValueAsString();
  }
  // Looks the list up again on each call, so after a load it gives the action of the project just
  // loaded, while a pointer taken earlier still refers to the old one. It needs a list named
  // "Kept" with at least one action.
  IZBActionPtr FirstAction() { return Lists()->GetListByName("Kept")->GetRootAction()->GetChildAction(0); }

  // The load warnings about the property.
  std::vector<std::string> WarningsAbout(const std::string& property)
  {
    // The quotes around the name are part of the search, so a longer name that merely begins with
    // the same letters does not match. The matches keep the order in which the application lists
    // its warnings, and one test compares them by position.
    std::vector<std::string> found;
    for (const std::string& warning : App->GetWarnings())
      if (warning.find("property \"" + property + "\"") != std::string::npos)
        found.push_back(warning);
    return found;
  }

  // The project saved as the file name with every mention of each text
  // replaced, a class name by one this process never registered, say.
  std::string SaveReplacing(const std::string& name,
                            const std::vector<std::pair<std::string, std::string>>& replacements)
  {
    // The untouched save goes to a file of its own, and the edited text is written under the
    // requested name. The prefix is put in front so that the extension stays at the end of both
    // names.
    const std::string written = Folder.File("written-" + name);
    // Failures are thrown here, because the fatal ASSERT macros of GoogleTest work only in
    // functions that return void, and this one returns the path.
    if (!App->SaveProject(written, true))
      throw std::runtime_error("the project was not saved");
    std::string text = Testing::TTempFolder::Read(written);
    // The replacements are applied in the order given, each to the result of the one before, so a
    // later text must still be present after the earlier ones.
    for (const auto& [from, to] : replacements) {
      const std::string stored = StoredForm(from);
      // A text that is not there stops the test. Otherwise the file would be loaded unchanged, and
      // the test could pass without the situation it is meant to set up.
      if (text.find(stored) == std::string::npos)
        throw std::runtime_error(from + " is not in the saved project");
      // The search goes on from the start of the text just put in, so a replacement must not
      // contain the text it replaces, or the loop would find it again without end.
      for (std::size_t at = text.find(stored); at != std::string::npos; at = text.find(stored, at))
        text.replace(at, stored.size(), StoredForm(to));
    }
    return Folder.Write(name, text);
  }
  // This must remain a name that nothing in the process registers. The tests rely on the reader
  // finding no class for it and falling back on what else was stored with the action.
  const std::string ForeignClassName = "Test.Elsewhere.Action";

  // A Define Property Set action in the list "Sets" holding a new set of
  // the type with the values.
  void DefineSet(const std::string& name, const std::string& typeName,
                 const std::vector<std::pair<std::string, std::string>>& values)
  {
    // The first call creates the list and later calls add to it, so running or loading "Sets"
    // meets the definitions in the order in which they were made.
    const ITargetPtr list =
      Lists()->GetListByName("Sets") ? Lists()->GetListByName("Sets") : Lists()->AddNewActionList("Sets");
    const auto define = Add<TZBPropertySetDefineAction>(list, "define " + name);
    // The type has to be in the registry already, so a package type must go through
    // RegisterStampType before this is called.
    const IPropertySetPtr set = TPropertySetServices::TypeRegistry()->CreatePropertySet(typeName);
    for (const auto& [property, value] : values)
      set->SetPropertyAsString(property, value, true);
    // The set is attached to the define action as a child object, which is how its values get into
    // the saved project and come back with the action.
    define->AddChildObject(std::dynamic_pointer_cast<ISerializable>(set));
    define->SetPropertySetName(name);
  }
  // A value of the set the project registered under the name.
  std::string SetValue(const std::string& name, const std::string& property)
  {
    // A name that is not registered gives a null set, and the text "no set Stamp", for example, is
    // returned in its place. The comparison in the test then fails with a readable reason instead
    // of following a null pointer.
    const auto set = std::dynamic_pointer_cast<IPropertySet>(
      Project()->GetProjectObjectService()->GetRegisteredObject(name, PropertySetCategory));
    return set ? set->GetPropertyAsString(property, true) : "no set " + name;
  }
};

// Registers a package type of sets with the values Label and Count. The
// registry keeps a type for the rest of the process, so each test names its
// own.
void RegisterStampType(const std::string& typeName)
{
  // The defaults, "main" and "3", differ from the values that the tests store, such as "kept
  // label" and "7". A value that was lost and replaced by its default therefore shows up as a
  // failure.
  const auto def = std::make_shared<TZBUserPropertySetDef>();
  def->SetTypeName(typeName);
  def->NewProperty("Label", TZBUserActionPropertyType::ptString, false)->SetDefaultValue("main");
  def->NewProperty("Count", TZBUserActionPropertyType::ptInteger, false)->SetDefaultValue("3");
  TPropertySetServices::TypeRegistry()->RegisterUserPropertySet(def);
}

// Loud chooses between "LOUD" and "quiet", and the action's name, Text and Count fill the rest of
// the sentence.
TEST_F(UserActionProjectTest, TheDescriptionComesFromTheDefinitionsFormat)
{
  const auto action = AddUserAction(Lists()->AddNewActionList("Described"), TypeID::Say,
                                    {{"Loud", "true"}, {"Text", "hi"}, {"Secret", "pw"}, {"Count", "5"}});
  EXPECT_EQ(action->GetFormattedDescription(), "LOUD Say says hi x5");
  // Changes the value in the store without touching the action otherwise. The second description
  // must follow it, which shows that the text is rendered from the current values on each call.
  action->PropertyStore()->ByName("Loud")->SetValueAsString("false");
  EXPECT_EQ(action->GetFormattedDescription(), "quiet Say says hi x5");
}

// The values pass through two files: one written with the package loaded, and one written by the
// unbound action after the package is gone. The last load reads the second file, so it proves that
// the unbound action wrote back everything it had read.
TEST_P(UserActionProjectTest, ASaveWithoutThePackageKeepsEveryValue)
{
  const std::string extension = GetParam();
  AddUserAction(Lists()->AddNewActionList("Kept"), TypeID::Say,
                {{"Text", "kept text"}, {"Loud", "true"}, {"Secret", "pw 1"}, {"Count", "7"}});
  const std::string withPackage = Folder.File(std::string("with") + extension);
  ASSERT_TRUE(App->SaveProject(withPackage, true));

  // The package has to go before the load, so that the reader finds no definition and the action
  // comes back unbound, with its stored values merely kept.
  UnloadPackage();
  ASSERT_TRUE(App->LoadProject(withPackage, TProjectLogMode::DontLoad, nullptr, false, nullptr));
  // The cast shows that the reader still made a user action for the entry instead of dropping it,
  // and it gives access to the kept values.
  const auto unbound = std::dynamic_pointer_cast<TZBBaseUserAction>(FirstAction());
  ASSERT_TRUE(unbound);
  EXPECT_FALSE(unbound->IsBound());
  EXPECT_EQ(unbound->KeptValues().size(), 5u) << "the four values and the mark";
  const std::string withoutPackage = Folder.File(std::string("without") + extension);
  ASSERT_TRUE(App->SaveProject(withoutPackage, true));
  EXPECT_EQ(Testing::TTempFolder::Read(withoutPackage).find("pw 1"), std::string::npos) << "the secret stays encrypted";

  // The definition must be back before the load, because ValueOf reads from the property store,
  // and the expected plain text of Secret needs a bound action.
  LoadPackage();
  ASSERT_TRUE(App->LoadProject(withoutPackage, TProjectLogMode::DontLoad, nullptr, false, nullptr));
  const IZBActionPtr reloaded = FirstAction();
  EXPECT_EQ(ValueOf(reloaded, "Text"), "kept text");
  EXPECT_EQ(ValueOf(reloaded, "Loud"), "true");
  EXPECT_EQ(ValueOf(reloaded, "Secret"), "pw 1");
  EXPECT_EQ(ValueOf(reloaded, "Count"), "7");
}

// A version of the package whose Say has the events OnSaid and OnGone for
// the user's scripts.
void SayWithEvents(IZBUserActionPackageDef& package)
{
  // Changes the definition that LoadPackage hands over, so it is passed as a function and not
  // called on a package already in use.
  const IZBUserActionDefPtr say = package.FindActionByID(TypeID::Say);
  say->NewEvent("OnSaid");
  say->NewEvent("OnGone");
}

// The next version: Say loses Count and OnGone, gains Extra, encrypts Text
// and no longer encrypts Secret, and keeps the rest.
void UpdatedSay(IZBUserActionPackageDef& package)
{
  // The events are added first because this function is given a package without them: OnGone has
  // to exist before it can be removed, and OnSaid must be present in both versions to count as
  // kept.
  SayWithEvents(package);
  const IZBUserActionDefPtr say = package.FindActionByID(TypeID::Say);
  say->RemoveProperty(say->FindProperty("Count"));
  say->NewProperty("Extra", TZBUserActionPropertyType::ptString, false)->SetDefaultValue("new default");
  // The two encryption flags are swapped between the properties, so one update covers both
  // directions: plain to encrypted with Text, and encrypted to plain with Secret.
  say->FindProperty("Text")->SetEncrypted(true);
  say->FindProperty("Secret")->SetEncrypted(false);
  say->RemoveEvent(say->FindEvent("OnGone"));
}

// Here the project stays open and the same action object is bound to the new version in place,
// with no load in between. The file comes in only at the end, to see how the carried values are
// stored.
TEST_F(UserActionProjectTest, AReloadAfterAPackageUpdateKeepsTheValuesWhoseNamesSurvive)
{
  UnloadPackage();
  LoadPackage(SayWithEvents);
  const auto action = AddUserAction(Lists()->AddNewActionList("Kept"), TypeID::Say,
                                    {{"Text", "kept text"}, {"Loud", "true"}, {"Secret", "pw 1"}, {"Count", "7"}});
  // The script belongs to the action and not to the definition, so the rebind has to carry it over
  // by the event's name.
  action->GetScriptByName("OnSaid")->SetScript("ZBVariables.SAID = 'mine';");
  // Taken while the package is still loaded, because the lookup goes through the loaded packages.
  // The loop below waits until the clock has passed this time, so that the update's load time is
  // truly later and not equal.
  const Platform::TDateTime loaded = TCoreCustomActions::Services()->FindActionPackage(TypeID::Say)->GetLastLoaded();
  UnloadPackage();
  // The update is loaded later than the version the action was bound to.
  while (Platform::Now() <= loaded)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  LoadPackage(UpdatedSay);

  Project()->ReloadAllCustomActionsFromPackageDefs();
  ASSERT_TRUE(action->IsBound());
  EXPECT_EQ(ValueOf(action, "Loud"), "true");
  // Extra had no value in the old version, so it starts with the default of the new definition.
  EXPECT_EQ(ValueOf(action, "Extra"), "new default");
  // ByName gives null for a property the new definition has dropped. It is called directly because
  // ValueOf would follow that null.
  EXPECT_EQ(action->PropertyStore()->ByName("Count"), nullptr);
  EXPECT_EQ(action->GetScriptByName("OnGone"), nullptr);
  EXPECT_EQ(action->GetScriptByName("OnSaid")->GetScript(), "ZBVariables.SAID = 'mine';");

  // A value whose property the update encrypts, or no longer encrypts,
  // keeps its plain text and is stored the new way.
  struct TChanged
  {
    std::string Name, Value;
    bool EncryptedNow;
  };
  const TChanged changed[] = {{"Text", "kept text", true}, {"Secret", "pw 1", false}};
  // The extension is fixed, since this test is declared with TEST_F and has no parameter to take
  // it from.
  const std::string saved = Folder.File("updated.qvp5");
  ASSERT_TRUE(App->SaveProject(saved, true));
  const std::string savedText = Testing::TTempFolder::Read(saved);
  for (const TChanged& row : changed) {
    EXPECT_EQ(ValueOf(action, row.Name), row.Value) << row.Name;
    // Compares two truth values: whether the plain text is absent from the file, and whether it
    // should be. For Text the search finds nothing and EncryptedNow is true; for Secret the text
    // is found and EncryptedNow is false.
    EXPECT_EQ(savedText.find(StoredForm(row.Value)) == std::string::npos, row.EncryptedNow) << row.Name;
  }
  ASSERT_TRUE(App->LoadProject(saved, TProjectLogMode::DontLoad, nullptr, false, nullptr));
  for (const TChanged& row : changed)
    EXPECT_EQ(ValueOf(FirstAction(), row.Name), row.Value) << row.Name;
}

// A project saved under one version of the package and opened under the
// next, which encrypts Text and no longer encrypts Secret: the mark written
// before the values says how each was stored.
TEST_P(UserActionProjectTest, ALoadAfterAPackageUpdateReadsEachValueAsStoredAndSaysSo)
{
  const std::string extension = GetParam();
  UnloadPackage();
  LoadPackage(SayWithEvents);
  AddUserAction(Lists()->AddNewActionList("Kept"), TypeID::Say, {{"Text", "kept text"}, {"Secret", "pw 1"}});
  const std::string old = Folder.File(std::string("old") + extension);
  // In this file Text is stored plain and Secret encrypted, the opposite of what the next version
  // of the package asks for.
  ASSERT_TRUE(App->SaveProject(old, true));
  UnloadPackage();
  LoadPackage(UpdatedSay);

  ASSERT_TRUE(App->LoadProject(old, TProjectLogMode::DontLoad, nullptr, false, nullptr));
  EXPECT_EQ(ValueOf(FirstAction(), "Text"), "kept text");
  EXPECT_EQ(ValueOf(FirstAction(), "Secret"), "pw 1");
  // One warning is expected for each property whose stored form disagrees with its definition. The
  // count is asserted first, because front() on an empty vector is undefined.
  const std::vector<std::string> aboutText = WarningsAbout("Text");
  ASSERT_EQ(aboutText.size(), 1u);
  EXPECT_NE(aboutText.front().find("test.useractions.1: "), std::string::npos) << aboutText.front();
  EXPECT_NE(aboutText.front().find("was not stored encrypted"), std::string::npos) << aboutText.front();
  const std::vector<std::string> aboutSecret = WarningsAbout("Secret");
  ASSERT_EQ(aboutSecret.size(), 1u);
  EXPECT_NE(aboutSecret.front().find("was stored encrypted, which its definition no longer asks for"),
            std::string::npos)
    << aboutSecret.front();

  // Saved, each value is stored the new way and reads back without a word.
  const std::string resaved = Folder.File(std::string("resaved") + extension);
  ASSERT_TRUE(App->SaveProject(resaved, true));
  const std::string resavedText = Testing::TTempFolder::Read(resaved);
  // The two searches expect opposite results: the plain form of Text must be gone from the new
  // file, and the plain form of Secret must be there.
  EXPECT_EQ(resavedText.find(StoredForm("kept text")), std::string::npos);
  EXPECT_NE(resavedText.find(StoredForm("pw 1")), std::string::npos);
  ASSERT_TRUE(App->LoadProject(resaved, TProjectLogMode::DontLoad, nullptr, false, nullptr));
  EXPECT_EQ(ValueOf(FirstAction(), "Text"), "kept text");
  EXPECT_EQ(ValueOf(FirstAction(), "Secret"), "pw 1");
  // Empty lists after this load also show that the warnings of the earlier load are not carried
  // over into the next one.
  EXPECT_TRUE(WarningsAbout("Text").empty());
  EXPECT_TRUE(WarningsAbout("Secret").empty());
}

// A file without the mark (as other writers store it) is read under the
// definition: a value of an encrypted property is decrypted when it gives
// plausible text and kept as written otherwise; a value of a plain property
// that reads as encrypted text is kept and said to.
TEST_P(UserActionProjectTest, AFileWithoutTheMarkIsReadUnderTheDefinition)
{
  const std::string extension = GetParam();
  UnloadPackage();
  LoadPackage(SayWithEvents);
  // Text and Secret are the values given to the action before the save, and TextRead and
  // SecretRead are what the load should yield. The last two are parts of the expected warnings,
  // where a null pointer would mean that no warning is expected.
  struct TCase
  {
    std::string Text;
    std::string Secret;
    std::string TextRead, SecretRead;
    const char* AboutText;
    const char* AboutSecret;
  };
  // The first version stores Secret encrypted and the second declares it plain. Without the mark,
  // the load therefore keeps the encrypted text itself as the value. The comparison relies on
  // EncryptString giving the same text here as it gave during the save.
  const std::string secretAsStored = TCryptoUtils::EncryptString(TCryptoAlgorithm::Blowfish, "pw 1");
  // "abcd" decrypts to an escape, a tab and "r".
  const TCase cases[] = {
    {"kept text", "pw 1", "kept text", secretAsStored, "does not read as encrypted text", "reads as encrypted text"},
    {"abcd", "plain", "abcd", TCryptoUtils::EncryptString(TCryptoAlgorithm::Blowfish, "plain"),
     "does not read as encrypted text", "reads as encrypted text"},
  };
  // Each row gets a list of its own, named "Row0" and "Row1", so that its action can be found
  // again after the load.
  for (std::size_t row = 0; row < std::size(cases); ++row)
    AddUserAction(Lists()->AddNewActionList("Row" + std::to_string(row)), TypeID::Say,
                  {{"Text", cases[row].Text}, {"Secret", cases[row].Secret}});
  // The mark is renamed, not cut out, so the rest of the file stays as it was and the reader meets
  // a name it does not recognise as the mark.
  const std::string unmarked =
    SaveReplacing(std::string("unmarked") + extension, {{"kavlo.storedencrypted", "kavlo.unknownmark"}});
  UnloadPackage();
  LoadPackage(UpdatedSay);
  ASSERT_TRUE(App->LoadProject(unmarked, TProjectLogMode::DontLoad, nullptr, false, nullptr));
  // Collects the expected warnings for each property in the order of the rows, because the found
  // warnings are compared with them by index. With both rows, each property should end up with
  // two.
  std::map<std::string, std::vector<std::string>> expectedWarnings;
  for (std::size_t row = 0; row < std::size(cases); ++row) {
    const IZBActionPtr action = Lists()->GetListByName("Row" + std::to_string(row))->GetRootAction()->GetChildAction(0);
    EXPECT_EQ(ValueOf(action, "Text"), cases[row].TextRead) << cases[row].Text;
    EXPECT_EQ(ValueOf(action, "Secret"), cases[row].SecretRead) << cases[row].Text;
    for (const auto& [name, expected] :
         {std::pair{"Text", cases[row].AboutText}, std::pair{"Secret", cases[row].AboutSecret}})
      if (expected)
        expectedWarnings[name].push_back(expected);
  }
  for (const char* name : {"Text", "Secret"}) {
    const std::vector<std::string> warnings = WarningsAbout(name);
    // The sizes must agree before the loop indexes both lists, and a surplus warning is a failure
    // too.
    ASSERT_EQ(warnings.size(), expectedWarnings[name].size()) << name;
    for (std::size_t i = 0; i < warnings.size(); ++i)
      EXPECT_NE(warnings[i].find(expectedWarnings[name][i]), std::string::npos) << warnings[i];
  }
}

// The action loses its definition while the project is open. Its values are then recovered in two
// ways: by rebinding the action that is still in memory, and by loading the file it was saved to
// in the meantime.
TEST_P(UserActionProjectTest, AReloadWithoutThePackageKeepsEveryValueForTheSave)
{
  const std::string extension = GetParam();
  UnloadPackage();
  LoadPackage(SayWithEvents);
  const auto action = AddUserAction(Lists()->AddNewActionList("Kept"), TypeID::Say,
                                    {{"Text", "kept text"}, {"Loud", "true"}, {"Secret", "pw 1"}, {"Count", "7"}});
  action->GetScriptByName("OnSaid")->SetScript("ZBVariables.SAID = 'mine';");
  UnloadPackage();
  // With no definition to find, this turns the bound action into an unbound one. Its property
  // values and its script have to be set aside at this point, or the save below would have nothing
  // to write.
  Project()->ReloadAllCustomActionsFromPackageDefs();
  EXPECT_FALSE(action->IsBound());
  EXPECT_EQ(action->InternalGetActionName(), "Invalid Action (Action Definition Not Found)");
  const std::string saved = Folder.File(std::string("gone") + extension);
  ASSERT_TRUE(App->SaveProject(saved, true));
  const std::string savedText = Testing::TTempFolder::Read(saved);
  EXPECT_NE(savedText.find(StoredForm("kept text")), std::string::npos) << "the values are written";
  EXPECT_EQ(savedText.find(StoredForm("pw 1")), std::string::npos) << "the secret stays encrypted";

  LoadPackage(SayWithEvents);
  Project()->ReloadAllCustomActionsFromPackageDefs();
  ASSERT_TRUE(action->IsBound());
  EXPECT_EQ(action->GetScriptByName("OnSaid")->GetScript(), "ZBVariables.SAID = 'mine';");
  ASSERT_TRUE(App->LoadProject(saved, TProjectLogMode::DontLoad, nullptr, false, nullptr));
  // The first entry was rebound from the values it kept in memory, and the second comes from the
  // file. The list is built after the load, so FirstAction gives the loaded action and not the
  // first one again.
  for (const IZBActionPtr& withValues : {IZBActionPtr(action), FirstAction()}) {
    EXPECT_EQ(ValueOf(withValues, "Text"), "kept text");
    EXPECT_EQ(ValueOf(withValues, "Loud"), "true");
    EXPECT_EQ(ValueOf(withValues, "Secret"), "pw 1");
    EXPECT_EQ(ValueOf(withValues, "Count"), "7");
  }
}

// A project written where the package was loaded and opened where its
// action classes were never registered: its class name is one this process
// never registered, so only the type ID read with the action tells what it is.
TEST_P(UserActionProjectTest, AnActionOfAPackageNeverLoadedKeepsEveryValue)
{
  const std::string extension = GetParam();
  // The package is still loaded here, since the action must be bound to take the values and to be
  // written under its real class name, which is then replaced in the file.
  AddUserAction(Lists()->AddNewActionList("Kept"), TypeID::Say,
                {{"Text", "kept text"}, {"Loud", "true"}, {"Secret", "pw 1"}, {"Count", "7"}});
  const std::string foreign =
    SaveReplacing(std::string("foreign") + extension, {{"test.useractions.1", ForeignClassName}});

  UnloadPackage();
  ASSERT_TRUE(App->LoadProject(foreign, TProjectLogMode::DontLoad, nullptr, false, nullptr));
  const auto unbound = std::dynamic_pointer_cast<TZBBaseUserAction>(FirstAction());
  ASSERT_TRUE(unbound);
  EXPECT_FALSE(unbound->IsBound());
  // The type ID is what ties the entry to its definition, as the class name no longer matches
  // anything. It must survive the read for the later binding to work.
  EXPECT_EQ(unbound->GetActionTypeID(), TypeID::Say);
  EXPECT_EQ(unbound->KeptValues().size(), 5u) << "the four values and the mark";
  const std::string resaved = Folder.File(std::string("resaved") + extension);
  ASSERT_TRUE(App->SaveProject(resaved, true));
  const std::string resavedText = Testing::TTempFolder::Read(resaved);
  EXPECT_NE(resavedText.find(StoredForm(ForeignClassName)), std::string::npos)
    << "the class name is written back as read";
  EXPECT_NE(resavedText.find(StoredForm("kept text")), std::string::npos);
  EXPECT_EQ(resavedText.find(StoredForm("pw 1")), std::string::npos) << "the secret stays encrypted";

  LoadPackage();
  // The file still carries the foreign class name, so the binding at this load has to come from
  // the type ID and the package that is now loaded.
  ASSERT_TRUE(App->LoadProject(resaved, TProjectLogMode::DontLoad, nullptr, false, nullptr));
  const auto bound = std::dynamic_pointer_cast<TZBBaseUserAction>(FirstAction());
  ASSERT_TRUE(bound);
  EXPECT_TRUE(bound->IsBound());
  EXPECT_EQ(ValueOf(bound, "Text"), "kept text");
  EXPECT_EQ(ValueOf(bound, "Loud"), "true");
  EXPECT_EQ(ValueOf(bound, "Secret"), "pw 1");
  EXPECT_EQ(ValueOf(bound, "Count"), "7");
}

// Unlike the tests above, this one leaves the package loaded, so a definition for the type ID is
// at hand. The action must stay unbound all the same, because the object that was read is not of
// the native class the definition needs.
TEST_P(UserActionProjectTest, AnActionReadInPlaceOfANativeClassNeverRunsAsAScript)
{
  const std::string extension = GetParam();
  AddUserAction(Lists()->AddNewActionList("Kept"), TypeID::NativeSay, {{"Text", "kept text"}, {"Block", "true"}});
  const std::string foreign =
    SaveReplacing(std::string("foreign") + extension, {{"test.useractions.6", ForeignClassName}});

  ASSERT_TRUE(App->LoadProject(foreign, TProjectLogMode::DontLoad, nullptr, false, nullptr));
  const auto unbound = std::dynamic_pointer_cast<TZBBaseUserAction>(FirstAction());
  ASSERT_TRUE(unbound);
  EXPECT_FALSE(unbound->IsBound());
  EXPECT_EQ(unbound->GetActionTypeID(), TypeID::NativeSay);
  EXPECT_EQ(unbound->KeptValues().size(), 3u) << "the two values and the mark";
  // An explicit rebind is refused as well, and the refusal must not cost the action its kept
  // values, so their number is checked again.
  unbound->ReloadFromActionDef();
  EXPECT_FALSE(unbound->IsBound());
  EXPECT_EQ(unbound->KeptValues().size(), 3u);
}

// Renaming the stored "actiontypeid" as well takes away the last clue to what the entry is. With
// neither a known class nor a type ID there is nothing to keep it as.
TEST_P(UserActionProjectTest, AnUnregisteredClassWithoutATypeIDIsStillSkipped)
{
  const std::string extension = GetParam();
  AddUserAction(Lists()->AddNewActionList("Kept"), TypeID::Say, {{"Text", "kept text"}});
  const std::string foreign = SaveReplacing(std::string("foreign") + extension,
                                            {{"test.useractions.1", ForeignClassName}, {"actiontypeid", "formerid"}});

  // Uses the reader directly and looks at the project it returns, so the application's own project
  // stays as it is.
  const IZBProjectPtr read = TProjectReaderFactory::CreateReader(foreign)->LoadFromFile(foreign);
  ASSERT_TRUE(read);
  // The list itself is still read and is merely empty, which shows that one unknown entry does not
  // stop the rest of the project from loading.
  EXPECT_EQ(read->GetActionLists()->GetListByName("Kept")->GetRootAction()->GetChildActionCount(), 0);
}

// What a host does with a project: load it, reset it for a run, save it.
// The sets of every kind keep the values the file gave them.
TEST_P(UserActionProjectTest, PropertySetsKeepTheirValuesThroughALoadTheResetForARunAndASave)
{
  const std::string extension = GetParam();
  // Skips the dot, so ".qvp5" gives "Host Stamp qvp5". The test runs once for each extension in
  // the same process, and the registry would still hold the type from the first run if both used
  // one name.
  const std::string stampType = std::string("Host Stamp ") + (extension.c_str() + 1);
  RegisterStampType(stampType);
  struct TValue
  {
    std::string Set, Type, Property, Value;
  };
  // Four rows use types the host already has, and the last uses the type registered above, so
  // built-in sets and package sets go through the same steps.
  const TValue values[] = {
    {"Version", "Win32 Version Numbers", "BuildVersion", "17"},
    {"Info", "Win32 Version Info", "CompanyName", "Acme"},
    {"Net", ".Net Assembly Numbers", "RevisionVersion", "9"},
    {"NetInfo", ".Net Assembly Info", "Title", "Tool"},
    {"Stamp", stampType, "Label", "from the host"},
  };
  for (const TValue& row : values)
    DefineSet(row.Set, row.Type, {{row.Property, row.Value}});
  const std::string saved = Folder.File("sets" + extension);
  ASSERT_TRUE(App->SaveProject(saved, true));
  // The second round loads what the first one saved after its reset, so a value that the reset or
  // the save loses is caught there even if the first load was right.
  for (int round = 1; round <= 2; ++round) {
    ASSERT_TRUE(App->LoadProject(saved, TProjectLogMode::DontLoad, nullptr, false, nullptr));
    App->ResetVariables();
    for (const TValue& row : values)
      EXPECT_EQ(SetValue(row.Set, row.Property), row.Value) << row.Set << " in load " << round;
    ASSERT_TRUE(App->SaveProject(saved, true));
  }
}

// A set whose type no loaded package declares is kept with its values under
// the class name it was read under, and binds once a package declares the
// type: when its define action runs, and in the next load.
TEST_P(UserActionProjectTest, ASetOfATypeNoPackageDeclaresKeepsItsValuesUntilThePackageComes)
{
  const std::string extension = GetParam();
  // The extension without its dot is again part of both names, so that neither run finds a type
  // left behind by the other. The second name must not be registered before the point below where
  // its package comes.
  const std::string known = std::string("Known") + (extension.c_str() + 1);
  const std::string missing = std::string("Missing") + (extension.c_str() + 1);
  RegisterStampType(known);
  DefineSet("Stamp", known, {{"Label", "kept label"}, {"Count", "7"}});
  // The class name and the type name are both replaced, the class name first, so the file looks as
  // if it had been written with a type this process does not know.
  const std::string foreign =
    SaveReplacing("foreign-set" + extension,
                  {{PropertySetSerializeName(known), PropertySetSerializeName(missing)}, {known, missing}});

  ASSERT_TRUE(App->LoadProject(foreign, TProjectLogMode::DontLoad, nullptr, false, nullptr));
  // The runner has to be given the project that was just loaded, because the list to run belongs
  // to it.
  Runner.SetProject(App, Project());
  ASSERT_TRUE(Project()->GetProjectObjectService()->GetRegisteredObject("Stamp", PropertySetCategory))
    << "the set is kept";
  EXPECT_FALSE(RunList("Sets")) << "a set without its type cannot be defined";
  const std::string resaved = Folder.File("resaved-set" + extension);
  ASSERT_TRUE(App->SaveProject(resaved, true));
  const std::string resavedText = Testing::TTempFolder::Read(resaved);
  EXPECT_NE(resavedText.find(StoredForm(PropertySetSerializeName(missing))), std::string::npos)
    << "the class name is written back as read";
  EXPECT_NE(resavedText.find(StoredForm("kept label")), std::string::npos);

  // Supplies the type under the missing name while the project stays open. The run that follows
  // must bind the set that was already read, without another load.
  RegisterStampType(missing);
  EXPECT_TRUE(RunList("Sets"));
  // The registered defaults are "main" and "3", so these results can come only from the kept
  // values.
  EXPECT_EQ(SetValue("Stamp", "Label"), "kept label");
  EXPECT_EQ(SetValue("Stamp", "Count"), "7");
  ASSERT_TRUE(App->LoadProject(resaved, TProjectLogMode::DontLoad, nullptr, false, nullptr));
  EXPECT_EQ(SetValue("Stamp", "Label"), "kept label");
  EXPECT_EQ(SetValue("Stamp", "Count"), "7");
}

// GoogleTest allows only letters, digits and underscores in a test name, so the dot is skipped and
// ".qvp5" is named "qvp5".
INSTANTIATE_TEST_SUITE_P(Formats, UserActionProjectTest, testing::Values(".qvp5", ".qvx5"),
                         [](const testing::TestParamInfo<const char*>& test) { return std::string(test.param + 1); });

TEST_F(UserActionProjectTest, TimeoutIsOnlyForProgramActions)
{
  const ITargetPtr list = Lists()->AddNewActionList("Timeouts");
  const auto program = AddUserAction(list, TypeID::Run);
  const auto standard = AddUserAction(list, TypeID::Say);
  // The same call is made on both actions, and only the program action takes it. The standard
  // action ignores it without an error and goes on reporting false.
  program->SetEnableTimeout(true);
  standard->SetEnableTimeout(true);
  EXPECT_TRUE(program->GetEnableTimeout());
  EXPECT_FALSE(standard->GetEnableTimeout());
}

} // namespace
} // namespace UserActionTest
