#pragma once

#include "Core/Variables/Kavlo.Core.Variables.Interfaces.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

// The shared vocabulary of the reference language: descriptors (what a
// reference evaluates to), the node types of its syntax tree, the resolver
// the parser asks about every name, and the expression engine.
namespace Kavlo {

// The object as its interface I, where T is the class the engine makes
// for I: an object of exactly that class is converted without walking the
// class hierarchy (which a dynamic cast over these deep hierarchies does at
// a high price), any other through a dynamic cast.
template <class I, class T, class U>
I* FastCast(U* object)
{
  if (object && typeid(*object) == typeid(T))
    return static_cast<T*>(dynamic_cast<void*>(object));
  return dynamic_cast<I*>(object);
}

// The same, sharing the object's ownership; empty when it is no I.
template <class I, class T, class U>
std::shared_ptr<I> FastCast(const std::shared_ptr<U>& object)
{
  I* const result = FastCast<I, T>(object.get());
  return result ? std::shared_ptr<I>(object, result) : nullptr;
}

class IDescriptor;
using IDescriptorPtr = std::shared_ptr<IDescriptor>;
using TDescriptorValue = Platform::Variant;

// A typed value or an object of the project inside an expression. Member
// names compare without regard to case.
class KAVLO_API IDescriptor : public virtual IInterface
{
public:
  virtual std::string GetDescription() = 0;
  virtual std::string GetObjectTypeName() = 0;
  virtual std::string GetReturnTypeName() = 0;
  virtual std::vector<std::string> GetMemberNames() = 0;
  virtual bool HasMember(const std::string& name) = 0;
  virtual TDescriptorValue GetValue() = 0;
  virtual std::string ToString() = 0;
  virtual bool TryGetMember(const std::string& name, IDescriptorPtr& descriptor) = 0;
};

// A member computed from arguments; its value is computed when asked for.
class KAVLO_API IFunctionDescriptor : public virtual IDescriptor
{
public:
  virtual void SetParameters(const std::vector<std::string>& parameters) = 0;
};

// A descriptor whose members are registered by name.
class KAVLO_API IDynamicDescriptor : public virtual IDescriptor
{
public:
  virtual void RegisterMember(const std::string& name, const IDescriptorPtr& descriptor) = 0;
};

// A named member that the root merges by name with others of that name.
class KAVLO_API IHierarchicalDescriptor : public virtual IDescriptor
{
public:
  virtual std::string GetName() = 0;
  virtual void SetName(const std::string& value) = 0;
};

using IHierarchicalDescriptorPtr = std::shared_ptr<IHierarchicalDescriptor>;

// The root objects of an expression.
class KAVLO_API IRootDescriptor : public virtual IDynamicDescriptor
{
public:
  virtual void AddInHierarchy(const IHierarchicalDescriptorPtr& descriptor) = 0;
};

using IRootDescriptorPtr = std::shared_ptr<IRootDescriptor>;

// The project as a root object.
class KAVLO_API IProjectDescriptor : public virtual IDescriptor
{
public:
  virtual IInterfacePtr GetProject() = 0;
};

// A variable namespace named in a reference (%Project.NAME%).
class KAVLO_API IVariableNameSpaceDescriptor : public virtual IDescriptor
{
public:
  virtual IVariableNameSpacePtr VariableNamespace() = 0;
};

// A property set of the project as a root object.
class KAVLO_API IPropertySetDescriptor : public virtual IDescriptor
{
public:
  virtual IInterfacePtr PropertySet() = 0;
};

// A variable and the value read from it when the descriptor was made.
class KAVLO_API IVariableDescriptor : public virtual IDescriptor
{
public:
  virtual IVariablePtr Variable() = 0;
  // Makes the engine read the variable's default value.
  virtual bool GetUseDefault() = 0;
  virtual void SetUseDefault(bool value) = 0;
};

using IVariableDescriptorPtr = std::shared_ptr<IVariableDescriptor>;

// The node types of the syntax tree; the parser and the resolver also use
// them as hints of what a name is.
enum class TOstrelASTNodeType : std::uint8_t {
  Source,
  ObjectExpression,
  ObjectName,
  ObjectProperty,
  CollectionExpression,
  CollectionIndex,
  VariableNamespace,
  VariableExpression,
  VariableName,
  FunctionExpression,
  Parameter,
  Literal,
  SingleQuotedText,
  DoubleQuotedText,
  Escaped,
  Unknown,
};

// What a designer shows of the language; declared for hosts, the engine
// uses none of them.

// The kind of object a reference names.
enum class TOstrelObjectType : std::uint8_t {
  ActionListParam,
  PropertySet,
  FileSet,
  Collection,
  VariableReference,
  Invalid,
};

// Where a variable reference is looked up. No namespace answers to User.
enum class TVariableReferenceScope : std::uint8_t { Local, Project, User, Application, Environment };

// One member of an object as a designer lists it.
struct TMemberInfo
{
  std::string Name;
  std::string ObjectType;
  std::string TypeName;
  std::string Description;
  std::string DefaultValue;
};

// One completion a designer offers while a reference is typed; hosts
// implement it.
class KAVLO_API ISuggestion : public virtual IInterface
{
public:
  virtual std::string GetSuggestionType() = 0;
  virtual std::string GetValue() = 0;
};

// Tells the parser what a name is. The answer may change hint and remembers
// what it found, so the next name of the reference is looked up as its
// member or inside the namespace it named.
class KAVLO_API IObjectTypeResolver : public virtual IInterface
{
public:
  virtual bool Resolve(const std::string& value, const std::string& unused,
                       const IVariableAntiRecursionPtr& antiRecursion, TOstrelASTNodeType& hint,
                       IDescriptorPtr& descriptor) = 0;
  virtual void Reset() = 0;
  virtual void SetVariableNameSpace(const IVariableNameSpacePtr& nameSpace) = 0;
  virtual void PushState() = 0;
  virtual void PopState() = 0;
};

using IObjectTypeResolverPtr = std::shared_ptr<IObjectTypeResolver>;

// Expands a text into a descriptor: the text between references as it is,
// each reference's value, joined into a text unless the text is one
// reference, which keeps its type. A text variable's value is expanded
// again (not for a reference written with "!"). The guard (antiRecursion)
// is the caller's expansion in progress; nullptr takes the engine's own.
// Used by one thread at a time.
class KAVLO_API IExpressionEngine : public virtual IInterface
{
public:
  // False with the error message when the text did not parse (the parse
  // errors joined by "|"; descriptor then holds what could be parsed) or
  // its evaluation raised (a variable referring to itself, a member given
  // wrong arguments...; descriptor then nullptr). Never raises for them.
  virtual bool TryExpand(const std::string& text, const IVariableAntiRecursionPtr& antiRecursion,
                         IDescriptorPtr& descriptor, std::string& errorMessage) = 0;
  // The same with every text variable's default value.
  virtual bool TryExpandDefaults(const std::string& text, const IVariableAntiRecursionPtr& antiRecursion,
                                 IDescriptorPtr& descriptor, std::string& errorMessage) = 0;
  // With throwIfNotParsable a failure raises EInvalidExpressionException
  // with the error message of TryExpand; without, the result is what
  // TryExpand gives.
  virtual IDescriptorPtr ExpandExpression(const std::string& text, const IVariableAntiRecursionPtr& antiRecursion,
                                          bool throwIfNotParsable) = 0;
  // The same with every text variable's default value.
  virtual IDescriptorPtr ExpandExpressionDefaults(const std::string& text,
                                                  const IVariableAntiRecursionPtr& antiRecursion,
                                                  bool throwIfNotParsable) = 0;
  // The namespace references are resolved in (and its outer ones).
  virtual IVariableNameSpacePtr GetVariableNameSpace() = 0;
  virtual void SetVariableNameSpace(const IVariableNameSpacePtr& nameSpace) = 0;
  // Expands on a fresh parser that reads every kind of reference, until
  // PopState brings the previous one back (PopState does nothing without
  // a PushState before it).
  virtual void PushState() = 0;
  virtual void PopState() = 0;
  // The value of the variable as a reference to it gives it: a text
  // expanded under the guard, any other type as itself. Asked again for a
  // variable whose value this engine is reading this way (by a host
  // variable built on the one it hides), it gives the variable that one
  // overrides in an outer namespace of GetVariableNameSpace, or an empty
  // text when none does. Raises Exception "ExpandVariable needs a
  // variable" for nullptr, and Exception with the error message when the
  // value does not expand ("Recursive Variable reference found : " and
  // the name for a value that refers back to the variable, the parse
  // errors of a value that does not parse).
  virtual IDescriptorPtr ExpandVariable(const IVariablePtr& variable,
                                        const IVariableAntiRecursionPtr& antiRecursion) = 0;
};

using IExpressionEnginePtr = std::shared_ptr<IExpressionEngine>;

// Which kinds of reference an engine leaves as plain text: $(...) or
// %...%.
class KAVLO_API IExpressionEngineOptions : public virtual IInterface
{
public:
  virtual bool GetIgnoreDollarExpressions() = 0;
  virtual void SetIgnoreDollarExpressions(bool value) = 0;
  virtual bool GetIgnorePercentExpressions() = 0;
  virtual void SetIgnorePercentExpressions(bool value) = 0;
};

using IExpressionEngineOptionsPtr = std::shared_ptr<IExpressionEngineOptions>;

// A text could not be expanded; the message says why.
class KAVLO_API EInvalidExpressionException : public Exception
{
public:
  using Exception::Exception;
};

} // namespace Kavlo
