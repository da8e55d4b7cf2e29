/*
 * Runs the variable actions (set, append, reset, test and define) against a project and a fake
 * context, then checks the variable's value and type and the exact messages. Each test sets the
 * action's fields, calls Run and reads the value back through the project's namespace. Messages
 * pile up in the context, so a test that runs an action again calls ClearMessages when it wants
 * the later run alone. A recurring concern is that a password, wherever it comes from, stays out
 * of messages, records, descriptions and change notifications. The tests that write and read
 * actions as object records register the class first.
 */
#include "ActionTestSupport.h"

#include "Core/Actions/Kavlo.Core.Actions.Variables.h"
#include "Core/Messaging/Kavlo.Core.Messaging.VariableChangeMessage.h"
#include "Core/Project/Kavlo.Core.Project.Validation.ErrorList.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Classes.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Platform/Kavlo.Platform.DateTimeText.h"
#include "Platform/Kavlo.Platform.Variant.h"
#include "Support/ObjectTree.h"
#include "Support/RecordingChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace Kavlo;
using namespace Kavlo::Testing;
using Platform::Variant;

namespace {

using TSetFixture = TActionFixture<TSetVariableAction>;
using M = TZBSetVariableModifier;
using F = TZBSetVariableForceType;

// A fixture with the variable V (of type btVariant, default "") set up.
struct TVariableFixture : TSetFixture
{
  // The variant type lets V take on whatever type the action stores, so the tests can check the
  // type as well as the text. A typed variable could not show that difference.
  TVariableFixture() { Add(Project->Variables, "V", TVariableType::btVariant, ""); }

