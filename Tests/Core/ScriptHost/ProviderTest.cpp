/*
 * Checks how TZBScriptEngineProvider registers languages, hands out engines and pools those given
 * back, and then two small helpers for language names and parameter lists. TProviderFixture gives
 * a test a provider of its own with one cacheable and one non-cacheable class, whose Made counters
 * tell a reused engine from a new one. An engine goes out through GetScriptEngine and returns
 * through ReleaseScriptEngine, which resets it and keeps it idle if its class, the caller and the
 * pool's limit allow.
 */
#include "ScriptHostTestSupport.h"

#include "Core/Scripting/Kavlo.Core.Scripting.Types.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <gtest/gtest.h>

using namespace Kavlo;
using namespace Kavlo::Testing;

namespace {

// A VBScript-like class under another name, cacheable or not, counting the
// engines it makes.
class TCountedClass : public TZBVBScriptEngineClass
{
public:
  TCountedClass(std::string language, bool cacheable) : FLanguage(std::move(language)), FCacheable(cacheable) {}

  std::string EngineLanguage() const override { return FLanguage; }
  bool CanBeCached() const override { return FCacheable; }
  IZBActionScriptEnginePtr Create() const override
  {
    // Counts real constructions only; an engine taken from the pool does not pass through here.
    ++Made;
    return TZBHostedEngineClass::Create();
  }

  // Mutable because Create is const.
  mutable int Made = 0;

private:
  std::string FLanguage;
  bool FCacheable;
};

// Uses a fresh provider instead of the shared one, so the pool starts empty and the counters at
// zero.
struct TProviderFixture
{
  std::shared_ptr<TZBScriptEngineProvider> Provider = std::make_shared<TZBScriptEngineProvider>();
  std::shared_ptr<TCountedClass> Pooled = std::make_shared<TCountedClass>("Pooled", true);
  std::shared_ptr<TCountedClass> Unpooled = std::make_shared<TCountedClass>("Unpooled", false);

  TProviderFixture()
  {
    TScriptHostEnvironment::Get();
    Provider->RegisterScriptEngine(Pooled);
    Provider->RegisterScriptEngine(Unpooled);
  }
};

TEST(ScriptEngineProvider, AnUnknownLanguageRaisesAndMakesNoEngine)
{
  TProviderFixture f;
  try {
    f.Provider->GetScriptEngine("Cobol", false);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "No script engine registered for language : Cobol");
  }
  EXPECT_EQ(f.Provider->GetScriptEngineClass("Cobol"), nullptr);
}

TEST(ScriptEngineProvider, TheFirstRegistrationOfALanguageWinsAndIsListedOnce)
{
  TProviderFixture f;
  // Differs from "Pooled" only in case, so it counts as a duplicate and is ignored.
  f.Provider->RegisterScriptEngine(std::make_shared<TCountedClass>("POOLED", true));
  Platform::TStringList languages;
  f.Provider->GetLanguages(languages);
  EXPECT_EQ(languages.CommaText(), "Pooled,Unpooled");
  EXPECT_EQ(f.Provider->GetScriptEngineClass("pOOLED"), f.Pooled);
}

TEST(ScriptEngineProvider, FiveCacheableEnginesGivenBackLeaveFourIdle)
{
  TProviderFixture f;
  std::vector<IZBActionScriptEnginePtr> engines;
  for (int i = 0; i < 5; ++i)
    engines.push_back(f.Provider->GetScriptEngine("Pooled", false));
  // Watches the last engine without keeping it alive, to show that the provider let go of it.
  std::weak_ptr<IZBActionScriptEngine> fifth = engines.back();
  for (const IZBActionScriptEnginePtr& engine : engines)
    f.Provider->ReleaseScriptEngine(engine, true);
  // Drops the test's own references; until then the fifth engine could not expire even though the
  // full pool refused it.
  engines.clear();
  EXPECT_EQ(f.Provider->FreeEngineCount(), TZBScriptEngineProvider::MaxFreeEngines);
  EXPECT_TRUE(fifth.expired());
  // Reuse is by language without regard to case, first given back first.
  f.Provider->GetScriptEngine("POOLED", false);
  EXPECT_EQ(f.Pooled->Made, 5);
  EXPECT_EQ(f.Provider->FreeEngineCount(), 3);
}

