/*
 * Holds the variables of one namespace in a table looked up by folded name, and turns to the
 * parent namespaces for names it does not hold. The table changes under FLock, and the sorted list
 * and the macro filing follow in the same hold of that lock; name, scope, parent, channel and
 * project are kept under FStateLock. Setting a value posts a change message for the variable and
 * then for the macros that read it, directly or through other macros, provided the channel has a
 * receiver. A reset deals with the parents first and then takes its own variables in the order of
 * their dependencies.
 */
#include "Core/Variables/Kavlo.Core.Variables.Namespace.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Channel.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Interfaces.h"
#include "Core/Messaging/Kavlo.Core.Messaging.VariableChangeMessage.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Core/Variables/Kavlo.Core.Variables.AntiRecursion.h"
#include "Core/Variables/Kavlo.Core.Variables.Definitions.h"
#include "Core/Variables/Kavlo.Core.Variables.Exceptions.h"
#include "Core/Variables/Kavlo.Core.Variables.References.h"
#include "Core/Variables/Kavlo.Core.Variables.ResetPass.h"
#include "Core/Variables/Kavlo.Core.Variables.Table.h"
#include "Core/Variables/Kavlo.Core.Variables.Utils.h"
#include "Core/Variables/Kavlo.Core.Variables.Variable.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <typeinfo>
#include <unordered_set>
#include <utility>