  // Asks the project's current namespace at each call, so it follows a variable that was defined
  // again or a namespace that was swapped.
  Variant Value() { return Project->Variables->GetVariableValue("V"); }
};

// Keeps the expected wording in one place. The text must match the action's warning letter by
// letter, since the tests compare whole messages.
std::string NotAPasswordWarning(const std::string& name)
{
  return "The variable " + name + " is not a password variable: its value may be shown wherever variables are.";
}

// Every text the run sent: messages, group titles and variable change
// records, the change records as "name=value".
std::vector<std::string> EverythingShown(const TFakeActionContext& context, TRecordingChannel& changes)
{
  // Joins both routes by which a value could become visible, so that one search covers them. The
  // change records are there only if the channel was attached to the variables before the run.
  std::vector<std::string> texts;
  for (const TContextRecord& record : context.Records)
    texts.push_back(record.Text);
  for (const TCoreVariableChangeMessage* change : changes.Of<TCoreVariableChangeMessage>())
    texts.push_back(change->Name + "=" + Platform::VarToStr(change->Value));
  return texts;
}

// Looks for the secret inside each text and not for an equal one, so that "user:hunter2" counts as
// showing "hunter2".
bool Shows(const std::vector<std::string>& texts, const std::string& secret)
{
  return std::any_of(texts.begin(), texts.end(),
                     [&](const std::string& text) { return text.find(secret) != std::string::npos; });
}

// With no force type, the text decides: "42" becomes an integer although it would also read as a
// float, "4.5" a double, and true or false in any of the cases tried a boolean. What fits none of
// these, the empty text included, stays a string.
TEST(SetVariableAction, DefaultTypingFindsTheMostSpecificType)
{
  const struct
  {
    const char* Text;
    Platform::TVarType Type;
    const char* Shown;
  } cases[] = {
    {"42", Platform::varInteger, "42"},
    {"4.5", Platform::varDouble, "4.5"},
    {"TRUE", Platform::varBoolean, "True"},
    {"false", Platform::varBoolean, "False"},
    {"abc", Platform::varUString, "abc"},
    {"-989898999", Platform::varInteger, "-989898999"},
    {"-0.989898999", Platform::varDouble, "-0.989898999"},
    {"x1", Platform::varUString, "x1"},
    {"", Platform::varUString, ""},
  };
  for (const auto& c : cases) {
    TVariableFixture run;
    run.Action->VariableName = "V";
    run.Action->NewValue = c.Text;
    ASSERT_TRUE(run.Run()) << c.Text;
    EXPECT_EQ(run.Value().VarType(), c.Type) << c.Text;
    EXPECT_EQ(Platform::VarToStr(run.Value()), c.Shown) << c.Text;
    // The message repeats the text as entered, so "TRUE" is logged as it stands while the stored
    // value reads "True".
    EXPECT_EQ(run.Messages(),
              (TMessages{{std::string("Variable V set to: ") + c.Text, TStatusTag::Information},
                         {"Success", TStatusTag::Success}}))
      << c.Text;
  }
}

// With a force type the conversion has to succeed. "4.5" is not rounded to an integer: the run
// fails, and V keeps its initial empty string, which is why the failing rows expect varUString.
TEST(SetVariableAction, ForceTypesConvertOrFail)
{
  const struct
  {
    F Force;
    const char* Text;
    bool Result;
    Platform::TVarType Type;
    const char* Message;
  } cases[] = {
    {F::ftString, "42", true, Platform::varUString, "Variable V set to (string): 42"},
    {F::ftInteger, "-653268", true, Platform::varInteger, "Variable V set to (integer): -653268"},
    {F::ftInteger, "4.5", false, Platform::varUString, "Unable to Set Variable : V to : 4.5"},
    {F::ftFloat, "4.5", true, Platform::varDouble, "Variable V set to (float): 4.5"},
    {F::ftFloat, "four", false, Platform::varUString, "Unable to Set Variable : V to : four"},
    {F::ftBoolean, "true", true, Platform::varBoolean, "Variable V set to (boolean): true"},
    {F::ftDateTime, "2024-02-03 04:05:06", true, Platform::varDate,
     "Variable V set to (datetime): 2024-02-03 04:05:06"},
    {F::ftDateTime, "someday", false, Platform::varUString, "Unable to Set Variable : V to : someday"},
  };
  for (const auto& c : cases) {
    TVariableFixture run;
    run.Action->VariableName = "V";
    run.Action->NewValue = c.Text;
    run.Action->ForceType = c.Force;
    EXPECT_EQ(run.Run(), c.Result) << c.Text;
    EXPECT_EQ(run.Value().VarType(), c.Type) << c.Text;
    const TMessages messages = run.Messages();
    // A failed run also gives two messages, the one naming variable and value and then a reason.
    // Only the tag of the second is checked, not its wording.
    ASSERT_EQ(messages.size(), 2u) << c.Text;
    EXPECT_EQ(messages[0],
              std::make_pair(std::string(c.Message), c.Result ? TStatusTag::Information : TStatusTag::Error));
    EXPECT_EQ(messages[1].second, c.Result ? TStatusTag::Success : TStatusTag::Error) << c.Text;
  }
}

// Each row gives the text before and after one modifier and the message that must precede the "set
// to" message. Adding quotes first takes off a matching pair of either kind, so "\"a\"" becomes
// "'a'". Stripping leaves "\"\"" and the unmatched "'a\"" as they are. Incrementing 2147483647
// gives 2147483648, so the arithmetic must be wider than 32 bits, and text that is no integer
// passes through with a warning while the run still succeeds.
TEST(SetVariableAction, EveryModifierChangesTheTextAndSaysSo)
{
  const struct
  {
    M Modifier;
    const char* In;
    const char* Out;
    const char* Message;
    // The default spares most rows a tag. The two rows whose value is not an integer override it
    // with Warning.
    TStatusTag Tag = TStatusTag::Information;
  } cases[] = {
    {M::smNone, " a ", " a ", nullptr},
    {M::smTrim, " \ta b \r\n", "a b", "Value trimmed."},
    {M::smTrimLeft, "  a ", "a ", "Value left trimmed."},
    {M::smTrimRight, "  a ", "  a", "Value right trimmed."},
    {M::smIncludeTrailingBackSlash, "/tmp/out", "/tmp/out/", "Included trailing path delimiter on value."},
    {M::smIncludeTrailingBackSlash, "/tmp/out/", "/tmp/out/", "Included trailing path delimiter on value."},
    {M::smExcludeTrailingBackSlash, "/tmp/out/", "/tmp/out", "Excluded trailing path delimiter on value."},
    {M::smExtractFileName, "/tmp/out/app.tar.gz", "app.tar.gz", "Extracted filename from value."},
    {M::smExtractFilePath, "/tmp/out/app.tar.gz", "/tmp/out/", "Extracted file path from value."},
    {M::smExtractFileDrive, "/tmp/out/app.tar.gz", "", "Extracted file drive from value."},
    {M::smExtractFileExt, "/tmp/out/app.tar.gz", ".gz", "Extracted file extension from value."},
    {M::smShortFileName, "/opt/long name/x", "/opt/long name/x", "Converted to short file name."},
    {M::smShortFileName, "/a/b;\"/c d/e\"", "/a/b;/c d/e", "Converted to short file name."},
    {M::smAddQuotes, "a", "'a'", "Quoted value."},
    {M::smAddQuotes, "'a'", "'a'", "Quoted value."},
    {M::smAddQuotes, "\"a\"", "'a'", "Quoted value."},
    {M::smAddDoubleQuotes, "a b", "\"a b\"", "Double quoted value."},
    {M::smAddDoubleQuotes, "'a b'", "\"a b\"", "Double quoted value."},
    {M::smStripQuotes, "\"a\"", "a", "Quotes stripped from value."},
    {M::smStripQuotes, "\"\"", "\"\"", "Quotes stripped from value."},
    {M::smStripQuotes, "'a\"", "'a\"", "Quotes stripped from value."},
    {M::smIncrement, "41", "42", "Value incremented."},
    {M::smIncrement, "-653268", "-653267", "Value incremented."},
    {M::smIncrement, "2147483647", "2147483648", "Value incremented."},
    {M::smIncrement, "abc", "abc", "Value not incremented as it does not seem to be an integer", TStatusTag::Warning},
    {M::smDeincrement, "0", "-1", "Value decremented."},
    {M::smDeincrement, "1.5", "1.5", "Value not decremented as it does not seem to be an integer", TStatusTag::Warning},
    {M::smLowerCase, "ÄbC", "äbc", "Converted value to lower case."},
    {M::smUpperCase, "äbc", "ÄBC", "Converted value to upper case."},
    {M::smRemoveFileExt, "/tmp/app.tar.gz", "/tmp/app.tar", "Removed file extension from value."},
  };
  for (const auto& c : cases) {
    TVariableFixture run;
    run.Action->VariableName = "V";
    run.Action->NewValue = c.In;
    run.Action->Modifier = c.Modifier;
    // Forcing a string keeps the default typing out of the result, so "42" is compared as text and
    // the message reads "(string)" in each row.
    run.Action->ForceType = F::ftString;
    ASSERT_TRUE(run.Run()) << c.In;
    EXPECT_EQ(Platform::VarToStr(run.Value()), c.Out) << c.In;
    TMessages expected;
    // smNone has a null message, as it announces nothing. The expected list then holds just the
    // two closing messages.
    if (c.Message)
      expected.emplace_back(c.Message, c.Tag);
    expected.emplace_back(std::string("Variable V set to (string): ") + c.Out, TStatusTag::Information);
    expected.emplace_back("Success", TStatusTag::Success);
    EXPECT_EQ(run.Messages(), expected) << c.In;
  }
}

TEST(SetVariableAction, EncryptAndDecryptUseTheModifierKeyAndHideTheClearText)
{
  TVariableFixture run;
  run.Action->VariableName = "V";
  run.Action->NewValue = "s3cret";
  run.Action->Modifier = M::smEncrypt;
  ASSERT_TRUE(run.Run());
  // Kept for the second half, which feeds the stored text back in as the new value.
  const std::string encrypted = Platform::VarToStr(run.Value());
  EXPECT_NE(encrypted, "s3cret");
  // EncryptString uses the project's key. If the modifier used it too, the two texts could match
  // and a value encrypted in one project could not be decrypted in another.
  EXPECT_NE(encrypted, run.Action->EncryptString("s3cret")); // not the project's key
  EXPECT_EQ(run.Action->DecryptStringWithKey(encrypted, TSetVariableAction::ModifierKey()), "s3cret");

  // Without this the first run's messages would stand before those compared below.
  run.ClearMessages();
  run.Action->NewValue = encrypted;
  run.Action->Modifier = M::smDecrypt;
  ASSERT_TRUE(run.Run());
  EXPECT_EQ(Platform::VarToStr(run.Value()), "s3cret");
  // Decrypting makes the value a secret although V is no password variable. Hence the warning that
  // V may show it, and the mask in the "set to" message.
  EXPECT_EQ(run.Messages(),
            (TMessages{{"Decrypted value.", TStatusTag::Information},
                       {NotAPasswordWarning("V"), TStatusTag::Warning},
                       {"Variable V set to: ****", TStatusTag::Information},
                       {"Success", TStatusTag::Success}}));

  // A decrypted value that fails its conversion stays hidden too.
  run.ClearMessages();
  run.Action->ForceType = F::ftInteger;
  EXPECT_FALSE(run.Run());
  // Searches every message, because the failure text normally quotes the value it could not
  // convert.
  for (const auto& [text, tag] : run.Messages())
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
}

// Follows a forced password from the action's record to the variable. The record holds a Token in
// place of NewValue, the copy read from it has the clear text again, and the variable receives the
// real value while the messages show the mask.
TEST(SetVariableAction, PasswordsTravelAsTokenAndNeverShow)
{
  TSerializationRegistry::RegisterClass<TSetVariableAction>();
  TVariableFixture run;
  run.Action->VariableName = "V";
  run.Action->NewValue = "hunter2";
  run.Action->ForceType = F::ftPassword;

  const TObjectRecord record = WriteObjectTree(run.Action);
  EXPECT_EQ(record.Find("NewValue"), nullptr);
  ASSERT_NE(record.Find("Token"), nullptr);
  // An encoded token must not contain the clear text anywhere, so this searches for a part and
  // does not compare the whole.
  EXPECT_EQ(record.Find("Token")->find("hunter2"), std::string::npos);
  const auto copy = std::dynamic_pointer_cast<TSetVariableAction>(ReadObjectTree(record, run.Project));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->NewValue, "hunter2");
  EXPECT_EQ(copy->GetDescription(), "Set Variable V to [ ***** ]");