TEST(ScriptEngineProvider, OnlyCacheableEnginesGivenBackForThePoolAreReused)
{
  const struct
  {
    const char* Language;
    bool NoCache;
    bool ReturnToPool;
    // Engines made after one is taken, given back and another is taken: 1 means the first was
    // reused, 2 that a new one was needed.
    int Made;
  } cases[] = {
    {"Pooled", false, true, 1},
    {"Pooled", false, false, 2},
    {"Pooled", true, true, 2},
    {"Unpooled", false, true, 2},
  };
  for (const auto& c : cases) {
    TProviderFixture f;
    f.Provider->ReleaseScriptEngine(f.Provider->GetScriptEngine(c.Language, false), c.ReturnToPool);
    // With NoCache set a new engine is made even though an idle one is waiting.
    f.Provider->GetScriptEngine(c.Language, c.NoCache);
    const int made = std::string(c.Language) == "Pooled" ? f.Pooled->Made : f.Unpooled->Made;
    EXPECT_EQ(made, c.Made) << c.Language << " " << c.NoCache << " " << c.ReturnToPool;
  }
}

TEST(ScriptEngineProvider, AnEngineGivenBackTwiceIsPooledOnce)
{
  TProviderFixture f;
  const IZBActionScriptEnginePtr engine = f.Provider->GetScriptEngine("Pooled", false);
  f.Provider->ReleaseScriptEngine(engine, true);
  f.Provider->ReleaseScriptEngine(engine, true);
  EXPECT_EQ(f.Provider->FreeEngineCount(), 1);
  // With a single idle engine, one of these requests reuses it and the other makes a new one. Had
  // it been pooled twice, both would return the same engine.
  EXPECT_NE(f.Provider->GetScriptEngine("Pooled", false), f.Provider->GetScriptEngine("Pooled", false));
}

// The action and both switches are cleared on release, so the next user of the same object does
// not inherit them.
TEST(ScriptEngineProvider, AReleasedEngineIsResetAndFoundForNoAction)
{
  TProviderFixture f;
  TActionFixture run;
  const IZBActionScriptEnginePtr engine = f.Provider->GetScriptEngine("Pooled", false);
  engine->SetAction(run.Action);
  engine->SetDisableDebugger(true);
  engine->SetDisableVariables(true);
  EXPECT_EQ(f.Provider->GetEngineForAction(run.Action), engine);
  f.Provider->ReleaseScriptEngine(engine, true);
  // A pooled engine must not be found through the action it used to serve.
  EXPECT_EQ(f.Provider->GetEngineForAction(run.Action), nullptr);
  const IZBActionScriptEnginePtr again = f.Provider->GetScriptEngine("Pooled", false);
  EXPECT_EQ(again, engine);
  EXPECT_EQ(again->GetAction(), nullptr);
  EXPECT_FALSE(again->GetDisableDebugger());
  EXPECT_FALSE(again->GetDisableVariables());
}

TEST(ScriptEngineProvider, RegisteredClassesAnswerAsLanguages)
{
  TProviderFixture f;
  const IZBScriptLanguagePtr language = f.Provider->FindLanguage("pooled");
  ASSERT_NE(language, nullptr);
  EXPECT_EQ(language->GetActionDefScriptFunctionHeader("Run", "Act_", {"a", "b"}), "Function Act_Run(a, b)");
  EXPECT_EQ(f.Provider->FindLanguage("Cobol"), nullptr);
}

TEST(ScriptTypes, LanguageNamesCompareWithoutCase)
{
  EXPECT_TRUE(IsScriptLanguage("JavaScript", "javascript"));
  EXPECT_FALSE(IsScriptLanguage("JavaScript", "VBScript"));
  // A shared beginning is not enough; the whole name must match.
  EXPECT_FALSE(IsScriptLanguage("JavaScript", "JavaScrip"));
}

// Each line is cut at its first equals sign, so "x=y=z" gives x. A line with an empty name still
// takes its place, which is why "=value" and "x=y=z" give "|x".
TEST(ScriptTypes, ParameterStringsTakeTheNamePartOfEachLine)
{
  const struct
  {
    const char* Lines;
    const char* Separator;
    const char* Expected;
  } cases[] = {
    {"A=1\nB\nC=", ", ", "A, B, C"},
    {"", ", ", ""},
    {"only", ";", "only"},
    {"=value\nx=y=z", "|", "|x"},
  };
  for (const auto& c : cases) {
    Platform::TStringList lines;
    lines.SetText(c.Lines);
    EXPECT_EQ(GenerateParameterString(lines, c.Separator), c.Expected) << c.Lines;
  }
}

} // namespace
