/*
 * Follows one options page from its package definition to stored values. The fixture saves a
 * package with such a page and loads it through the service, and options objects then find the
 * page by its type ID and build their properties from it. The tests save, load and compare those
 * properties with the user's option file, and reach the same page through the action info and
 * through late-bound scripting calls. The package must be loaded before an options object is
 * created.
 */
#include "Core/CustomActions/Kavlo.Core.CustomActions.ActionInfo.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.OptionsObject.h"
#include "Core/Options/Kavlo.Core.Options.Store.h"
#include "Core/Scripting/Kavlo.Core.Scripting.OptionsAPI.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Service.h"
#include "Core/Scripting/ScriptingTestSupport.h"
#include "Platform/Kavlo.Platform.Variant.h"
#include "ServiceTestSupport.h"

#include <gtest/gtest.h>

using namespace Kavlo;
using CustomActionTest::CustomActionServiceTest;
using Platform::Variant;

namespace {

const std::string ActionID = "{E0000000-0000-4000-8000-00000000000E}";

// A package whose options page keeps a server, a secret password, a port, a
// flag and multi-line notes in the user's option file.
class CustomOptionsTest : public CustomActionServiceTest
{
protected:
  void SetUp() override
  {
    // The base set-up runs first because the lines below use its service and its temporary folder.
    CustomActionServiceTest::SetUp();
    const IZBUserActionPackageDefPtr package = NewPackage("Deploy", {ActionID});
    const IZBUserOptionsDefPtr options = package->GetOptions();
    options->SetGUID("{F0000000-0000-4000-8000-00000000000F}");
    options->SetTitle("Deploy Settings");
    options->SetCategory("Deployment");
    options->SetOptionsLocation(TZBOptionsSaveLocation::olUser);
    // Default values are passed as text whatever the property type is, so the port is "8080" and
    // the flag is "False".
    const auto add = [&](const std::string& name, TZBUserActionPropertyType type, const std::string& value,
                         bool encrypted = false) {
      const IZBUserActionPropertyDefPtr property = options->NewProperty(name, type, false);
      property->SetDefaultValue(value);
      property->SetEncrypted(encrypted);
    };
    add("Server", TZBUserActionPropertyType::ptString, "build01");
    add("Password", TZBUserActionPropertyType::ptString, "", true);
    add("Port", TZBUserActionPropertyType::ptInteger, "8080");
    add("Verbose", TZBUserActionPropertyType::ptBoolean, "False");
    add("Notes", TZBUserActionPropertyType::ptStrings, "");
    OptionsID = options->GetGUID();
    // Save writes the package first and its result is handed to the load, so the service reads the
    // page from a file and not from the objects built above.
    Service->LoadPackages(Folder.Path(), false, false, Save(package, "Deploy.pkg"));
  }

  std::shared_ptr<TZBUserOptionsObject> NewOptions()
  {
    // The type ID links the object to the loaded page and supplies its title, category and
    // properties. The option type has to match the store that the two helpers below open.
    auto object = std::make_shared<TZBUserOptionsObject>();
    object->SetOptionTypeID(OptionsID);
    object->SetOptionType(TZBOptionType::ktUser);
    return object;
  }

  static void SaveToStore(TZBUserOptionsObject& object)
  {
    const IZBOptionsWriterPtr writer = NewOptionsWriter(TZBOptionType::ktUser);
    // The key is the page title, which becomes the section in the option file. It is set before
    // the values are written, and Commit follows once they all are.
    writer->SetKey(object.GetOptionKey(), true);
    object.SaveOptions(writer);
    writer->Commit();
  }

  static void LoadFromStore(TZBUserOptionsObject& object)
  {
    const IZBOptionsReaderPtr reader = NewOptionsReader(TZBOptionType::ktUser);
    reader->SetKey(object.GetOptionKey(), false);
    object.LoadOptions(reader);
  }