  // V is a plain variant variable, so the value is stored in clear where variables can be seen.
  // That is the reason for the warning before the masked message.
  ASSERT_TRUE(run.Run());
  EXPECT_EQ(Platform::VarToStr(run.Value()), "hunter2");
  EXPECT_EQ(run.Messages(),
            (TMessages{{NotAPasswordWarning("V"), TStatusTag::Warning},
                       {"Variable V set to (password): ****", TStatusTag::Information},
                       {"Success", TStatusTag::Success}}));

  // Other force types store NewValue and no token.
  run.Action->ForceType = F::ftString;
  const TObjectRecord plain = WriteObjectTree(run.Action);
  EXPECT_EQ(plain.Find("Token"), nullptr);
  ASSERT_NE(plain.Find("NewValue"), nullptr);
}

// Here the target variable's type makes the value a secret, not the action's force type. The order
// matters: the first record is written while PW does not exist, so the action has no reason to
// hide NewValue. Once PW is a password variable, the same action writes a token.
TEST(SetVariableAction, APasswordTargetKeepsTheValueOutOfFilesLogsAndTheDescription)
{
  TSerializationRegistry::RegisterClass<TSetVariableAction>();
  TSetFixture run;
  run.Action->VariableName = "PW";
  run.Action->NewValue = "hunter2"; // ForceType stays ftDefault
  // Written before PW was a password, as older engines wrote it: in clear.
  const TObjectRecord older = WriteObjectTree(run.Action);
  ASSERT_NE(older.Find("NewValue"), nullptr);
  Add(run.Project->Variables, "PW", TVariableType::btPassword, "");

  // A record with the value in clear must still load after the variable became a password. The
  // next writing then replaces the clear text by the token.
  const auto loaded = std::dynamic_pointer_cast<TSetVariableAction>(ReadObjectTree(older, run.Project));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->NewValue, "hunter2");
  const TObjectRecord written = WriteObjectTree(loaded);
  EXPECT_EQ(written.Find("NewValue"), nullptr);
  ASSERT_NE(written.Find("Token"), nullptr);
  EXPECT_EQ(written.Find("Token")->find("hunter2"), std::string::npos);
  EXPECT_EQ(std::dynamic_pointer_cast<TSetVariableAction>(ReadObjectTree(written, run.Project))->NewValue, "hunter2");
  EXPECT_EQ(run.Action->GetDescription(), "Set Variable PW to [ ***** ]");

  const auto changes = std::make_shared<TRecordingChannel>();
  run.Project->Variables->SetMessageChannel(changes);
  // Logging the properties adds another place where the value could appear, and the check for
  // "Token = ****" below counts on it.
  run.Action->SetLogActionProperties(true);
  ASSERT_TRUE(run.Run());
  // Detached as soon as the run is over, so that what follows adds no records to the channel.
  run.Project->Variables->SetMessageChannel(nullptr);
  EXPECT_EQ(Platform::VarToStr(run.Project->Variables->GetVariableValue("PW")), "hunter2");
  const std::vector<std::string> shown = EverythingShown(*run.Context, *changes);
  EXPECT_FALSE(Shows(shown, "hunter2"));
  // Asking for exactly one masked line proves that the property was logged and masked. The search
  // for the secret alone would also pass if nothing had been logged.
  EXPECT_TRUE(std::ranges::count(shown, "Token = ****") == 1);
  EXPECT_TRUE(std::ranges::count(shown, "Variable PW set to: ****") == 1);
}

