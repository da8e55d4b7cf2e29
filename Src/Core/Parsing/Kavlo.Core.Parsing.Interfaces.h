#pragma once

#include "Core/Parsing/Kavlo.Core.Parsing.Lexing.Interfaces.h"

#include <vector>

// The parsing half of the framework: syntax-tree nodes over a language's
// node types N, parse errors over its error types E and the parse result.
namespace Kavlo {

template <class N>
class IASTNode;
template <class N>
class IASTNodeList;
template <class E>
class IParseError;
template <class E>
class IParseErrors;
template <class N, class E>
class IParseData;

template <class N>
using IASTNodePtr = std::shared_ptr<IASTNode<N>>;
template <class N>
using IASTNodeListPtr = std::shared_ptr<IASTNodeList<N>>;
template <class E>
using IParseErrorPtr = std::shared_ptr<IParseError<E>>;
template <class E>
using IParseErrorsPtr = std::shared_ptr<IParseErrors<E>>;
template <class N, class E>
using IParseDataPtr = std::shared_ptr<IParseData<N, E>>;

// A node of a syntax tree, with its place in the text.
template <class N>
class IASTNode : public virtual IInterface
{
public:
  virtual N GetNodeType() = 0;
  // Empty unless the language set a parent.
  virtual IASTNodePtr<N> GetParentNode() = 0;
  virtual int GetChildNodeCount() = 0;
  virtual IASTNodeListPtr<N> GetChildNodes() = 0;
  virtual std::string GetDisplayText() = 0;
  virtual std::string ToString() = 0;
  virtual bool GetIsRoot() = 0;
  virtual int GetLength() = 0;
  virtual ITextRangePtr GetTextRange() = 0;
  virtual ITextPositionRangePtr GetTextPositionRange() = 0;
  virtual ITextPositionPtr GetStartTextPosition() = 0;
  virtual void SetStartTextPosition(const ITextPositionPtr& position) = 0;
  virtual ITextPositionPtr GetEndTextPosition() = 0;
  virtual void SetEndTextPosition(const ITextPositionPtr& position) = 0;
  virtual bool Contains(int offset) = 0;
  virtual IASTNodePtr<N> FindAncestor(N nodeType) = 0;
  virtual IASTNodePtr<N> FindDescendant(int offset, N nodeType) = 0;
  virtual IASTNodePtr<N> FindNode(int offset) = 0;
  virtual IASTNodePtr<N> FindNodeRecursive(int offset) = 0;
  virtual bool IntersectsWith(int offset) = 0;
  virtual bool IsType(N nodeType) = 0;
};

// The ordered children of a node.
template <class N>
class IASTNodeList : public virtual IInterface
{
public:
  virtual int GetCount() = 0;
  // Empty for an index outside 0 to count - 1.
  virtual IASTNodePtr<N> GetItem(int index) = 0;
  virtual const std::vector<IASTNodePtr<N>>& GetItems() = 0;
  // Appends node and returns its index.
  virtual int Add(const IASTNodePtr<N>& node) = 0;
  virtual IASTNodePtr<N> GetParentNode() = 0;
  virtual void SetParentNode(const IASTNodePtr<N>& value) = 0;
};

// One error a parse found, with the place it concerns.
template <class E>
class IParseError : public virtual IInterface
{
public:
  virtual std::string GetErrorDescription() = 0;
  virtual ITextPositionRangePtr GetTextPositionRange() = 0;
  virtual E GetErrorType() = 0;
};

template <class E>
class IParseErrors : public virtual IInterface
{
public:
  virtual int GetCount() = 0;
  // Empty for an index outside 0 to count - 1.
  virtual IParseErrorPtr<E> GetItem(int index) = 0;
  // Appends error and returns its index.
  virtual int Add(const IParseErrorPtr<E>& error) = 0;
};

// What a parse produced: the range of text it read, the tree and the errors.
template <class N, class E>
class IParseData : public virtual IInterface
{
public:
  virtual ITextRangePtr GetRange() = 0;
  virtual void SetRange(const ITextRangePtr& range) = 0;
  virtual IASTNodePtr<N> GetAST() = 0;
  virtual void SetAST(const IASTNodePtr<N>& ast) = 0;
  virtual IParseErrorsPtr<E> GetErrors() = 0;
  virtual bool GetHasErrors() = 0;
};

template <class N, class E>
class IParser : public virtual IInterface
{
public:
  virtual IParseDataPtr<N, E> Parse(const ITextReaderPtr& reader) = 0;
  // Parses from the given offset, counting lines from line.
  virtual IParseDataPtr<N, E> Parse(const ITextReaderPtr& reader, int line, int offset) = 0;
  virtual IParseDataPtr<N, E> Parse(const std::string& text) = 0;
};

} // namespace Kavlo
