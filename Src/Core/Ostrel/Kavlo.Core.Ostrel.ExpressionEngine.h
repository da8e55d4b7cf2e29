#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Interfaces.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.ReferenceKindOptions.h"
#include "Core/Parsing/Kavlo.Core.Parsing.Interfaces.h"

#include <vector>

namespace Kavlo {

class TOstrelParser;
class TOstrelResolver;
struct TPlainTarget;
class IOstrelParserOptions;
class IASTVariableExpressionNode;
class IASTObjectExpressionNode;

// Which kinds of reference an engine leaves as plain text; nothing at first.
class TExpressionEngineOptions : public TReferenceKindOptions<IExpressionEngineOptions>
{};

// Expands a text: parses it, evaluates each reference to a descriptor,
// keeps the text between references and joins the pieces. A text that is
// one reference keeps that reference's type; any other mix is text. The
// value of a text variable is expanded again under the recursion guard
// unless the reference was written with "!".
class TExpressionEngine : public TWeakReferencedObject, public IExpressionEngine
{
public:
  TExpressionEngine(const IExpressionEngineOptionsPtr& options, IObjectTypeResolverPtr resolver,
                    IVariableNameSpacePtr variableNameSpace, IRootDescriptorPtr rootDescriptor,
                    IVariableAntiRecursionPtr antiRecursion, bool maskPasswordVariables);
  ~TExpressionEngine() override;

  // Expands from now on in the namespace, root and guard given, as if made
  // anew with the same options and resolver; the resolver is bound apart.
  void Bind(IVariableNameSpacePtr variableNameSpace, IRootDescriptorPtr rootDescriptor,
            IVariableAntiRecursionPtr antiRecursion, bool maskPasswordVariables);

  bool TryExpand(const std::string& text, const IVariableAntiRecursionPtr& antiRecursion, IDescriptorPtr& descriptor,
                 std::string& errorMessage) override;
  bool TryExpandDefaults(const std::string& text, const IVariableAntiRecursionPtr& antiRecursion,
                         IDescriptorPtr& descriptor, std::string& errorMessage) override;
  // Raises EInvalidExpressionException with the error message on a failure
  // when asked to; otherwise returns what could be expanded, nullptr after
  // an exception.
  IDescriptorPtr ExpandExpression(const std::string& text, const IVariableAntiRecursionPtr& antiRecursion,
                                  bool throwIfNotParsable) override;
  // Every variable of the text contributes its default value.
  IDescriptorPtr ExpandExpressionDefaults(const std::string& text, const IVariableAntiRecursionPtr& antiRecursion,
                                          bool throwIfNotParsable) override;
  // The text of what ExpandExpression and ExpandExpressionDefaults give ("" for
  // nullptr), without a descriptor made for it.
  std::string ExpandText(const std::string& text, const IVariableAntiRecursionPtr& antiRecursion,
                         bool throwIfNotParsable);
  std::string ExpandTextDefaults(const std::string& text, const IVariableAntiRecursionPtr& antiRecursion,
                                 bool throwIfNotParsable);
  IVariableNameSpacePtr GetVariableNameSpace() override;
  // The namespace references resolve in from now on: the resolver's too.
  void SetVariableNameSpace(const IVariableNameSpacePtr& nameSpace) override;
  // A fresh parser with default options, until PopState brings the
  // previous one back.
  void PushState() override;
  void PopState() override;

  // The expansion handed to variables to expand their own values: on a
  // parser of its own, the namespace argument unused.
  std::string Expand(bool defaults, const IVariableNameSpacePtr& nameSpace,
                     const IVariableAntiRecursionPtr& antiRecursion, const std::string& value, bool raiseExceptions);
  IDescriptorPtr ExpandVariable(const IVariablePtr& variable, const IVariableAntiRecursionPtr& antiRecursion) override;

private:
  // A reference's value, a value already read as text (Owned), or a run of
  // the text itself.
  struct TPiece
  {
    IDescriptorPtr Value;
    std::string_view Text;
    std::string OwnedText;
    bool Owned = false;

    static TPiece OfText(std::string_view text) { return {nullptr, text, {}, false}; }
    static TPiece OfValue(IDescriptorPtr value) { return {std::move(value), {}, {}, false}; }
  };
  using TPieces = std::vector<TPiece>;
  using TNode = IASTNode<TOstrelASTNodeType>;

