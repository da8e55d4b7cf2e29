/*
 * Checks how text with references becomes a syntax tree and how the names in it are looked up.
 * ParserTest parses a text against the fixture's variables plus a small root object, then compares
 * the tree, flattened to one string by Shape, with the expected one. ResolverTest leaves the
 * parser out and calls the resolver directly; there one lookup affects the next, so the order of
 * calls within a test matters. The other tests build nodes by hand or run the whole expander with
 * a root object supplied by a provider.
 */
#include "ExpanderFixture.h"

#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Dynamic.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Root.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Text.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.ExpressionExpander.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Parser.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Resolver.h"
#include "Core/Variables/Kavlo.Core.Variables.AntiRecursion.h"

using namespace Kavlo;
using ExpanderTest::TExpanderFixture;
using Testing::Add;
using Testing::NewNamespace;
using enum TOstrelASTNodeType;

namespace {

// The tree as text: each node's type, its name or value in brackets, its
// children in parentheses.
std::string Shape(const IOstrelNodePtr& node)
{
  std::string text = OstrelNodeTypeName(node->GetNodeType());
  // The casts are tried in order and the first that fits supplies the bracket text. A node that
  // fits none, such as ObjectProperty, shows its type alone, so these trees do not tell one
  // property from another.
  if (const auto name = std::dynamic_pointer_cast<IASTNameNode>(node))
    text += "[" + name->GetName() + "]";
  else if (const auto function = std::dynamic_pointer_cast<IASTFunctionExpressionNode>(node))
    text += "[" + function->GetName() + "]";
  else if (const auto literal = std::dynamic_pointer_cast<IASTLiteralNode>(node))
    text += "[" + literal->GetStringLiteral() + "]";
  else if (const auto escaped = std::dynamic_pointer_cast<IASTEscapedNode>(node))
    text += "[" + escaped->GetUnEscapedValue() + "]";
  if (node->GetChildNodeCount() > 0) {
    text += "(";
    // The text ends in an opening parenthesis only before the first child, because a child's own
    // text ends in a type name, a bracket or a closing parenthesis. Later children therefore get a
    // space in front.
    for (const IOstrelNodePtr& child : node->GetChildNodes()->GetItems())
      text += (text.back() == '(' ? "" : " ") + Shape(child);
    text += ")";
  }
  return text;
}

// The root object QV: a dynamic object whose value is its Name.
IRootDescriptorPtr RootWithProject()
{
  const IRootDescriptorPtr root = TRootDescriptorFactory::For_Runtime(nullptr);
  const auto project = std::make_shared<TDynamicDescriptor>("Name");
  project->RegisterMember("Name", TTextDescriptor::Create("Demo"));
  root->RegisterMember("QV", project);
  return root;
}

class ParserTest : public TExpanderFixture
{
protected:
  // Each call builds its own resolver and parser, so what was looked up for one text cannot
  // influence the next. The parser is gone by the time the caller reads the tree.
  TOstrelParseDataPtr Parse(const std::string& text, bool ignorePercent = false)
  {
    const auto options = std::make_shared<TOstrelParserOptions>();
    options->SetIgnorePercentExpressions(ignorePercent);
    const auto resolver = std::make_shared<TOstrelResolver>(FLocal, RootWithProject(), false);
    TOstrelParser parser(options, resolver, TVariableAntiRecursion::Create());
    return parser.Parse(text);
  }

