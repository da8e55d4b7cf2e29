#include "VBScript/Kavlo.VBScript.Builtins.h"

#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.Utf8.h"
#include "VBScript/Kavlo.VBScript.Conversions.h"
#include "VBScript/Kavlo.VBScript.Errors.h"
#include "VBScript/Kavlo.VBScript.Objects.h"
#include "VBScript/Kavlo.VBScript.Operators.h"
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
  const int global = runtime.FindGlobal(FoldName(*a[0].TextData()));
  if (global < 0 || !runtime.Global(global).Proc)
    RaiseRuntimeError(reInvalidCall);
  return Variant(IDispatchPtr(std::make_shared<TProcedureRef>(runtime.Global(global).Proc, runtime.weak_from_this())));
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

std::string TextArg(const Variant& value)
{
  return ToText(value);
}

// Characters of a text from 1-based position `start`, `count` of them (all
// when negative).
Variant Substring(const Variant& text, std::ptrdiff_t start, std::ptrdiff_t count)
{
  if (text.IsNull())
    return text;
  const std::string value = TextArg(text);
  return Variant(Utf8Copy(value, start, count < 0 ? static_cast<std::ptrdiff_t>(Utf8Length(value)) : count));
}

std::ptrdiff_t CountArg(const Variant& value)
{
  const std::int32_t count = ToLong(value);
  if (count < 0)
    RaiseRuntimeError(reInvalidCall);
  return count;
}

Variant FnMid(TRuntime&, TArgs a)
{
  const std::int32_t start = ToLong(a[1]);
  if (start < 1)
    RaiseRuntimeError(reInvalidCall);
  return Substring(a[0], start, a.size() > 2 ? CountArg(a[2]) : -1);
}

Variant FnLeft(TRuntime&, TArgs a)
{
  return Substring(a[0], 1, CountArg(a[1]));
}

Variant FnRight(TRuntime&, TArgs a)
{
  const std::ptrdiff_t count = CountArg(a[1]);
  if (a[0].IsNull())
    return a[0];
  const auto length = static_cast<std::ptrdiff_t>(Utf8Length(TextArg(a[0])));
  return Substring(a[0], std::max<std::ptrdiff_t>(1, length - count + 1), count);
}

Variant Trimmed(const Variant& value, bool left, bool right)
{
  if (value.IsNull())
    return value;
  std::string text = TextArg(value);
  std::size_t begin = 0, end = text.size();
  while (left && begin < end && text[begin] == ' ')
    ++begin;
  while (right && end > begin && text[end - 1] == ' ')
    --end;
  return Variant(text.substr(begin, end - begin));
}

Variant FnTrim(TRuntime&, TArgs a) { return Trimmed(a[0], true, true); }
Variant FnLTrim(TRuntime&, TArgs a) { return Trimmed(a[0], true, false); }
Variant FnRTrim(TRuntime&, TArgs a) { return Trimmed(a[0], false, true); }

Variant FnInStr(TRuntime&, TArgs a)
{
  std::size_t first = 0;
  std::size_t start = 1;
  if (a.size() > 2) {
    const std::int32_t value = ToLong(a[0]);
    if (value < 1)
      RaiseRuntimeError(reInvalidCall);
    start = static_cast<std::size_t>(value);
    first = 1;
  }
  if (a[first].IsNull() || a[first + 1].IsNull())
    return Variant::Null();
  const std::string text = TextArg(a[first]);
  const std::string sought = TextArg(a[first + 1]);
  if (start > Utf8Length(text))
    return Variant(std::int32_t{0});
  if (sought.empty())
    return Variant(static_cast<std::int32_t>(start));
  return Variant(static_cast<std::int32_t>(Utf8Pos(sought, text, start)));
}

Variant FnReplace(TRuntime&, TArgs a)
{
  if (a[0].IsNull())
    return a[0];
  std::string text = TextArg(a[0]);
  const std::string find = TextArg(a[1]);
  const std::string with = TextArg(a[2]);
  if (find.empty())
    return Variant(text);
  std::string result;
  std::size_t pos = 0;
  for (std::size_t found; (found = text.find(find, pos)) != std::string::npos; pos = found + find.size())
    result.append(text, pos, found - pos).append(with);
  result.append(text, pos);
  return Variant(std::move(result));
}

Variant FnJoin(TRuntime&, TArgs a)
{
  const TVarArray& array = ArrayArg(a[0]);
  const std::string separator = a.size() > 1 ? TextArg(a[1]) : std::string(" ");
  std::string result;
  for (std::size_t i = 0; i < array.Items.size(); ++i) {
    if (i)
      result += separator;
    result += TextArg(array.Items[i]);
  }
  return Variant(std::move(result));
}

Variant FnSplit(TRuntime&, TArgs a)
{
  const std::string text = TextArg(a[0]);
  const std::string separator = a.size() > 1 ? TextArg(a[1]) : std::string(" ");
  std::vector<Variant> parts;
  if (!text.empty()) {
    if (separator.empty()) {
      parts.emplace_back(text);
    } else {
      std::size_t pos = 0;
      for (std::size_t found; (found = text.find(separator, pos)) != std::string::npos; pos = found + separator.size())
        parts.emplace_back(text.substr(pos, found - pos));
      parts.emplace_back(text.substr(pos));
    }
  }
  return Variant::Array(0, std::move(parts));
}

Variant FnAbs(TRuntime&, TArgs a)
{
  if (a[0].IsNull() || a[0].IsEmpty())
    return a[0].IsNull() ? a[0] : Variant(std::int16_t{0});
  const TVarType type = a[0].VarType();
  if (type == varSmallint || type == varInteger) {
    const std::int64_t value = a[0].AsInt64();
    return value < 0 ? Negate(a[0]) : a[0];
  }
  return Variant(std::fabs(ToDouble(a[0])));
}

// Sorted by lower-case name.
constexpr TBuiltin Builtins[] = {
  {"abs", 1, 1, FnAbs},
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
  {"executeglobal", 1, 1, FnExecuteGlobal},
  {"fix", 1, 1, FnFix},
  {"getref", 1, 1, FnGetRef},
  {"instr", 2, 3, FnInStr},
  {"int", 1, 1, FnInt},
  {"isarray", 1, 1, FnIsArray},
  {"isempty", 1, 1, FnIsEmpty},
  {"isnull", 1, 1, FnIsNull},
  {"isnumeric", 1, 1, FnIsNumeric},
  {"isobject", 1, 1, FnIsObject},
  {"join", 1, 2, FnJoin},
  {"lbound", 1, 2, FnLBound},
  {"lcase", 1, 1, FnLCase},
  {"left", 2, 2, FnLeft},
  {"len", 1, 1, FnLen},
  {"ltrim", 1, 1, FnLTrim},
  {"mid", 2, 3, FnMid},
  {"replace", 3, 3, FnReplace},
  {"right", 2, 2, FnRight},
  {"rtrim", 1, 1, FnRTrim},
  {"space", 1, 1, FnSpace},
  {"split", 1, 2, FnSplit},
  {"trim", 1, 1, FnTrim},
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