// The action's own text holds no secret here, so the password has to be noticed while the value is
// read. The rows cover a bare reference, a reference within other text, a detour through VIA, and
// a target whose own value comes from PW.
TEST(SetVariableAction, AValueThatReadsAPasswordIsShownMaskedAndWarnedAbout)
{
  const struct
  {
    const char* NewValue;
    bool ApplyToExisting;
    const char* Stored;
  } cases[] = {
    {"%PW%", false, "hunter2"},           {"$(PW)", false, "hunter2"}, // one reference: read directly
    {"user:%PW%", false, "user:hunter2"}, {"%VIA%", false, "hunter2"}, // through a variable whose default reads it
    {"ignored", true, "HUNTER2"},                                      // the target's own default reads it
  };
  for (const auto& c : cases) {
    TVariableFixture run;
    Add(run.Project->Variables, "PW", TVariableType::btPassword, "hunter2");
    Add(run.Project->Variables, "VIA", TVariableType::btString, "%PW%", true);
    Add(run.Project->Variables, "OWN", TVariableType::btString, "%PW%");
    const auto changes = std::make_shared<TRecordingChannel>();
    run.Project->Variables->SetMessageChannel(changes);
    // The last row works on OWN because its default refers to PW. The other rows store into V,
    // which has no link to the password of its own.
    const std::string target = c.ApplyToExisting ? "OWN" : "V";
    run.Action->VariableName = target;
    run.Action->NewValue = c.NewValue;
    run.Action->ApplyToExisting = c.ApplyToExisting;
    // Upper case gives "HUNTER2", which a search for the original spelling would miss. This shows
    // that the value stays secret after a modifier, and it is why both spellings are searched for
    // below.
    run.Action->Modifier = c.ApplyToExisting ? M::smUpperCase : M::smNone;
    ASSERT_TRUE(run.Run()) << c.NewValue;
    run.Project->Variables->SetMessageChannel(nullptr);

    EXPECT_EQ(Platform::VarToStr(run.Project->Variables->GetVariableValue(target)), c.Stored) << c.NewValue;
    const std::vector<std::string> shown = EverythingShown(*run.Context, *changes);
    EXPECT_FALSE(Shows(shown, "hunter2") || Shows(shown, "HUNTER2")) << c.NewValue;
    EXPECT_TRUE(std::ranges::count(shown, NotAPasswordWarning(target)) == 1) << c.NewValue;
    // The change record is masked with five asterisks, whereas the action's messages use four.
    EXPECT_TRUE(std::ranges::count(shown, target + "=*****") == 1) << c.NewValue;
  }
}

// Each failure gives two messages: the first names variable and value, the second the reason. An
// empty name leaves two spaces in "Variable :  to", and a forced password is masked even when the
// variable does not exist and so has no type to ask for.
TEST(SetVariableAction, FailuresNameTheVariableAndHideSecrets)
{
  const struct
  {
    const char* Name;
    const char* Value;
    F Force;
    TMessages Expected;
  } cases[] = {
    {"",
     "x",
     F::ftDefault,
     {{"Unable to Set Variable :  to : x", TStatusTag::Error}, {"No Variable specified", TStatusTag::Error}}},
    {"Gone",
     "x",
     F::ftDefault,
     {{"Unable to Set Variable : Gone to : x", TStatusTag::Error},
      {"Variable Gone no longer defined.", TStatusTag::Error}}},
    {"Gone",
     "hunter2",
     F::ftPassword,
     {{"Unable to Set Variable : Gone to : ****", TStatusTag::Error},
      {"Variable Gone no longer defined.", TStatusTag::Error}}},
  };
  for (const auto& c : cases) {
    TVariableFixture run;
    run.Action->VariableName = c.Name;
    run.Action->NewValue = c.Value;
    run.Action->ForceType = c.Force;
    EXPECT_FALSE(run.Run());
    EXPECT_EQ(run.Messages(), c.Expected) << c.Name;
  }
}

// Goes through three sources of the value with one action. Applied to the existing variable,
// "hello" becomes "HELLO" and NewValue plays no part. With that off, both reference forms in
// NewValue are expanded, and with expansion off the same text is stored as it stands.
TEST(SetVariableAction, ValueSourcesExistingExpandedOrAsStored)
{
  TVariableFixture run;
  Add(run.Project->Variables, "W", TVariableType::btVariant, "world");
  // Sets the current value, which differs from V's empty default. The result "HELLO" therefore
  // shows that the current value is the one taken.
  run.Project->Variables->SetVariableValue("V", Variant("hello"));
  run.Action->VariableName = "V";
  run.Action->NewValue = "ignored";
  run.Action->ApplyToExisting = true;
  run.Action->Modifier = M::smUpperCase;
  run.Action->ForceType = F::ftString;
  EXPECT_EQ(run.Action->GetDescription(), "Set Variable [ UpperCase variable V ]");
  ASSERT_TRUE(run.Run());
  EXPECT_EQ(Platform::VarToStr(run.Value()), "HELLO");

  run.Action->ApplyToExisting = false;
  run.Action->Modifier = M::smNone;
  run.Action->NewValue = "%W% and $(W)";
  ASSERT_TRUE(run.Run());
  EXPECT_EQ(Platform::VarToStr(run.Value()), "world and world");

  run.Action->DoExpandExpression = false;
  ASSERT_TRUE(run.Run());
  EXPECT_EQ(Platform::VarToStr(run.Value()), "%W% and $(W)");
}