namespace Kavlo {

using Platform::Variant;

namespace {

// The channel, when a change record posted on it would reach a receiver:
// records are built only for channels somebody listens to.
IMessageChannelPtr Listening(IMessageChannelPtr channel)
{
  return channel && HasReceivers(*channel) ? channel : nullptr;
}

const char* const InfiniteLoopText =
  "Infinite loop in TZBVariablesNameSpace.ResetVariables - probably a recursive variable reference!";

// How deep the password test follows references through other variables.
constexpr int MaxPasswordSearchDepth = 32;

// The static is built at the first call, so it is ready whichever static object of the program
// asks first. Callers load a shared pointer, which keeps an expander alive until their call ends
// even if another is stored meanwhile.
std::atomic<std::shared_ptr<const TVariableExpanderFunc>>& InstalledExpander()
{
  static std::atomic<std::shared_ptr<const TVariableExpanderFunc>> expander;
  return expander;
}

// Parent links change under this lock, so the test for a circle and the
// link it allows happen as one step.
std::mutex& LinkLock()
{
  static std::mutex lock;
  return lock;
}

std::string TableKey(const std::string& name)
{
  // Names that fold alike share one key, so adding a variable under such a name replaces the one
  // held before.
  return Platform::FoldName(name);
}

// A key's first eight bytes as a number that orders as the bytes do.
std::uint64_t KeyPrefix(std::string_view key)
{
  std::uint64_t prefix = 0;
  // A key shorter than eight bytes is filled up with zeros: "ab" gives 0x6162000000000000 and
  // "abc" gives 0x6162630000000000, so the shorter one sorts first. Bytes go through unsigned char
  // because a plain char above 0x7F may be negative and would spoil the bits already collected.
  for (std::size_t index = 0; index < 8; ++index)
    prefix = (prefix << 8) | (index < key.size() ? static_cast<unsigned char>(key[index]) : 0U);
  return prefix;
}

// The variables of the entries, sorted by their names' folded forms.
TVariableList SortedByName(const std::vector<TVariableTable::TEntry>& entries)
{
  // Each name is read and folded once: reading one takes its variable's lock
  // and a copy. Folded names in UTF-8 compare byte by byte as CompareNames
  // compares the names, since UTF-8 keeps the order of the code points. The
  // sort moves small pairs that most often differ in their prefixes, and
  // compares whole names only where the prefixes tie.
  struct TSortKey
  {
    std::uint64_t Prefix;
    std::uint32_t Position;
  };
  std::vector<std::string> keys;
  std::vector<TSortKey> order;
  keys.reserve(entries.size());
  order.reserve(entries.size());
  for (const TVariableTable::TEntry& entry : entries) {
    keys.push_back(TableKey(entry.Variable->GetName()));
    // The size is read before the pair is added, so Position is the index of this entry both in
    // entries and in keys.
    order.push_back({KeyPrefix(keys.back()), static_cast<std::uint32_t>(order.size())});
  }
  std::ranges::sort(order, [&](const TSortKey& a, const TSortKey& b) {
    return a.Prefix != b.Prefix ? a.Prefix < b.Prefix : keys[a.Position] < keys[b.Position];
  });
  TVariableList sorted;
  sorted.reserve(entries.size());
  for (const TSortKey& key : order)
    sorted.push_back(entries[key.Position].Variable);
  return sorted;
}

// A dependency entry names a variable ("NAME"), a variable of a namespace
// ("Project.NAME") or a member of a variable ("NAME.Length").
void ResolveEntry(IVariableNameSpace& nameSpace, const std::string& entry, TVariableList& found)
{
  // For "Project.NAME(1)" the head is "Project" and the rest "NAME(1)", which is cut at its
  // bracket to NAME. The entry does not tell whether its head is a variable or a namespace, so
  // both are tried and both may be found. An entry without a dot or bracket is its own head.
  const std::string head = entry.substr(0, entry.find_first_of(".("));
  if (IVariablePtr variable = nameSpace.ResolveVariable(head))
    found.push_back(std::move(variable));
  // An entry such as "NAME(1)" ends here, because its head is followed by a bracket and not by a
  // dot.
  if (head.size() < entry.size() && entry[head.size()] == '.') {
    const std::string rest = entry.substr(head.size() + 1);
    if (IVariablePtr variable = nameSpace.ResolveVariable(head, rest.substr(0, rest.find_first_of(".("))))
      found.push_back(std::move(variable));
  }
}

} // namespace

TVariableNamespace::TVariableNamespace()
  : FID(Platform::NewGUIDString()), FVariables(std::make_unique<TVariableTable>())
{}

TVariableNamespace::~TVariableNamespace()
{
  TVariableDefinitions::Changed();
}

const TClassMeta& TVariableNamespace::ClassMeta()
{
  static const TClassMeta& meta =
    TClassBuilder<TVariableNamespace>("TVariableNamespace", &TSerializableObject::ClassMeta())
      .SerializeAs("variables")
      .Property("Name", &TVariableNamespace::GetName, &TVariableNamespace::SetName)
      .Register();
  return meta;
}

void TVariableNamespace::RegisterTypes()
{
  TCoreIoCRegister::RegisterType<IVariableNameSpace, TVariableNamespace>(false);
  TSerializationRegistry::RegisterClass<TVariableNamespace>();
  TSerializationRegistry::RegisterClassAlias(ClassMeta(), "TZBVariablesCollection");
}

void TVariableNamespace::SetExpressionExpander(TVariableExpanderFunc expander)
{
  // An empty function is stored as a null pointer, which is what ExpanderOf tests for before it
  // calls.
  InstalledExpander().store(expander ? std::make_shared<const TVariableExpanderFunc>(std::move(expander)) : nullptr);
}

IVariableNameSpacePtr TVariableNamespace::Self()
{
  return OwnedAs<IVariableNameSpace>(this);
}

TVariableExpanderFunc TVariableNamespace::ExpandExpressionFunc()
{
  return ExpanderOf(Self());
}

TVariableExpanderFunc TVariableNamespace::ExpanderOf(const IVariableNameSpacePtr& nameSpace)
{
  // Held weakly, because AddVariable hands this function to variables that the namespace itself
  // holds; a strong pointer would close a circle of owners that is not released. Once the
  // namespace is gone a call throws. The namespace passed to the call is ignored in favour of this
  // one.
  std::weak_ptr<IVariableNameSpace> weakSelf = nameSpace;
  return [weakSelf](bool useDefaults, const IVariableNameSpacePtr& /*variableNameSpace*/,
                    const IVariableAntiRecursionPtr& antiRecursion, const std::string& value,
                    bool raiseExceptions) -> std::string {
    const IVariableNameSpacePtr self = weakSelf.lock();
    if (!self)
      throw EVariableException("The variable namespace of this variable no longer exists");
    // Loaded at the time of the call, so functions handed out earlier also use an expander that is
    // installed or replaced later.
    const std::shared_ptr<const TVariableExpanderFunc> expander = InstalledExpander().load();
    if (!expander)
      throw EVariableException("No expression expander is installed for variable namespaces");
    return (*expander)(useDefaults, self, antiRecursion, value, raiseExceptions);
  };
}

// Rewrites "$(NAME)" as "%NAME%" in place and turns the escaped form "$$(" into a plain "$(".
// Brackets inside a reference are kept, so "$(S.Copy(1,2))" becomes "%S.Copy(1,2)%".
void TVariableNamespace::FixDollarReferences(std::string& text, bool raiseOnError)
{
  std::size_t position = 0;
  while ((position = text.find("$(", position)) != std::string::npos) {
    // In "$$(A)" the match is at 1. Erasing the sign at 0 leaves "$(" at 0 and 1, and the search
    // goes on from 2, so the text that stays is not taken for a reference on the next round.
    if (position > 0 && text[position - 1] == '$') {
      text.erase(position - 1, 1);
      position += 1; // behind the "$(" that stays
      continue;
    }
    text.erase(position, 1);
    text[position] = '%';
    // Counts the brackets opened inside the reference; the first ")" met at depth 0 is the one
    // that closes it.
    int depth = 0;
    std::size_t close = position + 1;
    for (; close < text.size(); ++close) {
      if (text[close] == '(')
        ++depth;
      else if (text[close] == ')' && depth-- == 0)
        break;
    }
    if (close < text.size()) {
      text[close] = '%';
      // The search goes on behind the closing sign, so a "$(" nested inside a reference stays as
      // written.
      position = close + 1;
      continue;
    }
    // The text is already partly rewritten at this point, so a caller that still needs the
    // original must pass a copy, as ResetOrder does. When no error is wanted, the "%" that
    // replaced "$(" stays and the search goes on behind it.
    if (raiseOnError)
      throw EVariableException("Missing end ) after : " + Platform::Utf8Copy(text.substr(position + 1), 1, 20));
    position += 1;
  }
}

// Collects what stands between pairs of percent signs, as written: "%A% and %B.Length%" gives "A"
// and "B.Length". A doubled sign where a reference could open is passed over, and an opening sign
// without a partner ends the search with what was found so far.
void TVariableNamespace::BuildVariableDependancyList(const std::string& text, Platform::TStringList& list)
{
  list.Clear();
  std::size_t position = 0;
  while ((position = text.find('%', position)) != std::string::npos) {
    if (position + 1 < text.size() && text[position + 1] == '%') {
      position += 2;
      continue;
    }
    const std::size_t close = text.find('%', position + 1);
    if (close == std::string::npos)
      return;
    if (close > position + 1)
      list.Add(text.substr(position + 1, close - position - 1));
    position = close + 1;
  }
}

// Gives the object as this class, or null when the pointer is null or the object is of no class
// derived from it. The exact class and the class last met by the thread are answered without
// searching the class hierarchy again.
TVariableNamespace* TVariableNamespace::Of(IVariableNameSpace* nameSpace)
{
  if (!nameSpace)
    return nullptr;
  const std::type_info& type = typeid(*nameSpace);
  // A cast to void* gives the address of the whole object, and as its class is exactly this one,
  // that address is the namespace.
  if (type == typeid(TVariableNamespace))
    return static_cast<TVariableNamespace*>(dynamic_cast<void*>(nameSpace));
  // Where this class sits inside an object depends on the object's class
  // alone: each thread remembers it for the last other class it cast from.
  struct TLastCast
  {
    const std::type_info* Type = nullptr;
    std::ptrdiff_t Offset = 0; // from the whole object; -1 when the class is no namespace of this kind
  };
  thread_local TLastCast last;
  char* const whole = static_cast<char*>(dynamic_cast<void*>(nameSpace));
  // Compares the addresses of the type descriptions, which is quicker than comparing the types; a
  // miss costs one more dynamic_cast and renews what the thread remembers. A class that is no such
  // namespace is remembered too, by the offset -1.
  if (last.Type != &type) {
    TVariableNamespace* const found = dynamic_cast<TVariableNamespace*>(nameSpace);
    last = {&type, found ? reinterpret_cast<char*>(found) - whole : -1};
    return found;
  }
  return last.Offset < 0 ? nullptr : reinterpret_cast<TVariableNamespace*>(whole + last.Offset);
}

void TVariableNamespace::ResetDependantMacros(const std::string& name)
{
  if (const IMessageChannelPtr channel = Listening(GetMessageChannel()))
    ResetDependantMacros(channel, name);
}

// Resets nothing, whatever the name says: it reads the present value of each dependent macro and
// posts it as a change. It must therefore run after the variable has received its new value.
void TVariableNamespace::ResetDependantMacros(const IMessageChannelPtr& channel, const std::string& name)
{
  for (const IVariablePtr& macro : DependantMacros(name))
    PostChange(channel, macro, ShownValue(macro, "****"), false);
}

// Walks breadth first, with keys as the queue: each macro found adds its own name, so that its
// readers are found in turn. With macros B = "%A%" and C = "%B%", a change of A looks up A, finds
// B, queues B and then finds C. keysTaken ends the walk when macros refer to each other in a
// circle, and found keeps a macro that reads two of the keys from being listed twice.
TVariableList TVariableNamespace::DependantMacros(const std::string& name)
{
  std::string nameKey = ReferenceKey(name);
  bool read = false;
  for (IVariableNameSpacePtr nameSpace = Self(); nameSpace && !read; nameSpace = nameSpace->GetParentNamespace())
    if (TVariableNamespace* const variables = Of(nameSpace.get()))
      read = variables->HasMacroReading(nameKey);
  // Most variables are read by no macro.
  if (!read)
    return {};
  std::vector<IVariableNameSpacePtr> chain;
  for (IVariableNameSpacePtr nameSpace = Self(); nameSpace; nameSpace = nameSpace->GetParentNamespace())
    chain.push_back(nameSpace);

  struct TDependant
  {
    std::size_t Depth; // of its namespace in the chain
    std::string Name;
    IVariablePtr Macro;
  };
  std::vector<TDependant> dependants;
  std::unordered_set<const IVariable*> found;
  // The keys read so far: the name's, then each dependant's.
  std::vector<std::string> keys{std::move(nameKey)};
  std::unordered_set<std::string> keysTaken{keys.front()};
  for (std::size_t next = 0; next < keys.size(); ++next)
    for (std::size_t depth = 0; depth < chain.size(); ++depth) {
      TVariableNamespace* const nameSpace = Of(chain[depth].get());
      if (!nameSpace)
        continue; // a namespace of another kind files no macros
      // The list is a copy made under that namespace's lock. The lock is free again while the
      // macros are questioned, and the pointers may be moved out of the list below.
      for (IVariablePtr& macro : nameSpace->MacrosReading(keys[next])) {
        if (found.contains(macro.get()) || macro->GetVariableScope() == TVariableScope::vtSystem)
          continue;
        std::string macroName = macro->GetName();
        // Resolving from here gives the variable that a reference in this namespace would reach.
        // Whether it is a macro is asked again, as it may have changed since the filing was read.
        if (ResolveVariable(macroName) != macro || !macro->GetIsMacro())
          continue; // hidden by a variable of the same name nearer this namespace
        found.insert(macro.get());
        if (std::string key = ReferenceKey(macroName); keysTaken.insert(key).second)
          keys.push_back(std::move(key));
        dependants.push_back({depth, std::move(macroName), std::move(macro)});
      }
    }

  // Inner namespaces first, each by name: the order the whole chain lists them in.
  std::ranges::sort(dependants, [](const TDependant& a, const TDependant& b) {
    return a.Depth != b.Depth ? a.Depth < b.Depth : Platform::CompareNames(a.Name, b.Name) < 0;
  });
  TVariableList macros;
  macros.reserve(dependants.size());
  for (TDependant& dependant : dependants)
    macros.push_back(std::move(dependant.Macro));
  return macros;
}

// Needs FLock held by the caller, and the reference may be used just as long as the lock is held.
// A filing gone stale is built again from the whole table at the next question, so several changed
// definitions in a row cost one rebuild.
const TMacroReaders& TVariableNamespace::CurrentMacroReaders()
{
  if (!FMacroReaders.IsCurrent()) {
    FMacroReaders.Restart();
    for (const TVariableTable::TEntry& entry : FVariables->Entries())
      FMacroReaders.Add(entry.Variable);
  }
  return FMacroReaders;
}

TVariableList TVariableNamespace::MacrosReading(const std::string& key)
{
  std::lock_guard lock(FLock);
  return CurrentMacroReaders().Readers(key);
}

bool TVariableNamespace::HasMacroReading(const std::string& key)
{
  std::lock_guard lock(FLock);
  return CurrentMacroReaders().Reads(key);
}

// Tells whether showing the variable's value might show a password: it is one itself, or its
// default leads to one. Its own name starts the visited list, so a default that refers back to the
// variable does not send the search round again.
bool TVariableNamespace::ReadsPassword(const IVariablePtr& variable)
{
  if (variable->GetIsPassword())
    return true;
  std::vector<std::string> visited{Platform::FoldName(variable->GetFullName())};
  return TextReadsPassword(variable->GetDefaultValue(), visited, 0);
}

bool TVariableNamespace::TextReadsPassword(const std::string& text)
{
  std::vector<std::string> visited;
  return TextReadsPassword(text, visited, 0);
}

// Searches depth first through the variables that the text refers to. visited holds folded full
// names and is shared by all branches, so a variable reached by two ways is followed once and a
// circle comes to an end.
bool TVariableNamespace::TextReadsPassword(const std::string& text, std::vector<std::string>& visited, int depth)
{
  // The text first asked about has depth 0 and each variable followed adds one, so the 33rd
  // variable in a row gives true without its default being read.
  if (depth > MaxPasswordSearchDepth)
    return true; // too deep to tell: keep it hidden
  TVariableList referenced;
  // Entries are resolved from this namespace at every depth, even when the text comes from a
  // variable of an outer one, so a nearer variable of the same name is the one looked at.
  for (const std::string& entry : ReferenceEntries(text))
    ResolveEntry(*this, entry, referenced);
  for (const IVariablePtr& variable : referenced) {
    const std::string key = Platform::FoldName(variable->GetFullName());
    if (std::ranges::find(visited, key) != visited.end())
      continue;
    visited.push_back(key);
    if (variable->GetIsPassword() || TextReadsPassword(variable->GetDefaultValue(), visited, depth + 1))
      return true;
    // For a macro the search of the default is enough. Other variables hold a value apart from
    // their default, and a reference may have come in with that value.
    if (variable->GetIsMacro())
      continue;
    try {
      if (TextReadsPassword(variable->GetAsString(), visited, depth + 1))
        return true;
    } catch (const Exception&) {
      // A value without a text form shows no password.
    }
  }
  return false;
}

// The password test comes first, so the value of a hidden variable is not even asked for. A value
// that cannot be read turns into an error text, which lets a loop over many variables go on to
// post the others.
Variant TVariableNamespace::ShownValue(const IVariablePtr& variable, const char* mask)
{
  if (ReadsPassword(variable))
    return Variant(mask);
  try {
    return variable->GetAsVariant();
  } catch (const Exception& e) {
    return Variant("Error : " + e.Message());
  }
}

void TVariableNamespace::PostChange(const IMessageChannelPtr& channel, const IVariablePtr& variable,
                                    const Variant& value, bool isReset)
{
  channel->GetQueue().Send(TCoreVariableChangeMessage(variable->GetName(), value, variable->GetVariableScope(), isReset,
                                                      channel->GetOwnerID()));
}

// The children come out sorted by name, whatever order they were added in. The list is a copy, so
// proc runs without the table lock being held by this method.
void TVariableNamespace::GetChildren(const TSerializeChildProc& proc)
{
  for (const IVariablePtr& variable : Variables())
    if (const auto child = std::dynamic_pointer_cast<ISerializable>(variable))
      proc(child);
}

void TVariableNamespace::AddChildObject(const ISerializablePtr& child)
{
  TSerializableObject::AddChildObject(child);
  if (const auto variable = std::dynamic_pointer_cast<IVariable>(child))
    AddVariable(variable);
}

std::string TVariableNamespace::GetID()
{
  return FID;
}

void TVariableNamespace::SetMessageChannel(const IMessageChannelPtr& AMessageChannel)
{
  std::lock_guard lock(FStateLock);
  FMessageChannel = AMessageChannel;
}

// A channel of its own comes before those of the parents. The inner block ends before the parent
// is asked, so this call does not hold the state locks of two namespaces at once.
IMessageChannelPtr TVariableNamespace::GetMessageChannel()
{
  {
    std::lock_guard lock(FStateLock);
    if (FMessageChannel)
      return FMessageChannel;
  }
  const IVariableNameSpacePtr parent = GetParentNamespace();
  return parent ? parent->GetMessageChannel() : nullptr;
}

int TVariableNamespace::GetCount()
{
  std::lock_guard lock(FLock);
  return static_cast<int>(FVariables->Size());
}

TVariableType TVariableNamespace::GetVariableType(const std::string& variableName)
{
  // ResolveVariable takes FLock again on the same thread, so FLock has to be a recursive lock.
  // While it is held the parents' table locks are taken as well, from the inside out. An unknown
  // name gives btVariant and no error.
  std::lock_guard lock(FLock);
  const IVariablePtr variable = ResolveVariable(variableName);
  return variable ? variable->GetVariableType() : TVariableType::btVariant;
}

std::string TVariableNamespace::GetName()
{
  std::lock_guard lock(FStateLock);
  return FName;
}

void TVariableNamespace::SetName(const std::string& value)
{
  {
    std::lock_guard lock(FStateLock);
    FName = value;
  }
  // Counted once the new name is in place. Counted earlier, something built from the old name in
  // between could pass as current.
  TVariableDefinitions::Changed();
}

TVariableScope TVariableNamespace::GetNameSpaceScope()
{
  std::lock_guard lock(FStateLock);
  return FNameSpaceScope;
}

void TVariableNamespace::SetNameSpaceScope(TVariableScope value)
{
  std::lock_guard lock(FStateLock);
  FNameSpaceScope = value;
}

IVariableNameSpacePtr TVariableNamespace::GetParentNamespace()
{
  std::lock_guard lock(FStateLock);
  return FParentNamespace.Data();
}

// Links this namespace under the given one, or unlinks it when given null. Namespaces are told
// apart by their IDs and not by their addresses. A circle has to be refused, because the loops
// that climb from parent to parent would not end in one.
void TVariableNamespace::SetParentNamespace(const IVariableNameSpacePtr& value)
{
  std::lock_guard link(LinkLock());
  if (!value) {
    {
      std::lock_guard lock(FStateLock);
      FParentNamespace.Clear();
      // Goes with the link, since linking puts the parent's channel here. A channel set through
      // SetMessageChannel is dropped too.
      FMessageChannel.reset();
    }
    TVariableDefinitions::Changed();
    return;
  }
  if (value->GetID() == FID)
    throw Exception("Variable Namespace assigned as it's own parent!");
  // With A already under B, linking B under A starts at A's parent, which is B itself, finds this
  // namespace's ID and throws before anything has changed.
  for (IVariableNameSpacePtr outer = value->GetParentNamespace(); outer; outer = outer->GetParentNamespace())
    if (outer->GetID() == FID)
      throw EVariableException("Variable namespace " + GetName() + " cannot be linked under " + value->GetName() +
                               ": it already encloses that namespace");
  // Fetched before the state lock is taken, as the parent may have to ask its own parents. The
  // channel is kept as it is now: one set on the parent later does not replace it. If the parent
  // has none yet, the field stays null and GetMessageChannel goes on asking the chain.
  const IMessageChannelPtr channel = value->GetMessageChannel();
  {
    std::lock_guard lock(FStateLock);
    FParentNamespace = TWeakReference<IVariableNameSpace>(value);
    FMessageChannel = channel;
  }
  TVariableDefinitions::Changed();
}

IVariableNameSpacePtr TVariableNamespace::GetRootVariableNamespace()
{
  IVariableNameSpacePtr root = Self();
  while (IVariableNameSpacePtr parent = root->GetParentNamespace())
    root = std::move(parent);
  return root;
}

void TVariableNamespace::GetVariableGroupNames(Platform::TStringList& AList)
{
  AList.Clear();
  std::lock_guard lock(FLock);
  for (const TVariableTable::TEntry& entry : FVariables->Entries()) {
    const std::string group = entry.Variable->GetGroupName();
    if (!group.empty() && AList.IndexOf(group) < 0)
      AList.Add(group);
  }
}

// Finds the variable that the given one hides, going by name alone. The first namespace from here
// outwards that holds the name counts as the place of the override, and the name is then resolved
// from its parent. With X held here and by the grandparent, the result is the grandparent's X.
// Without a parent nothing can be hidden, and the out argument is null.
bool TVariableNamespace::TryFindOverridden(const IVariablePtr& variable, IVariablePtr& overriddenVariable)
{
  const IVariablePtr subject = variable; // the out argument may be the same reference
  overriddenVariable.reset();
  const IVariableNameSpacePtr parent = GetParentNamespace();
  if (!parent)
    return false;
  if (!ContainsVariable(subject->GetName()))
    return parent->TryFindOverridden(subject, overriddenVariable);
  return parent->TryResolveVariable(subject->GetName(), overriddenVariable);
}

bool TVariableNamespace::TryResolveVariable(const std::string& name, IVariablePtr& value)
{
  value = ResolveVariable(name);
  return value != nullptr;
}

bool TVariableNamespace::TryResolveVariable(const std::string& namespaceName, const std::string& name,
                                            IVariablePtr& value)
{
  value = ResolveVariable(namespaceName, name);
  return value != nullptr;
}

// Searches from the inside out, so a variable held here hides one of the same name in a parent.
// Each table is locked just for its own lookup, and null means that no namespace up to the root
// knows the name.
IVariablePtr TVariableNamespace::ResolveVariable(const std::string& name)
{
  // The name is folded once for every namespace of this class in the chain.
  const std::string key = TableKey(name);
  if (IVariablePtr own = FindByKey(key))
    return own;
  for (IVariableNameSpacePtr parent = GetParentNamespace(); parent;) {
    // A namespace of another class resolves the rest of the chain its own way.
    auto* outer = typeid(*parent) == typeid(TVariableNamespace) ? Of(parent.get()) : nullptr;
    if (!outer)
      return parent->ResolveVariable(name);
    if (IVariablePtr found = outer->FindByKey(key))
      return found;
    parent = outer->GetParentNamespace();
  }
  return nullptr;
}

// The namespace is searched from here outwards and the variable from that namespace outwards, so
// the variable found may belong to a parent of the one named.
IVariablePtr TVariableNamespace::ResolveVariable(const std::string& namespaceName, const std::string& name)
{
  const IVariableNameSpacePtr nameSpace = ResolveNamespace(namespaceName);
  return nameSpace ? nameSpace->ResolveVariable(name) : nullptr;
}

IVariablePtr TVariableNamespace::ResolveVariable(TVariableScope scope, const std::string& name)
{
  const IVariableNameSpacePtr nameSpace = ResolveNamespace(scope);
  return nameSpace ? nameSpace->ResolveVariable(name) : nullptr;
}

IVariableNameSpacePtr TVariableNamespace::ResolveNamespace(const std::string& name)
{
  if (Platform::SameName(GetName(), name))
    return Self();
  const IVariableNameSpacePtr parent = GetParentNamespace();
  return parent ? parent->ResolveNamespace(name) : nullptr;
}

IVariableNameSpacePtr TVariableNamespace::ResolveNamespace(TVariableScope scope)
{
  if (GetNameSpaceScope() == scope)
    return Self();
  const IVariableNameSpacePtr parent = GetParentNamespace();
  return parent ? parent->ResolveNamespace(scope) : nullptr;
}

bool TVariableNamespace::TryResolveNamespace(const std::string& name, IVariableNameSpacePtr& nameSpace)
{
  nameSpace = ResolveNamespace(name);
  return nameSpace != nullptr;
}

IVariablePtr TVariableNamespace::GetVariable(const std::string& name)
{
  return FindByKey(TableKey(name));
}

IVariablePtr TVariableNamespace::FindByKey(const std::string& key)
{
  std::lock_guard lock(FLock);
  return FVariables->Get(key);
}

bool TVariableNamespace::ContainsVariable(const std::string& name)
{
  return GetVariable(name) != nullptr;
}

bool TVariableNamespace::IsVariableDefined(const std::string& name)
{
  return ResolveVariable(name) != nullptr;
}

// Asks just whether a parent knows the name. A caller that also needs to know whether this
// namespace holds it has to ask ContainsVariable.
bool TVariableNamespace::IsVariableOverriding(const std::string& name)
{
  const IVariableNameSpacePtr parent = GetParentNamespace();
  return parent && parent->IsVariableDefined(name);
}

// Walks from rootNS, the inner end, towards this namespace: a holder of the name met on the way
// hides the variable here. Meeting this namespace first, or running out of parents, gives false.
bool TVariableNamespace::IsVariableOverridden(const IVariableNameSpacePtr& rootNS, const std::string& name)
{
  if (!ContainsVariable(name))
    return false;
  if (!rootNS)
    throw Exception("Assertion failure");
  for (IVariableNameSpacePtr nameSpace = rootNS; nameSpace; nameSpace = nameSpace->GetParentNamespace()) {
    if (nameSpace->GetID() == FID)
      return false;
    if (nameSpace->ContainsVariable(name))
      return true;
  }
  return false;
}

void TVariableNamespace::RemoveVariable(const std::string& variableName)
{
  const std::string key = TableKey(variableName);
  {
    std::lock_guard lock(FLock);
    // The returned pointer keeps the variable alive while it is unfiled, because the filing goes
    // by its address. Table, filing and sorted list change under one hold of the lock, so other
    // threads do not find them out of step.
    if (const IVariablePtr removed = FVariables->Remove(key)) {
      FMacroReaders.Remove(removed);
      TableChanged();
    }
  }
  TVariableDefinitions::Changed();
}

Variant TVariableNamespace::GetVariableValue(const std::string& variableName)
{
  // Read without the table lock: a macro's read takes the variable's lock
  // and then resolves through this namespace.
  if (const IVariablePtr variable = ResolveVariable(variableName)) {
    Variant value = variable->GetAsVariant();
    if (!value.IsEmpty() && !value.IsNull())
      return value;
  }
  // An unknown name, an empty value and a null value all come out as an empty string, so a caller
  // that must tell them apart has to resolve the variable itself.
  return Variant(std::string());
}

void TVariableNamespace::SetVariableValue(const std::string& variableName, const Variant& Value)
{
  SetValue(variableName, Value, false);
}

void TVariableNamespace::SetVariableValueMasked(const std::string& variableName, const Variant& Value)
{
  SetValue(variableName, Value, true);
}

// The lookup and the write share one hold of the lock, and the messages go out after it is
// released. An unknown name is ignored without an error. Masking touches just the message: the
// variable receives the real value.
void TVariableNamespace::SetValue(const std::string& variableName, const Variant& Value, bool masked)
{
  IVariablePtr variable;
  {
    std::lock_guard lock(FLock);
    variable = ResolveVariable(variableName);
    if (!variable)
      return;
    variable->SetAsVariant(Value);
  }
  PostSet(variable, variableName, Value, masked);
}

// For a caller that has resolved the variable already. The variable may belong to an outer
// namespace, but the lock taken here is still that of this one.
void TVariableNamespace::SetResolvedVariableValue(const IVariablePtr& variable, const std::string& variableName,
                                                  const Variant& Value)
{
  {
    std::lock_guard lock(FLock);
    variable->SetAsVariant(Value);
  }
  PostSet(variable, variableName, Value, false);
}

// Posts the variable's own change first and those of its dependent macros after it. The message
// carries the value as it was passed in, not as read back from the variable. For a system variable
// the macros are not reported.
void TVariableNamespace::PostSet(const IVariablePtr& variable, const std::string& variableName, const Variant& Value,
                                 bool masked)
{
  const IMessageChannelPtr channel = Listening(GetMessageChannel());
  if (!channel)
    return;
  PostChange(channel, variable, masked || variable->GetIsPassword() ? Variant("*****") : Value, false);
  if (variable->GetVariableScope() != TVariableScope::vtSystem)
    ResetDependantMacros(channel, variableName);
}

void TVariableNamespace::AppendToVariable(const std::string& variableName, const std::string& separator,
                                          const Variant& value)
{
  const IVariablePtr variable = ResolveVariable(variableName);
  if (!variable)
    return;
  // Appends through any namespace of the chain (parallel branches each
  // have their own) are kept whole by the namespace that holds the variable.
  IVariableNameSpacePtr holder = Self();
  // Compares the variable itself and not just its name. The holder comes out null when the
  // variable has left the chain since it was resolved, and this namespace's lock then stands in.
  while (holder && holder->GetVariable(variableName) != variable)
    holder = holder->GetParentNamespace();
  std::string text;
  {
    // A macro is read without the lock (its read locks the variable first,
    // then the namespaces) and takes no value anyway.
    std::optional<TNamespaceLock> lock;
    if (!variable->GetIsMacro())
      lock.emplace(holder ? holder : Self());
    // The guarded read gives a password's current value, not its default.
    text = variable->GetAsString(TVariableAntiRecursion::Create(), true);
    // With "a" held, separator ";" and value "b" the result is "a;b". An empty variable takes just
    // "b", without a leading separator.
    if (!text.empty())
      text += separator;
    text += Platform::VarToStr(value);
    variable->SetAsVariant(Variant(text));
  }
  const IMessageChannelPtr channel = Listening(GetMessageChannel());
  if (!channel)
    return;
  PostChange(channel, variable, variable->GetIsPassword() ? Variant("*****") : Variant(text), false);
  if (variable->GetVariableScope() != TVariableScope::vtSystem)
    ResetDependantMacros(channel, variableName);
}

bool TVariableNamespace::CanConvertToString(const std::string& variableName)
{
  std::lock_guard lock(FLock);
  const IVariablePtr variable = ResolveVariable(variableName);
  return variable && variable->CanConvertToString();
}

IVariableNameSpacePtr TVariableNamespace::ThreadSafeClone()
{
  return DoThreadSafeClone();
}

// Clones each variable, where Copy puts the same variables into the new namespace. Scope and name
// are set first because AddVariable passes them on to the variables it takes in.
IVariableNameSpacePtr TVariableNamespace::DoThreadSafeClone()
{
  const IVariableNameSpacePtr clone = TCoreIoC::Resolve<IVariableNameSpace>();
  clone->SetNameSpaceScope(GetNameSpaceScope());
  clone->SetName(GetName());
  IMessageChannelPtr channel;
  {
    std::lock_guard lock(FStateLock);
    channel = FMessageChannel;
  }
  if (const IVariableNameSpacePtr parent = GetParentNamespace())
    clone->SetParentNamespace(parent);
  // Has to follow SetParentNamespace, which puts the parent's channel into the clone. Setting a
  // null channel is meant to count too: the clone then asks its parent for one, as this namespace
  // does.
  clone->SetMessageChannel(channel);
  for (const IVariablePtr& variable : Variables())
    clone->AddVariable(variable->Clone());
  return clone;
}

// The variables are shared and not cloned, so a value set through one namespace is seen through
// the other as well.
IVariableNameSpacePtr TVariableNamespace::Copy()
{
  const auto copy = std::make_shared<TVariableNamespace>();
  copy->SetName(GetName());
  copy->SetNameSpaceScope(GetNameSpaceScope());
  if (const IVariableNameSpacePtr parent = GetParentNamespace())
    copy->SetParentNamespace(parent);
  {
    // Comes after SetParentNamespace, which would overwrite the channel. The lock guards the
    // fields read here; the copy's own fields need none, as no other thread can reach the copy
    // yet.
    std::lock_guard lock(FStateLock);
    copy->FMessageChannel = FMessageChannel;
    copy->FProject = FProject;
  }
  for (const IVariablePtr& variable : Variables())
    copy->AddVariable(variable);
  return copy;
}

// Lists what can be seen from here: inner namespaces first and each by name, so the list as a
// whole is not sorted. An empty filter takes in all scopes. A namespace outside the filter is
// passed over before its names are taken, so it does not hide variables further out.
TVariableList TVariableNamespace::AllVariables(TVariableScopes scopeFilter)
{
  TVariableList result;
  std::unordered_set<std::string> taken;
  for (IVariableNameSpacePtr nameSpace = Self(); nameSpace; nameSpace = nameSpace->GetParentNamespace()) {
    if (!scopeFilter.IsEmpty() && !scopeFilter.Contains(nameSpace->GetNameSpaceScope()))
      continue;
    for (IVariablePtr& variable : nameSpace->Variables())
      if (taken.insert(TableKey(variable->GetName())).second)
        result.push_back(std::move(variable));
  }
  return result;
}

TVariableList TVariableNamespace::Variables()
{
  std::lock_guard lock(FLock);
  return SortedVariables();
}

// Needs FLock held by the caller, and the reference is good just that long; Variables hands out a
// copy for this reason. The names are sorted again when the table's version or the count of names
// has moved since the last time, otherwise the kept list is returned.
const TVariableList& TVariableNamespace::SortedVariables()
{
  // Read before the names: a rename counted while they are read leaves the
  // list behind its count.
  const std::pair asOf{FVariables->Version(), TVariableDefinitions::NameGeneration()};
  if (FByNameAsOf != asOf) {
    FByName = SortedByName(FVariables->Entries());
    FByNameAsOf = asOf;
  }
  return FByName;
}

// Belongs to every change of the table, under the same lock. Clearing the list lets go of
// variables that have left, without waiting for the next sort. The stamp must go with it, or the
// emptied list could pass as current.
void TVariableNamespace::TableChanged()
{
  FByName.clear();
  FByNameAsOf.reset();
}

TVariableList TVariableNamespace::UnorderedVariables()
{
  TVariableList result;
  std::lock_guard lock(FLock);
  result.reserve(FVariables->Size());
  for (const TVariableTable::TEntry& entry : FVariables->Entries())
    result.push_back(entry.Variable);
  return result;
}

TVariableList TVariableNamespace::Passwords()
{
  TVariableList result;
  std::lock_guard lock(FLock);
  for (const TVariableTable::TEntry& entry : FVariables->Entries())
    if (entry.Variable->GetIsPassword())
      result.push_back(entry.Variable);
  return result;
}

IVariablePtr TVariableNamespace::AddVariable(const std::string& AName, const std::string& AGroupName,
                                             TVariableType AType, const std::string& AFormatString,
                                             const std::string& ADefaultValue, bool makeEnv, bool isMacro,
                                             bool isPersistent, const std::string& XMLID, const std::string& Comment)
{
  // Defined before it joins the table, so the table files it as it is.
  const IVariablePtr variable = TVariableFactory::Create();
  const TVariableScope scope = GetNameSpaceScope();
  variable->SetName(AName);
  variable->SetGroupName(AGroupName);
  variable->SetVariableType(AType);
  variable->SetVariableScope(scope);
  variable->SetFormatString(AFormatString);
  variable->SetDefaultValue(ADefaultValue);
  variable->SetMakeEnv(makeEnv);
  variable->SetIsMacro(isMacro);
  variable->SetIsPersistent(isPersistent);
  if (!XMLID.empty())
    if (const auto serializable = std::dynamic_pointer_cast<ISerializable>(variable))
      serializable->SetObjectID(XMLID);
  variable->SetComment(Comment);
  AddVariable(variable);
  // Set after the variable has joined, when it has its namespace and expander. An environment
  // variable takes the default as plain text, the others take what CreateDefaultValue makes of it
  // for their type.
  variable->SetAsVariant(scope == TVariableScope::vtEnvironment ? Variant(ADefaultValue)
                                                                : CreateDefaultValue(AType, Variant(ADefaultValue)));
  return variable;
}

// Makes the variable one of this namespace before it enters the table, where other threads can
// find it. Scope and namespace name are copied as they are at this moment, so both should be set
// on the namespace beforehand.
void TVariableNamespace::AddVariable(const IVariablePtr& AVariable)
{
  if (!AVariable)
    throw Exception("Assertion failure");
  const IVariableNameSpacePtr self = Self();
  AVariable->SetVariableScope(GetNameSpaceScope());
  AVariable->SetExpander(ExpanderOf(self));
  AVariable->SetVariableNamespace(self);
  AVariable->SetNamespace(GetName());
  AddToTable(AVariable);
}

void TVariableNamespace::AddToTable(const IVariablePtr& variable)
{
  const std::string key = TableKey(variable->GetName());
  {
    std::lock_guard lock(FLock);
    // The old variable is unfiled before the new one is filed. Were both the same object, the
    // other order would leave it in the table without a filing.
    if (const IVariablePtr replaced = FVariables->Put(key, variable))
      FMacroReaders.Remove(replaced);
    FMacroReaders.Add(variable);
    TableChanged();
  }
  TVariableDefinitions::Changed();
}

// Puts a proxy for the variable into the nearest namespace of the given scope and returns the
// variable removed to make room, or null. A variable of that name held here is taken out of the
// namespace that matches its own scope, searched from the target outwards. A missing target or
// owner throws before anything is removed.
IVariablePtr TVariableNamespace::InsertProxyOf(const IVariablePtr& AVariableToProxy, TVariableScope AOverrideScope)
{
  const IVariableNameSpacePtr target = ResolveNamespace(AOverrideScope);
  if (!target)
    throw Exception("Invalid namespace was choosen for overriding proxy variable into.");
  IVariablePtr taken;
  if (const IVariablePtr existing = GetVariable(AVariableToProxy->GetName())) {
    const IVariableNameSpacePtr owner = target->ResolveNamespace(existing->GetVariableScope());
    if (!owner)
      throw Exception("The resolved namespace for inserting variable was not located even though it was defined.");
    // Fetched before the removal, which gives nothing back, so the variable stays alive and can be
    // returned to the caller.
    taken = owner->GetVariable(existing->GetName());
    owner->RemoveVariable(existing->GetName());
  }
  target->AddVariable(std::make_shared<TVariableProxy>(AVariableToProxy));
  return taken;
}

void TVariableNamespace::RemoveProxies()
{
  {
    std::lock_guard lock(FLock);
    // Each proxy is unfiled from inside the test, while the reference to it is still good;
    // RemoveIf takes it out of the table once the test has returned true.
    FVariables->RemoveIf([this](const IVariablePtr& variable) {
      if (!variable->GetIsProxy())
        return false;
      variable->SetExpander(nullptr);
      FMacroReaders.Remove(variable);
      return true;
    });
    TableChanged();
  }
  TVariableDefinitions::Changed();
}

// Adds to the nearest system namespace from here outwards, which need not be this one, and throws
// when there is none. The value is set before the variable joins, so it is complete when other
// threads can first find it.
void TVariableNamespace::AddSystemVariable(const std::string& AName, const std::string& AGroupName, TVariableType AType,
                                           const std::string& ADefaultValue, const std::string& AComment)
{
  const IVariablePtr variable = TVariableFactory::Create();
  variable->SetName(AName);
  variable->SetGroupName(AGroupName);
  variable->SetVariableType(AType);
  variable->SetDefaultValue(ADefaultValue);
  variable->SetComment(AComment);
  variable->SetVariableScope(TVariableScope::vtSystem);
  variable->SetAsVariant(CreateDefaultValue(AType, Variant(ADefaultValue)));
  const IVariableNameSpacePtr target = ResolveNamespace(TVariableScope::vtSystem);
  if (!target)
    throw Exception("Application Variable Namespace not found");
  target->AddVariable(variable);
}

void TVariableNamespace::AddSystemVariable(const std::string& AName, const std::string& ADefaultValue,
                                           const std::string& AComment)
{
  AddSystemVariable(AName, "", TVariableType::btVariant, ADefaultValue, AComment);
}

// Lets a caller keep the table to itself over several calls, which may lock it again on the same
// thread. It takes one Unlock for each Lock, from the thread that locked.
void TVariableNamespace::Lock()
{
  FLock.lock();
}

void TVariableNamespace::Unlock()
{
  FLock.unlock();
}

void TVariableNamespace::Clear()
{
  // Declared outside the locked block, so the table's references to the variables are let go after
  // the lock is released and no destructor runs under it, unless the caller holds the lock as
  // Assign does.
  std::vector<TVariableTable::TEntry> released;
  {
    std::lock_guard lock(FLock);
    released = FVariables->TakeAll();
    FMacroReaders.Restart();
    TableChanged();
  }
  TVariableDefinitions::Changed();
}

void TVariableNamespace::ResetVariables(const TVariableExpanderFunc& expandExpressionFunc,
                                        const IVariableAntiRecursionPtr& antiRecursion, bool raiseExceptions,
                                        TVariableScopes scopeFilter, bool thisNameSpaceOnly)
{
  Reset(expandExpressionFunc, antiRecursion, raiseExceptions, scopeFilter, thisNameSpaceOnly, false);
}

void TVariableNamespace::ResetNonProxyVariables(const TVariableExpanderFunc& expandExpressionFunc,
                                                const IVariableAntiRecursionPtr& antiRecursion, bool raiseExceptions,
                                                TVariableScopes scopeFilter, bool thisNameSpaceOnly)
{
  Reset(expandExpressionFunc, antiRecursion, raiseExceptions, scopeFilter, thisNameSpaceOnly, true);
}

// Works from the outermost namespace inwards, so that a default here that reads a parent's
// variable finds it already reset. The parents are reset with their own parents included.
void TVariableNamespace::Reset(const TVariableExpanderFunc& expandExpressionFunc,
                               const IVariableAntiRecursionPtr& antiRecursion, bool raiseExceptions,
                               TVariableScopes scopeFilter, bool thisNameSpaceOnly, bool skipProxies)
{
  // The parents' resets and the reports of the values share the pass.
  const TMacroResetPass pass;
  if (!thisNameSpaceOnly) {
    if (const IVariableNameSpacePtr parent = GetParentNamespace()) {
      if (skipProxies)
        parent->ResetNonProxyVariables(expandExpressionFunc, antiRecursion, raiseExceptions, scopeFilter, false);
      else
        parent->ResetVariables(expandExpressionFunc, antiRecursion, raiseExceptions, scopeFilter, false);
    }
  }
  // The filter names the scopes to leave out, the reverse of its meaning in AllVariables, and the
  // system scope is added to it. A namespace left out this way has still had its parents reset
  // above.
  const TVariableScopes excluded = scopeFilter | TVariableScopes{TVariableScope::vtSystem};
  if (excluded.Contains(GetNameSpaceScope()))
    return;

  // The variables are collected under the table lock and reset after it is
  // released: a reset (like a macro's read) expands through this namespace
  // and the namespaces that hold what it reads.
  TVariableList toReset;
  {
    std::lock_guard lock(FLock);
    const TVariableList& sorted = SortedVariables();
    toReset.reserve(sorted.size());
    for (const IVariablePtr& variable : sorted)
      if (!excluded.Contains(variable->GetVariableScope()) && !(skipProxies && variable->GetIsProxy()))
        toReset.push_back(variable);
  }
  // Throws when the defaults form a circle, before a variable of this namespace has been touched;
  // the parents have been reset by then.
  toReset = ResetOrder(std::move(toReset));

  std::size_t resetCount = 0;
  // Posts after the loop, so a value that depends on several variables is shown once all of them
  // are reset. If the third of five resets throws, the two before it are still reported and the
  // exception then goes on to the caller.
  const auto report = [&] {
    if (const IMessageChannelPtr channel = Listening(GetMessageChannel()))
      for (std::size_t index = 0; index < resetCount; ++index)
        PostChange(channel, toReset[index], ShownValue(toReset[index], "****"), true);
  };
  try {
    for (const IVariablePtr& variable : toReset) {
      variable->Reset(expandExpressionFunc, antiRecursion, raiseExceptions);
      ++resetCount;
    }
  } catch (...) {
    report();
    throw;
  }
  report();
}

// Puts each variable behind those its default refers to and otherwise keeps the given order. For A
// = "%C%", B and C without references, A is begun first but waits for C, and the result is C, A,
// B.
TVariableList TVariableNamespace::ResetOrder(TVariableList variables)
{
  // Listed when the first default that may refer to a variable is met:
  // most defaults refer to none.
  std::unordered_map<std::string, std::size_t> indexOf;
  std::vector<std::vector<std::size_t>> dependencies;
  const auto listIndexes = [&] {
    // An empty index means that nothing has been listed yet, which the test after the loop relies
    // on too. All variables are listed at once, so a default can refer to one that comes later in
    // the list.
    if (!indexOf.empty())
      return;
    dependencies.resize(variables.size());
    indexOf.reserve(variables.size());
    for (std::size_t i = 0; i < variables.size(); ++i)
      indexOf.emplace(TableKey(variables[i]->GetName()), i);
  };

  for (std::size_t i = 0; i < variables.size(); ++i) {
    const IVariablePtr& variable = variables[i];
    if (variable->GetIsPassword())
      continue; // a password keeps its default as written
    const std::string defaultValue = variable->GetDefaultValue();
    std::string text = defaultValue;
    // Works on a copy, since ReferencedKeys below is given the default as written. An unclosed
    // "$(" throws here, before the reset of this namespace begins.
    FixDollarReferences(text, true);
    if (text.find('%') == std::string::npos)
      continue;
    listIndexes();
    // Every variable the default may read, through a member ("$(S.ToUpper)")
    // or a namespace ("%Project.S%") too, as the macros a change reports.
    for (const std::string& key : ReferencedKeys(defaultValue)) {
      const auto found = indexOf.find(key);
      // A name that is not in the list, such as a parent's variable, does not bear on the order. A
      // default that names its own variable, as in PATH = "%PATH%;x", is not counted as a circle.
      if (found != indexOf.end() && found->second != i)
        dependencies[i].push_back(found->second);
    }
  }

  if (indexOf.empty())
    return variables; // no default refers to a variable: the order stands

  // Depth-first, dependencies before dependants; meeting a variable that is
  // still being placed means the defaults refer to each other in a circle.
  enum class TMark : std::uint8_t { Unplaced, Placing, Placed };
  std::vector<TMark> marks(variables.size(), TMark::Unplaced);
  TVariableList order;
  order.reserve(variables.size());
  // A stack of its own in place of recursion, so a long chain of references cannot exhaust the
  // thread's call stack. The second number tells where to go on in a variable's dependencies once
  // the one above it is placed.
  std::vector<std::pair<std::size_t, std::size_t>> stack; // variable, next dependency
  for (std::size_t start = 0; start < variables.size(); ++start) {
    if (marks[start] != TMark::Unplaced)
      continue;
    stack.assign(1, {start, 0});
    marks[start] = TMark::Placing;
    while (!stack.empty()) {
      // Both names refer into the stack, and emplace_back may move its storage. That is why next
      // is advanced and the dependency copied out before the push, and why the loop fetches them
      // anew after it.
      auto& [current, next] = stack.back();
      if (next < dependencies[current].size()) {
        const std::size_t dependency = dependencies[current][next++];
        // With A = "%B%" and B = "%A%", A and then B are marked as being placed; B's dependency A
        // still has that mark, so the circle is found.
        if (marks[dependency] == TMark::Placing)
          throw EZBVariableRecursionException(InfiniteLoopText);
        if (marks[dependency] == TMark::Unplaced) {
          marks[dependency] = TMark::Placing;
          stack.emplace_back(dependency, 0);
        }
        continue;
      }
      marks[current] = TMark::Placed;
      order.push_back(variables[current]);
      stack.pop_back();
    }
  }
  return order;
}

// Its own project comes first. The state lock is released before the parents are asked, as in
// GetMessageChannel.
IInterfacePtr TVariableNamespace::GetProject()
{
  {
    std::lock_guard lock(FStateLock);
    if (std::shared_ptr<IVariableProject> project = FProject.Data())
      return project;
  }
  const IVariableNameSpacePtr parent = GetParentNamespace();
  return parent ? parent->GetProject() : nullptr;
}

void TVariableNamespace::SetProject(const IInterfacePtr& project)
{
  // A null project and an object that is no IVariableProject both come out of the cast as null,
  // and so end in the same error.
  const auto variableProject = std::dynamic_pointer_cast<IVariableProject>(project);
  if (!variableProject)
    RaiseWeakReferenceNil("IZBProject");
  std::lock_guard lock(FStateLock);
  FProject = TWeakReference<IVariableProject>(variableProject);
}

// Takes over name, scope, channel and variables, the latter shared and not cloned; parent and
// project stay as they are. The channel is the one the other namespace uses, even if it comes from
// a parent of that one.
void TVariableNamespace::Assign(const IVariableNameSpacePtr& value)
{
  SetName(value->GetName());
  SetNameSpaceScope(value->GetNameSpaceScope());
  const IMessageChannelPtr channel = value->GetMessageChannel();
  {
    std::lock_guard lock(FStateLock);
    FMessageChannel = channel;
  }
  // Fetched before this table is locked, so the two table locks are not held together for the
  // read, and before Clear, so assigning a namespace to itself does not lose its variables.
  const TVariableList variables = value->Variables();
  // Held until the last variable is added, so other threads do not see the table empty or half
  // filled. Clear and AddVariable lock it again on this thread.
  std::lock_guard lock(FLock);
  Clear();
  for (const IVariablePtr& variable : variables)
    AddVariable(variable);
}

} // namespace Kavlo
