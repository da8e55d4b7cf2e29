#include "VBScript/Kavlo.VBScript.Builtins.h"

#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.Utf8.h"
#include "VBScript/Kavlo.VBScript.Conversions.h"
#include "VBScript/Kavlo.VBScript.Errors.h"
#include "VBScript/Kavlo.VBScript.Objects.h"
#include "VBScript/Kavlo.VBScript.Runtime.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Kavlo::VBScript {

using namespace Platform;

namespace {

using TArgs = std::span<Variant>;

Variant NullOr(const Variant& value, Variant (*convert)(const Variant&))
{
  if (value.IsNull())
    RaiseRuntimeError(reInvalidUseOfNull);
  return convert(value);
}

Variant FnCStr(TRuntime&, TArgs a) { return NullOr(a[0], [](const Variant& v) { return Variant(ToText(v)); }); }
Variant FnCDbl(TRuntime&, TArgs a) { return NullOr(a[0], [](const Variant& v) { return Variant(ToDouble(v)); }); }
Variant FnCBool(TRuntime&, TArgs a) { return NullOr(a[0], [](const Variant& v) { return Variant(ToBoolean(v)); }); }
Variant FnCLng(TRuntime&, TArgs a) { return NullOr(a[0], [](const Variant& v) { return Variant(ToLong(v)); }); }
Variant FnCInt(TRuntime&, TArgs a)
{
  return NullOr(a[0], [](const Variant& v) {
    const std::int32_t value = ToLong(v);
    if (value < -32768 || value > 32767)
      RaiseRuntimeError(reOverflow);
    return Variant(static_cast<std::int16_t>(value));
  });
}
Variant FnCByte(TRuntime&, TArgs a)
{
  return NullOr(a[0], [](const Variant& v) {
    const std::int32_t value = ToLong(v);
    if (value < 0 || value > 255)
      RaiseRuntimeError(reOverflow);
    return Variant(static_cast<std::uint8_t>(value));
  });
}
Variant FnCSng(TRuntime&, TArgs a)
{
  return NullOr(a[0], [](const Variant& v) { return Variant(static_cast<float>(ToDouble(v))); });
}
Variant FnCCur(TRuntime&, TArgs a)
{
  return NullOr(a[0], [](const Variant& v) { return Variant::FromCurrency(ToDouble(v)); });
}
Variant FnCDate(TRuntime&, TArgs a)
{
  return NullOr(a[0], [](const Variant& v) { return Variant::FromDate(ToDate(v)); });
}

Variant FnIsEmpty(TRuntime&, TArgs a) { return Variant(a[0].IsEmpty()); }
Variant FnIsNull(TRuntime&, TArgs a) { return Variant(a[0].IsNull()); }
Variant FnIsArray(TRuntime&, TArgs a) { return Variant(a[0].IsArray()); }
Variant FnIsObject(TRuntime&, TArgs a) { return Variant(IsObject(a[0])); }
Variant FnIsNumeric(TRuntime&, TArgs a)
{
  const TVarType type = a[0].VarType();
  if (type == varEmpty || IsNumericKind(type))
    return Variant(type != varDate);
  double number;
  if (const std::string* text = a[0].TextData())
    return Variant(TryTextToNumber(*text, number));
  return Variant(false);
}

int VarTypeCode(const Variant& value)
{
  if (value.IsArray())
    return 0x2000 | 12;
  switch (value.VarType()) {
  case varString:
  case varUString:
  case varOleStr:
    return 8;
  case varDispatch:
    return 9;
  default:
    return value.VarType();
  }
}

Variant FnVarType(TRuntime&, TArgs a)
{
  return Variant(static_cast<std::int16_t>(VarTypeCode(a[0])));
}

Variant FnTypeName(TRuntime&, TArgs a)
{
  const Variant& value = a[0];
  if (value.IsArray())
    return Variant("Variant()");
  switch (value.VarType()) {
  case varEmpty: return Variant("Empty");
  case varNull: return Variant("Null");
  case varSmallint: return Variant("Integer");
  case varInteger: return Variant("Long");
  case varSingle: return Variant("Single");
  case varDouble: return Variant("Double");
  case varCurrency: return Variant("Currency");
  case varDate: return Variant("Date");
  case varBoolean: return Variant("Boolean");
  case varByte: return Variant("Byte");
  case varError: return Variant("Error");
  case varUnknown: return Variant("Unknown");
  case varDispatch: {
    const IInterfacePtr object = value.AsInterface();
    if (!object)
      return Variant("Nothing");
    if (auto* instance = CompleteObjectCast<TClassInstance>(object.get()))
      return Variant(instance->Class()->Name);
    return Variant("Object");
  }
  default:
    return Variant(VarIsStr(value) ? "String" : "Variant");
  }
}

const TVarArray& ArrayArg(const Variant& value)
{
  const TVarArray* array = value.ArrayValue();
  if (!array)
    RaiseRuntimeError(reTypeMismatch);
  return *array;
}

Variant Bound(TArgs a, bool upper)
{
  const TVarArray& array = ArrayArg(a[0]);
  const int dimension = a.size() > 1 ? ToLong(a[1]) : 1;
  if (array.Bounds.empty()) {
    if (dimension != 1)
      RaiseRuntimeError(reSubscriptOutOfRange);
    return Variant(static_cast<std::int32_t>(upper ? array.LowBound + static_cast<int>(array.Items.size()) - 1
                                                   : array.LowBound));
  }
  if (dimension < 1 || dimension > static_cast<int>(array.Bounds.size()))
    RaiseRuntimeError(reSubscriptOutOfRange);
  const TVarArrayBound& bound = array.Bounds[static_cast<std::size_t>(dimension - 1)];
  return Variant(static_cast<std::int32_t>(upper ? bound.LowBound + bound.Count - 1 : bound.LowBound));
}

Variant FnUBound(TRuntime&, TArgs a) { return Bound(a, true); }
Variant FnLBound(TRuntime&, TArgs a) { return Bound(a, false); }

Variant FnArray(TRuntime&, TArgs a)
{
  return Variant::Array(0, std::vector<Variant>(a.begin(), a.end()));
}

Variant FnLen(TRuntime&, TArgs a)
{
  if (a[0].IsNull())
    return a[0];
  return Variant(static_cast<std::int32_t>(Utf8Length(ToText(a[0]))));
}

Variant FnChr(TRuntime&, TArgs a)
{
  const int code = ToLong(a[0]);
  if (code < 0 || code > 0xFFFF)
    RaiseRuntimeError(reInvalidCall);
  std::string text;
  AppendUtf8(text, static_cast<char32_t>(code));
  return Variant(std::move(text));
}

Variant FnAsc(TRuntime&, TArgs a)
{
  const std::string text = ToText(a[0]);
  if (text.empty())
    RaiseRuntimeError(reInvalidCall);
  std::size_t pos = 0;
  return Variant(static_cast<std::int32_t>(DecodeUtf8(text, pos)));
}

Variant FnSpace(TRuntime&, TArgs a)
{
  const int count = ToLong(a[0]);
  if (count < 0)
    RaiseRuntimeError(reInvalidCall);
  return Variant(std::string(static_cast<std::size_t>(count), ' '));
}

Variant FnInt(TRuntime&, TArgs a)
{
  if (a[0].IsNull())
    return a[0];
  const TVarType type = a[0].VarType();
  if (type == varSmallint || type == varInteger || type == varByte)
    return a[0];
  return Variant(std::floor(ToDouble(a[0])));
}

Variant FnFix(TRuntime&, TArgs a)
{
  if (a[0].IsNull())
    return a[0];
  const TVarType type = a[0].VarType();
  if (type == varSmallint || type == varInteger || type == varByte)
    return a[0];
  return Variant(std::trunc(ToDouble(a[0])));
}

Variant FnEval(TRuntime& runtime, TArgs a)
{
  return runtime.EvaluateText(ToText(a[0]));
}

Variant FnExecute(TRuntime& runtime, TArgs a)
{
  runtime.ExecuteGlobalText(ToText(a[0]));
  return Variant();
}

Variant FnErr(TRuntime& runtime, TArgs)
{
  return Variant(runtime.ErrDispatch());
}

Variant FnCreateObject(TRuntime&, TArgs)
{
  RaiseRuntimeError(reCannotCreateObject);
}

Variant FnUCase(TRuntime&, TArgs a)
{
  return a[0].IsNull() ? a[0] : Variant(Utf8UpperCase(ToText(a[0])));
}

Variant FnLCase(TRuntime&, TArgs a)
{
  return a[0].IsNull() ? a[0] : Variant(Utf8LowerCase(ToText(a[0])));
}

// Sorted by lower-case name.
constexpr TBuiltin Builtins[] = {
  {"array", 0, 64, FnArray},
  {"asc", 1, 1, FnAsc},
  {"cbool", 1, 1, FnCBool},
  {"cbyte", 1, 1, FnCByte},
  {"ccur", 1, 1, FnCCur},
  {"cdate", 1, 1, FnCDate},
  {"cdbl", 1, 1, FnCDbl},
  {"chr", 1, 1, FnChr},
  {"cint", 1, 1, FnCInt},
  {"clng", 1, 1, FnCLng},
  {"createobject", 1, 2, FnCreateObject},
  {"csng", 1, 1, FnCSng},
  {"cstr", 1, 1, FnCStr},
  {"err", 0, 0, FnErr},
  {"eval", 1, 1, FnEval},
  {"execute", 1, 1, FnExecute},
  {"executeglobal", 1, 1, FnExecute},
  {"fix", 1, 1, FnFix},
  {"int", 1, 1, FnInt},
  {"isarray", 1, 1, FnIsArray},
  {"isempty", 1, 1, FnIsEmpty},
  {"isnull", 1, 1, FnIsNull},
  {"isnumeric", 1, 1, FnIsNumeric},
  {"isobject", 1, 1, FnIsObject},
  {"lbound", 1, 2, FnLBound},
  {"lcase", 1, 1, FnLCase},
  {"len", 1, 1, FnLen},
  {"space", 1, 1, FnSpace},
  {"typename", 1, 1, FnTypeName},
  {"ubound", 1, 2, FnUBound},
  {"ucase", 1, 1, FnUCase},
  {"vartype", 1, 1, FnVarType},
};

struct TConstant
{
  std::string_view Name;
  int Kind;  // 0 integer, 1 text
  std::int32_t Number;
  std::string_view Text;
};

constexpr TConstant Constants[] = {
  {"vbarray", 0, 8192, {}},       {"vbbinarycompare", 0, 0, {}}, {"vbboolean", 0, 11, {}},
  {"vbbyte", 0, 17, {}},          {"vbcr", 1, 0, "\r"},          {"vbcrlf", 1, 0, "\r\n"},
  {"vbcurrency", 0, 6, {}},       {"vbdataobject", 0, 13, {}},   {"vbdate", 0, 7, {}},
  {"vbdouble", 0, 5, {}},         {"vbempty", 0, 0, {}},         {"vberror", 0, 10, {}},
  {"vbfalse", 0, 0, {}},          {"vbinteger", 0, 2, {}},       {"vblf", 1, 0, "\n"},
  {"vblong", 0, 3, {}},           {"vbnewline", 1, 0, "\r\n"},   {"vbnull", 0, 1, {}},
  {"vbnullchar", 1, 0, std::string_view("\0", 1)},               {"vbnullstring", 1, 0, ""},
  {"vbobject", 0, 9, {}},         {"vbobjecterror", 0, static_cast<std::int32_t>(0x80040000u), {}},
  {"vbsingle", 0, 4, {}},         {"vbstring", 0, 8, {}},        {"vbtab", 1, 0, "\t"},
  {"vbtextcompare", 0, 1, {}},    {"vbtrue", 0, -1, {}},         {"vbusedefault", 0, -2, {}},
  {"vbvariant", 0, 12, {}},
};

std::string Lower(std::string_view name)
{
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c + 32);
  return lower;
}

} // namespace

