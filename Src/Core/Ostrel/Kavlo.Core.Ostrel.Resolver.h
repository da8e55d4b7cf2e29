#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Interfaces.h"

#include <memory>
#include <vector>

namespace Kavlo {

struct TPlainReading;

// What a plain reference (see TPlainReference) stands for: a variable, or a
// function member of the value read from it (Member set).
struct TPlainTarget
{
  IVariablePtr Variable;
  IDescriptorPtr Member;
};

// Tells the parser what each name of a reference is: a root object, a
// member of what the reference named before, a variable namespace or a
// variable. Within one reference it remembers the namespace named last and
// the descriptor resolved last.
class TOstrelResolver : public TWeakReferencedObject, public IObjectTypeResolver
{
public:
  TOstrelResolver(IVariableNameSpacePtr variableNameSpace, IRootDescriptorPtr rootDescriptor, bool maskPasswords);

  // The lookup the hint asks for, then a member of the previous descriptor,
  // a root object, a namespace (hint VariableNamespace) and a variable (hint
  // VariableName), each unless the hint already asked for it.
  // Resolves from now on in the namespace and root given, as if made anew.
  void Bind(IVariableNameSpacePtr variableNameSpace, IRootDescriptorPtr rootDescriptor, bool maskPasswords);
  bool Resolve(const std::string& value, const std::string& unused, const IVariableAntiRecursionPtr& antiRecursion,
               TOstrelASTNodeType& hint, IDescriptorPtr& descriptor) override;
  void Reset() override;
  void SetVariableNameSpace(const IVariableNameSpacePtr& nameSpace) override;
  void PushState() override;
  // Does nothing on an empty stack.
  void PopState() override;

  // The targets of a plain reading's references, one for each (empty for an
  // escape), resolved as Resolve answers the parser's calls for them; false
  // when any stands for something else or is a macro, the parser then
  // reading the text. Each thread remembers the variables the names of a
  // reading resolved to in a namespace chain; while TVariableDefinitions
  // counts no change they are taken again, without the reads of their values
  // that go unused.
  bool ResolvePlainReferences(const std::shared_ptr<const TPlainReading>& reading,
                              const IVariableAntiRecursionPtr& antiRecursion, std::vector<TPlainTarget>& targets);

private:
  // The parser's calls for each reference.
  bool ResolvePlainByName(const TPlainReading& reading, const IVariableAntiRecursionPtr& antiRecursion,
                          std::vector<TPlainTarget>& targets);
  // The variables remembered for each reference, where they still stand;
  // no value is read.
  bool TakeRemembered(const TPlainReading& reading, const std::vector<std::weak_ptr<IVariable>>& variables,
                      std::vector<TPlainTarget>& targets);
  // The member of each reference that has one, on the value of its variable
  // read now.
  bool ResolveMembers(const TPlainReading& reading, const IVariableAntiRecursionPtr& antiRecursion,
                      std::vector<TPlainTarget>& targets);
  // Whether the resolution may be remembered: every namespace of the chain
  // counts its changes, and the values of plain references read without
  // effect.
  bool MayRemember(const TPlainReading& reading, const std::vector<TPlainTarget>& targets);

  struct TStackItem
  {
    IVariableNameSpacePtr ResolvedNamespace;
    IDescriptorPtr PreviousDescriptor;
  };

  bool TryObjectName(const std::string& name, TOstrelASTNodeType& hint, IDescriptorPtr& descriptor);
  bool TryMember(const std::string& name, TOstrelASTNodeType& hint, IDescriptorPtr& descriptor);
  bool TryVariable(const std::string& name, const IVariableAntiRecursionPtr& antiRecursion, IDescriptorPtr& descriptor);
  bool TryNamespace(const std::string& name, const IVariableAntiRecursionPtr& antiRecursion,
                    IDescriptorPtr& descriptor);

  IVariableNameSpacePtr FVariableNameSpace;
  IRootDescriptorPtr FRootDescriptor;
  IVariableNameSpacePtr FResolvedNamespace;
  IDescriptorPtr FPreviousDescriptor;
  std::vector<TStackItem> FStack;
  bool FMaskPasswords;
};

} // namespace Kavlo
