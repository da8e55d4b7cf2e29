#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Ostrel/Kavlo.Ostrel.Interfaces.h"

#include <vector>

namespace Kavlo {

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
  bool Resolve(const std::string& value, const std::string& unused, const IVariableAntiRecursionPtr& antiRecursion,
               TOstrelASTNodeType& hint, IDescriptorPtr& descriptor) override;
  void Reset() override;
  void SetVariableNameSpace(const IVariableNameSpacePtr& nameSpace) override;
  void PushState() override;
  // Does nothing on an empty stack.
  void PopState() override;

private:
  struct TStackItem
  {
    IVariableNameSpacePtr ResolvedNamespace;
    IDescriptorPtr PreviousDescriptor;
  };

  bool TryObjectName(const std::string& name, TOstrelASTNodeType& hint, IDescriptorPtr& descriptor);
  bool TryMember(const std::string& name, TOstrelASTNodeType& hint, IDescriptorPtr& descriptor);
  bool TryVariable(const std::string& name, const IVariableAntiRecursionPtr& antiRecursion,
                   IDescriptorPtr& descriptor);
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
