#pragma once

#include "Core/Process/Kavlo.Core.Process.CommandLine.Builder.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertyStores.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <memory>
#include <string>

// The objects a custom action exchanges with the code that carries it out
// (a script, a native object or a managed class): the contexts of one call,
// variable lists, iterator items, the mailbox between actions and a text
// file reader. Scripts and native code reach the members below under the
// names given in the class comments, through the member registry.
namespace Kavlo {

class ICustomActionMessage;
using ICustomActionMessagePtr = std::shared_ptr<ICustomActionMessage>;

// What every context of one call holds. Scripts: ActionInfo, PropertyStore,
// PropertySetService, ProjectObjectService, FileSetService.
class KAVLO_API ICustomActionContext : public virtual IInterface
{
public:
  // The values the context was filled with: the action info (IActionInfo
  // and IActionInfoPrivate), the action's property store and the
  // property-set, project-object and file-set services; nullptr before the
  // call and after it. None raises.
  virtual IInterfacePtr Get_ActionInfo() = 0;
  virtual IPropertyStorePtr Get_PropertyStore() = 0;
  virtual IInterfacePtr Get_PropertySetService() = 0;
  virtual IInterfacePtr Get_ProjectObjectService() = 0;
  virtual IInterfacePtr Get_FileSetService() = 0;
};

// Fills a context before a call and, with five empty values, empties it
// after the call.
class KAVLO_API ICustomActionContextBuilder : public virtual IInterface
{
public:
  // Replaces the five values; raises nothing.
  virtual void Initialize(const IInterfacePtr& actionInfo, const IPropertyStorePtr& propertyStore,
                          const IInterfacePtr& propertySetService, const IInterfacePtr& projectObjectService,
                          const IInterfacePtr& fileSetService) = 0;
};

class KAVLO_API ICustomActionExecuteContext : public virtual ICustomActionContext
{};

class KAVLO_API ICustomActionDesignTimeContext : public virtual ICustomActionContext
{};

// Scripts: the context's members, AddError(category, message), ErrorCount,
// ErrorCategory(index), ErrorMessage(index).
class KAVLO_API ICustomActionValidateContext : public virtual ICustomActionContext
{
public:
  // Appends an error of the action under the category; raises nothing.
  virtual void AddError(const std::string& category, const std::string& message) = 0;
  // The number of errors added; raises nothing.
  virtual int GetErrorCount() = 0;
  // The category and message of an error in the order added; raise
  // Exception "List index out of bounds (<index>)" outside 0..count-1.
  virtual std::string GetErrorCategory(int index) = 0;
  virtual std::string GetErrorMessage(int index) = 0;
};

// Messages posted to an action, taken in the order they came. Safe to use
// from several threads. Scripts: Post(message), Receive, Count.
class KAVLO_API ICustomActionMailbox : public virtual IInterface
{
public:
  // Queues the message, or hands it straight to the opener once one is
  // connected (IActionMailboxPrivate), raising the opener's failure as
  // CheckNativeResult does. nullptr raises Exception "A mailbox takes
  // messages only, not an empty value".
  virtual void Post(const ICustomActionMessagePtr& message) = 0;
  // The oldest message, taken out; nullptr when none waits. Raises nothing.
  virtual ICustomActionMessagePtr Receive() = 0;
  // The number of messages waiting; raises nothing.
  virtual int Count() = 0;
};

using ICustomActionMailboxPtr = std::shared_ptr<ICustomActionMailbox>;

struct TNativeResult;

// What a mailbox hands each message to once its owner has connected one;
// a failure goes back to whoever posted the message.
class KAVLO_API IActionMailboxOpener : public virtual IInterface
{
public:
  // Takes one posted message, on the poster's thread; a failed result is
  // raised to the poster as CheckNativeResult raises it.
  virtual TNativeResult OnMailReceived(const ICustomActionMessagePtr& message) = 0;
};

using IActionMailboxOpenerPtr = std::shared_ptr<IActionMailboxOpener>;

// The owner's side of a mailbox.
class KAVLO_API IActionMailboxPrivate : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{52B700C1-0A9E-4548-B4D9-CE449F33ACE3}");