  // The expansion as a descriptor or as its text.
  template <class TResult>
  bool InternalTryExpand(const std::string& text, const IVariableAntiRecursionPtr& antiRecursion,
                         std::string& errorMessage, TResult& result);
  template <class TResult>
  TResult InternalExpand(const std::string& text, const IVariableAntiRecursionPtr& antiRecursion,
                         bool throwIfNotParsable);
  // With every variable contributing its default value.
  template <class TExpansion>
  auto WithDefaults(const TExpansion& expansion);
  // The pieces joined: what a text expands to.
  static void Finish(std::string_view text, TPieces& pieces, IDescriptorPtr& descriptor);
  static void Finish(std::string_view text, TPieces& pieces, std::string& joined);
  static std::string Join(TPieces& pieces);
  IDescriptorPtr InternalExpandExpression(const std::string& text, const IVariableAntiRecursionPtr& antiRecursion,
                                          bool raise);
  // Pieces refer into text, which must outlive them.
  void GetDescriptorsIn(std::string_view text, const IVariableAntiRecursionPtr& antiRecursion, TPieces& pieces,
                        std::string& errorMessage);
  // The pieces of a text whose references all have the plainest forms (see
  // TPlainReference), resolved as the parser resolves them and evaluated as
  // the tree of a parse is; false, with nothing evaluated, for a text that
  // needs the parser.
  bool AddPlainDescriptorsIn(std::string_view text, const IVariableAntiRecursionPtr& antiRecursion, TPieces& pieces);
  // One parse of text; false when it stopped in a reference, rest then being
  // the text after that reference, which is not parsed.
  bool AddDescriptorsIn(std::string_view text, const IVariableAntiRecursionPtr& antiRecursion, TPieces& pieces,
                        std::string& errorMessage, std::string_view& rest);
  void PopulateFunctionParameters(TNode& node, const IVariableAntiRecursionPtr& antiRecursion);
  std::vector<std::string> EvaluateParameters(TNode& function, const IVariableAntiRecursionPtr& antiRecursion);
  IDescriptorPtr GetValueOf(IASTVariableExpressionNode& node, const IVariableAntiRecursionPtr& antiRecursion);
  IDescriptorPtr GetValueOf(IASTObjectExpressionNode& node, const IVariableAntiRecursionPtr& antiRecursion);
  IDescriptorPtr GetParameterValue(TNode& parameter, const IVariableAntiRecursionPtr& antiRecursion);
  IDescriptorPtr GetVariableValue(const IVariablePtr& variable, const IVariableAntiRecursionPtr& antiRecursion,
                                  bool useDefault, bool expand);
  // The value of a variable not read as plain text: by its type, with its
  // format, masked or as written as asked.
  IDescriptorPtr GetTypedVariableValue(const IVariablePtr& variable, const IVariableAntiRecursionPtr& antiRecursion,
                                       bool defaults, bool expand);
  // The piece of a plain reference to a variable: its text when its value is
  // plain text without references, else its value as GetVariableValue gives.
  TPiece GetVariablePiece(const IVariablePtr& variable, const IVariableAntiRecursionPtr& antiRecursion, bool expand);
  // Reads a variable of plain text at once (see ReadPlainText) unless asked
  // for its default, its text as written or a masked value.
  bool ReadPlainValue(const IVariablePtr& variable, bool defaults, bool expand, std::string& source, std::string& key);
  // The source of a variable expanded under the recursion guard of its key.
  IDescriptorPtr ExpandGuarded(const IVariablePtr& variable, std::string source, const std::string& key,
                               const IVariableAntiRecursionPtr& antiRecursion);
  // Runs expand under the recursion guard of the key, raising an error that
  // names the variable when the key is already being expanded.
  template <class TExpand>
  auto Guarded(const IVariablePtr& variable, const std::string& key, const IVariableAntiRecursionPtr& antiRecursion,
               const TExpand& expand);
  TVariableExpanderFunc Expander();
  // The guard given, else the engine's own, else a new one.
  IVariableAntiRecursionPtr GuardOr(const IVariableAntiRecursionPtr& antiRecursion);

  // The parser for the options, made when a text first needs it; no
  // options read every kind of reference.
  struct TParserState
  {
    std::shared_ptr<IOstrelParserOptions> Options;
    std::shared_ptr<TOstrelParser> Parser;
  };
  TOstrelParser& Parser();

  std::vector<TParserState> FParserStack;
  IObjectTypeResolverPtr FResolver;
  // The resolver that resolves plain references without the parser; none
  // for a resolver of another class.
  TOstrelResolver* FPlainResolver;
  TParserState FParserState;
  IRootDescriptorPtr FRootDescriptor;
  IVariableNameSpacePtr FVariableNameSpace;
  std::vector<IVariablePtr> FExpandedVariables;
  // Lists that finished expansions leave for the next ones, one for each
  // expansion nested at once.
  std::vector<TPieces> FSparePieces;
  std::vector<std::vector<TPlainTarget>> FSpareTargets;
  bool FDefaults = false;
  IVariableAntiRecursionPtr FAntiRecursion;
  bool FMaskPasswordVariables;
};

// Whether a text holds anything the parser reads: a "%" or a "$(".
bool MayHoldReferences(std::string_view text);

} // namespace Kavlo
