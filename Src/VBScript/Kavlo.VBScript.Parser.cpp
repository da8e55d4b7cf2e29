/*
 * Turns VBScript source into a syntax tree by recursive descent over the tokens of TLexer.
 * ModuleItem sorts the top level into declarations, which gather in FProgram, and statements,
 * which go there or to a sink. Statement picks a method by the leading keyword; those methods call
 * Block for bodies and Expression for values, and Expression resolves operator precedence through
 * Unary and BinaryRest. All of them share the lexer's current token and leave it just past what
 * they read. The first error raises at the lexer's position and ends the parse.
 */
#include "VBScript/Kavlo.VBScript.Parser.h"

#include "VBScript/Kavlo.VBScript.Errors.h"
#include "VBScript/Kavlo.VBScript.Lexer.h"
#include "VBScript/Kavlo.VBScript.StackGuard.h"

namespace Kavlo::VBScript {

namespace {

using T = TToken;

// Ignores case by setting bit 0x20, which makes 'S' (0x53) and 's' (0x73) equal. The words passed
// in by the parser are all letters, so no other character can match them.
bool SameWord(std::string_view a, std::string_view b)
{
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if ((a[i] | 0x20) != (b[i] | 0x20))
      return false;
  return true;
}

// Precedence of a binary operator token, 0 for none.
int Precedence(T token)
{
  // A higher level binds tighter: in a + b * c the 12 of "*" beats the 9 of "+". Level 6 is left
  // out because Not belongs there, and its operand takes in level 7 and up.
  switch (token) {
  case T::kwImp:
    return 1;
  case T::kwEqv:
    return 2;
  case T::kwXor:
    return 3;
  case T::kwOr:
    return 4;
  case T::kwAnd:
    return 5;
  case T::tkEqual:
  case T::tkNotEqual:
  case T::tkLess:
  case T::tkGreater:
  case T::tkLessEqual:
  case T::tkGreaterEqual:
  case T::kwIs:
    return 7;
  case T::tkAmpersand:
    return 8;
  case T::tkPlus:
  case T::tkMinus:
    return 9;
  case T::kwMod:
    return 10;
  case T::tkBackslash:
    return 11;
  case T::tkStar:
  case T::tkSlash:
    return 12;
  case T::tkCaret:
    return 14;
  default:
    return 0;
  }
}

// Lets Not reach over comparisons: Not a = b is Not (a = b), while Not a And b is (Not a) And b.
constexpr int NotOperandPrecedence = 7;
// Lies above every binary level, so a sign binds before "^": -2 ^ 2 is read as (-2) ^ 2.
constexpr int NegateOperandPrecedence = 15;

TBinaryOperator OperatorOf(T token)
{
  // Meant for tokens to which Precedence gives a level, as any token not listed becomes boPower. A
  // new operator needs an entry in both switches.
  switch (token) {
  case T::kwImp:
    return TBinaryOperator::boImp;
  case T::kwEqv:
    return TBinaryOperator::boEqv;
  case T::kwXor:
    return TBinaryOperator::boXor;
  case T::kwOr:
    return TBinaryOperator::boOr;
  case T::kwAnd:
    return TBinaryOperator::boAnd;
  case T::tkEqual:
    return TBinaryOperator::boEqual;
  case T::tkNotEqual:
    return TBinaryOperator::boNotEqual;
  case T::tkLess:
    return TBinaryOperator::boLess;
  case T::tkGreater:
    return TBinaryOperator::boGreater;
  case T::tkLessEqual:
    return TBinaryOperator::boLessEqual;
  case T::tkGreaterEqual:
    return TBinaryOperator::boGreaterEqual;
  case T::kwIs:
    return TBinaryOperator::boIs;
  case T::tkAmpersand:
    return TBinaryOperator::boConcat;
  case T::tkPlus:
    return TBinaryOperator::boAdd;
  case T::tkMinus:
    return TBinaryOperator::boSubtract;
  case T::kwMod:
    return TBinaryOperator::boMod;
  case T::tkBackslash:
    return TBinaryOperator::boIntDivide;
  case T::tkStar:
    return TBinaryOperator::boMultiply;
  case T::tkSlash:
    return TBinaryOperator::boDivide;
  default:
    return TBinaryOperator::boPower;
  }
}

// Holds the state of one parse: the position in the text and the program built so far. It serves
// for a single run, since Program moves its result out.
class TParser
{
public:
  // The sink is kept as a pointer, so it must outlive the parser. Null means that statements are
  // collected in FProgram.
  explicit TParser(std::string_view text, const TStatementSink* sink = nullptr) : FLex(text), FSink(sink) {}

  TProgram Program();
  TExprPtr WholeExpression();

private:
  // Tokens.
  T Tok() const { return FLex.Token(); }
  void Next() { FLex.Next(); }
  bool Accept(T token)
  {
    if (Tok() != token)
      return false;
    Next();
    return true;
  }
  void Expect(T token, int error)
  {
    if (!Accept(token))
      Fail(error);
  }
  // Reports the place where the lexer stands now, so a check made after Next points at the
  // following token.
  [[noreturn]] void Fail(int error) const { RaiseCompileError(error, FLex.Line(), FLex.Column()); }
  // For words such as step, property and default, which the lexer gives as plain names and which
  // scripts can therefore use as identifiers elsewhere.
  bool IsWord(std::string_view word) const { return Tok() == T::tkName && SameWord(FLex.Name(), word); }
  bool AcceptWord(std::string_view word)
  {
    if (!IsWord(word))
      return false;
    Next();
    return true;
  }
  std::string ExpectName();
  // The end of the text ends a statement too, so the last line needs no newline.
  bool AtStatementEnd() const { return Tok() == T::tkNewLine || Tok() == T::tkColon || Tok() == T::tkEnd; }
  void EndStatement();
  void SkipSeparators();