TEST(SetVariableAction, ADateReferenceIsCopiedAsADate)
{
  TVariableFixture run;
  Add(run.Project->Variables, "When", TVariableType::btVariant, "");
  const Platform::TDateTime date = Platform::StrToDateTime("2023-04-05 06:07:08");
  run.Project->Variables->SetVariableValue("When", Variant::FromDate(date));
  run.Action->VariableName = "V";
  // A value that is a single reference, together with the date type, lets the date pass from
  // variable to variable without becoming text. The comparison with the original date below relies
  // on that.
  run.Action->NewValue = "$(When)";
  run.Action->ForceType = F::ftDateTime;
  run.Action->Modifier = M::smUpperCase; // not applied on this path
  ASSERT_TRUE(run.Run());
  EXPECT_EQ(run.Value().VarType(), Platform::varDate);
  EXPECT_EQ(run.Value().AsDate(), date);
  // This path gives one message, without the "Success" that follows in the ordinary one.
  EXPECT_EQ(run.Messages(),
            (TMessages{{"Variable V set to (datetime): 2023-04-05 06:07:08", TStatusTag::Information}}));
}

// The action remembers the variable it set; whatever changed the variables
// between two runs, the second run sets the variable the name finds then.
TEST(SetVariableAction, ARunAfterTheVariablesChangedSetsTheVariableTheNameFindsNow)
{
  // One way of changing the variables between two runs, with a name for the failure output.
  struct TCase
  {
    const char* Name;
    // Changes the variables after the first run; gives the variable the
    // second run must set, nullptr when V is gone.
    std::function<IVariablePtr(TVariableFixture&)> Change;
  };
  // The first row is the control: nothing changes, and the second run sets the same variable. The
  // others take away, replace or shadow the V that the action found in its earlier runs, so a
  // remembered pointer would lead to the wrong variable or to one no longer defined.
  const std::vector<TCase> cases = {
    {"nothing changed", [](TVariableFixture& run) { return run.Project->Variables->ResolveVariable("V"); }},
    {"V removed",
     [](TVariableFixture& run) {
       // The removed variable stays alive through the pointer the test holds, so a wrong write to
       // it would show up as a changed value and not as a crash.
       run.Project->Variables->RemoveVariable("V");
       return IVariablePtr();
     }},
    {"V removed and defined again",
     [](TVariableFixture& run) {
       run.Project->Variables->RemoveVariable("V");
       return Add(run.Project->Variables, "V", TVariableType::btString, "");
     }},
    {"an inner namespace with its own V",
     [](TVariableFixture& run) {
       // The inner namespace has the old one as its parent, so both variables can be reached. The
       // nearer one must win, and its lower-case "v" must match the action's "V".
       const IVariableNameSpacePtr inner = NewNamespace("Inner", TVariableScope::vtLocal, run.Project->Variables);
       run.Project->Variables = inner;
       return Add(inner, "v", TVariableType::btString, "");
     }},
    {"another namespace of the project",
     [](TVariableFixture& run) {
       // The new namespace is not given the old one as a parent, so the earlier V is out of reach
       // from the project.
       run.Project->Variables = NewNamespace("Other", TVariableScope::vtProject);
       return Add(run.Project->Variables, "V", TVariableType::btString, "");
     }},
  };
  // One run before the change, and two: a loop's action remembers what it found.
  for (const int runsBefore : {1, 2})
    for (const TCase& c : cases) {
      TVariableFixture run;
      // Fetched before the change and kept to the end, so that the check on the old variable needs
      // no lookup.
      const IVariablePtr first = run.Project->Variables->ResolveVariable("V");
      run.Action->VariableName = "V";
      run.Action->NewValue = "one";
      for (int i = 0; i < runsBefore; ++i)
        ASSERT_TRUE(run.Run()) << c.Name;
      // The change has to come after the first runs, so that the action has had a chance to
      // remember the old variable.
      const IVariablePtr target = c.Change(run);
      run.Action->NewValue = "two";
      run.ClearMessages();
      EXPECT_EQ(run.Run(), target != nullptr) << c.Name << " after " << runsBefore;
      if (target) {
        EXPECT_EQ(Platform::VarToStr(target->GetAsVariant()), "two") << c.Name << " after " << runsBefore;
        EXPECT_EQ(run.Messages().front().first, "Variable V set to: two") << c.Name << " after " << runsBefore;
      } else {
        // The reason for a failure is the last message, after the one naming variable and value,
        // hence back() here and front() above.
        EXPECT_EQ(run.Messages().back().first, "Variable V no longer defined.") << c.Name << " after " << runsBefore;
      }
      // Whenever the target is another variable or none, the old one must still hold "one" from
      // the earlier run. In the control row the two are the same, and the check does not apply.
      if (first != target) {
        EXPECT_EQ(Platform::VarToStr(first->GetAsVariant()), "one") << c.Name << " after " << runsBefore;
      }
    }
}

