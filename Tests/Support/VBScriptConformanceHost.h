/*
 * RunScript builds the host, reads the script through ScriptText, executes it on a new engine and
 * returns a TTally, which Report prints. A call from the script reaches its C++ function in two
 * steps: GetIDsOfNames turns the name into a number, and Invoke turns the number into the
 * function. The checks go around gtest: ok only updates the tally, so the caller must judge the
 * result. Several of the functions refer to RunScript's local tally or to the host itself, so they
 * must not be called after that run.
 */
#pragma once

// The host the VBScript conformance scripts in Fixtures/VBScript expect
// (ok, getVT, testObj, collectionObj ...), and a run of one script that
// counts its checks.
#include "Platform/Kavlo.Platform.Dispatch.h"
#include "Support/TestPaths.h"
#include "VBScript/Kavlo.VBScript.Conversions.h"
#include "VBScript/Kavlo.VBScript.Dictionary.h"
#include "VBScript/Kavlo.VBScript.HostObjects.h"
#include "VBScript/Kavlo.VBScript.h"

#include <fstream>
#include <functional>
#include <iostream>
#include <span>
#include <string>
#include <vector>

namespace VBScriptConformance {

using namespace Kavlo::Platform;
using Kavlo::VBScript::EScriptError;
using Kavlo::VBScript::TEngine;

// A dispatch object over a table of named functions (arguments first
// argument first); names not in the table answer "unknown name".
class THostObject : public IDispatch
{
public:
  using TFunction = std::function<Variant(std::vector<Variant>&)>;
  // A function's member number is its position plus one, so the two lists must grow together. Of
  // two functions with the same name the first answers, because the lookup stops there. Numbers
  // must stay below 1000, which stands for Fallback.
  void Add(std::string name, TFunction function)
  {
    // Both the stored and the requested name are lowered, which makes lookup ignore case as
    // VBScript does. The cast matters because tolower is undefined for negative chars.
    for (char& c : name)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    FNames.push_back(std::move(name));
    FFunctions.push_back(std::move(function));
  }
  // Serves names missing from the table and calls of the object itself. Left empty, both fail.
  TFunction Fallback;
  // In the same order as the arguments; Invoke overwrites it before each function runs, so it is
  // valid only inside that function.
  std::vector<bool> LastByRef; // of the call running

  // Resolves just the first name, so names must not be empty.
  HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<DISPID> ids) override
  {
    std::string name = names[0];
    for (char& c : name)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::size_t i = 0; i < FNames.size(); ++i)
      if (FNames[i] == name) {
        // Numbering starts at 1 because 0 is DISPID_VALUE, the object itself.
        ids[0] = static_cast<DISPID>(i + 1);
        return S_OK;
      }
    // Tried after the table, so an added name wins over Fallback.
    if (Fallback) {
      ids[0] = 1000;
      return S_OK;
    }
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  TDispMemberKind GetMemberKind(DISPID) override { return TDispMemberKind::dmkMethod; }
  HRESULT Invoke(DISPID member, TDispatchFlags, TDispParams& params, Variant* result, TExcepInfo*,
                 std::uint32_t*) override
  {
    // A dispatch call carries its arguments last first: f(a, b) arrives as b, a. Both lists are
    // reversed so that index 0 is the script's first argument.
    std::vector<Variant> args(params.Args.rbegin(), params.Args.rend());
    LastByRef.assign(params.ByRef.rbegin(), params.ByRef.rend());
    TFunction* function = nullptr;
    if (member == 1000 || member == DISPID_VALUE)
      function = Fallback ? &Fallback : nullptr;
    else if (member >= 1 && static_cast<std::size_t>(member) <= FFunctions.size())
      function = &FFunctions[static_cast<std::size_t>(member - 1)];
    if (!function)
      return DISP_E_MEMBERNOTFOUND;
    // The function runs even when the caller wants no result, as its side effects, such as
    // counting a check, still matter.
    Variant value = (*function)(args);
    if (result)
      *result = std::move(value);
    return S_OK;
  }

private:
  std::vector<std::string> FNames;
  std::vector<TFunction> FFunctions;
};