  // Expressions.
  TExprPtr Make(TExprKind kind);
  // Level 1 takes in every binary operator; a higher level stops before the looser ones.
  TExprPtr Expression(int minPrecedence = 1);
  TExprPtr Unary();
  TExprPtr BinaryRest(TExprPtr left, int minPrecedence);
  TExprPtr Postfix(bool statementStart);
  TExprPtr Primary();
  void Arguments(std::vector<TExprPtr>& args);

  // Statements.
  void Block(TStmtList& body, bool inProcedure);
  bool AtBlockEnd() const;
  TStmtPtr Statement(bool inProcedure);
  TStmtPtr MakeStmt(TStmtKind kind);
  TStmtPtr SimpleStatement();
  TStmtPtr IfStatement(bool inProcedure);
  void InlineStatements(TStmtList& body, bool inProcedure, bool stopAtElse);
  TStmtPtr SelectStatement(bool inProcedure);
  TStmtPtr ForStatement(bool inProcedure);
  TStmtPtr DoStatement(bool inProcedure);
  TStmtPtr WhileStatement(bool inProcedure);
  TStmtPtr WithStatement(bool inProcedure);
  TStmtPtr DimStatement(TStmtKind kind);
  TStmtPtr ConstStatement();
  TStmtPtr ExitStatement();
  TStmtPtr OnErrorStatement();
  void DimItem(TDimItem& item, bool redim);

  // Declarations.
  void ModuleItem();
  TProcDecl Procedure(bool isPublic, bool isDefault, bool inClass);
  TClassDecl Class();