int FindBuiltin(std::string_view name)
{
  const std::string key = Lower(name);
  const auto found = std::lower_bound(std::begin(Builtins), std::end(Builtins), key,
                                      [](const TBuiltin& entry, const std::string& k) { return entry.Name < k; });
  if (found == std::end(Builtins) || found->Name != key)
    return -1;
  return static_cast<int>(found - std::begin(Builtins));
}

const TBuiltin& BuiltinAt(int index)
{
  return Builtins[index];
}

bool FindBuiltinConstant(std::string_view name, Variant& value)
{
  const std::string key = Lower(name);
  const auto found = std::lower_bound(std::begin(Constants), std::end(Constants), key,
                                      [](const TConstant& entry, const std::string& k) { return entry.Name < k; });
  if (found == std::end(Constants) || found->Name != key)
    return false;
  if (found->Kind == 1)
    value = Variant(std::string(found->Text));
  else if (found->Name == "vbtrue" || found->Name == "vbfalse" || found->Name == "vbusedefault")
    value = Variant(static_cast<std::int16_t>(found->Number));
  else if (found->Number >= -32768 && found->Number <= 32767)
    value = Variant(static_cast<std::int16_t>(found->Number));
  else
    value = Variant(found->Number);
  return true;
}

} // namespace Kavlo::VBScript
