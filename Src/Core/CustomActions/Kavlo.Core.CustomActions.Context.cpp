/*
 * Supplies the objects a custom action's code and scripts work with: the contexts handed over for
 * one call, the mailbox, a list of text lines and a line reader. The Create functions that go
 * through NewScriptObject first make sure the class is registered for scripts, then return a new,
 * empty object behind its interface. A context must then be given its values through Initialize
 * before its getters have anything to return. The mailbox guards its state with a lock; the
 * contexts, the list and the reader have none, so an object of those kinds must not be used from
 * two threads at once.
 */
#include "Core/CustomActions/Kavlo.Core.CustomActions.Context.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Message.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.NativeObjects.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.TextFile.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <deque>
#include <mutex>
#include <vector>

namespace Kavlo {

namespace {

// Raises for an index outside 0 to size - 1: with three items, 2 is the last that works, and -1
// and 3 both raise. The sign is tested while the index is still an int, because a negative value
// cast to size_t would become a huge position.
std::string ListItem(const std::vector<std::string>& items, int index)
{
  if (index < 0 || index >= static_cast<int>(items.size()))
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  return items[static_cast<std::size_t>(index)];
}

// The members every context shows scripts.
template <class T>
TClassBuilder<T>& WithContextMembers(TClassBuilder<T>&& builder)
{
  // Returns the builder it was given by reference, not a copy. Callers pass a temporary, which
  // lives only to the end of the full expression, so Register has to be called in that same chain;
  // a reference kept for later would dangle.
  return builder.ExposeMethods(TExposeRule{false, true, true, ""})
    .ExposeProperties(TExposeRule{false, true, true, ""})
    .Property("ActionInfo", &T::Get_ActionInfo)
    .Property("PropertyStore", &T::Get_PropertyStore)
    .Property("PropertySetService", &T::Get_PropertySetService)
    .Property("ProjectObjectService", &T::Get_ProjectObjectService)
    .Property("FileSetService", &T::Get_FileSetService);
}

// What the contexts share: the five values of one call. Takes no lock: a
// context is filled, used and emptied on the thread that runs the action.
template <class I>
class TCustomActionContext : public TWeakReferencedObject, public virtual I, public ICustomActionContextBuilder
{
public:
  // Replaces the five values together, so passing null pointers releases what the last call left
  // here. State a derived context adds, such as collected errors or a mailbox, is not touched.
  void Initialize(const IInterfacePtr& actionInfo, const IPropertyStorePtr& propertyStore,
                  const IInterfacePtr& propertySetService, const IInterfacePtr& projectObjectService,
                  const IInterfacePtr& fileSetService) override
  {
    FActionInfo = actionInfo;
    FPropertyStore = propertyStore;
    FPropertySetService = propertySetService;
    FProjectObjectService = projectObjectService;
    FFileSetService = fileSetService;
  }

  IInterfacePtr Get_ActionInfo() override { return FActionInfo; }
  IPropertyStorePtr Get_PropertyStore() override { return FPropertyStore; }
  IInterfacePtr Get_PropertySetService() override { return FPropertySetService; }
  IInterfacePtr Get_ProjectObjectService() override { return FProjectObjectService; }
  IInterfacePtr Get_FileSetService() override { return FFileSetService; }

private:
  IInterfacePtr FActionInfo;
  IPropertyStorePtr FPropertyStore;
  IInterfacePtr FPropertySetService;
  IInterfacePtr FProjectObjectService;
  IInterfacePtr FFileSetService;
};

// Adds nothing to the shared members; it exists to give them the execute interface and a
// registered class name of their own.
class TCustomActionExecuteContext : public TCustomActionContext<ICustomActionExecuteContext>
{
public:
  static const TClassMeta& ClassMeta()
  {
    // The static local makes Register run once, on the first call; C++ makes that initialisation
    // safe when two threads arrive together.
    static const TClassMeta& meta =
      WithContextMembers(TClassBuilder<TCustomActionExecuteContext>("TCustomActionExecuteContext", nullptr)).Register();
    return meta;
  }
};

class TCustomActionDesignTimeContext : public TCustomActionContext<ICustomActionDesignTimeContext>
{
public:
  static const TClassMeta& ClassMeta()
  {
    static const TClassMeta& meta =
      WithContextMembers(TClassBuilder<TCustomActionDesignTimeContext>("TCustomActionDesignTimeContext", nullptr))
        .Register();
    return meta;
  }
};

// Collects the errors reported during validation in two parallel lists, where one index names the
// category and the message of the same error.
class TCustomActionValidateContext : public TCustomActionContext<ICustomActionValidateContext>
{
public:
  static const TClassMeta& ClassMeta()
  {
    using T = TCustomActionValidateContext;
    // Scripts see ErrorCategory and ErrorMessage as methods because they take an index; the names
    // differ from the C++ getters behind them.
    static const TClassMeta& meta = WithContextMembers(TClassBuilder<T>("TCustomActionValidateContext", nullptr))
                                      .Method("AddError", &T::AddError)
                                      .Property("ErrorCount", &T::GetErrorCount)
                                      .Method("ErrorCategory", &T::GetErrorCategory)
                                      .Method("ErrorMessage", &T::GetErrorMessage)
                                      .Register();
    return meta;
  }

