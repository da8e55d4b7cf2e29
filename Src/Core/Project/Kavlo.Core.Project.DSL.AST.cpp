/*
 * Wraps a project as a syntax-tree node that reports itself as a root of type atProject.
 */
#include "Core/Project/Kavlo.Core.Project.DSL.AST.h"

namespace Kavlo {

TProjectASTNode::TProjectASTNode(IZBProjectPtr project) : FProject(std::move(project)) {}

TDSLASTNodeType TProjectASTNode::GetNodeType()
{
  return TDSLASTNodeType::atProject;
}

bool TProjectASTNode::GetIsRoot()
{
  return true;
}

IZBProjectPtr TProjectASTNode::GetProject()
{
  return FProject;
}

} // namespace Kavlo