  // From now on every message goes straight to the opener instead of the
  // queue (messages queued before stay there); nullptr queues again.
  virtual void SetOpener(const IActionMailboxOpenerPtr& opener) = 0;
};

// Scripts: the context's members and Mailbox.
class KAVLO_API ICustomActionMailboxContext : public virtual ICustomActionContext
{
public:
  // The mailbox of the action whose code is called; nullptr until set.
  // Neither raises.
  virtual ICustomActionMailboxPtr Get_Mailbox() = 0;
  virtual void SetMailbox(const ICustomActionMailboxPtr& mailbox) = 0;
};

// The variables an action sees, one line each. Scripts: Count, Text, Item(index).
class KAVLO_API IVariablesList : public virtual IInterface
{
public:
  // The number of lines; raises nothing.
  virtual int Count() = 0;
  // Raises Exception "List index out of bounds (<index>)" outside
  // 0..count-1.
  virtual std::string Item(int index) = 0;
  // The lines, each ended by CR LF; raises nothing.
  virtual std::string GetText() = 0;
};

using IVariablesListPtr = std::shared_ptr<IVariablesList>;

// How the engine fills a variables list.
class KAVLO_API IVariablesListBuilder : public virtual IInterface
{
public:
  // Appends the line; raises nothing.
  virtual void Add(const std::string& line) = 0;
};

// Reads a text file line by line; the encoding is detected from the file.
// Scripts: Open(fileName), ReadLine, EOF, Close.
class KAVLO_API IFileReader : public virtual IInterface
{
public:
  // Reads the whole file and starts at its first line; raises EFOpenError
  // naming a file that cannot be opened, and what reading it raises,
  // keeping the lines it had.
  virtual void Open(const std::string& fileName) = 0;
  // The next line without its line break; raises Exception "The file reader
  // has no line left to read" at the end of the file.
  virtual std::string ReadLine() = 0;
  // True when no line is left (also before Open and after Close).
  virtual bool Get_EOF() = 0;
  // Forgets the lines; raises nothing.
  virtual void Close() = 0;
};

using IFileReaderPtr = std::shared_ptr<IFileReader>;

// The creators of the objects, one new object a call; none raises. The
// contexts also offer ICustomActionContextBuilder.
class KAVLO_API CoCustomActionExecuteContext
{
public:
  CoCustomActionExecuteContext() = delete;
  static std::shared_ptr<ICustomActionExecuteContext> Create();
};

class KAVLO_API CoCustomActionValidateContext
{
public:
  CoCustomActionValidateContext() = delete;
  static std::shared_ptr<ICustomActionValidateContext> Create();
};

class KAVLO_API CoCustomActionDesignTimeContext
{
public:
  CoCustomActionDesignTimeContext() = delete;
  static std::shared_ptr<ICustomActionDesignTimeContext> Create();
};

class KAVLO_API CoCustomActionMailboxContext
{
public:
  CoCustomActionMailboxContext() = delete;
  static std::shared_ptr<ICustomActionMailboxContext> Create();
};

class KAVLO_API CoCustomActionMailbox
{
public:
  CoCustomActionMailbox() = delete;
  static ICustomActionMailboxPtr Create();
};

class KAVLO_API CoVariablesList
{
public:
  CoVariablesList() = delete;
  // Also offers IVariablesListBuilder.
  static IVariablesListPtr Create();
};

// The items an iterator action hands out: a strings object.
class KAVLO_API CoIteratorItemsImpl
{
public:
  CoIteratorItemsImpl() = delete;
  static IStringsObjectPtr Create();
};

class KAVLO_API CoArgument
{
public:
  CoArgument() = delete;
  static IArgumentPtr Create();
};

class KAVLO_API CoCommandLineBuilder
{
public:
  CoCommandLineBuilder() = delete;
  static ICommandLineBuilderPtr Create();
};

class KAVLO_API CoFileReaderImpl
{
public:
  CoFileReaderImpl() = delete;
  static IFileReaderPtr Create();
};

} // namespace Kavlo