// A script run by the action's own messages (here the modifier's) may
// redefine the variable before the value is stored: the value goes to the
// variable the name finds then, whether or not the action ran before.
TEST(SetVariableAction, AVariableRedefinedDuringTheExecutionGetsTheValue)
{
  // With 0 the action has nothing remembered when the variable is replaced, and with 2 it has.
  // Both must end in the new variable.
  for (const int runsBefore : {0, 2}) {
    TVariableFixture run;
    const IVariablePtr first = run.Project->Variables->ResolveVariable("V");
    run.Action->VariableName = "V";
    run.Action->NewValue = "one";
    // These runs come before the script is given its text. Otherwise the redefinition would
    // already happen in one of them and not in the run under test.
    for (int i = 0; i < runsBefore; ++i)
      ASSERT_TRUE(run.Run());
    IVariablePtr redefined;
    // OnStatusMessage is a standard script, so AddScript returns the existing one. It needs some
    // text because a blank script is not run.
    run.Action->AddScript("OnStatusMessage")->SetScript("redefine()");
    // The handler is called for each status message, and the guard limits the redefinition to the
    // first. Without it a later message would remove the variable again, and redefined would no
    // longer be the one holding the value.
    run.Context->Scripts.On("OnStatusMessage", [&](IZBActionScript&, Variant&) {
      if (redefined)
        return;
      run.Project->Variables->RemoveVariable("V");
      redefined = Add(run.Project->Variables, "V", TVariableType::btString, "");
    });
    // The modifier is there for its message "Quoted value.", which sets off the script after the
    // new value is known and before it is stored.
    run.Action->Modifier = M::smAddQuotes;
    run.Action->NewValue = "two";
    ASSERT_TRUE(run.Run()) << "after " << runsBefore;
    ASSERT_TRUE(redefined);
    EXPECT_EQ(Platform::VarToStr(redefined->GetAsVariant()), "'two'") << "after " << runsBefore;
    // The replaced variable keeps what it had before this run: "one" after two runs, or its empty
    // default after none.
    EXPECT_EQ(Platform::VarToStr(first->GetAsVariant()), runsBefore ? "one" : "") << "after " << runsBefore;
  }
}

// A variable made a password after a run is masked in the next run's messages.
TEST(SetVariableAction, AVariableMadeAPasswordBetweenRunsIsMasked)
{
  TVariableFixture run;
  run.Action->VariableName = "V";
  run.Action->NewValue = "open";
  ASSERT_TRUE(run.Run());
  // Changes the type on the same variable object, so the name and the object the action may
  // remember stay valid. A secrecy flag remembered from the first run would be out of date.
  run.Project->Variables->ResolveVariable("V")->SetVariableType(TVariableType::btPassword);
  run.Action->NewValue = "hunter2";
  run.ClearMessages();
  ASSERT_TRUE(run.Run());
  EXPECT_EQ(Platform::VarToStr(run.Value()), "hunter2");
  for (const auto& [text, tag] : run.Messages())
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
  // The masked message comes first because V is now a password variable, and the warning about a
  // target that is none does not apply.
  EXPECT_EQ(run.Messages().front().first, "Variable V set to: ****");
}

TEST(SetVariableAction, Descriptions)
{
  // No variable V is defined in this fixture, so the descriptions must work from the action's
  // fields alone.
  TSetFixture run;
  run.Action->VariableName = "V";
  run.Action->NewValue = "x";
  EXPECT_EQ(run.Action->GetDescription(), "Set Variable V to [ x ]");
  run.Action->Modifier = M::smTrim;
  EXPECT_EQ(run.Action->GetDescription(), "Set Variable V to Trim[ x ]");
  run.Action->Modifier = M::smNone;
  // With no modifier left, applying a force type to the existing variable is described as a
  // conversion, and NewValue is not mentioned.
  run.Action->ApplyToExisting = true;
  run.Action->ForceType = F::ftInteger;
  EXPECT_EQ(run.Action->GetDescription(), "Force variable V to a Integer");
}

// The separator goes between old and new text, so an empty variable gets "new" without a leading
// line break. "old" with sepCRLF becomes "old\r\nnew", and with sepNone the texts meet directly.
TEST(AppendToVariableAction, AppendsWithTheSeparatorOnlyAfterText)
{
  using S = TAppendSeparator;
  const struct
  {
    const char* Before;
    S Separator;
    const char* After;
  } cases[] = {
    {"", S::sepCRLF, "new"},
    {"old", S::sepCRLF, "old\r\nnew"},
    {"old", S::sepTab, "old\tnew"},
    {"old", S::sepNone, "oldnew"},
  };
  for (const auto& c : cases) {
    TActionFixture<TAppendToVariableAction> run;
    Add(run.Project->Variables, "V", TVariableType::btString, "");
    Add(run.Project->Variables, "N", TVariableType::btString, "new");
    // Sets the current value apart from the default, which is empty in each case. The text must be
    // appended to the current one.
    run.Project->Variables->SetVariableValue("V", Variant(c.Before));
    run.Action->VariableName = "V";
    // A reference, so that the result also shows that the appended text is expanded.
    run.Action->NewValue = "%N%";
    run.Action->Separator = c.Separator;
    ASSERT_TRUE(run.Run());
    EXPECT_EQ(Platform::VarToStr(run.Project->Variables->GetVariableValue("V")), c.After);
    EXPECT_EQ(run.Messages(), (TMessages{{"Value appended to variable : V", TStatusTag::Success}}));
  }
}

TEST(AppendToVariableAction, FailuresAndOlderProjects)
{
  TSerializationRegistry::RegisterClass<TAppendToVariableAction>();
  TActionFixture<TAppendToVariableAction> run;
  run.Action->VariableName = "Missing";
  run.Action->NewValue = "x";
  EXPECT_FALSE(run.Run());
  EXPECT_EQ(run.Messages(),
            (TMessages{{"Unable to Append to Variable : Missing to : x", TStatusTag::Error},
                       {"Variable Missing is not defined or in scope.", TStatusTag::Error}}));

  // Built by hand in the form of an older project, which had TheVariable for the name and a flag
  // for each separator. Reading must translate both into VariableName and Separator.
  const TObjectRecord older{
    "action.variable.append", {{"TheVariable", "V"}, {"NewValue", "x"}, {"SeparateWithTAB", "True"}}, {}};
  const auto loaded = std::dynamic_pointer_cast<TAppendToVariableAction>(ReadObjectTree(older, run.Project));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->VariableName, "V");
  EXPECT_EQ(loaded->Separator, TAppendSeparator::sepTab);
  const TObjectRecord written = WriteObjectTree(loaded);
  // The old names are understood when reading and must not be written again, or a file would carry
  // the setting twice.
  for (const char* dropped : {"TheVariable", "SeparateWithTAB", "SeparateWithCRLF"})
    EXPECT_EQ(written.Find(dropped), nullptr) << dropped;
  EXPECT_EQ(*written.Find("Separator"), "sepTab");

  // An action with no field set must report two errors in one validation, so checking may not stop
  // at the first.
  const auto empty = run.NewAction<TAppendToVariableAction>();
  const auto errors = std::make_shared<TZBActionValidationError>(empty, "", "");
  EXPECT_FALSE(empty->Validate(errors));
  EXPECT_EQ(errors->GetErrorCount(), 2);
}

