#include "Core/Ostrel/Kavlo.Core.Ostrel.AST.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"

#include <array>

namespace Kavlo {

using enum TOstrelASTNodeType;

std::string OstrelNodeTypeName(TOstrelASTNodeType nodeType)
{
  static constexpr std::array<const char*, 16> names = {
    "Source",          "ObjectExpression",  "ObjectName",         "ObjectProperty",   "CollectionExpression",
    "CollectionIndex", "VariableNamespace", "VariableExpression", "VariableName",     "FunctionExpression",
    "Parameter",       "Literal",           "SingleQuotedText",   "DoubleQuotedText", "Escaped",
    "Unknown"};
  const auto index = static_cast<std::size_t>(nodeType);
  return index < names.size() ? names[index] : std::string();
}

bool TOstrelASTNodeBase::GetIsInvalid()
{
  return FIsInvalid;
}

void TOstrelASTNodeBase::SetIsInvalid(bool value)
{
  FIsInvalid = value;
}

bool TOstrelASTNodeBase::GetHasChildren()
{
  return GetChildNodeCount() > 0;
}

std::string TOstrelASTNodeBase::ToString()
{
  return OstrelNodeTypeName(GetNodeType());
}

TOstrelASTNodeType TSourceASTNode::GetNodeType()
{
  return Source;
}

void TSourceASTNode::ChildAdded(const IOstrelNodePtr& node)
{
  if (!node->IsType(VariableExpression) && !node->IsType(ObjectExpression) && !node->IsType(Escaped))
    throw Platform::EArgumentException("Only variable, object, or escapes can be added to the source node.");
}

TLiteralNode::TLiteralNode(std::string stringLiteral) : FStringLiteral(std::move(stringLiteral)) {}

TOstrelASTNodeType TLiteralNode::GetNodeType()
{
  return Literal;
}

std::string TLiteralNode::GetStringLiteral()
{
  return FStringLiteral;
}

namespace {

std::string WithoutChar(std::string text, char ch)
{
  std::erase(text, ch);
  return text;
}

} // namespace

TQuotedTextNode::TQuotedTextNode(const std::string& quotedString, char quoteChar)
  : TLiteralNode(WithoutChar(quotedString, quoteChar)), FQuotedString(quotedString), FQuoteChar(quoteChar)
{}

std::string TQuotedTextNode::GetQuotedStringLiteral() const
{
  return FQuotedString;
}

char TQuotedTextNode::GetQuoteChar() const
{
  return FQuoteChar;
}

TEscapedNode::TEscapedNode(std::string unEscapedValue) : FUnEscapedValue(std::move(unEscapedValue)) {}

TOstrelASTNodeType TEscapedNode::GetNodeType()
{
  return Escaped;
}

std::string TEscapedNode::GetUnEscapedValue()
{
  return FUnEscapedValue;
}

void TEscapedNode::SetUnEscapedValue(const std::string& value)
{
  FUnEscapedValue = value;
}

TNameNode::TNameNode(std::string name) : FName(std::move(name)) {}

TOstrelASTNodeType TNameNode::GetNodeType()
{
  return ObjectName;
}

std::string TNameNode::GetName()
{
  return FName;
}

void TNameNode::SetName(const std::string& value)
{
  FName = value;
}

bool TNameNode::GetNameIsValid()
{
  return false;
}

TOstrelASTNodeType TNamespaceNode::GetNodeType()
{
  return VariableNamespace;
}

TOstrelASTNodeType TVariableNameNode::GetNodeType()
{
  return VariableName;
}

TOstrelASTNodeType TObjectNameNode::GetNodeType()
{
  return ObjectName;
}

TOstrelASTNodeType TObjectPropertyNode::GetNodeType()
{
  return ObjectProperty;
}

TOstrelASTNodeType TVariableExpressionNode::GetNodeType()
{
  return VariableExpression;
}

std::string TVariableExpressionNode::GetVariableName()
{
  return FVariable ? FVariable->GetName() : std::string();
}

std::shared_ptr<IASTVariableNameNode> TVariableExpressionNode::GetNameNode()
{
  return FNameNode;
}

IVariablePtr TVariableExpressionNode::GetVariable()
{
  return FVariable;
}

void TVariableExpressionNode::SetVariable(const IVariablePtr& value)
{
  FVariable = value;
}

bool TVariableExpressionNode::GetExpandExpression()
{
  return FExpandExpression;
}

void TVariableExpressionNode::SetExpandExpression(bool value)
{
  FExpandExpression = value;
}

std::string TVariableExpressionNode::GetDisplayText()
{
  std::string scope;
  if (FVariable) {
    const auto index = static_cast<std::size_t>(FVariable->GetVariableScope());
    scope = EnumMetaOf<TVariableScope>().ValueNames.at(index).substr(2); // without "vt"
  }
  return "Variable : " + (FNameNode ? FNameNode->GetName() : std::string()) + " Scope    : " + scope;
}

std::string TVariableExpressionNode::ToString()
{
  return TOstrelASTNodeBase::ToString() + " \"" + GetVariableName() + "\"";
}

void TVariableExpressionNode::ChildAdded(const IOstrelNodePtr& node)
{
  if (!node->IsType(VariableName))
    return;
  if (auto nameNode = FastCast<IASTVariableNameNode, TVariableNameNode>(node))
    FNameNode = std::move(nameNode);
}

TOstrelASTNodeType TObjectExpressionNode::GetNodeType()
{
  return ObjectExpression;
}

std::shared_ptr<IASTObjectNameNode> TObjectExpressionNode::GetNameNode()
{
  return FNameNode;
}

std::string TObjectExpressionNode::GetName()
{
  return FNameNode ? FNameNode->GetName() : std::string();
}

void TObjectExpressionNode::ChildAdded(const IOstrelNodePtr& node)
{
  if (!node->IsType(ObjectName))
    return;
  if (auto nameNode = FastCast<IASTObjectNameNode, TObjectNameNode>(node))
    FNameNode = std::move(nameNode);
}

TFunctionExpressionNode::TFunctionExpressionNode(std::string name) : FName(std::move(name)) {}

TOstrelASTNodeType TFunctionExpressionNode::GetNodeType()
{
  return FunctionExpression;
}

std::string TFunctionExpressionNode::GetName()
{
  return FName;
}

void TFunctionExpressionNode::SetName(const std::string& value)
{
  FName = value;
}

TOstrelASTNodeType TParameterNode::GetNodeType()
{
  return Parameter;
}

} // namespace Kavlo
