/*
 * Turns the name of a built-in function into an index and the index into its table entry. On first
 * use the groups' tables are copied into one vector and sorted, and FindBuiltin then searches it
 * by halves while BuiltinAt reads it by position. The handlers defined here act through the
 * runtime they are given: they pass it text to run, look up its globals, or read and change its
 * locale and object factory state.
 */
#include "VBScript/Kavlo.VBScript.Builtins.h"

#include "Platform/Kavlo.Platform.NameCompare.h"
#include "VBScript/Kavlo.VBScript.BuiltinSupport.h"
#include "VBScript/Kavlo.VBScript.Conversions.h"
#include "VBScript/Kavlo.VBScript.Errors.h"
#include "VBScript/Kavlo.VBScript.HostObjects.h"
#include "VBScript/Kavlo.VBScript.Objects.h"
#include "VBScript/Kavlo.VBScript.Runtime.h"

#include <algorithm>
#include <iterator>
#include <vector>

// The built-in functions of the engine itself (evaluation of text at run
// time, references to procedures, objects, the locale), and the one table
// that joins every group's functions.
namespace Kavlo::VBScript {

using namespace Platform;

namespace {

using TArgs = std::span<Variant>;

Variant FnEval(TRuntime& runtime, TArgs a)
{
  // What isn't a text is returned as it is, without an error. Execute is stricter and raises a
  // type mismatch.
  if (!VarIsStr(a[0]))
    return a[0];
  return runtime.EvaluateText(*a[0].TextData());
}

// The text of Execute's argument; an object gives its default value.
std::string CodeArg(const Variant& value)
{
  const Variant text = IsObject(value) ? DefaultValueOf(value) : value;
  if (!VarIsStr(text))
    RaiseRuntimeError(reTypeMismatch);
  return *text.TextData();
}

Variant FnExecute(TRuntime& runtime, TArgs a)
{
  // The flag is the one difference from ExecuteGlobal, which passes true.
  runtime.ExecuteText(CodeArg(a[0]), false);
  return Variant();
}

Variant FnExecuteGlobal(TRuntime& runtime, TArgs a)
{
  runtime.ExecuteText(CodeArg(a[0]), true);
  return Variant();
}

Variant FnErr(TRuntime& runtime, TArgs)
{
  return Variant(runtime.ErrDispatch());
}

Variant FnGetRef(TRuntime& runtime, TArgs a)
{
  if (!VarIsStr(a[0]))
    RaiseRuntimeError(reTypeMismatch);
  // Names are folded before the lookup, so their case doesn't matter. A global that holds no
  // procedure is refused just like an unknown name.
  const int global = runtime.FindGlobal(FoldName(*a[0].TextData()));
  if (global < 0 || !runtime.Global(global).Proc)
    RaiseRuntimeError(reInvalidCall);
  // The reference gets a weak pointer to the runtime, so a script that stores it in its own
  // variable doesn't keep the runtime alive.
  return Variant(IDispatchPtr(std::make_shared<TProcedureRef>(runtime.Global(global).Proc, runtime.weak_from_this())));
}

// CreateObject(progId[, server]): the objects the host offers.
Variant FnCreateObject(TRuntime& runtime, TArgs a)
{
  const std::string progId = ToText(a[0]);
  const IObjectFactoryPtr& objects = runtime.BuiltinState().Objects;
  // A host without a factory and a factory that returns nothing lead to the same error.
  IDispatchPtr object = objects ? objects->CreateObject(progId) : nullptr;
  if (!object)
    RaiseRuntimeError(reCannotCreateObject);
  return Variant(std::move(object));
}

// The locales SetLocale knows by number and by name.
struct TLocale
{
  std::int32_t Id;
  std::string_view Name;
};

constexpr TLocale Locales[] = {
  {1031, "de-de"}, {1033, "en-us"}, {1034, "es-es"}, {1036, "fr-fr"}, {1040, "it-it"}, {1041, "ja-jp"},
  {1043, "nl-nl"}, {1045, "pl-pl"}, {1046, "pt-br"}, {1049, "ru-ru"}, {1053, "sv-se"}, {2052, "zh-cn"},
  {2057, "en-gb"}, {3082, "es-es"}, {3084, "fr-ca"}, {4105, "en-ca"}, {3081, "en-au"}, {2070, "pt-pt"},
};

std::int32_t LocaleArg(const Variant& value)
{
  if (value.IsNull())
    RaiseRuntimeError(reInvalidUseOfNull);
  // -1 isn't in the table, so a name that matches no entry fails the check at the end.
  std::int32_t id = -1;
  if (const std::string* text = value.TextData()) {
    double number;
    // A text that reads as a number is taken as an id, so "1033" works like 1033. Names are tried
    // after that.
    if (TryTextToNumber(*text, number))
      id = static_cast<std::int32_t>(number);
    else
      for (const TLocale& locale : Locales)
        if (SameName(locale.Name, *text))
          id = locale.Id;
  } else {
    id = ToLong(value);
  }
  // 0 asks for the default and has to be handled before the check, because the table has no such
  // id.
  if (id == 0)
    return DefaultLocale;
  if (std::none_of(std::begin(Locales), std::end(Locales), [id](const TLocale& l) { return l.Id == id; }))
    RaiseRuntimeError(reBadLocale);
  return id;
}

Variant FnGetLocale(TRuntime& runtime, TArgs)
{
  return Variant(runtime.BuiltinState().Locale);
}

// SetLocale([locale]): the locale before; none sets the engine's default.
Variant FnSetLocale(TRuntime& runtime, TArgs a)
{
  std::int32_t& locale = runtime.BuiltinState().Locale;
  const std::int32_t previous = locale;
  // LocaleArg raises its error before the assignment, so a bad argument leaves the locale as it
  // was.
  locale = a.empty() ? DefaultLocale : LocaleArg(a[0]);
  return Variant(previous);
}

constexpr TBuiltin EngineBuiltins[] = {
  {"createobject", 1, 2, FnCreateObject},
  {"err", 0, 0, FnErr},
  {"eval", 1, 1, FnEval},
  {"execute", 1, 1, FnExecute},
  {"executeglobal", 1, 1, FnExecuteGlobal},
  {"getlocale", 0, 0, FnGetLocale},
  {"getref", 1, 1, FnGetRef},
  {"setlocale", 0, 1, FnSetLocale},
};

// Every group's functions sorted by lower-case name.
const std::vector<TBuiltin>& AllBuiltins()
{
  // Built once and not changed afterwards, so an index from FindBuiltin stays valid for later
  // calls of BuiltinAt.
  static const std::vector<TBuiltin> all = [] {
    std::vector<TBuiltin> table;
    for (const std::span<const TBuiltin> group : {std::span<const TBuiltin>(EngineBuiltins), ConversionBuiltins(),
                                                  StringBuiltins(), MathBuiltins(), DateBuiltins(), FormatBuiltins()})
      table.insert(table.end(), group.begin(), group.end());
    // The search relies on this same order. Names have to be unique across the groups, as
    // std::sort doesn't fix the order of equal ones.
    std::sort(table.begin(), table.end(), [](const TBuiltin& a, const TBuiltin& b) { return a.Name < b.Name; });
    return table;
  }();
  return all;
}

} // namespace

int FindBuiltin(std::string_view name)
{
  const std::vector<TBuiltin>& table = AllBuiltins();
  const std::string key = FoldName(name);
  const auto found = std::lower_bound(table.begin(), table.end(), key,
                                      [](const TBuiltin& entry, const std::string& k) { return entry.Name < k; });
  // lower_bound gives the first name not less than the key, which may be a different one or the
  // end, so equality is still to be tested.
  if (found == table.end() || found->Name != key)
    return -1;
  return static_cast<int>(found - table.begin());
}

// The index isn't checked. It must be from 0 to BuiltinCount() - 1, so the -1 of a failed search
// must not get here.
const TBuiltin& BuiltinAt(int index)
{
  return AllBuiltins()[static_cast<std::size_t>(index)];
}

int BuiltinCount()
{
  return static_cast<int>(AllBuiltins().size());
}

} // namespace Kavlo::VBScript
