// Cases of the example host: the reference language's types and its expression engine.
#include "HostCases.h"

#include "Core/Ostrel/Kavlo.Core.Ostrel.ExpressionEngine.Factory.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Interfaces.h"

#include <algorithm>
#include <cstdint>

namespace HostExample {
namespace {

// Current values as a run gives them; the project's defaults stay:
// GREETING "Hi %NAME%", NAME "World", N 5.
void SetCurrentValues(TProjectSession& session)
{
  const IVariableNameSpacePtr variables = session.Project()->GetVariables();
  variables->SetVariableValue("N", Platform::Variant(5));
  variables->SetVariableValue("NAME", Platform::Variant("World"));
  variables->SetVariableValue("GREETING", Platform::Variant("Hello %NAME%"));
}

// An engine over the project's variables and objects.
IExpressionEnginePtr EngineFor(TProjectSession& session, const IExpressionEngineOptionsPtr& options = nullptr,
                               bool maskPasswords = false)
{
  return TExpressionEngineFactory::Create(session.Project(), session.Project()->GetVariables(), options, maskPasswords);
}

// The text an engine expands to, raising on a failure.
std::string Expanded(const IExpressionEnginePtr& engine, const std::string& text)
{
  return engine->ExpandExpression(text, nullptr, true)->ToString();
}

// A text that is one reference keeps that reference's type; any other mix
// is text. Text variables expand their own references ("!" takes a value as
// written), the project is the root object QV, defaults are one call away,
// and a list's parameters resolve with the project's variables behind them.
void AnExpressionIsEvaluatedByTheEngine(const std::string& projects, TFindings& findings)
{
  TProjectSession session(projects + "/Expressions.qvp5");
  SetCurrentValues(session);
  const IExpressionEnginePtr engine = EngineFor(session);
  const IDescriptorPtr number = engine->ExpandExpression("%N%", nullptr, true);
  findings.Expect("the type of %N%", number->GetObjectTypeName(), std::string("integer"));
  findings.Expect("the value of %N%", number->GetValue().AsInt64(), std::int64_t{5});
  findings.Expect("a mix", Expanded(engine, "N=%N%, $(NAME.ToUpper)"), std::string("N=5, WORLD"));
  findings.Expect("a nested reference", Expanded(engine, "%GREETING%"), std::string("Hello World"));
  findings.Expect("a value as written", Expanded(engine, "%!GREETING%"), std::string("Hello %NAME%"));
  findings.Expect("the project", Expanded(engine, "%QV.Name%"), session.Project()->GetName());

  session.Project()->GetVariables()->SetVariableValue("NAME", Platform::Variant("Mars"));
  findings.Expect("a current value", Expanded(engine, "%GREETING%"), std::string("Hello Mars"));
  findings.Expect("a default value", engine->ExpandExpressionDefaults("%GREETING%", nullptr, true)->ToString(),
                  std::string("Hi World"));

  const IVariableNameSpacePtr parameters =
    session.Project()->GetActionLists()->GetListByName("Default")->GetParameters();
  parameters->SetVariableValue("WHO", Platform::Variant("the host"));
  engine->SetVariableNameSpace(parameters);
  findings.Expect("the namespace", engine->GetVariableNameSpace() == parameters);
  findings.Expect("a parameter", Expanded(engine, "%WHO% sees %N%"), std::string("the host sees 5"));
}

// A reference that names nothing and a variable that refers to itself:
// raised as EInvalidExpressionException when asked, reported by TryExpand,
// and otherwise what could be expanded (the unknown name as written,
// nothing after a recursion). An engine needs a namespace.
void ABrokenExpressionRaisesItsError(const std::string& projects, TFindings& findings)
{
  TProjectSession session(projects + "/Expressions.qvp5");
  SetCurrentValues(session);
  session.Project()->GetVariables()->SetVariableValue("SELF", Platform::Variant("again %SELF%"));
  const IExpressionEnginePtr engine = EngineFor(session);
  const struct
  {
    const char* Text;
    std::string Error;
    std::string Partial;
  } cases[] = {
    {"%NOSUCH%", "[Expression Error]: Variable\\Object \"NOSUCH\" does not exist!", "NOSUCH"},
    {"%SELF%", "Recursive Variable reference found : SELF", "(nothing)"},
  };
  for (const auto& c : cases) {
    std::string raised;
    try {
      engine->ExpandExpression(c.Text, nullptr, true);
    } catch (const EInvalidExpressionException& error) {
      raised = error.Message();
    }
    findings.Expect(std::string("the error of ") + c.Text, raised.starts_with(c.Error));
    IDescriptorPtr value;
    std::string error;
    findings.Expect(std::string("TryExpand of ") + c.Text, !engine->TryExpand(c.Text, nullptr, value, error));
    findings.Expect(std::string("its message"), error.substr(0, c.Error.size()), c.Error);
    const IDescriptorPtr partial = engine->ExpandExpression(c.Text, nullptr, false);
    findings.Expect(std::string("what ") + c.Text + " gives", partial ? partial->ToString() : "(nothing)", c.Partial);
  }
  findings.Expect("the engine goes on", Expanded(engine, "%N%"), std::string("5"));

  std::string raised;
  try {
    TExpressionEngineFactory::Create(nullptr, nullptr);
  } catch (const Exception& error) {
    raised = error.Message();
  }
  findings.Expect("an engine without a namespace", raised, std::string("Need a variable namespace"));
}

// A variable's value as a reference gives it: a text variable expanded,
// a number as a number; a value that refers back to its variable raises,
// and so does a call without a variable.
void AVariableIsExpandedByTheEngine(const std::string& projects, TFindings& findings)
{
  TProjectSession session(projects + "/Expressions.qvp5");
  SetCurrentValues(session);
  const IVariableNameSpacePtr variables = session.Project()->GetVariables();
  const IExpressionEnginePtr engine = EngineFor(session);
  findings.Expect("a text variable",
                  engine->ExpandVariable(variables->ResolveVariable("GREETING"), nullptr)->ToString(),
                  std::string("Hello World"));
  const IDescriptorPtr number = engine->ExpandVariable(variables->ResolveVariable("N"), nullptr);
  findings.Expect("the type of N", number->GetObjectTypeName(), std::string("integer"));

  variables->SetVariableValue("SELF", Platform::Variant("again %SELF%"));
  const auto raisedBy = [&](const IVariablePtr& variable) {
    try {
      engine->ExpandVariable(variable, nullptr);
    } catch (const Exception& error) {
      return error.Message();
    }
    return std::string();
  };
  findings.Expect("a value that refers to itself", raisedBy(variables->ResolveVariable("SELF")),
                  std::string("Recursive Variable reference found : SELF"));
  findings.Expect("no variable", raisedBy(nullptr), std::string("ExpandVariable needs a variable"));
}

// Options leave a kind of reference as text (a pushed state reads every
// kind until it is popped); a masking engine hides passwords.
void AnEngineFollowsItsOptionsAndMasksPasswords(const std::string& projects, TFindings& findings)
{
  TProjectSession session(projects + "/Expressions.qvp5");
  SetCurrentValues(session);
  const IExpressionEngineOptionsPtr options = TExpressionEngineFactory::CreateOptions();
  options->SetIgnorePercentExpressions(true);
  const IExpressionEnginePtr engine = EngineFor(session, options);
  findings.Expect("percent left as text", Expanded(engine, "%N% is $(N)"), std::string("%N% is 5"));
  engine->PushState();
  findings.Expect("a pushed state", Expanded(engine, "%N%"), std::string("5"));
  engine->PopState();
  findings.Expect("the state popped", Expanded(engine, "%N%"), std::string("%N%"));

  session.Project()->GetVariables()->SetVariableValue("PW", Platform::Variant("secret"));
  findings.Expect("a masked password", Expanded(EngineFor(session, nullptr, true), "pw=%PW%"), std::string("pw=*****"));
  findings.Expect("a password for the host", Expanded(EngineFor(session), "%PW%"), std::string("secret"));
}

// A designer's completion entry: the language leaves suggestions to hosts.
class THostSuggestion : public ISuggestion
{
public:
  THostSuggestion(TMemberInfo member, TOstrelObjectType kind, TVariableReferenceScope scope)
    : Member(std::move(member)), Kind(kind), Scope(scope)
  {}
  std::string GetSuggestionType() override { return Member.TypeName; }
  std::string GetValue() override { return Member.Name; }