  // The property must exist, since the result of ByName is used without a check.
  static std::string Value(TZBUserOptionsObject& object, const std::string& name)
  {
    return object.GetPropertyStore()->ByName(name)->GetValueAsString();
  }

  static void SetValue(TZBUserOptionsObject& object, const std::string& name, const std::string& value)
  {
    object.GetPropertyStore()->ByName(name)->SetValueAsString(value);
  }

  std::string OptionsID;
};

TEST_F(CustomOptionsTest, TheObjectTakesItsPropertiesFromThePackagesOptions)
{
  const auto options = NewOptions();
  EXPECT_EQ(options->GetOptionsName(), "Deploy Settings");
  EXPECT_EQ(options->GetOptionKey(), "Deploy Settings");
  EXPECT_EQ(options->GetOptionsCategory(), "Deployment");
  EXPECT_EQ(options->GetOptionType(), TZBOptionType::ktUser);
  const IPropertyStorePtr store = options->GetPropertyStore();
  // Stops here on a wrong count, because the next lines read the property at index 2. Properties
  // keep the order in which the package declares them, so that one is Port.
  ASSERT_EQ(store->Count(), 5);
  EXPECT_EQ(store->Item(2)->Name(), "Port");
  EXPECT_EQ(store->Item(2)->ValueType(), TPropertyValueType::pvInteger);
  EXPECT_EQ(Value(*options, "Server"), "build01");
  EXPECT_TRUE(options->IsModified()) << "nothing is stored yet";

  const auto unloaded = std::make_shared<TZBUserOptionsObject>();
  // An ID that no loaded package has gives an object without properties. With nothing to compare
  // against the store it counts as unmodified, unlike the new object above.
  unloaded->SetOptionTypeID("{00000000-0000-0000-0000-000000000000}");
  EXPECT_EQ(unloaded->GetPropertyStore()->Count(), 0) << "the options of a package no longer loaded";
  EXPECT_FALSE(unloaded->IsModified());
}

TEST_F(CustomOptionsTest, SavedValuesLoadBackAndCountAsUnmodifiedEncryptedOnesToo)
{
  const auto options = NewOptions();
  SetValue(*options, "Password", "s3cret pass");
  SetValue(*options, "Notes", "first line\r\nsecond line");
  SaveToStore(*options);

  // IsModified compares the current values with the stored ones, so saving is enough to clear it
  // and no reload is needed.
  EXPECT_FALSE(options->IsModified()) << "encrypted values compare decrypted";
  ResetOptionFiles();
  const std::string stored = Testing::TTempFolder::Read(UserFile());
  // An entry takes one line in the file, so the line break inside Notes is stored as a marker.
  // Loading turns it back into a line break, which the last part of this test checks.
  EXPECT_NE(stored.find("Notes=first line##_1310_##second line"), std::string::npos) << stored;
  EXPECT_EQ(stored.find("s3cret"), std::string::npos) << "the secret is stored encrypted";

  struct Change
  {
    std::string Property;
    std::string Value;
  };
  // Each property is changed, checked and put back before the next one, so a single difference has
  // to be enough to count as modified. Shortening Notes to its first line is such a difference
  // too.
  for (const Change& change : {Change{"Password", "other"}, Change{"Port", "9090"}, Change{"Verbose", "True"},
                               Change{"Notes", "first line"}, Change{"Server", "build02"}}) {
    SCOPED_TRACE(change.Property);
    const std::string saved = Value(*options, change.Property);
    SetValue(*options, change.Property, change.Value);
    EXPECT_TRUE(options->IsModified());
    SetValue(*options, change.Property, saved);
    EXPECT_FALSE(options->IsModified());
  }

  // A new object starts with the package's defaults, where Password and Notes are empty, so their
  // values here can have come from the store alone.
  const auto loaded = NewOptions();
  LoadFromStore(*loaded);
  EXPECT_EQ(Value(*loaded, "Password"), "s3cret pass");
  EXPECT_EQ(Value(*loaded, "Notes"), "first line\r\nsecond line");
  EXPECT_EQ(loaded->GetPropertyStore()->ByName("Port")->GetAsInteger(), 8080);
  EXPECT_FALSE(loaded->GetPropertyStore()->ByName("Verbose")->GetAsBoolean());
  EXPECT_FALSE(loaded->IsModified());
}

TEST_F(CustomOptionsTest, AValueMissingFromTheStoreCountsAsModifiedAndKeepsItsValueOnLoad)
{
  // The section carries the page title. Password, Verbose and Notes are left out, and the port is
  // text that is no number: it becomes 0 and does not fall back to the default 8080.
  WriteFile(UserFile(), "[Deploy Settings]\nServer=build07\nPort=not a number\n");
  // The reset comes after the file is written and before the object is made, so that loading sees
  // the new text.
  ResetOptionFiles();
  const auto options = NewOptions();
  LoadFromStore(*options);
  EXPECT_EQ(Value(*options, "Server"), "build07");
  EXPECT_EQ(Value(*options, "Password"), "") << "not stored: the default stays";
  EXPECT_EQ(Value(*options, "Port"), "0") << "an unreadable integer reads as 0";
  EXPECT_TRUE(options->IsModified());
}

TEST_F(CustomOptionsTest, CustomActionCodeFindsTheOptionsPageThroughTheActionInfo)
{
  const auto action = std::make_shared<TZBAction>();
  const auto info = std::make_shared<TZBActionInfo>(action, CoPropertyStoreImpl::Create());
  // Finds the page by category and title. An unknown title gives null, as the last line of the
  // test checks, so callers have to test the result.
  const IOptionsObjectPtr options = info->PrivateGetOptionsObject("Deployment", "Deploy Settings");
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->Get_Name(), "Deploy Settings");
  EXPECT_EQ(options->Get_Category(), "Deployment");

