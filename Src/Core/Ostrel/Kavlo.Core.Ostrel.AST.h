#pragma once

#include "Core/Ostrel/Kavlo.Core.Ostrel.Interfaces.h"
#include "Core/Parsing/Kavlo.Core.Parsing.ASTNode.h"

namespace Kavlo {

using IOstrelNodePtr = IASTNodePtr<TOstrelASTNodeType>;

// A node of the reference language's syntax tree.
class IASTOstrelNode : public virtual IASTNode<TOstrelASTNodeType>
{
public:
  // A reference that could not be read; its text is kept as written.
  virtual bool GetIsInvalid() = 0;
  virtual void SetIsInvalid(bool value) = 0;
  virtual bool GetHasChildren() = 0;
};

class IASTSourceNode : public virtual IASTOstrelNode
{};

class IASTLiteralNode : public virtual IASTOstrelNode
{
public:
  virtual std::string GetStringLiteral() = 0;
};

class IASTEscapedNode : public virtual IASTOstrelNode
{
public:
  virtual std::string GetUnEscapedValue() = 0;
  virtual void SetUnEscapedValue(const std::string& value) = 0;
};

class IASTNameNode : public virtual IASTOstrelNode
{
public:
  virtual std::string GetName() = 0;
  virtual void SetName(const std::string& value) = 0;
  virtual bool GetNameIsValid() = 0;
};

class IASTVariableNamespaceNode : public virtual IASTNameNode
{};

class IASTVariableNameNode : public virtual IASTNameNode
{};

class IASTObjectNameNode : public virtual IASTNameNode
{
public:
  virtual IDescriptorPtr GetDescriptor() = 0;
  virtual void SetDescriptor(const IDescriptorPtr& value) = 0;
};

class IASTObjectPropertyNode : public virtual IASTOstrelNode
{
public:
  virtual IDescriptorPtr GetDescriptor() = 0;
  virtual void SetDescriptor(const IDescriptorPtr& value) = 0;
};

class IASTVariableExpressionNode : public virtual IASTOstrelNode
{
public:
  virtual IDescriptorPtr GetDescriptor() = 0;
  virtual void SetDescriptor(const IDescriptorPtr& value) = 0;
  // The variable's name; empty without a variable.
  virtual std::string GetVariableName() = 0;
  virtual std::shared_ptr<IASTVariableNameNode> GetNameNode() = 0;
  virtual IVariablePtr GetVariable() = 0;
  virtual void SetVariable(const IVariablePtr& value) = 0;
  // False for a reference written with "!": the value is used as it is.
  virtual bool GetExpandExpression() = 0;
  virtual void SetExpandExpression(bool value) = 0;
};

class IASTObjectExpressionNode : public virtual IASTOstrelNode
{
public:
  virtual std::shared_ptr<IASTObjectNameNode> GetNameNode() = 0;
  virtual std::string GetName() = 0;
};

class IASTFunctionExpressionNode : public virtual IASTOstrelNode
{
public:
  virtual IDescriptorPtr GetDescriptor() = 0;
  virtual void SetDescriptor(const IDescriptorPtr& value) = 0;
  virtual std::string GetName() = 0;
  virtual void SetName(const std::string& value) = 0;
};

class IASTFunctionParameterNode : public virtual IASTOstrelNode
{};

// The name of a node type ("VariableExpression", "Literal" ...).
std::string OstrelNodeTypeName(TOstrelASTNodeType nodeType);

class TOstrelASTNodeBase : public TASTNodeBase<TOstrelASTNodeType>, public virtual IASTOstrelNode
{
public:
  bool GetIsInvalid() override;
  void SetIsInvalid(bool value) override;
  bool GetHasChildren() override;
  // The name of the node type.
  std::string ToString() override;

private:
  bool FIsInvalid = false;
};

// The root: its children are variable, object and escape nodes only.
class TSourceASTNode : public TOstrelASTNodeBase, public IASTSourceNode
{
public:
  TOstrelASTNodeType GetNodeType() override;

protected:
  void ChildAdded(const IOstrelNodePtr& node) override;
};

class TLiteralNode : public TOstrelASTNodeBase, public IASTLiteralNode
{
public:
  explicit TLiteralNode(std::string stringLiteral);
  TOstrelASTNodeType GetNodeType() override;
  std::string GetStringLiteral() override;

private:
  std::string FStringLiteral;
};

// A quoted text; its literal is the text without any of its quote characters.
class TQuotedTextNode : public TLiteralNode
{
public:
  TQuotedTextNode(const std::string& quotedString, char quoteChar);
  std::string GetQuotedStringLiteral() const;
  char GetQuoteChar() const;

private:
  std::string FQuotedString;
  char FQuoteChar;
};

class TNumberNode : public TLiteralNode
{
public:
  using TLiteralNode::TLiteralNode;
};

class TEscapedNode : public TOstrelASTNodeBase, public IASTEscapedNode
{
public:
  explicit TEscapedNode(std::string unEscapedValue);
  TOstrelASTNodeType GetNodeType() override;
  std::string GetUnEscapedValue() override;
  void SetUnEscapedValue(const std::string& value) override;

private:
  std::string FUnEscapedValue;
};

class TNameNode : public TOstrelASTNodeBase, public virtual IASTNameNode
{
public:
  explicit TNameNode(std::string name);
  TOstrelASTNodeType GetNodeType() override;
  std::string GetName() override;
  void SetName(const std::string& value) override;
  bool GetNameIsValid() override;

private:
  std::string FName;
};

class TNamespaceNode : public TNameNode, public IASTVariableNamespaceNode
{
public:
  using TNameNode::TNameNode;
  TOstrelASTNodeType GetNodeType() override;
};

class TVariableNameNode : public TNameNode, public IASTVariableNameNode
{
public:
  using TNameNode::TNameNode;
  TOstrelASTNodeType GetNodeType() override;
};

// The descriptor a node resolved to, for any node interface that keeps one.
template <class I>
class TWithDescriptor : public I
{
public:
  IDescriptorPtr GetDescriptor() override { return FDescriptor; }
  void SetDescriptor(const IDescriptorPtr& value) override { FDescriptor = value; }

private:
  IDescriptorPtr FDescriptor;
};

class TObjectNameNode : public TNameNode, public TWithDescriptor<IASTObjectNameNode>
{
public:
  using TNameNode::TNameNode;
  TOstrelASTNodeType GetNodeType() override;
};

class TObjectPropertyNode : public TOstrelASTNodeBase, public TWithDescriptor<IASTObjectPropertyNode>
{
public:
  TOstrelASTNodeType GetNodeType() override;
};

// A variable reference: its name node (the last one added), the variable
// it resolved to and its members.
class TVariableExpressionNode : public TOstrelASTNodeBase, public TWithDescriptor<IASTVariableExpressionNode>
{
public:
  TOstrelASTNodeType GetNodeType() override;
  std::string GetVariableName() override;
  std::shared_ptr<IASTVariableNameNode> GetNameNode() override;
  IVariablePtr GetVariable() override;
  void SetVariable(const IVariablePtr& value) override;
  bool GetExpandExpression() override;
  void SetExpandExpression(bool value) override;
  // "Variable : NAME Scope    : Project".
  std::string GetDisplayText() override;
  // The node type name, a blank and the variable's name in double quotes.
  std::string ToString() override;

protected:
  void ChildAdded(const IOstrelNodePtr& node) override;

private:
  std::shared_ptr<IASTVariableNameNode> FNameNode;
  IVariablePtr FVariable;
  bool FExpandExpression = true;
};

class TObjectExpressionNode : public TOstrelASTNodeBase, public IASTObjectExpressionNode
{
public:
  TOstrelASTNodeType GetNodeType() override;
  std::shared_ptr<IASTObjectNameNode> GetNameNode() override;
  std::string GetName() override;

protected:
  void ChildAdded(const IOstrelNodePtr& node) override;

private:
  std::shared_ptr<IASTObjectNameNode> FNameNode;
};

class TFunctionExpressionNode : public TOstrelASTNodeBase, public TWithDescriptor<IASTFunctionExpressionNode>
{
public:
  explicit TFunctionExpressionNode(std::string name);
  TOstrelASTNodeType GetNodeType() override;
  std::string GetName() override;
  void SetName(const std::string& value) override;

private:
  std::string FName;
};

class TParameterNode : public TOstrelASTNodeBase, public IASTFunctionParameterNode
{
public:
  TOstrelASTNodeType GetNodeType() override;
};

} // namespace Kavlo