  // Both lists must grow together: GetErrorCount counts the messages only, and the index it bounds
  // is used on the categories too.
  void AddError(const std::string& category, const std::string& message) override
  {
    FCategories.push_back(category);
    FMessages.push_back(message);
  }
  int GetErrorCount() override { return static_cast<int>(FMessages.size()); }
  std::string GetErrorCategory(int index) override { return ListItem(FCategories, index); }
  std::string GetErrorMessage(int index) override { return ListItem(FMessages, index); }

private:
  std::vector<std::string> FCategories;
  std::vector<std::string> FMessages;
};

class TCustomActionMailboxContext : public TCustomActionContext<ICustomActionMailboxContext>
{
public:
  static const TClassMeta& ClassMeta()
  {
    using T = TCustomActionMailboxContext;
    static const TClassMeta& meta = WithContextMembers(TClassBuilder<T>("TCustomActionMailboxContext", nullptr))
                                      .Property("Mailbox", &T::Get_Mailbox)
                                      .Register();
    return meta;
  }

  ICustomActionMailboxPtr Get_Mailbox() override { return FMailbox; }
  // The mailbox is set apart from Initialize, so it stays until another one, or null, is set here.
  void SetMailbox(const ICustomActionMailboxPtr& mailbox) override { FMailbox = mailbox; }

private:
  ICustomActionMailboxPtr FMailbox;
};

// Lock: FLock guards the queue and the opener; a leaf lock, never held
// while the opener runs.
class TCustomActionMailbox : public TWeakReferencedObject, public ICustomActionMailbox, public IActionMailboxPrivate
{
public:
  static const TClassMeta& ClassMeta()
  {
    using T = TCustomActionMailbox;
    static const TClassMeta& meta = TClassBuilder<T>("TCustomActionMailbox", nullptr)
                                      .ExposeMethods(TExposeRule{false, true, true, ""})
                                      .ExposeProperties(TExposeRule{false, true, true, ""})
                                      .Method("Post", &T::Post)
                                      .Method("Receive", &T::Receive)
                                      .Property("Count", &T::Count)
                                      .Register();
    return meta;
  }

  // Without an opener the message waits in the queue for Receive; with one it goes straight to the
  // opener on the posting thread and is never queued.
  void Post(const ICustomActionMessagePtr& message) override
  {
    if (!message)
      throw Exception("A mailbox takes messages only, not an empty value");
    // The copy made under the lock keeps the opener alive for the call below, even if SetOpener
    // replaces it meanwhile.
    IActionMailboxOpenerPtr opener;
    {
      std::lock_guard lock(FLock);
      if (!FOpener) {
        FMessages.push_back(message);
        return;
      }
      opener = FOpener;
    }
    // The lock is released by now, since std::mutex is not recursive: an opener that calls Post,
    // Receive or Count on this mailbox from here would otherwise deadlock. A result that reports
    // failure is left to CheckNativeResult, on the poster's side.
    CheckNativeResult(opener->OnMailReceived(message));
  }
  // Decides where later posts go; messages already queued stay there for Receive. Null brings back
  // queueing.
  void SetOpener(const IActionMailboxOpenerPtr& opener) override
  {
    std::lock_guard lock(FLock);
    FOpener = opener;
  }
  // Takes the oldest message out, or answers nullptr at once when the queue is empty; it does not
  // wait for one.
  ICustomActionMessagePtr Receive() override
  {
    std::lock_guard lock(FLock);
    if (FMessages.empty())
      return nullptr;
    ICustomActionMessagePtr message = FMessages.front();
    FMessages.pop_front();
    return message;
  }
  // A snapshot: another thread may post or receive right after, so a count above 0 does not
  // promise that Receive returns a message.
  int Count() override
  {
    std::lock_guard lock(FLock);
    return static_cast<int>(FMessages.size());
  }

private:
  std::mutex FLock;
  std::deque<ICustomActionMessagePtr> FMessages;
  IActionMailboxOpenerPtr FOpener;
};

class TVariablesList : public TWeakReferencedObject, public IVariablesList, public IVariablesListBuilder
{
public:
  static const TClassMeta& ClassMeta()
  {
    using T = TVariablesList;
    static const TClassMeta& meta = TClassBuilder<T>("TVariablesList", nullptr)
                                      .ExposeMethods(TExposeRule{false, true, true, ""})
                                      .ExposeProperties(TExposeRule{false, true, true, ""})
                                      .Property("Count", &T::Count)
                                      .Property("Text", &T::GetText)
                                      .Method("Item", &T::Item)
                                      .Register();
    return meta;
  }