  // The same object also answers late-bound calls, as script code makes them, and there member
  // names match in any letter case.
  const auto script = std::dynamic_pointer_cast<Platform::IDispatch>(options);
  EXPECT_EQ(ScriptingTest::Get(*script, "NAME").Result.AsString(), "Deploy Settings");
  const auto properties = std::dynamic_pointer_cast<Platform::IDispatch>(options->Get_Properties());
  ASSERT_NE(properties, nullptr);
  EXPECT_EQ(ScriptingTest::Get(*properties, "server").Result.AsString(), "build01");
  EXPECT_EQ(ScriptingTest::Put(*properties, "Server", Variant("build09")).Code, Platform::S_OK);
  // Reads back through the typed interface what was written through the late-bound one, which
  // shows that both work on the same values.
  EXPECT_EQ(options->Get_Properties()->ByName("Server")->GetValueAsString(), "build09");
  EXPECT_EQ(info->PrivateGetOptionsObject("Deployment", "No Such Page"), nullptr);
}

// An action of one type that files the errors of its options page.
class TOptionsValidatedAction : public TZBAction, public virtual IZBActionValidation
{
public:
  explicit TOptionsValidatedAction(std::string typeID) : FTypeID(std::move(typeID)) {}

  std::string GetActionTypeID() override { return FTypeID; }
  void AddValidationErrorMessage(const std::string& property, const std::string& message) override
  {
    // Entries filed here have two parts and those of the options method below have three, so the
    // expected text also shows which of the two was called.
    Filed.push_back(property + "|" + message);
  }
  void AddOptionsValidationError(const std::string& property, const std::string& message,
                                 const std::string& page) override
  {
    Filed.push_back(page + "|" + property + "|" + message);
  }

  std::vector<std::string> Filed;

private:
  std::string FTypeID;
};