  std::string ShapeOf(const std::string& text, bool ignorePercent = false)
  {
    return Shape(Parse(text, ignorePercent)->GetAST());
  }
};

TEST_F(ParserTest, BuildsOneNodePerReferenceOrEscape)
{
  // Plain text makes no node: a lone $, or a $$ with no parenthesis after it, is ordinary text,
  // while $$( is an escape for $(. Inside a parameter text does become a node, so a%N%'b'%% gives
  // a literal, a reference, a second literal and an escape within one Parameter.
  const struct
  {
    const char* Text;
    const char* Shape;
  } cases[] = {
    {"plain $ text $$x", "Source"},
    {"%%", "Source(Escaped[%])"},
    {"$$(", "Source(Escaped[$(])"},
    {"a %NAME% b $(N)", "Source(VariableExpression(VariableName[NAME]) VariableExpression(VariableName[N]))"},
    {"%Project.NAME%", "Source(VariableExpression(VariableNamespace[Project] VariableName[NAME]))"},
    {"$(S.SubString(1,2))",
     "Source(VariableExpression(VariableName[S] FunctionExpression[SubString](Parameter(Literal[1]) "
     "Parameter(Literal[2]))))"},
    {"$(S.SubString('a,b', 'x\\'y'))",
     "Source(VariableExpression(VariableName[S] FunctionExpression[SubString](Parameter(Literal[a,b]) "
     "Parameter(Literal[x'y]))))"},
    {"$(S.Contains(\"q\\\"r\\\\\"))",
     "Source(VariableExpression(VariableName[S] FunctionExpression[Contains](Parameter(Literal[q\"r\\]))))"},
    {"$(S.Contains(a%N%'b'%%))",
     "Source(VariableExpression(VariableName[S] FunctionExpression[Contains](Parameter(Literal[a] "
     "VariableExpression(VariableName[N]) Literal[b] Escaped[%]))))"},
    {"%S.ToUpper.Trim%",
     "Source(VariableExpression(VariableName[S] FunctionExpression[ToUpper] FunctionExpression[Trim]))"},
    {"%QV.Name.Length%", "Source(ObjectExpression(ObjectName[QV] ObjectProperty ObjectProperty))"},
    {"%!QV.Name%", "Source(ObjectExpression(ObjectName[QV] ObjectProperty))"},
    {"%UNKNOWN%", "Source(VariableExpression(VariableName[UNKNOWN]))"},
    {"%A(x)B%", "Source(VariableExpression(VariableName[A(x)B]))"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ShapeOf(c.Text), c.Shape) << c.Text;
  // With percent references switched off, %NAME% is plain text and leaves no node, while $(N) is
  // still parsed.
  EXPECT_EQ(ShapeOf("%NAME% $(N)", true), "Source(VariableExpression(VariableName[N]))");
}

TEST_F(ParserTest, MarksWhatTheEngineNeeds)
{
  // Item 0 is the first reference, whatever plain text precedes it. The cast gives null for
  // another kind of node, so that reference must be to a variable. The returned pointer keeps the
  // node alive after the parse data is released.
  const auto first = [&](const std::string& text) {
    return std::dynamic_pointer_cast<IASTVariableExpressionNode>(Parse(text)->GetAST()->GetChildNodes()->GetItem(0));
  };
  EXPECT_TRUE(first("%NAME%")->GetExpandExpression());
  EXPECT_FALSE(first("%!NAME%")->GetExpandExpression());
  EXPECT_EQ(first("%NAME%")->GetVariableName(), "NAME");
  EXPECT_EQ(first("%UNKNOWN%")->GetVariable(), nullptr);
  // A namespace with no variable after it still yields a node, marked invalid, rather than an
  // exception from the parser.
  EXPECT_TRUE(first("%Project%")->GetIsInvalid());
  EXPECT_EQ(first("%NAME%")->ToString(), "VariableExpression \"NAME\"");
  // An unresolved variable prints with an empty name here, although its VariableName child keeps
  // the name as written.
  EXPECT_EQ(first("%UNKNOWN%")->ToString(), "VariableExpression \"\"");
  EXPECT_EQ(first("%NAME%")->GetDisplayText(), "Variable : NAME Scope    : Project");
}

TEST_F(ParserTest, PlacesNodesByCharacters)
{
  const IOstrelNodePtr node = Parse("äö%NAME%x")->GetAST()->GetChildNodes()->GetItem(0);
  // Offsets count characters from 1 and the end is exclusive: the opening percent sign is
  // character 3 and x is character 9, so the range spans the 6 characters of %NAME%. Counted in
  // UTF-8 bytes it would start at 5.
  EXPECT_EQ(node->GetTextRange()->GetStartOffset(), 3);
  EXPECT_EQ(node->GetTextRange()->GetEndOffset(), 9);
  EXPECT_EQ(TExpressionExpander::ExpandExpression(nullptr, FLocal, "äö%NAME%x", true), "äöWorldx");
}

TEST(OstrelTreeTest, SourceNodeTakesReferencesOnly)
{
  const auto source = std::make_shared<TSourceASTNode>();
  // The child list checks what is added: a bare literal is refused with an exception, an escape is
  // accepted.
  EXPECT_THROW(source->GetChildNodes()->Add(std::make_shared<TLiteralNode>("x")), Platform::EArgumentException);
  source->GetChildNodes()->Add(std::make_shared<TEscapedNode>("%"));
  EXPECT_TRUE(source->GetHasChildren());
  // Both outer quotes go, and so does the doubled pair in the middle, which leaves no quote in the
  // result.
  EXPECT_EQ(TQuotedTextNode("'it''s'", '\'').GetStringLiteral(), "its");
}

TEST_F(TExpanderFixture, ReadsRootObjectsAndTheirMembers)
{
  const IInterfacePtr project = std::make_shared<Platform::IInterface>();
  // The provider is set on the class, not on an object, so it would outlast this test; the last
  // statement clears it again.
  TRootDescriptorFactory::SetRuntimeMembersProvider([](const IInterfacePtr&, IRootDescriptor& root) {
    const auto qv = std::make_shared<TDynamicDescriptor>("Name");
    qv->RegisterMember("Name", TTextDescriptor::Create("Demo"));
    root.RegisterMember("QV", qv);
  });
  const auto expand = [&](const std::string& text) {
    return TExpressionExpander::ExpandExpression(project, FLocal, text, true);
  };
  // Object and property names match in any case, and %QV% alone gives the default member.
  // SubString counts from 1: two characters from position 2 of Demo are em.
  EXPECT_EQ(expand("%QV.Name%|$(qv.name.Length)|%!QV.Name%|%QV%|$(QV.Name.SubString(2,2))"), "Demo|4|Demo|Demo|em");
  const std::string ErrorPrefix = "[Expression Error]: ";
  const struct
  {
    const char* Text;
    std::string Message;
  } errors[] = {{"%QV.Nope%", ErrorPrefix + "Property \"Nope\" does not exist! [%QV.‸Nope%]"},
                {"%QV.Name(x)%", ErrorPrefix + "Expected . but got \"(\". [%QV.Name‸(x)%]"},
                {"%QV.%", ErrorPrefix + "Property \"%\" does not exist! [%QV.‸%]"},
                {"%QV x%", ErrorPrefix + "Expected . or % but got \" \". [%QV‸ x%]"}};
  // In %QV.% the closing percent sign is itself read as the property name, so the message speaks
  // of a missing property, not of an early end.
  for (const auto& error : errors) {
    try {
      expand(error.Text);
      ADD_FAILURE() << "no exception for " << error.Text;
    } catch (const EInvalidExpressionException& e) {
      EXPECT_EQ(e.Message(), error.Message) << error.Text;
    }
  }
  TRootDescriptorFactory::SetRuntimeMembersProvider(nullptr);
}

class ResolverTest : public TExpanderFixture
{
protected:
  // Gives the name Project two meanings, a namespace and a variable inside it, so that only the
  // hint decides which one is found.
  ResolverTest() { Add(FProject, "Project", TVariableType::btString, "variable"); }

  bool Resolve(TOstrelResolver& resolver, const std::string& name, TOstrelASTNodeType& hint, IDescriptorPtr& found)
  {
    return resolver.Resolve(name, {}, TVariableAntiRecursion::Create(), hint, found);
  }
};

TEST_F(ResolverTest, TriesTheLookupTheHintAsksForFirst)
{
  TOstrelResolver resolver(FLocal, nullptr, false);
  IDescriptorPtr found;
  TOstrelASTNodeType hint = VariableName;
  ASSERT_TRUE(Resolve(resolver, "Project", hint, found));
  EXPECT_EQ(hint, VariableName);
  EXPECT_NE(std::dynamic_pointer_cast<IVariableDescriptor>(found), nullptr);
  // Drops what the first lookup left behind, so the second starts from the same state.
  resolver.Reset();
  hint = VariableNamespace;
  ASSERT_TRUE(Resolve(resolver, "Project", hint, found));
  EXPECT_EQ(hint, VariableNamespace);
  EXPECT_NE(std::dynamic_pointer_cast<IVariableNameSpaceDescriptor>(found), nullptr);
  // Without a root descriptor no object name resolves.
  hint = ObjectName;
  EXPECT_FALSE(Resolve(resolver, "QV", hint, found));
  // The pointer still held the namespace from the lookup before, so null here shows that a failed
  // lookup clears it.
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(hint, ObjectName);
}

TEST_F(ResolverTest, LooksVariablesUpInTheNamespaceNamedLastUntilALookupFails)
{
  const IVariableNameSpacePtr other = NewNamespace("Other", TVariableScope::vtLocal, FLocal);
  Add(other, "ONLY", TVariableType::btString, "here");
  TOstrelResolver resolver(other, nullptr, false);
  IDescriptorPtr found;
  TOstrelASTNodeType hint = VariableNamespace;
  // Naming Project moves variable lookups there, away from the namespace the resolver was created
  // with.
  ASSERT_TRUE(Resolve(resolver, "Project", hint, found));
  hint = VariableName;
  EXPECT_FALSE(Resolve(resolver, "ONLY", hint, found));
  hint = VariableNamespace;
  EXPECT_FALSE(Resolve(resolver, "Nowhere", hint, found));
  hint = VariableName;
  // After the failed lookups the resolver searches its starting namespace again, where ONLY lives.
  EXPECT_TRUE(Resolve(resolver, "ONLY", hint, found));
}

TEST_F(ResolverTest, SavesAndRestoresItsState)
{
  TOstrelResolver resolver(FLocal, nullptr, false);
  IDescriptorPtr found;
  TOstrelASTNodeType hint = VariableName;
  ASSERT_TRUE(Resolve(resolver, "S", hint, found));
  resolver.PopState(); // nothing saved: the state stays
  hint = FunctionExpression;
  // A function resolves only on a value found before it. That ToUpper succeeds shows that S
  // survived the PopState with nothing saved.
  EXPECT_TRUE(Resolve(resolver, "ToUpper", hint, found));
  resolver.PushState();
  hint = FunctionExpression;
  // Pushing saves the state and starts an empty one, so there is no value for ToLower to work on
  // until PopState brings S back.
  EXPECT_FALSE(Resolve(resolver, "ToLower", hint, found));
  resolver.PopState();
  hint = FunctionExpression;
  EXPECT_TRUE(Resolve(resolver, "ToLower", hint, found));
}

} // namespace