// The host collection: For Each yields 1, 2, 3; reset rewinds it.
class TCollection : public THostObject, public IEnumVariant
{
public:
  TCollection()
  {
    Add("reset", [this](std::vector<Variant>&) {
      Reset();
      return Variant();
    });
  }
  // The enumerator request is answered here, before the table is consulted; the collection is its
  // own enumerator. It is not rewound by this, so enumeration goes on from FPosition until Reset.
  HRESULT Invoke(DISPID member, TDispatchFlags flags, TDispParams& params, Variant* result, TExcepInfo* info,
                 std::uint32_t* argErr) override
  {
    if (member != DISPID_NEWENUM)
      return THostObject::Invoke(member, flags, params, result, info, argErr);
    if (result)
      *result = Variant(std::dynamic_pointer_cast<IInterface>(Self.lock()));
    return S_OK;
  }
  bool Next(Variant& item) override
  {
    if (FPosition >= 3)
      return false;
    // Incremented before use: position 0 yields 1, position 2 yields 3, and from then on Next
    // returns false.
    item = Variant(static_cast<std::int16_t>(++FPosition));
    return true;
  }
  void Reset() override { FPosition = 0; }
  // Weak, so the collection does not keep itself alive. It must be set once a shared_ptr owns the
  // object, before any enumeration.
  std::weak_ptr<TCollection> Self;

private:
  int FPosition = 0;
};

// The type name that getVT reports to scripts. Arrays are tested first, whatever their elements;
// strings are recognised in the default branch.
inline std::string VTName(const Variant& value)
{
  if (value.IsArray())
    return "VT_ARRAY|VT_VARIANT";
  switch (value.VarType()) {
  case varEmpty:
    return "VT_EMPTY";
  case varNull:
    return "VT_NULL";
  case varSmallint:
    return "VT_I2";
  case varInteger:
    return "VT_I4";
  case varSingle:
    return "VT_R4";
  case varDouble:
    return "VT_R8";
  case varCurrency:
    return "VT_CY";
  case varDate:
    return "VT_DATE";
  case varDispatch:
    return "VT_DISPATCH";
  case varUnknown:
    return "VT_UNKNOWN";
  case varBoolean:
    return "VT_BOOL";
  case varByte:
    return "VT_UI1";
  default:
    return VarIsStr(value) ? "VT_BSTR" : "VT_OTHER";
  }
}

struct TTally
{
  int Passed = 0;
  int Failed = 0;
  int Reports = 0;
  // Also receives the message of a script that stopped early, which Failed does not count. Look at
  // both to know whether a run succeeded.
  std::vector<std::string> Failures;
};

// The one object of the scripting runtime the interpreter itself provides.
class TDictionaryObjects : public Kavlo::VBScript::IObjectFactory
{
public:
  IDispatchPtr NewObject(std::string_view) override { return nullptr; }
  IDispatchPtr CreateObject(std::string_view progId) override
  {
    // The comparison is exact, case included. Every match gives a new, empty dictionary.
    return progId == "Scripting.Dictionary" ? std::make_shared<Kavlo::VBScript::TDictionary>() : nullptr;
  }
};

// Line ranges (1-based, inclusive) of a script that a run leaves out.
struct TSkippedLines
{
  // Compared with the file name passed to RunScript, so it must be spelled the same way.
  const char* File;
  int First;
  int Last;
};

// The script's text with the skipped lines left empty, so line numbers stay.
inline std::string ScriptText(const std::string& file, std::span<const TSkippedLines> skippedLines)
{
  // A file that cannot be opened yields an empty text.
  std::ifstream in(Kavlo::Testing::FixturePath("VBScript/") + file);
  std::string text;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    bool skipped = false;
    for (const TSkippedLines& range : skippedLines)
      skipped = skipped || (file == range.File && number >= range.First && number <= range.Last);
    text += skipped ? std::string() : line;
    text += '\n';
  }
  return text;
}

