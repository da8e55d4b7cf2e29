#pragma once

#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/Parsing/Kavlo.Core.Parsing.ASTNode.h"
#include "Core/Project/Kavlo.Core.Project.DSL.Types.h"

namespace Kavlo {

// The one syntax-tree node of a text project: the project read and where it
// stands in the text.
class IProjectASTNode : public virtual IASTNode<TDSLASTNodeType>
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{75942FCB-DA52-447F-8306-8DEAD8EF53D5}");

  virtual IZBProjectPtr GetProject() = 0;
};

using IProjectASTNodePtr = std::shared_ptr<IProjectASTNode>;

class TProjectASTNode final : public TASTNodeBase<TDSLASTNodeType>, public IProjectASTNode
{
public:
  explicit TProjectASTNode(IZBProjectPtr project);

  TDSLASTNodeType GetNodeType() override;
  bool GetIsRoot() override;
  IZBProjectPtr GetProject() override;

private:
  IZBProjectPtr FProject;
};

} // namespace Kavlo