  TLexer FLex;
  const TStatementSink* FSink;
  // Receives procedures and classes even when they are declared inside a module-level block.
  TProgram FProgram;
};

std::string TParser::ExpectName()
{
  if (Tok() != T::tkName)
    Fail(ceExpectedIdentifier);
  std::string name = FLex.Name();
  Next();
  return name;
}

// Takes one separator at most and leaves the end-of-text token in place, because the calling loops
// test for it.
void TParser::EndStatement()
{
  if (Tok() == T::tkNewLine || Tok() == T::tkColon)
    Next();
  else if (Tok() != T::tkEnd)
    Fail(ceExpectedEndOfStatement);
}

void TParser::SkipSeparators()
{
  while (Tok() == T::tkNewLine || Tok() == T::tkColon)
    Next();
}

// Copies the lexer's position, so call it before Next leaves the token the node should point at.
// For a binary node that is the operator, for a call read by Postfix the "(".
TExprPtr TParser::Make(TExprKind kind)
{
  auto expr = std::make_unique<TExpr>();
  expr->Kind = kind;
  expr->Line = FLex.Line();
  expr->Column = FLex.Column();
  return expr;
}

// Newlines may follow the expression, but a colon or anything else is an error.
TExprPtr TParser::WholeExpression()
{
  TExprPtr expr = Expression();
  while (Tok() == T::tkNewLine)
    Next();
  if (Tok() != T::tkEnd)
    Fail(ceExpectedEndOfStatement);
  return expr;
}

TExprPtr TParser::Expression(int minPrecedence)
{
  // Parentheses, arguments and right operands all recurse through here, so very deep nesting ends
  // in a compile error and not in a stack overflow.
  if (StackNearlyFull())
    Fail(reOutOfStack);
  return BinaryRest(Unary(), minPrecedence);
}

TExprPtr TParser::Unary()
{
  if (Tok() != T::kwNot && Tok() != T::tkMinus && Tok() != T::tkPlus)
    return Postfix(false);
  // A run of prefix operators is read first and applied from the innermost
  // out, so a long run needs no recursion. "+" leaves its operand as it is.
  struct TPrefix
  {
    TExprPtr Operator;
    int OperandPrecedence;
  };
  std::vector<TPrefix> prefixes;
  while (Tok() == T::kwNot || Tok() == T::tkMinus || Tok() == T::tkPlus) {
    TPrefix prefix{nullptr, Tok() == T::kwNot ? NotOperandPrecedence : NegateOperandPrecedence};
    if (Tok() != T::tkPlus) {
      prefix.Operator = Make(TExprKind::ekUnary);
      // An ekUnary node tells its kind by Op: boEqv for Not, boSubtract for minus, and boAdd for
      // parentheses that were kept.
      prefix.Operator->Op = Tok() == T::kwNot ? TBinaryOperator::boEqv : TBinaryOperator::boSubtract;
    }
    Next();
    prefixes.push_back(std::move(prefix));
  }
  TExprPtr operand = Postfix(false);
  // In "Not -a = b" the minus comes first: level 15 keeps "= b" out and gives -a. Not then reads
  // on from level 7, takes in "= b" and wraps the whole comparison.
  for (auto prefix = prefixes.rbegin(); prefix != prefixes.rend(); ++prefix) {
    operand = BinaryRest(std::move(operand), prefix->OperandPrecedence);
    if (prefix->Operator) {
      prefix->Operator->Left = std::move(operand);
      operand = std::move(prefix->Operator);
    }
  }
  return operand;
}

// Extends a finished left operand for as long as the next operator has at least the given level.
// Unary and SimpleStatement enter here directly because they have read the first operand
// themselves.
TExprPtr TParser::BinaryRest(TExprPtr left, int minPrecedence)
{
  for (;;) {
    const T token = Tok();
    const int precedence = Precedence(token);
    if (precedence == 0 || precedence < minPrecedence)
      return left;
    TExprPtr expr = Make(TExprKind::ekBinary);
    expr->Op = OperatorOf(token);
    Next();
    expr->Left = std::move(left);
    // Asking for one level more groups equal operators to the left: 10 - 4 - 3 takes just 4 as the
    // right side, then loops to subtract 3, giving 3. Likewise 2 ^ 3 ^ 2 is (2 ^ 3) ^ 2.
    expr->Right = Expression(precedence + 1);
    left = std::move(expr);
  }
}

void TParser::Arguments(std::vector<TExprPtr>& args)
{
  // At "(": reads "(a, , b)" into args, an omitted argument as null.
  Next();
  if (Accept(T::tkRParen))
    return;
  for (;;) {
    // A ")" right after a comma counts as one more omitted argument, so "(a,)" gives two
    // arguments, a and null, while "()" gives none.
    if (Tok() == T::tkComma || Tok() == T::tkRParen)
      args.push_back(nullptr);
    else
      args.push_back(Expression());
    if (Accept(T::tkComma))
      continue;
    Expect(T::tkRParen, ceExpectedRParen);
    return;
  }
}

TExprPtr TParser::Postfix(bool statementStart)
{
  TExprPtr expr = Primary();
  // Each turn wraps what was read so far, so f(1)(2).x becomes a member of a call of a call.
  for (;;) {
    // At the start of a statement a space before the dot ends the target: inside a With block "f
    // .x" passes .x to f, while "f.x" names a member of f.
    if (Tok() == T::tkDot && !(statementStart && FLex.SpaceBefore())) {
      if (expr->Kind == TExprKind::ekLiteral)
        Fail(ceExpectedEndOfStatement);
      TExprPtr member = Make(TExprKind::ekMember);
      Next();
      // Keywords may serve as member names, as in a.Next. The test relies on TToken placing the
      // keywords from kwAnd upward.
      if (Tok() != T::tkName && Tok() < T::kwAnd)
        Fail(ceExpectedIdentifier);
      member->Name = FLex.Name();
      Next();
      member->Left = std::move(expr);
      expr = std::move(member);
    } else if (Tok() == T::tkLParen && expr->Kind == TExprKind::ekUnary && expr->Parenthesized &&
               expr->Op == TBinaryOperator::boAdd && expr->Left->Kind == TExprKind::ekName) {
      // "(f)(x)" calls f.
      TExprPtr call = Make(TExprKind::ekCall);
      call->Left = std::move(expr->Left);
      Arguments(call->Args);
      expr = std::move(call);
    } else if (Tok() == T::tkLParen && expr->Parenthesized) {
      TExprPtr call = Make(TExprKind::ekCall);
      call->Left = std::move(expr);
      Arguments(call->Args);
      expr = std::move(call);
    } else if (Tok() == T::tkLParen &&
               (expr->Kind == TExprKind::ekName || expr->Kind == TExprKind::ekMember ||
                expr->Kind == TExprKind::ekCall || expr->Kind == TExprKind::ekMe)) {
      TExprPtr call = Make(TExprKind::ekCall);
      call->Left = std::move(expr);
      Arguments(call->Args);
      expr = std::move(call);
    } else {
      return expr;
    }
  }
}

TExprPtr TParser::Primary()
{
  TExprPtr expr;
  switch (Tok()) {
  case T::tkLiteral:
    expr = Make(TExprKind::ekLiteral);
    expr->Value = FLex.Literal();
    Next();
    return expr;
  case T::kwTrue:
  case T::kwFalse:
    expr = Make(TExprKind::ekLiteral);
    expr->Value = Platform::Variant(Tok() == T::kwTrue);
    Next();
    return expr;
  case T::kwEmpty:
    // The value stays as constructed, which is what stands for Empty.
    expr = Make(TExprKind::ekLiteral);
    Next();
    return expr;
  case T::kwNull:
    expr = Make(TExprKind::ekLiteral);
    expr->Value = Platform::Variant::Null();
    Next();
    return expr;
  case T::kwNothing:
    expr = Make(TExprKind::ekNothing);
    Next();
    return expr;
  case T::kwMe:
    expr = Make(TExprKind::ekMe);
    Next();
    return expr;
  case T::tkName:
    expr = Make(TExprKind::ekName);
    expr->Name = FLex.Name();
    Next();
    return expr;
  case T::kwNew:
    expr = Make(TExprKind::ekNew);
    Next();
    expr->Name = ExpectName();
    return expr;
  case T::tkDot:
    // No object comes before the dot, so Left stays null; that is how ".x" in a With block differs
    // from "a.x" in the tree.
    expr = Make(TExprKind::ekMember);
    Next();
    if (Tok() != T::tkName && Tok() < T::kwAnd)
      Fail(ceExpectedIdentifier);
    expr->Name = FLex.Name();
    Next();
    return expr;
  case T::tkLParen: {
    Next();
    expr = Expression();
    Expect(T::tkRParen, ceExpectedRParen);
    // For "((x))" the inner call has already returned a wrapper, which is used again and not
    // wrapped twice. Expressions such as (a + b) get no wrapper, just the Parenthesized flag.
    const bool wrapped = expr->Kind == TExprKind::ekUnary && expr->Parenthesized && expr->Op == TBinaryOperator::boAdd;
    if (!wrapped &&
        (expr->Kind == TExprKind::ekName || expr->Kind == TExprKind::ekCall || expr->Kind == TExprKind::ekMember)) {
      // Keep the parentheses: "(x)" passes x by value.
      TExprPtr wrapper = Make(TExprKind::ekUnary);
      wrapper->Op = TBinaryOperator::boAdd;
      wrapper->Left = std::move(expr);
      wrapper->Parenthesized = true;
      return wrapper;
    }
    expr->Parenthesized = true;
    return expr;
  }
  default:
    // A statement cut short is a plain syntax error.
    Fail(AtStatementEnd() || Tok() >= T::kwAnd ? ceSyntax : ceExpectedExpression);
  }
}

TStmtPtr TParser::MakeStmt(TStmtKind kind)
{
  auto stmt = std::make_unique<TStmt>();
  stmt->Kind = kind;
  stmt->Line = FLex.Line();
  stmt->Column = FLex.Column();
  return stmt;
}

// Tells whether the current token can close a block, without taking it. It doesn't know which
// block is open: the method that called Block expects its own closing word, so a Do closed by Wend
// fails in DoStatement.
bool TParser::AtBlockEnd() const
{
  switch (Tok()) {
  case T::tkEnd:
  case T::kwEnd:
  case T::kwElse:
  case T::kwElseIf:
  case T::kwCase:
  case T::kwLoop:
  case T::kwNext:
  case T::kwWend:
    return true;
  default:
    return false;
  }
}

void TParser::Block(TStmtList& body, bool inProcedure)
{
  for (;;) {
    SkipSeparators();
    if (AtBlockEnd())
      return;
    // A null statement stands for a declaration that is already stored in FProgram.
    if (TStmtPtr stmt = Statement(inProcedure))
      body.push_back(std::move(stmt));
    // Lets the closing word follow on the same line, as in "Do: x = 1 Loop", where EndStatement
    // would fail.
    if (AtBlockEnd() && Tok() != T::tkEnd)
      continue;
    EndStatement();
  }
}

TStmtPtr TParser::Statement(bool inProcedure)
{
  // Nested blocks recurse through here without passing Expression in between, so they need a stack
  // check of their own.
  if (StackNearlyFull())
    Fail(reOutOfStack);
  switch (Tok()) {
  case T::kwIf:
    return IfStatement(inProcedure);
  case T::kwSelect:
    return SelectStatement(inProcedure);
  case T::kwFor:
    return ForStatement(inProcedure);
  case T::kwDo:
    return DoStatement(inProcedure);
  case T::kwWhile:
    return WhileStatement(inProcedure);
  case T::kwWith:
    return WithStatement(inProcedure);
  case T::kwDim:
    Next();
    return DimStatement(TStmtKind::skDim);
  case T::kwReDim:
    Next();
    return DimStatement(TStmtKind::skReDim);
  case T::kwConst:
    Next();
    return ConstStatement();
  case T::kwExit:
    return ExitStatement();
  case T::kwOn:
    return OnErrorStatement();
  case T::kwStop: {
    TStmtPtr stmt = MakeStmt(TStmtKind::skStop);
    Next();
    return stmt;
  }
  case T::kwErase: {
    TStmtPtr stmt = MakeStmt(TStmtKind::skErase);
    Next();
    stmt->Target = Postfix(false);
    return stmt;
  }
  case T::kwSet: {
    TStmtPtr stmt = MakeStmt(TStmtKind::skSet);
    Next();
    // Read with Postfix because Expression would take the "=" as a comparison.
    stmt->Target = Postfix(false);
    Expect(T::tkEqual, ceExpectedEqual);
    stmt->Value = Expression();
    return stmt;
  }
  case T::kwCall: {
    TStmtPtr stmt = MakeStmt(TStmtKind::skCall);
    Next();
    stmt->Target = Postfix(false);
    // "Call ((f)) (x)": parentheses around the name.
    while (stmt->Target->Kind == TExprKind::ekUnary && stmt->Target->Parenthesized &&
           stmt->Target->Op == TBinaryOperator::boAdd)
      stmt->Target = std::move(stmt->Target->Left);
    while (Tok() == T::tkLParen) {
      TExprPtr call = Make(TExprKind::ekCall);
      call->Left = std::move(stmt->Target);
      Arguments(call->Args);
      stmt->Target = std::move(call);
    }
    // What remains has to be something that can be called: "Call 5" and "Call Me" fail here.
    if (stmt->Target->Kind != TExprKind::ekName && stmt->Target->Kind != TExprKind::ekMember &&
        stmt->Target->Kind != TExprKind::ekCall)
      Fail(ceExpectedIdentifier);
    return stmt;
  }
  case T::kwPublic:
  case T::kwPrivate:
    if (inProcedure)
      Fail(ceSyntax);
    {
      const bool isPublic = Tok() == T::kwPublic;
      Next();
      if (Tok() == T::kwConst) {
        Next();
        TStmtPtr stmt = ConstStatement();
        stmt->IsPublic = isPublic;
        return stmt;
      }
      // "Public a, b" becomes a Dim statement that carries its scope in IsPublic.
      TStmtPtr stmt = DimStatement(TStmtKind::skDim);
      stmt->IsPublic = isPublic;
      return stmt;
    }
  case T::kwSub:
  case T::kwFunction:
  case T::kwClass:
    // A declaration can't nest in a procedure, so the error asks for the End that should have come
    // before it.
    if (inProcedure)
      Fail(ceExpectedEnd);
    // Declarations inside module-level blocks still declare at once.
    if (Tok() == T::kwClass)
      FProgram.Classes.push_back(Class());
    else
      FProgram.Procs.push_back(Procedure(true, false, false));
    // Null tells the caller that there is no statement to keep.
    return nullptr;
  case T::kwOption:
    Fail(inProcedure ? ceExpectedEnd : ceSyntax);
  // Block and ModuleItem stop at Loop and Next by themselves; these two cases catch them in a
  // one-line If, as in "If a Then Loop".
  case T::kwLoop:
    Fail(ceLoopWithoutDo);
  case T::kwNext:
    Fail(ceUnexpectedNext);
  default:
    return SimpleStatement();
  }
}

// Handles assignments and calls written without Call. Postfix reads no binary operators, so the
// first "=" is left over and means assignment; later ones compare, and "a = b = c" stores the
// result of b = c in a.
TStmtPtr TParser::SimpleStatement()
{
  if (Tok() != T::tkName && Tok() != T::tkDot && Tok() != T::kwMe)
    Fail(ceExpectedStatement);
  TStmtPtr stmt = MakeStmt(TStmtKind::skCall);
  TExprPtr target = Postfix(true);
  if (Accept(T::tkEqual)) {
    stmt->Kind = TStmtKind::skAssign;
    stmt->Target = std::move(target);
    stmt->Value = Expression();
    return stmt;
  }
  if (target->Kind == TExprKind::ekMe)
    Fail(ceInvalidMe);
  // Else ends a statement as well, since the statement may stand in a one-line If.
  if (AtStatementEnd() || Tok() == T::kwElse) {
    // "S(x)" calling a Sub passes x by value, as "S (x)" does.
    if (target->Kind == TExprKind::ekCall && target->Args.size() == 1 && target->Args[0] &&
        !target->Args[0]->Parenthesized) {
      TExprPtr wrapper = Make(TExprKind::ekUnary);
      wrapper->Op = TBinaryOperator::boAdd;
      wrapper->Left = std::move(target->Args[0]);
      wrapper->Parenthesized = true;
      target->Args[0] = std::move(wrapper);
    }
    stmt->Target = std::move(target);
    return stmt;
  }
  // "f a, b" or "f (a) + 1, b": the rest of the statement are arguments.
  TExprPtr call = Make(TExprKind::ekCall);
  std::vector<TExprPtr> args;
  // In "f (a) + 1, b" Postfix has already taken "(a)" as the argument list of f. This undoes it: a
  // becomes a parenthesized operand again, BinaryRest adds the "+ 1", and f alone is left as the
  // target of the new call.
  if (target->Kind == TExprKind::ekCall && target->Args.size() == 1 && target->Args[0] && Tok() != T::tkLParen) {
    TExprPtr first = std::move(target->Args[0]);
    if (!first->Parenthesized) {
      TExprPtr wrapper = Make(TExprKind::ekUnary);
      wrapper->Op = TBinaryOperator::boAdd;
      wrapper->Left = std::move(first);
      wrapper->Parenthesized = true;
      first = std::move(wrapper);
    }
    args.push_back(BinaryRest(std::move(first), 1));
    target = std::move(target->Left);
    if (!Accept(T::tkComma)) {
      if (!AtStatementEnd() && Tok() != T::kwElse)
        Fail(ceExpectedEndOfStatement);
      goto done;
    }
  }
  for (;;) {
    // "f , b" passes null and then b. A comma at the end of the statement fails, because
    // Expression finds no operand there.
    if (Tok() == T::tkComma)
      args.push_back(nullptr);
    else
      args.push_back(Expression());
    if (!Accept(T::tkComma))
      break;
  }
  if (!AtStatementEnd() && Tok() != T::kwElse)
    Fail(ceExpectedEndOfStatement);
done:
  call->Left = std::move(target);
  call->Args = std::move(args);
  stmt->Target = std::move(call);
  return stmt;
}

// Reads the statements after Then or Else on one line and leaves the newline to the caller. A
// nested If is read whole by Statement, so Else belongs to the innermost one: in "If a Then If b
// Then x Else y" the y goes with b.
void TParser::InlineStatements(TStmtList& body, bool inProcedure, bool stopAtElse)
{
  for (;;) {
    if (Tok() == T::tkColon) {
      Next();
      continue;
    }
    if (Tok() == T::tkNewLine || Tok() == T::tkEnd)
      return;
    if (stopAtElse && Tok() == T::kwElse)
      return;
    if (Tok() == T::kwEnd) {
      // "If a Then b End If" on one line.
      const TLexer::TState state = FLex.Save();
      Next();
      if (Tok() == T::kwIf) {
        Next();
        return;
      }
      // End without If doesn't close this statement. Going back lets Statement report the error at
      // End itself.
      FLex.Restore(state);
    }
    if (TStmtPtr stmt = Statement(inProcedure))
      body.push_back(std::move(stmt));
    if (Tok() == T::tkColon) {
      Next();
      continue;
    }
    // These tokens are left for the tests at the top of the loop. Any other token right after a
    // statement lacks its colon.
    if (Tok() == T::tkNewLine || Tok() == T::tkEnd || (stopAtElse && Tok() == T::kwElse) || Tok() == T::kwEnd)
      continue;
    Fail(ceExpectedEndOfStatement);
  }
}

TStmtPtr TParser::IfStatement(bool inProcedure)
{
  TStmtPtr stmt = MakeStmt(TStmtKind::skIf);
  Next();
  TIfBranch branch;
  branch.Condition = Expression();
  Expect(T::kwThen, ceExpectedThen);
  // What follows Then decides the form: a newline opens a block that needs End If, and anything
  // else, even a colon, makes a one-line If.
  if (Tok() != T::tkNewLine && Tok() != T::tkEnd) {
    InlineStatements(branch.Body, inProcedure, true);
    stmt->Branches.push_back(std::move(branch));
    if (Accept(T::kwElse))
      InlineStatements(stmt->Else, inProcedure, false);
    return stmt;
  }
  Block(branch.Body, inProcedure);
  stmt->Branches.push_back(std::move(branch));
  for (;;) {
    if (Tok() == T::kwElseIf) {
      Next();
      TIfBranch elseIf;
      elseIf.Condition = Expression();
      Expect(T::kwThen, ceExpectedThen);
      Block(elseIf.Body, inProcedure);
      stmt->Branches.push_back(std::move(elseIf));
    } else if (Tok() == T::kwElse) {
      Next();
      Block(stmt->Else, inProcedure);
    } else {
      break;
    }
  }
  // Block stops at any closing word, so a Loop or Wend that doesn't belong here is caught by this
  // check.
  Expect(T::kwEnd, ceExpectedEnd);
  Expect(T::kwIf, ceExpectedIf);
  return stmt;
}

TStmtPtr TParser::SelectStatement(bool inProcedure)
{
  TStmtPtr stmt = MakeStmt(TStmtKind::skSelect);
  Next();
  Expect(T::kwCase, ceExpectedCase);
  stmt->Value = Expression();
  EndStatement();
  SkipSeparators();
  while (Accept(T::kwCase)) {
    TCase item;
    // Case Else is stored as a TCase without values.
    if (!Accept(T::kwElse)) {
      for (;;) {
        item.Values.push_back(Expression());
        if (!Accept(T::tkComma))
          break;
      }
    }
    // The separator is optional, so "Case 1 x = 2" may hold its first statement on the same line.
    if (Tok() == T::tkColon || Tok() == T::tkNewLine)
      Next();
    Block(item.Body, inProcedure);
    const bool isElse = item.Values.empty();
    stmt->Cases.push_back(std::move(item));
    // Case Else has to be the last; another Case after it fails at the check for End.
    if (isElse)
      break;
  }
  Expect(T::kwEnd, ceExpectedEnd);
  Expect(T::kwSelect, ceExpectedSelect);
  return stmt;
}

// Both loop forms share one node. For Each keeps the collection in Value; a counting loop keeps
// its start there, its end in Limit, and leaves Step null when none is written.
TStmtPtr TParser::ForStatement(bool inProcedure)
{
  TStmtPtr stmt = MakeStmt(TStmtKind::skFor);
  Next();
  if (Accept(T::kwEach)) {
    stmt->Kind = TStmtKind::skForEach;
    stmt->Name = ExpectName();
    Expect(T::kwIn, ceExpectedIn);
    stmt->Value = Expression();
  } else {
    stmt->Name = ExpectName();
    Expect(T::tkEqual, ceExpectedEqual);
    stmt->Value = Expression();
    Expect(T::kwTo, ceExpectedTo);
    stmt->Limit = Expression();
    if (AcceptWord("step"))
      stmt->Step = Expression();
  }
  EndStatement();
  Block(stmt->Body, inProcedure);
  Expect(T::kwNext, ceExpectedNext);
  // A name after Next is read and dropped, without a comparison with the loop variable.
  if (Tok() == T::tkName)
    Next();
  return stmt;
}

// The condition may stand after Do or after Loop, but not at both ends, and TestFirst records
// which. With no condition Value stays null and the loop has no test.
TStmtPtr TParser::DoStatement(bool inProcedure)
{
  TStmtPtr stmt = MakeStmt(TStmtKind::skDo);
  Next();
  if (Tok() == T::kwWhile || Tok() == T::kwUntil) {
    stmt->TestFirst = true;
    stmt->Until = Tok() == T::kwUntil;
    Next();
    stmt->Value = Expression();
  } else if (!AtStatementEnd()) {
    Fail(ceExpectedWhileUntilEnd);
  }
  EndStatement();
  Block(stmt->Body, inProcedure);
  Expect(T::kwLoop, ceExpectedLoop);
  if (Tok() == T::kwWhile || Tok() == T::kwUntil) {
    if (stmt->TestFirst)
      Fail(ceExpectedEndOfStatement);
    stmt->Until = Tok() == T::kwUntil;
    Next();
    stmt->Value = Expression();
  }
  return stmt;
}

TStmtPtr TParser::WhileStatement(bool inProcedure)
{
  TStmtPtr stmt = MakeStmt(TStmtKind::skDo);
  Next();
  stmt->TestFirst = true;
  stmt->Value = Expression();
  EndStatement();
  Block(stmt->Body, inProcedure);
  Expect(T::kwWend, ceExpectedWend);
  // The loop is stored like Do While, with the test first; this name is what tells the two apart
  // in the tree.
  stmt->Name = "while";
  return stmt;
}

TStmtPtr TParser::WithStatement(bool inProcedure)
{
  TStmtPtr stmt = MakeStmt(TStmtKind::skWith);
  Next();
  stmt->Value = Expression();
  EndStatement();
  Block(stmt->Body, inProcedure);
  Expect(T::kwEnd, ceExpectedEnd);
  Expect(T::kwWith, ceExpectedWith);
  return stmt;
}

// "a" gives a plain item, "a()" an array without bounds, and "a(3, 4)" an array with two. Bounds
// can be any expression at this stage. ReDim insists on the parentheses.
void TParser::DimItem(TDimItem& item, bool redim)
{
  item.Line = FLex.Line();
  item.Column = FLex.Column();
  item.Name = ExpectName();
  if (Tok() == T::tkLParen) {
    item.IsArray = true;
    Next();
    if (!Accept(T::tkRParen)) {
      for (;;) {
        item.Bounds.push_back(Expression());
        if (!Accept(T::tkComma))
          break;
      }
      Expect(T::tkRParen, ceExpectedRParen);
    }
  } else if (redim) {
    Fail(ceExpectedLParen);
  }
}

// The caller has already taken Dim, ReDim, Public or Private, so the statement's position is that
// of the token after it.
TStmtPtr TParser::DimStatement(TStmtKind kind)
{
  TStmtPtr stmt = MakeStmt(kind);
  if (kind == TStmtKind::skReDim && Accept(T::kwPreserve))
    stmt->Preserve = true;
  for (;;) {
    TDimItem item;
    DimItem(item, kind == TStmtKind::skReDim);
    stmt->Dims.push_back(std::move(item));
    if (!Accept(T::tkComma))
      break;
  }
  return stmt;
}

TStmtPtr TParser::ConstStatement()
{
  TStmtPtr stmt = MakeStmt(TStmtKind::skConst);
  for (;;) {
    TConstItem item;
    item.Name = ExpectName();
    Expect(T::tkEqual, ceExpectedEqual);
    // Any expression is accepted here; whether it is constant isn't checked by the parser.
    item.Value = Expression();
    stmt->Consts.push_back(std::move(item));
    if (!Accept(T::tkComma))
      break;
  }
  return stmt;
}

// Records which construct to leave. Whether the statement stands inside such a construct isn't
// checked here.
TStmtPtr TParser::ExitStatement()
{
  TStmtPtr stmt = MakeStmt(TStmtKind::skExit);
  Next();
  switch (Tok()) {
  case T::kwDo:
    stmt->Exit = TExitKind::xkDo;
    break;
  case T::kwFor:
    stmt->Exit = TExitKind::xkFor;
    break;
  case T::kwSub:
    stmt->Exit = TExitKind::xkSub;
    break;
  case T::kwFunction:
    stmt->Exit = TExitKind::xkFunction;
    break;
  default:
    // Property reaches the parser as a plain name, unlike the keywords above, so it can't have a
    // case of its own.
    if (!IsWord("property"))
      Fail(ceInvalidExit);
    stmt->Exit = TExitKind::xkProperty;
    break;
  }
  Next();
  return stmt;
}

TStmtPtr TParser::OnErrorStatement()
{
  TStmtPtr stmt = MakeStmt(TStmtKind::skOnError);
  Next();
  if (!AcceptWord("error"))
    Fail(ceSyntax);
  if (Accept(T::kwResume)) {
    Expect(T::kwNext, ceSyntax);
    // The flag that ReDim uses for Preserve tells the two forms apart here: true for Resume Next,
    // false for GoTo 0.
    stmt->Preserve = true;
  } else {
    Expect(T::kwGoTo, ceSyntax);
    // 0 is the one target accepted; labels and other numbers are syntax errors.
    if (Tok() != T::tkLiteral || FLex.Literal().AsDouble() != 0)
      Fail(ceSyntax);
    Next();
  }
  return stmt;
}

// Starts at Sub, Function or the word Property; the caller has already read the scope words and
// passes them in as flags.
TProcDecl TParser::Procedure(bool isPublic, bool isDefault, bool inClass)
{
  TProcDecl proc;
  proc.IsPublic = isPublic;
  proc.IsDefault = isDefault;
  proc.Line = FLex.Line();
  proc.Column = FLex.Column();
  // Kept so that the last line can be matched with the first: Sub needs End Sub, Function needs
  // End Function, and any other token means it was a property.
  T end = Tok();
  if (Tok() == T::kwSub) {
    proc.Kind = TProcKind::pkSub;
  } else if (Tok() == T::kwFunction) {
    proc.Kind = TProcKind::pkFunction;
  } else {
    if (!inClass)
      Fail(ceMustBeInClass);
    Next();
    // Get and Let are plain names to the lexer while Set is a keyword, hence the two kinds of
    // test.
    if (IsWord("get"))
      proc.Kind = TProcKind::pkPropertyGet;
    else if (IsWord("let"))
      proc.Kind = TProcKind::pkPropertyLet;
    else if (Tok() == T::kwSet)
      proc.Kind = TProcKind::pkPropertySet;
    else
      Fail(ceExpectedPropertyKind);
  }
  Next();
  proc.Name = ExpectName();
  if (isDefault && proc.Kind != TProcKind::pkPropertyGet && proc.Kind != TProcKind::pkFunction &&
      proc.Kind != TProcKind::pkSub)
    Fail(ceDefaultNotGet);
  // The parentheses may be left out: "Sub f" and "Sub f()" both declare no parameters.
  if (Accept(T::tkLParen) && !Accept(T::tkRParen)) {
    for (;;) {
      TParam param;
      // By reference is the default, so the word ByRef is taken but not recorded.
      if (Accept(T::kwByVal))
        param.ByVal = true;
      else
        Accept(T::kwByRef);
      param.Name = ExpectName();
      // "a()" is accepted for a parameter, but TParam keeps no trace of the parentheses.
      if (Accept(T::tkLParen))
        Expect(T::tkRParen, ceExpectedRParen);
      proc.Params.push_back(std::move(param));
      if (!Accept(T::tkComma))
        break;
    }
    Expect(T::tkRParen, ceExpectedRParen);
  }
  // Let and Set receive the assigned value as a parameter, so they need at least one.
  if ((proc.Kind == TProcKind::pkPropertyLet || proc.Kind == TProcKind::pkPropertySet) && proc.Params.empty())
    Fail(cePropertyNeedsArgument);
  // Passing true makes Statement refuse nested procedures and classes, and also Public and
  // Private.
  Block(proc.Body, true);
  Expect(T::kwEnd, ceExpectedEnd);
  if (end == T::kwSub)
    Expect(T::kwSub, ceExpectedSub);
  else if (end == T::kwFunction)
    Expect(T::kwFunction, ceExpectedFunction);
  else if (!AcceptWord("property"))
    Fail(ceExpectedProperty);
  return proc;
}

TClassDecl TParser::Class()
{
  TClassDecl decl;
  decl.Line = FLex.Line();
  decl.Column = FLex.Column();
  Next();
  decl.Name = ExpectName();
  EndStatement();
  for (;;) {
    SkipSeparators();
    if (Tok() == T::kwEnd)
      break;
    // Members are public unless Private is written, and that includes fields declared with Dim.
    bool isPublic = true;
    bool isDefault = false;
    bool hasScope = false;
    if (Tok() == T::kwPublic || Tok() == T::kwPrivate) {
      isPublic = Tok() == T::kwPublic;
      hasScope = true;
      Next();
      if (AcceptWord("default")) {
        if (!isPublic)
          Fail(ceDefaultNotPublic);
        isDefault = true;
      }
    } else if (IsWord("default")) {
      Fail(ceDefaultNotPublic);
    }
    // Tested before the fields because "property" is a name: otherwise "Public Property Get x"
    // would be read as a field called Property.
    if (Tok() == T::kwSub || Tok() == T::kwFunction || IsWord("property")) {
      decl.Procs.push_back(Procedure(isPublic, isDefault, true));
    } else if (isDefault) {
      Fail(ceDefaultNotOnMember);
    } else if (Tok() == T::kwDim || hasScope) {
      // Either Dim or a scope word introduces fields; "Public Dim x" has both and is refused.
      if (Tok() == T::kwDim) {
        if (hasScope)
          Fail(ceSyntax);
        Next();
      }
      for (;;) {
        TDimItem item;
        // Fields are read like the items of a Dim statement, but the item's position isn't carried
        // over to the field.
        DimItem(item, false);
        TFieldDecl field;
        field.Name = std::move(item.Name);
        field.Bounds = std::move(item.Bounds);
        field.IsArray = item.IsArray;
        field.IsPublic = isPublic;
        decl.Fields.push_back(std::move(field));
        if (!Accept(T::tkComma))
          break;
      }
    } else if (Tok() == T::kwConst) {
      Fail(ceSyntax);
    } else {
      Fail(ceExpectedStatement);
    }
    // Lets End Class follow the last member on the same line.
    if (Tok() != T::kwEnd)
      EndStatement();
  }
  Expect(T::kwEnd, ceExpectedEnd);
  Expect(T::kwClass, ceExpectedClass);
  return decl;
}

// Reads one module-level item and leaves the separator after it to Program. Option Explicit is
// accepted at any place among the items, not just at the top.
void TParser::ModuleItem()
{
  if (Tok() == T::kwOption) {
    Next();
    if (!AcceptWord("explicit"))
      Fail(ceSyntax);
    FProgram.OptionExplicit = true;
    return;
  }
  if (Tok() == T::kwClass) {
    FProgram.Classes.push_back(Class());
    return;
  }
  if (Tok() == T::kwSub || Tok() == T::kwFunction) {
    FProgram.Procs.push_back(Procedure(true, false, false));
    return;
  }
  if (Tok() == T::kwPublic || Tok() == T::kwPrivate) {
    // Public and Private can begin a procedure or a variable, and the next word decides. If it's
    // no procedure, the lexer goes back so that Statement sees the scope word and records it.
    const TLexer::TState state = FLex.Save();
    const bool isPublic = Tok() == T::kwPublic;
    Next();
    bool isDefault = AcceptWord("default");
    if (Tok() == T::kwSub || Tok() == T::kwFunction) {
      FProgram.Procs.push_back(Procedure(isPublic, isDefault, false));
      return;
    }
    if (isDefault)
      Fail(ceMustBeInClass);
    FLex.Restore(state);
  }
  // Closing words of open blocks are taken by the methods that opened them, so one found here has
  // nothing to close.
  if (AtBlockEnd()) {
    if (Tok() == T::kwLoop)
      Fail(ceLoopWithoutDo);
    if (Tok() == T::kwNext)
      Fail(ceUnexpectedNext);
    Fail(ceExpectedStatement);
  }
  TStmtPtr stmt = Statement(false);
  // The sink gets each statement as soon as it is read, before the text below it. When a later
  // line fails to compile, the earlier statements have already been handed over.
  if (stmt && FSink)
    (*FSink)(std::move(stmt));
  else if (stmt)
    FProgram.Statements.push_back(std::move(stmt));
}

TProgram TParser::Program()
{
  for (;;) {
    SkipSeparators();
    if (Tok() == T::tkEnd)
      break;
    ModuleItem();
    EndStatement();
  }
  // FProgram is a member, so it has to be moved explicitly; the parser is spent after this.
  return std::move(FProgram);
}

} // namespace

TProgram ParseProgram(std::string_view text)
{
  TParser parser(text);
  return parser.Program();
}

TProgram ParseProgram(std::string_view text, const TStatementSink& sink)
{
  // The statements go to the sink, so the returned program holds classes, procedures and the
  // Option Explicit flag but an empty statement list. The parser ends with this call and thus
  // can't outlive the sink.
  TParser parser(text, &sink);
  return parser.Program();
}

// For text that is a single expression. "=" compares here, so "a = b" is a comparison and not an
// assignment.
TExprPtr ParseExpression(std::string_view text)
{
  TParser parser(text);
  return parser.WholeExpression();
}

} // namespace Kavlo::VBScript
