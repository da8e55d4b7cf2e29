#include "VBScript/Kavlo.VBScript.Syntax.h"

namespace Kavlo::VBScript {

namespace {

bool HasOperands(const TExpr& expr)
{
  return expr.Left || expr.Right || !expr.Args.empty();
}

// Moves the operands that have operands of their own to pending; the others
// go with their owner.
void TakeDeepOperands(TExpr& expr, std::vector<TExprPtr>& pending)
{
  auto take = [&](TExprPtr& operand) {
    if (operand && HasOperands(*operand))
      pending.push_back(std::move(operand));
  };
  take(expr.Left);
  take(expr.Right);
  for (TExprPtr& arg : expr.Args)
    take(arg);
}

bool HasBlocks(const TStmt& stmt)
{
  return !stmt.Body.empty() || !stmt.Else.empty() || !stmt.Branches.empty() || !stmt.Cases.empty();
}

// Moves the statements of the blocks that hold blocks of their own to pending.
void TakeNestedBlocks(TStmt& stmt, std::vector<TStmtPtr>& pending)
{
  auto take = [&](TStmtList& body) {
    for (TStmtPtr& inner : body)
      if (inner && HasBlocks(*inner))
        pending.push_back(std::move(inner));
  };
  take(stmt.Body);
  take(stmt.Else);
  for (TIfBranch& branch : stmt.Branches)
    take(branch.Body);
  for (TCase& item : stmt.Cases)
    take(item.Body);
}

// Destroys what take leaves in pending one node at a time.
template <class TNode, class TTake>
void DestroyIteratively(TNode& root, TTake take)
{
  std::vector<std::unique_ptr<TNode>> pending;
  take(root, pending);
  while (!pending.empty()) {
    std::unique_ptr<TNode> node = std::move(pending.back());
    pending.pop_back();
    take(*node, pending);
  }
}

} // namespace

TExpr::~TExpr()
{
  if (HasOperands(*this))
    DestroyIteratively(*this, TakeDeepOperands);
}

TStmt::~TStmt()
{
  if (HasBlocks(*this))
    DestroyIteratively(*this, TakeNestedBlocks);
}

} // namespace Kavlo::VBScript