  int Count() override { return static_cast<int>(FLines.size()); }
  std::string Item(int index) override { return ListItem(FLines, index); }
  // The last line gets its line break too: "A=1" and "B=2" give "A=1\r\nB=2\r\n", and an empty
  // list gives an empty text.
  std::string GetText() override
  {
    std::string text;
    for (const std::string& line : FLines)
      text += line + "\r\n";
    return text;
  }
  void Add(const std::string& line) override { FLines.push_back(line); }

private:
  std::vector<std::string> FLines;
};

class TFileReaderImpl : public TWeakReferencedObject, public IFileReader
{
public:
  static const TClassMeta& ClassMeta()
  {
    using T = TFileReaderImpl;
    static const TClassMeta& meta = TClassBuilder<T>("TFileReaderImpl", nullptr)
                                      .ExposeMethods(TExposeRule{false, true, true, ""})
                                      .ExposeProperties(TExposeRule{false, true, true, ""})
                                      .Method("Open", &T::Open)
                                      .Method("ReadLine", &T::ReadLine)
                                      .Property("EOF", &T::Get_EOF)
                                      .Method("Close", &T::Close)
                                      .Register();
    return meta;
  }

  // Takes in the whole text at once, so the later reads work on memory. Opening a second file
  // replaces the lines of the first and starts again at its first line.
  void Open(const std::string& fileName) override
  {
    FLines.SetText(TFileReader::LoadFromFile(fileName));
    FNext = 0;
  }
  // Reading past the end raises instead of returning an empty text, which could not be told from a
  // blank line; callers test Get_EOF before each read.
  std::string ReadLine() override
  {
    if (Get_EOF())
      throw Exception("The file reader has no line left to read");
    return FLines.Strings(FNext++);
  }
  bool Get_EOF() override { return FNext >= FLines.Count(); }
  void Close() override
  {
    FLines.Clear();
    FNext = 0;
  }

private:
  Platform::TStringList FLines;
  // Index of the line ReadLine returns next, from 0 up to the line count; equal to the count means
  // the end.
  int FNext = 0;
};

// A new object of a class whose members scripts reach through the registry.
template <class T>
std::shared_ptr<T> NewScriptObject()
{
  // Called for its side effect, the registration; the static local limits that to the first object
  // of each T.
  static const TClassMeta& meta = T::ClassMeta();
  (void)meta;
  return std::make_shared<T>();
}

} // namespace

std::shared_ptr<ICustomActionExecuteContext> CoCustomActionExecuteContext::Create()
{
  return NewScriptObject<TCustomActionExecuteContext>();
}

std::shared_ptr<ICustomActionValidateContext> CoCustomActionValidateContext::Create()
{
  return NewScriptObject<TCustomActionValidateContext>();
}

std::shared_ptr<ICustomActionDesignTimeContext> CoCustomActionDesignTimeContext::Create()
{
  return NewScriptObject<TCustomActionDesignTimeContext>();
}

std::shared_ptr<ICustomActionMailboxContext> CoCustomActionMailboxContext::Create()
{
  return NewScriptObject<TCustomActionMailboxContext>();
}

ICustomActionMailboxPtr CoCustomActionMailbox::Create()
{
  return NewScriptObject<TCustomActionMailbox>();
}

IVariablesListPtr CoVariablesList::Create()
{
  return NewScriptObject<TVariablesList>();
}

// Iterator items are an ordinary strings object, made by the strings class's own Create.
IStringsObjectPtr CoIteratorItemsImpl::Create()
{
  return CoStringsImpl::Create();
}

IArgumentPtr CoArgument::Create()
{
  return std::make_shared<TArgument>(std::string(), std::string(), false);
}

ICommandLineBuilderPtr CoCommandLineBuilder::Create()
{
  // The same registration before first use that NewScriptObject does, written out here.
  static const TClassMeta& meta = TCommandLine::ClassMeta();
  (void)meta;
  return std::make_shared<TCommandLine>();
}

IFileReaderPtr CoFileReaderImpl::Create()
{
  return NewScriptObject<TFileReaderImpl>();
}

} // namespace Kavlo
