/*
 * Checks the objects a custom action works with: its contexts, property store, mailbox, text
 * lists, file reader, command line builder and icons. Most are created through their Co classes,
 * filled through a separate builder or private interface of the same object, and then read both
 * directly and through a script object. ScriptObject supplies that script object, and
 * ObjectOfScriptValue leads back from a script value to the original, which lets the tests compare
 * identity. The mailbox tests also cover posting from two threads and direct delivery to an
 * opener.
 */
#include "Core/CustomActions/Kavlo.Core.CustomActions.Context.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Icons.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Message.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.NativeObjects.h"
#include "Core/Kavlo.Core.ScriptingService.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Registry.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Service.h"
#include "Core/Scripting/ScriptingTestSupport.h"
#include "Core/Utils/Dates/Kavlo.Core.Utils.Dates.Conversions.h"
#include "Support/Concurrently.h"
#include "Support/Registrations.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

using namespace Kavlo;
using Platform::Variant;
using ScriptingTest::CallMethod;
using ScriptingTest::Get;

namespace {

// The script object of the object; the scripting service gives objects
// back from their script objects.
Platform::IDispatchPtr ScriptObject(const IInterfacePtr& object)
{
  // Done on every call, so a test works when run alone or in another order and does not depend on
  // an earlier one having registered the service.
  Testing::RegisterUnlessRegistered<ICoreScriptingService>(&TCoreScriptingService::RegisterTypes);
  return TDispatchWrapperRegistry::GetDispatchWrapper(object);
}

TEST(ActionContexts, ScriptsReachTheContextsThroughTheirDeclaredMembers)
{
  const IPropertyStorePtr store = CoPropertyStoreImpl::Create();
  const auto validate = CoCustomActionValidateContext::Create();
  // Initialize belongs to the builder interface, which the context also implements; the context's
  // own interface does not have to offer it. Only the store is given, as nothing else is needed
  // here.
  std::dynamic_pointer_cast<ICustomActionContextBuilder>(validate)->Initialize(nullptr, store, nullptr, nullptr,
                                                                               nullptr);
  const Platform::IDispatchPtr script = ScriptObject(validate);
  EXPECT_EQ(CallMethod(*script, "AddError", {Variant("Server"), Variant("must not be blank")}).Code, Platform::S_OK);
  EXPECT_EQ(Get(*script, "ErrorCount").Result.AsInt64(), 1);
  EXPECT_EQ(validate->GetErrorCategory(0), "Server");
  EXPECT_EQ(validate->GetErrorMessage(0), "must not be blank");
  // One error was added, so index 1 is the first past the end and must raise.
  EXPECT_THROW(validate->GetErrorMessage(1), Exception);
  EXPECT_EQ(ObjectOfScriptValue(Get(*script, "PropertyStore").Result), store);

  const auto execute = CoCustomActionExecuteContext::Create();
  const auto builder = std::dynamic_pointer_cast<ICustomActionContextBuilder>(execute);
  builder->Initialize(nullptr, store, nullptr, nullptr, nullptr);
  EXPECT_EQ(execute->Get_PropertyStore(), store);
  // Initializing again with nothing but nullptr is how a context is emptied, so a script that kept
  // it can no longer reach the store.
  builder->Initialize(nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(execute->Get_PropertyStore(), nullptr) << "emptied after the call";
  EXPECT_EQ(ObjectOfScriptValue(Get(*ScriptObject(execute), "PropertyStore").Result), nullptr);
}

TEST(ActionContexts, ThePropertyStoreShowsItsValuesByNameAndItsPropertiesTheirAttributes)
{
  const IPropertyStorePtr store = CoPropertyStoreImpl::Create();
  const auto builder = std::dynamic_pointer_cast<IPropertyStoreBuilder>(store);
  const IPropertyPtr port = builder->AddProperty("Port", TPropertyValueType::pvInteger, Variant(8080));
  port->SetCategory("Connection");
  port->SetEncrypted(true);
  builder->AddProperty("Host", TPropertyValueType::pvString, Variant("build01"));
  // Names are compared without regard to case, so "PORT" is a duplicate of "Port" and is refused
  // even though its type differs.
  EXPECT_THROW(builder->AddProperty("PORT", TPropertyValueType::pvString, Variant("")), Exception);

  // The store implements IDispatch itself and shows its properties as members, so it is cast. A
  // single property goes through ScriptObject further down.
  const auto script = std::dynamic_pointer_cast<Platform::IDispatch>(store);
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(Get(*script, "port").Result.AsInt64(), 8080);
  EXPECT_EQ(ScriptingTest::Put(*script, "HOST", Variant("build02")).Code, Platform::S_OK);
  EXPECT_EQ(store->ByName("Host")->GetValueAsString(), "build02");
  EXPECT_EQ(ScriptingTest::IDOf(*script, "Missing"), Platform::DISPID_UNKNOWN);

  const Platform::IDispatchPtr property = ScriptObject(port);
  EXPECT_EQ(Get(*property, "Category").Result.AsString(), "Connection");
  EXPECT_TRUE(Get(*property, "Encrypted").Result.AsBoolean());
  EXPECT_EQ(Get(*property, "AsInteger").Result.AsInt64(), 8080);
  EXPECT_EQ(Get(*property, "PropertyType").Result.AsInt64(), static_cast<int>(TPropertyValueType::pvInteger));
  // The property is declared pvInteger, but setting text does not convert or reject it. The
  // failure surfaces later, when the value is read as an integer.
  port->SetValueAsString("eighty");
  EXPECT_EQ(port->GetValue().AsString(), "eighty") << "text that is no integer stays text";
  EXPECT_THROW(port->GetAsInteger(), Exception);
}

TEST(ActionContexts, TheMailboxHandsMessagesOutInOrderAcrossThreads)
{
  const ICustomActionMailboxPtr mailbox = CoCustomActionMailbox::Create();
  // Receive does not wait for a message: an empty mailbox answers nullptr at once, and the loop
  // below ends on that. Refusing to post nullptr keeps that answer unambiguous.
  EXPECT_EQ(mailbox->Receive(), nullptr);
  EXPECT_THROW(mailbox->Post(nullptr), Exception);
  const auto post = [&](const std::string& prefix) {
    // The prefix is copied because the parameter is gone once post returns, while the returned
    // function runs later on another thread. The mailbox outlives both threads, so a reference is
    // enough.
    return [&mailbox, prefix] {
      for (int i = 0; i < 200; ++i)
        mailbox->Post(std::make_shared<TZBCustomActionMessageImpl>(prefix + std::to_string(i)));
    };
  };
  Testing::RunConcurrently({post("a"), post("b")});
  // Two threads with 200 messages each: a smaller count would mean that simultaneous posts
  // overwrote one another.
  EXPECT_EQ(mailbox->Count(), 400);
  // Order is fixed within one thread, while "a" and "b" messages may interleave in any way, so
  // just the "a" series is followed. Starting at -1 makes "a0" the first one expected.
  int lastA = -1;
  while (const ICustomActionMessagePtr message = mailbox->Receive()) {
    const std::string name = message->Get_Name();
    if (name[0] == 'a') {
      EXPECT_EQ(std::stoi(name.substr(1)), lastA + 1);
      lastA = std::stoi(name.substr(1));
    }
  }
  // Needed as well as the check in the loop, which would not notice if messages were missing at
  // the end of the series.
  EXPECT_EQ(lastA, 199);

  const auto context = CoCustomActionMailboxContext::Create();
  context->SetMailbox(mailbox);
  EXPECT_EQ(
    std::dynamic_pointer_cast<ICustomActionMailbox>(ObjectOfScriptValue(Get(*ScriptObject(context), "Mailbox").Result)),
    mailbox);
}

// Takes every message; fails those named "refuse".
class TRecordingOpener : public TWeakReferencedObject, public IActionMailboxOpener
{
public:
  // A failed result makes Post raise to its caller. A refused message returns before it is
  // recorded, so Names holds just the accepted ones.
  TNativeResult OnMailReceived(const ICustomActionMessagePtr& message) override
  {
    if (message->Get_Name() == "refuse")
      return TNativeResult::Fail("refused");
    Names.push_back(message->Get_Name());
    return TNativeResult::Ok();
  }
  std::vector<std::string> Names;
};

TEST(ActionContexts, AMailboxWithAnOpenerHandsItEachMessageInsteadOfQueueing)
{
  const ICustomActionMailboxPtr mailbox = CoCustomActionMailbox::Create();
  // Posted before there is an opener. Setting one must not hand over what already waits, which is
  // why "queued" is absent from Names below.
  mailbox->Post(std::make_shared<TZBCustomActionMessageImpl>("queued"));
  const auto opener = std::make_shared<TRecordingOpener>();
  // The opener is set through a private interface of the mailbox, apart from the one used for
  // posting and receiving.
  const auto owner = std::dynamic_pointer_cast<IActionMailboxPrivate>(mailbox);
  ASSERT_TRUE(owner);
  owner->SetOpener(opener);

  mailbox->Post(std::make_shared<TZBCustomActionMessageImpl>("direct"));
  EXPECT_THROW(mailbox->Post(std::make_shared<TZBCustomActionMessageImpl>("refuse")), Exception);
  EXPECT_EQ(opener->Names, std::vector<std::string>{"direct"});
  // Still the one message from before. Neither the delivered nor the refused message may end up in
  // the queue.
  EXPECT_EQ(mailbox->Count(), 1);

  // Removing the opener brings queueing back: "later" joins "queued", which makes two.
  owner->SetOpener(nullptr);
  mailbox->Post(std::make_shared<TZBCustomActionMessageImpl>("later"));
  EXPECT_EQ(mailbox->Count(), 2);
}

TEST(ActionContexts, ListsAndTheFileReaderGiveTheirLines)
{
  const IVariablesListPtr variables = CoVariablesList::Create();
  const auto builder = std::dynamic_pointer_cast<IVariablesListBuilder>(variables);
  builder->Add("BUILD=12");
  builder->Add("TARGET=release");
  EXPECT_EQ(variables->GetText(), "BUILD=12\r\nTARGET=release\r\n");
  // Items are counted from 0, so 1 is the second line.
  EXPECT_EQ(CallMethod(*ScriptObject(variables), "Item", {Variant(1)}).Result.AsString(), "TARGET=release");

  const IStringsObjectPtr items = CoIteratorItemsImpl::Create();
  // Mixes both kinds of line break and leaves the last line open. That still makes three lines,
  // and reading the text back gives "\r\n" after each of them.
  items->SetText("one\ntwo\r\nthree");
  EXPECT_EQ(items->Count(), 3);
  EXPECT_EQ(Get(*ScriptObject(items), "Text").Result.AsString(), "one\r\ntwo\r\nthree\r\n");

  Testing::TTempFolder folder;
  // The file begins with a UTF-8 byte order mark, which must not show up in the first line. The
  // literal is split because the "f" of "first" would otherwise be taken as another hex digit of
  // \xBF.
  const std::string file = folder.Write("lines.txt",
                                        "\xEF\xBB\xBF"
                                        "first\r\nsecond\n");
  const IFileReaderPtr reader = CoFileReaderImpl::Create();
  // A reader without an open file reports the end, so a loop that tests Get_EOF first does not try
  // to read.
  EXPECT_TRUE(reader->Get_EOF());
  reader->Open(file);
  EXPECT_EQ(reader->ReadLine(), "first");
  // The script object reads from the same position as the typed call, so it continues with the
  // second line. The line break after "second" does not count as a further blank line.
  EXPECT_EQ(CallMethod(*ScriptObject(reader), "ReadLine").Result.AsString(), "second");
  EXPECT_TRUE(reader->Get_EOF());
  EXPECT_THROW(reader->ReadLine(), Exception);
  EXPECT_THROW(reader->Open(folder.File("missing.txt")), Exception);

  const ICommandLineBuilderPtr commandLine = CoCommandLineBuilder::Create();
  // The automatic mode adds quotes here because the value contains a space; unquoted, it would be
  // split into two arguments.
  commandLine->AddArgument("-o", "out dir", TQuoted::qtAutoDouble);
  EXPECT_EQ(commandLine->GetAsString(), "-o \"out dir\"");
}

TEST(ActionIcons, ABitmapInIconTextGivesItsPixelsAndAnythingElseABlankIcon)
{
  // A 2 by 1 bitmap of 24 bits: a red and a blue pixel, rows padded to 4 bytes.
  std::string bitmap = "BM";
  // Appends the lowest size bytes of value, low byte first as the bitmap format stores numbers:
  // le(62, 4) adds 3E 00 00 00.
  const auto le = [&bitmap](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
      bitmap += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  // The file header takes 14 bytes and the info header 40, so the pixels start at 54. A row of 2
  // pixels takes 6 bytes, padded to 8, which gives 62 bytes in all. Then come width 2, height 1,
  // one plane and 24 bits.
  le(62, 4), le(0, 4), le(54, 4), le(40, 4), le(2, 4), le(1, 4), le(1, 2), le(24, 2), le(0, 4), le(8, 4);
  le(0, 4), le(0, 4), le(0, 4), le(0, 4);
  // Pixels are stored blue, green, red, so 00 00 FF is red and FF 00 00 is blue, followed by two
  // padding bytes. The explicit length 8 is needed because a plain literal would end at its first
  // zero byte.
  bitmap += std::string("\x00\x00\xFF\xFF\x00\x00\x00\x00", 8);
  const TActionBitmapPtr icon = IconFromString(TBitmapUtils::GetBitmapAsString(bitmap));
  ASSERT_EQ(icon->Width, 2);
  // The result has alpha in the top byte. A 24 bit bitmap carries none, so both pixels come out
  // opaque with FF there.
  EXPECT_EQ(icon->Pixels, (std::vector<std::uint32_t>{0xFFFF0000, 0xFF0000FF}));

  // The height as stored at offset 22: negative for rows stored top down.
  const auto withHeight = [&bitmap](std::uint32_t height) {
    std::string changed = bitmap;
    // Replaces bytes 22 to 25, low byte first: the height sits 8 bytes into the info header, which
    // starts at 14.
    for (int i = 0; i < 4; ++i)
      changed[22 + i] = static_cast<char>((height >> (8 * i)) & 0xFF);
    return TBitmapUtils::GetBitmapAsString(changed);
  };
  // 0xFFFFFFFF is -1 as a signed number: one row stored top down. With a single row the direction
  // makes no difference, so the pixels must match.
  EXPECT_EQ(IconFromString(withHeight(0xFFFFFFFF))->Pixels, icon->Pixels);

  // Cutting the file to 60 bytes removes just the padding of the row, and that is already too
  // short. 0x80000000 is the lowest signed height and has no positive counterpart, while
  // 0x7FFFFFFF rows of 8 bytes exceed both 32 bits and the data present.
  for (const std::string& text :
       std::vector<std::string>{"", "not hex", "424D00", TBitmapUtils::GetBitmapAsString(bitmap.substr(0, 60)),
                                withHeight(0x80000000), withHeight(0x7FFFFFFF)}) {
    const TActionBitmapPtr blank = IconFromString(text);
    // Unusable text yields a usable icon of the normal size, not nullptr or an exception, so
    // callers can draw the result unchecked.
    EXPECT_TRUE(blank->IsIconSized()) << text;
  }
}

} // namespace