  const TMemberInfo Member;
  const TOstrelObjectType Kind;
  const TVariableReferenceScope Scope;
};

// Where a designer says a variable of the scope is looked up.
TVariableReferenceScope ReferenceScopeOf(TVariableScope scope)
{
  switch (scope) {
  case TVariableScope::vtProject:
    return TVariableReferenceScope::Project;
  case TVariableScope::vtSystem:
    return TVariableReferenceScope::Application;
  case TVariableScope::vtEnvironment:
    return TVariableReferenceScope::Environment;
  default:
    return TVariableReferenceScope::Local;
  }
}

// What a designer offers while a reference is typed: the project's
// variables with the type of their values, then, after "%NAME.", the
// members of NAME's value with the types they give.
void ADesignerSuggestsReferencesWithTheLanguagesTypes(const std::string& projects, TFindings& findings)
{
  TProjectSession session(projects + "/Expressions.qvp5");
  const IExpressionEnginePtr engine = EngineFor(session, nullptr, true);
  std::vector<std::shared_ptr<THostSuggestion>> suggestions;
  for (const IVariablePtr& variable : session.Project()->GetVariables()->Variables()) {
    const IDescriptorPtr value = engine->ExpandExpression("%" + variable->GetName() + "%", nullptr, false);
    suggestions.push_back(std::make_shared<THostSuggestion>(
      TMemberInfo{variable->GetName(), "variable", value ? value->GetObjectTypeName() : "", variable->GetComment(),
                  variable->GetDefaultValue()},
      TOstrelObjectType::VariableReference, ReferenceScopeOf(variable->GetVariableScope())));
  }
  findings.Expect("project variables", std::ranges::all_of(suggestions, [](const auto& suggestion) {
                    return suggestion->Kind == TOstrelObjectType::VariableReference &&
                      suggestion->Scope == TVariableReferenceScope::Project;
                  }));
  std::string offered;
  for (const auto& suggestion : suggestions) {
    ISuggestion& offer = *suggestion;
    offered += offer.GetValue() + ":" + offer.GetSuggestionType() + " ";
  }
  findings.Expect("the variables offered", offered,
                  std::string("GREETING:string N:integer NAME:string PW:string SELF:string "));

  const IDescriptorPtr name = engine->ExpandExpression("%NAME%", nullptr, true);
  std::vector<TMemberInfo> members;
  for (const std::string& member : name->GetMemberNames()) {
    IDescriptorPtr descriptor;
    if (name->TryGetMember(member, descriptor))
      members.push_back(
        {member, name->GetObjectTypeName(), descriptor->GetReturnTypeName(), descriptor->GetDescription(), ""});
  }
  const auto typeOf = [&](const std::string& member) {
    const auto found = std::ranges::find(members, member, &TMemberInfo::Name);
    return found == members.end() ? std::string("(none)") : found->TypeName;
  };
  findings.Expect("the members of a text", members.size(), std::size_t{8});
  findings.Expect("ToUpper gives", typeOf("ToUpper"), std::string("string"));
  findings.Expect("Contains gives", typeOf("Contains"), std::string("boolean"));
}

} // namespace

std::vector<THostCase> ExpressionCases()
{
  return {
    {"an expression is evaluated by the engine", AnExpressionIsEvaluatedByTheEngine},
    {"a broken expression raises its error", ABrokenExpressionRaisesItsError},
    {"a variable is expanded by the engine", AVariableIsExpandedByTheEngine},
    {"an engine follows its options and masks passwords", AnEngineFollowsItsOptionsAndMasksPasswords},
    {"a designer suggests references with the language's types", ADesignerSuggestsReferencesWithTheLanguagesTypes},
  };
}

} // namespace HostExample