TEST(AppendToVariableAction, APasswordTargetKeepsTheTextOutOfTheLog)
{
  TActionFixture<TAppendToVariableAction> run;
  Add(run.Project->Variables, "PW", TVariableType::btPassword, "");
  run.Action->VariableName = "PW";
  // The text holds the secret and cannot be expanded, which leads to the failure message that
  // would quote it. The action must mask the raw text too, without waiting for an expanded value.
  run.Action->NewValue = "hunter2%(%"; // fails to expand
  run.Action->SetLogActionProperties(true);
  EXPECT_FALSE(run.Run());
  // Texts takes in the property log as well as the messages, so one search covers both. The two
  // counts below then show that each masked line was really written.
  const std::vector<std::string> texts = run.Context->Texts();
  EXPECT_FALSE(Shows(texts, "hunter2"));
  EXPECT_TRUE(std::ranges::count(texts, "NewValue = ****") == 1);
  EXPECT_TRUE(std::ranges::count(texts, "Unable to Append to Variable : PW to : ****") == 1);
}

TEST(ResetVariableAction, SetsTheDefaultText)
{
  TActionFixture<TZBResetVariableAction> run;
  Add(run.Project->Variables, "V", TVariableType::btString, "start");
  // Moves the value away from the default. Otherwise the reset would have nothing to change and
  // the test would pass without it.
  run.Project->Variables->SetVariableValue("V", Variant("changed"));
  run.Action->ZBVariable = "V";
  EXPECT_EQ(run.Action->GetDescription(), "Reset variable V to default");
  ASSERT_TRUE(run.Run());
  EXPECT_EQ(Platform::VarToStr(run.Project->Variables->GetVariableValue("V")), "start");
}

// A test that does not hold is a skip and not a failure: Run still gives true, the status says
// skipped, and the next action is the parent's next sibling. Invert turns the test round.
// FailIfNotDefined makes a run that would be skipped fail, so together with Invert it fails
// because the variable is defined.
TEST(IfVariableDefinedAction, DecidesWhetherTheChildrenRun)
{
  const struct
  {
    const char* Name;
    bool Invert;
    bool FailIfNotDefined;
    bool Result;
    TZBActionStatus Status;
    TZBNextAction Next;
    const char* Failure;
  } cases[] = {
    {"V", false, false, true, TZBActionStatus::bsCompleted, TZBNextAction::naFirstChild, nullptr},
    {"W", false, false, true, TZBActionStatus::bsCompletedSkipped, TZBNextAction::naParentNextSibling, nullptr},
    {"V", true, false, true, TZBActionStatus::bsCompletedSkipped, TZBNextAction::naParentNextSibling, nullptr},
    {"W", true, false, true, TZBActionStatus::bsCompleted, TZBNextAction::naFirstChild, nullptr},
    {"W", false, true, false, TZBActionStatus::bsError, TZBNextAction::naParentNextSibling,
     "Failing because variable is not defined."},
    {"V", true, true, false, TZBActionStatus::bsError, TZBNextAction::naParentNextSibling,
     "Failing because variable is already defined."},
  };
  for (const auto& c : cases) {
    TActionFixture<TZBIfVariableDefined> run;
    Add(run.Project->Variables, "V", TVariableType::btString, "");
    // Only V is defined, so W stands for the missing one. The action gets the name through a
    // reference, which shows that ZBVariable is expanded before the lookup.
    Add(run.Project->Variables, "Which", TVariableType::btString, c.Name);
    run.Action->ZBVariable = "%Which%";
    run.Action->Invert = c.Invert;
    run.Action->FailIfNotDefined = c.FailIfNotDefined;
    EXPECT_EQ(run.Run(), c.Result);
    EXPECT_EQ(run.Action->GetActionStatus(), c.Status);
    // Starts with the value for entering the children, so the rows that expect the parent's next
    // sibling prove that the call wrote to it.
    TZBNextAction next = TZBNextAction::naFirstChild;
    run.Action->GetNextActionSource(TZBNextActionSourceState::nsBeforeChildren, next);
    EXPECT_EQ(next, c.Next);
    // The first message states what was found, whatever Invert says. V is always the defined one
    // in this table.
    TMessages expected{
      {std::string("Variable ") + c.Name + (c.Name == std::string("V") ? " is defined." : " is not defined."),
       TStatusTag::Information}};
    if (c.Failure)
      expected.emplace_back(c.Failure, TStatusTag::Error);
    EXPECT_EQ(run.Messages(), expected);
  }
}