TEST_F(CustomOptionsTest, AnOptionsErrorIsFiledUnderThePageTitledAsAnOptionsPage)
{
  // A second package, whose page's name says it is one already.
  const std::string buildID = "{E0000000-0000-4000-8000-0000000000B1}";
  const IZBUserActionPackageDefPtr build = NewPackage("Build", {buildID});
  const IZBUserOptionsDefPtr options = build->GetOptions();
  options->SetGUID("{F0000000-0000-4000-8000-0000000000B1}");
  // The capitals and the trailing blank are deliberate: the title must still be seen as ending in
  // "options" and be used exactly as it stands.
  options->SetTitle("Build OPTIONS ");
  options->SetCategory("Building");
  options->SetOptionsLocation(TZBOptionsSaveLocation::olUser);
  options->NewProperty("Target", TZBUserActionPropertyType::ptString, false);
  Service->LoadPackages(Folder.Path(), false, false, Save(build, "Build.pkg"));

  // Each entry holds the third argument, then the first, then the message. The third is the plain
  // page title. The first is the title with " Options" added, unless it ends that way already, so
  // both parts are the same for the Build page.
  const struct
  {
    std::string TypeID;
    std::vector<std::string> Filed;
  } cases[] = {
    {ActionID, {"Deploy Settings|Deploy Settings Options|no server"}},
    {buildID, {"Build OPTIONS |Build OPTIONS |no server"}},
    {"{E0000000-0000-4000-8000-0000000000FF}", {}}, // no package has it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.TypeID);
    const auto action = std::make_shared<TOptionsValidatedAction>(c.TypeID);
    const auto info = std::make_shared<TZBActionInfo>(action, CoPropertyStoreImpl::Create());
    // The call passes just the message. The page is found through the type ID of the action behind
    // the info object, and with an unknown ID the call still succeeds but files nothing.
    EXPECT_EQ(ScriptingTest::CallMethod(*info, "PrivateSendOptionsValidationError", {Variant("no server")}).Code,
              Platform::S_OK);
    EXPECT_EQ(action->Filed, c.Filed);
  }
}

// Scripts take the page by its title and call it late-bound: its
// properties answer by name, in any letter case, for reading and writing.
TEST_F(CustomOptionsTest, ScriptsReadAndWriteThePagesPropertiesByName)
{
  // Registrations outlive a single test, so the scripting service is registered only if an earlier
  // test has not done it.
  Testing::RegisterUnlessRegistered<ICoreScriptingService>(&TCoreScriptingService::RegisterTypes);
  TOptionsAPIGlobalWrapper api;
  // Scripts give the title alone, in any letter case, without the category the options service
  // asks for below.
  const Variant found = api.GetOptionsObject("deploy settings");
  ASSERT_FALSE(found.IsNull());
  const auto script = std::dynamic_pointer_cast<Platform::IDispatch>(found.AsInterface());
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(ScriptingTest::Get(*script, "SERVER").Result.AsString(), "build01");
  // The value keeps the type of its property, so the port arrives as a number and is written back
  // as one.
  EXPECT_EQ(ScriptingTest::Get(*script, "Port").Result.AsInteger(), 8080);
  EXPECT_EQ(ScriptingTest::Put(*script, "Port", Variant(9090)).Code, Platform::S_OK);
  EXPECT_EQ(ScriptingTest::Put(*script, "server", Variant("build09")).Code, Platform::S_OK);
  EXPECT_EQ(ScriptingTest::Get(*script, "Server").Result.AsString(), "build09");

  // Fetches the page again from the options service, so the check does not depend on the wrapper
  // the script used.
  const auto options =
    std::dynamic_pointer_cast<TZBUserOptionsObject>(OptionsService()->GetOptions("Deployment", "Deploy Settings"));
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->GetPropertyStore()->ByName("Port")->GetAsInteger(), 9090) << "the write reached the page";
  // A name the page lacks gets no dispatch ID, so a script's spelling mistake is reported and does
  // not create a property.
  EXPECT_EQ(ScriptingTest::IDOf(*script, "NoSuchOption"), Platform::DISPID_UNKNOWN);
}

} // namespace