// Runs one script of the corpus with the host the scripts expect; objects
// (when given) serves New and CreateObject.
inline TTally RunScript(const std::string& file, std::span<const TSkippedLines> skippedLines = {},
                        Kavlo::VBScript::IObjectFactoryPtr objects = nullptr)
{
  TTally tally;
  auto host = std::make_shared<THostObject>();
  auto check = [&tally](std::vector<Variant>& args) {
    // Passing takes exactly two arguments, the first a Boolean True; a number such as 1 counts as
    // a failure. Without a second argument the failure is recorded as "?".
    const bool passed = args.size() == 2 && args[0].VarType() == varBoolean && args[0].AsBoolean();
    if (passed) {
      ++tally.Passed;
    } else {
      ++tally.Failed;
      tally.Failures.push_back(args.size() > 1 ? VarToStr(args[1]) : "?");
    }
    return Variant();
  };
  host->Add("ok", check);
  host->Add("todo_wine_ok", check);
  host->Add("reportSuccess", [&tally](std::vector<Variant>&) {
    ++tally.Reports;
    return Variant();
  });
  // A plain pointer, because the function is stored in the host: a shared_ptr captured there would
  // keep the host alive forever.
  THostObject* self = host.get();
  host->Add("getVT", [self](std::vector<Variant>& args) {
    // A variable passed by reference gets a star, as in "VT_I2*".
    const bool byRef = !self->LastByRef.empty() && self->LastByRef[0];
    return Variant(VTName(args.at(0)) + (byRef ? "*" : ""));
  });
  host->Add("isEnglishLang", [](std::vector<Variant>&) { return Variant(true); });
  host->Add("MaxCharSize", [](std::vector<Variant>&) { return Variant(std::int32_t{1}); });
  host->Add("firstDayOfWeek", [](std::vector<Variant>&) { return Variant(std::int32_t{1}); });
  host->Add("isNullDisp", [](std::vector<Variant>& args) { return Variant(!args.at(0).AsInterface()); });
  // Accepts the call and does nothing; without an entry the name would be unknown.
  host->Add("testDisp", [](std::vector<Variant>&) { return Variant(); });
  host->Add("trace", [](std::vector<Variant>&) { return Variant(); });
  host->Add("doubleAsString",
            [](std::vector<Variant>& args) { return Variant(Kavlo::VBScript::DoubleToText(args.at(0).AsDouble())); });
  auto keywords = std::make_shared<THostObject>();
  // Any name not added below gives 10, while the added ones give 5 in a particular integer type.
  keywords->Fallback = [](std::vector<Variant>&) { return Variant(std::int16_t{10}); };
  keywords->Add("i1val", [](std::vector<Variant>&) { return Variant(std::int8_t{5}); });
  keywords->Add("i8val", [](std::vector<Variant>&) { return Variant(std::int64_t{5}); });
  keywords->Add("ui8val", [](std::vector<Variant>&) { return Variant(std::uint64_t{5}); });
  keywords->Add("ui2val", [](std::vector<Variant>&) { return Variant(std::uint16_t{5}); });
  keywords->Add("ui4val", [](std::vector<Variant>&) { return Variant(std::uint32_t{5}); });
  keywords->Add("uintval", [](std::vector<Variant>&) { return Variant(std::uint32_t{5}); });
  host->Add("testObj", [keywords](std::vector<Variant>&) { return Variant(IDispatchPtr(keywords)); });
  auto indexed = std::make_shared<THostObject>();
  indexed->Fallback = [](std::vector<Variant>& args) {
    // Doubles the index: indexedObj(3) gives 6.
    return Variant(static_cast<std::int16_t>(2 * args.at(0).AsInteger()));
  };
  // Implements IInterface alone, so scripts get an object without IDispatch.
  struct TPlainObject : IInterface
  {};
  const IInterfacePtr plain = std::make_shared<TPlainObject>();
  host->Add("unkObj", [plain](std::vector<Variant>&) { return Variant(plain); });
  host->Add("testArray", [](std::vector<Variant>&) { return Variant(); });
  host->Add("isArrayFixed", [](std::vector<Variant>&) { return Variant(false); });
  auto collection = std::make_shared<TCollection>();
  collection->Self = collection;
  // Each call returns the same collection, so its position carries over from one use to the next.
  host->Add("collectionObj", [collection](std::vector<Variant>&) { return Variant(IDispatchPtr(collection)); });
  TEngine engine;
  engine.SetObjectFactory(std::move(objects));
  engine.AddNamedItem("test", host, true);
  engine.AddNamedItem("indexedObj", indexed, false);
  try {
    engine.Execute(ScriptText(file, skippedLines));
  } catch (const EScriptError& error) {
    tally.Failures.push_back("script stopped at line " + std::to_string(error.Line()) + ": " +
                             std::to_string(error.Number()) + " " + error.Description());
  }
  return tally;
}

inline void Report(const std::string& file, const TTally& tally)
{
  std::cout << file << ": " << tally.Passed << " passed, " << tally.Failed << " failed\n";
  for (const std::string& failure : tally.Failures)
    std::cout << "  " << failure << "\n";
}

} // namespace VBScriptConformance