TEST(DefineVariableAction, TheActionsThatFollowSeeTheVariable)
{
  TActionFixture<TZBDefineVariableAction> run;
  // Makes the project an included one, the situation in which the RuntimeVariables checked below
  // are taken over.
  run.Project->IsIncluded = true;
  run.Action->ZBVariable = "Count";
  run.Action->DefaultValue = "7";
  run.Action->BasicType = TVariableType::btInteger;
  ASSERT_TRUE(run.Run());
  EXPECT_EQ(run.Messages(),
            (TMessages{{"New project variable Count defined.", TStatusTag::Success},
                       {"Default value : 7", TStatusTag::Success}}));
  const IVariablePtr variable = run.Project->Variables->GetVariable("Count");
  // The fatal check comes before the pointer is used for the group and the type.
  ASSERT_TRUE(variable);
  EXPECT_EQ(variable->GetGroupName(), "Runtime Defined");
  EXPECT_EQ(variable->GetVariableType(), TVariableType::btInteger);
  // Recorded as the run's own, for the including project to take over.
  EXPECT_TRUE(run.Project->RuntimeVariables->ContainsVariable("Count"));

  // A later action sets it and reads it back.
  const auto later = run.NewAction<TSetVariableAction>();
  // The new action reads and writes the same variable: "%Count%" expands to 7, the modifier makes
  // it 8, and 8 is stored back.
  later->VariableName = "Count";
  later->NewValue = "%Count%";
  later->Modifier = TZBSetVariableModifier::smIncrement;
  run.ClearMessages();
  ASSERT_TRUE(run.Run(*later)) << run.Messages().front().first;
  EXPECT_EQ(Platform::VarToStr(run.Project->Variables->GetVariableValue("Count")), "8");

  // A second definition finds it defined.
  run.ClearMessages();
  // Without this flag a second definition gives a warning and goes on, as the next test shows.
  // With it the run fails with a single error.
  run.Action->FailIfAlreadyDefined = true;
  EXPECT_FALSE(run.Run());
  EXPECT_EQ(run.Messages(), (TMessages{{"Error: Variable Count is already defined.", TStatusTag::Error}}));
}

// Redefining changes the default, while the current value follows only if it equals the old
// default. "Kept" was set to "changed" and stays so, whereas "Same" goes from "old" to "new".
TEST(DefineVariableAction, AnExistingVariableGetsTheNewDefaultAndOptions)
{
  TActionFixture<TZBDefineVariableAction> run;
  Add(run.Project->Variables, "Kept", TVariableType::btString, "old");
  Add(run.Project->Variables, "Same", TVariableType::btString, "old");
  run.Project->Variables->SetVariableValue("Kept", Variant("changed"));
  // Sets the value that is already the default. The variable still counts as untouched, so the
  // comparison goes by value and not by whether someone has set it.
  run.Project->Variables->SetVariableValue("Same", Variant("old"));
  for (const char* name : {"Kept", "Same"}) {
    run.Action->ZBVariable = name;
    run.Action->DefaultValue = "new";
    run.Action->SetOptionsIfDefined = true;
    run.Action->Persistent = true;
    ASSERT_TRUE(run.Run());
  }
  const IVariablePtr kept = run.Project->Variables->ResolveVariable("Kept");
  const IVariablePtr same = run.Project->Variables->ResolveVariable("Same");
  EXPECT_EQ(kept->GetDefaultValue(), "new");
  EXPECT_EQ(Platform::VarToStr(kept->GetAsVariant()), "changed"); // changed values stay
  EXPECT_EQ(Platform::VarToStr(same->GetAsVariant()), "new");     // untouched ones follow the default
  EXPECT_TRUE(kept->GetIsPersistent());
  const TMessages messages = run.Messages();
  // Guards the fixed positions read below, up to 5. The messages of both runs are in one list, and
  // the first ones belong to "Kept".
  ASSERT_GE(messages.size(), 6u);
  EXPECT_EQ(messages[0],
            std::make_pair(std::string("Warning: Variable Kept is already defined."), TStatusTag::Warning));
  EXPECT_EQ(messages[1].first, "Setting default to new");
  EXPECT_EQ(messages[2].first, "Setting variable options...");
  EXPECT_EQ(messages[5].first, "Setting \"Make Available as Environment\" to False");
}

// Covers both ways in which the default can be a secret: NEW is created as a password, and OLD
// already is one while the action asks for a string. In the second run the type of the existing
// variable has to decide, since BasicType gives no hint.
TEST(DefineVariableAction, APasswordDefaultIsNeverShown)
{
  TActionFixture<TZBDefineVariableAction> run;
  Add(run.Project->Variables, "OLD", TVariableType::btPassword, "");
  run.Action->SetLogActionProperties(true);
  run.Action->DefaultValue = "hunter2";
  run.Action->ZBVariable = "NEW";
  run.Action->BasicType = TVariableType::btPassword;
  ASSERT_TRUE(run.Run());
  // The same action is used again with the same default, so the password must be recognised anew
  // for each target.
  run.Action->ZBVariable = "OLD";
  run.Action->BasicType = TVariableType::btString;
  ASSERT_TRUE(run.Run());

  EXPECT_EQ(run.Project->Variables->ResolveVariable("NEW")->GetDefaultValue(), "hunter2");
  EXPECT_EQ(run.Project->Variables->ResolveVariable("OLD")->GetDefaultValue(), "hunter2");
  const std::vector<std::string> texts = run.Context->Texts();
  EXPECT_FALSE(Shows(texts, "hunter2"));
  EXPECT_TRUE(std::ranges::count(texts, "Default value : ****") == 1);
  EXPECT_TRUE(std::ranges::count(texts, "Setting default to ****") == 1);
  // The properties are logged once in each of the two runs, hence 2. The counts of 1 above belong
  // to one run each, as defining and redefining use different messages.
  EXPECT_TRUE(std::ranges::count(texts, "DefaultValue = ****") == 2);
}

// Project objects and variables share their names, so a property set called Version blocks a
// variable of that name.
TEST(DefineVariableAction, APropertySetNameIsTaken)
{
  TActionFixture<TZBDefineVariableAction> run;
  const auto set = std::make_shared<TZBWin32VersionNumberPropertySetObject>();
  set->Set_Name("Version");
  // The object must be registered before the run, as the action finds the clash through the
  // project's objects.
  run.Project->ObjectService->RegisterObject(set);
  run.Action->ZBVariable = "Version";
  EXPECT_FALSE(run.Run());
  EXPECT_EQ(run.Messages(),
            (TMessages{{"A project object named Version is already defined in this project.", TStatusTag::Error}}));
  // The refusal has to come before anything is created, so no variable may be left behind by the
  // failed run.
  EXPECT_FALSE(run.Project->Variables->IsVariableDefined("Version"));
}

} // namespace
