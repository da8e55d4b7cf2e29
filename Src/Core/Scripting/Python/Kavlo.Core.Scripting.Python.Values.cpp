#include "Core/Scripting/Python/Kavlo.Core.Scripting.Python.Library.h"

#include "Core/Scripting/Python/Kavlo.Core.Scripting.Python.Values.h"

#include "Platform/Kavlo.Platform.DateTime.h"
#include "Platform/Kavlo.Platform.Dispatch.h"
#include "Platform/Kavlo.Platform.MemberCall.h"

#include <climits>
#include <cmath>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

namespace Kavlo::Python {

using namespace Platform;

namespace {

// A dispatch object as Python sees it.
struct TDispatchObject
{
  PyObject_HEAD IDispatchPtr* Target;
};

// A method or an indexed property of a dispatch object, called with
// positional arguments; an indexed property is indexed with [] as well.
struct TDispatchMethod
{
  PyObject_HEAD IDispatchPtr* Target;
  DISPID Member;
};

PyTypeObject* DispatchObjectType = nullptr;
PyTypeObject* DispatchMethodType = nullptr;

template <class T>
void Dealloc(PyObject* self)
{
  PyTypeObject* type = Py_TYPE(self);
  delete reinterpret_cast<T*>(self)->Target;
  type->tp_free(self);
  Py_DECREF(type);
}

template <class T>
T* NewWrapper(PyTypeObject* type, const IDispatchPtr& target)
{
  T* wrapper = PyObject_New(T, type);
  if (wrapper)
    wrapper->Target = new IDispatchPtr(target);
  return wrapper;
}

// What a script does with a member.
enum class TMemberUse { muRead, muCall, muWrite };

// Reads, calls or writes the member without the interpreter lock (the
// object may wait on other threads); a write's value is the last argument.
// A failure becomes a Python RuntimeError, a lack of memory a MemoryError;
// a write answers None.
PyObject* InvokeMember(const IDispatchPtr& target, DISPID member, TMemberUse use, const std::vector<Variant>& args)
{
  Variant result;
  std::string failure;
  bool failed = false;
  bool outOfMemory = false;
  Py_BEGIN_ALLOW_THREADS
  try {
    switch (use) {
    case TMemberUse::muRead:
      result = ReadMember(*target, member);
      break;
    case TMemberUse::muCall:
      result = CallMember(*target, member, args);
      break;
    case TMemberUse::muWrite:
      WriteMember(*target, member, std::span(args).first(args.size() - 1), args.back());
      break;
    }
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  } catch (const std::exception& error) {
    failure = error.what();
    failed = true;
  }
  Py_END_ALLOW_THREADS if (outOfMemory) return PyErr_NoMemory();
  if (failed) {
    PyErr_SetString(PyExc_RuntimeError, failure.c_str());
    return nullptr;
  }
  return ToPython(result);
}

// What a setter answers for the result of a write.
int AnswerOfWrite(PyObject* result)
{
  Py_XDECREF(result);
  return result ? 0 : -1;
}

// The member's ID; nullopt with AttributeError set when the object has none.
std::optional<DISPID> MemberID(const IDispatchPtr& target, const char* name)
{
  const std::string member(name);
  DISPID id = DISPID_UNKNOWN;
  if (Failed(target->GetIDsOfNames({&member, 1}, {&id, 1}))) {
    PyErr_Format(PyExc_AttributeError, "object has no member '%s'", name);
    return std::nullopt;
  }
  return id;
}

PyObject* DispatchGetAttr(PyObject* self, PyObject* name)
{
  const char* text = PyUnicode_AsUTF8(name);
  if (!text)
    return nullptr;
  if (std::string_view(text).starts_with("__"))
    return PyObject_GenericGetAttr(self, name);
  const IDispatchPtr& target = *reinterpret_cast<TDispatchObject*>(self)->Target;
  const std::optional<DISPID> id = MemberID(target, text);
  if (!id)
    return nullptr;
  if (AccessOf(target->GetMemberKind(*id)) == TMemberAccess::maCallable) {
    TDispatchMethod* method = NewWrapper<TDispatchMethod>(DispatchMethodType, target);
    if (method)
      method->Member = *id;
    return reinterpret_cast<PyObject*>(method);
  }
  return InvokeMember(target, *id, TMemberUse::muRead, {});
}

int DispatchSetAttr(PyObject* self, PyObject* name, PyObject* value)
{
  const char* text = PyUnicode_AsUTF8(name);
  if (!text)
    return -1;
  if (!value) {
    PyErr_Format(PyExc_TypeError, "member '%s' cannot be deleted", text);
    return -1;
  }
  const IDispatchPtr& target = *reinterpret_cast<TDispatchObject*>(self)->Target;
  const std::optional<DISPID> id = MemberID(target, text);
  if (!id)
    return -1;
  return AnswerOfWrite(InvokeMember(target, *id, TMemberUse::muWrite, {FromPython(value)}));
}

// The arguments of a call: its positional ones; nullopt with TypeError set
// for keyword arguments.
std::optional<std::vector<Variant>> CallArguments(PyObject* args, PyObject* kwargs)
{
  if (kwargs && PyDict_Size(kwargs) > 0) {
    PyErr_SetString(PyExc_TypeError, "members of this object take no keyword arguments");
    return std::nullopt;
  }
  std::vector<Variant> values;
  for (Py_ssize_t i = 0; i < PyTuple_Size(args); ++i)
    values.push_back(FromPython(PyTuple_GetItem(args, i)));
  return values;
}

// The index arguments of obj[key] (obj[a, b] gives two).
std::vector<Variant> IndexArguments(PyObject* key)
{
  std::vector<Variant> index;
  if (PyTuple_Check(key))
    for (Py_ssize_t i = 0; i < PyTuple_Size(key); ++i)
      index.push_back(FromPython(PyTuple_GetItem(key, i)));
  else
    index.push_back(FromPython(key));
  return index;
}

// Reads the member at the index.
PyObject* IndexMember(const IDispatchPtr& target, DISPID member, PyObject* key)
{
  return InvokeMember(target, member, TMemberUse::muCall, IndexArguments(key));
}

// Writes the member at the index; an item cannot be deleted (no value).
int SetIndexedMember(const IDispatchPtr& target, DISPID member, PyObject* key, PyObject* value)
{
  if (!value) {
    PyErr_SetString(PyExc_TypeError, "items of this object cannot be deleted");
    return -1;
  }
  std::vector<Variant> args = IndexArguments(key);
  args.push_back(FromPython(value));
  return AnswerOfWrite(InvokeMember(target, member, TMemberUse::muWrite, args));
}

PyObject* DispatchMethodCall(PyObject* self, PyObject* args, PyObject* kwargs)
{
  const std::optional<std::vector<Variant>> values = CallArguments(args, kwargs);
  if (!values)
    return nullptr;
  const auto* method = reinterpret_cast<TDispatchMethod*>(self);
  return InvokeMember(*method->Target, method->Member, TMemberUse::muCall, *values);
}

PyObject* DispatchMethodGetItem(PyObject* self, PyObject* key)
{
  const auto* method = reinterpret_cast<TDispatchMethod*>(self);
  return IndexMember(*method->Target, method->Member, key);
}

int DispatchMethodSetItem(PyObject* self, PyObject* key, PyObject* value)
{
  const auto* method = reinterpret_cast<TDispatchMethod*>(self);
  return SetIndexedMember(*method->Target, method->Member, key, value);
}

// The object itself called or indexed reaches its default member: obj(0), obj[0].
PyObject* DispatchObjectCall(PyObject* self, PyObject* args, PyObject* kwargs)
{
  const std::optional<std::vector<Variant>> values = CallArguments(args, kwargs);
  if (!values)
    return nullptr;
  return InvokeMember(*reinterpret_cast<TDispatchObject*>(self)->Target, DISPID_VALUE, TMemberUse::muCall, *values);
}

PyObject* DispatchObjectGetItem(PyObject* self, PyObject* key)
{
  return IndexMember(*reinterpret_cast<TDispatchObject*>(self)->Target, DISPID_VALUE, key);
}

int DispatchObjectSetItem(PyObject* self, PyObject* key, PyObject* value)
{
  return SetIndexedMember(*reinterpret_cast<TDispatchObject*>(self)->Target, DISPID_VALUE, key, value);
}

PyType_Slot DispatchObjectSlots[] = {
  {Py_tp_dealloc, reinterpret_cast<void*>(&Dealloc<TDispatchObject>)},
  {Py_tp_getattro, reinterpret_cast<void*>(&DispatchGetAttr)},
  {Py_tp_setattro, reinterpret_cast<void*>(&DispatchSetAttr)},
  {Py_tp_call, reinterpret_cast<void*>(&DispatchObjectCall)},
  {Py_mp_subscript, reinterpret_cast<void*>(&DispatchObjectGetItem)},
  {Py_mp_ass_subscript, reinterpret_cast<void*>(&DispatchObjectSetItem)},
  {0, nullptr},
};
PyType_Spec DispatchObjectSpec = {"kavlo.DispatchObject", sizeof(TDispatchObject), 0, Py_TPFLAGS_DEFAULT,
                                  DispatchObjectSlots};

PyType_Slot DispatchMethodSlots[] = {
  {Py_tp_dealloc, reinterpret_cast<void*>(&Dealloc<TDispatchMethod>)},
  {Py_tp_call, reinterpret_cast<void*>(&DispatchMethodCall)},
  {Py_mp_subscript, reinterpret_cast<void*>(&DispatchMethodGetItem)},
  {Py_mp_ass_subscript, reinterpret_cast<void*>(&DispatchMethodSetItem)},
  {0, nullptr},
};
PyType_Spec DispatchMethodSpec = {"kavlo.DispatchMethod", sizeof(TDispatchMethod), 0, Py_TPFLAGS_DEFAULT,
                                  DispatchMethodSlots};

PyObject* ArrayToPython(const Variant& value)
{
  const int low = value.ArrayLowBound();
  const int high = value.ArrayHighBound();
  PyObject* list = PyList_New(high >= low ? high - low + 1 : 0);
  if (!list)
    return nullptr;
  for (int i = low; i <= high; ++i) {
    PyObject* item = ToPython(value.ArrayItem(i));
    if (!item) {
      Py_DECREF(list);
      return nullptr;
    }
    PyList_SET_ITEM(list, i - low, item);
  }
  return list;
}

Variant SequenceFromPython(PyObject* sequence)
{
  std::vector<Variant> items;
  for (Py_ssize_t i = 0; i < PySequence_Size(sequence); ++i) {
    PyObject* item = PySequence_GetItem(sequence, i);
    items.push_back(FromPython(item));
    Py_XDECREF(item);
  }
  return Variant::Array(0, std::move(items));
}

// The bytes of a str encoded with its surrogates passed as three bytes
// each (ED A0..BF xx), each of those replaced by U+FFFD.
std::string Utf8WithSurrogatesReplaced(PyObject* text)
{
  PyObject* encoded = PyUnicode_AsEncodedString(text, "utf-8", "surrogatepass");
  if (!encoded) {
    PyErr_Clear();
    return {};
  }
  const std::string_view bytes(PyBytes_AS_STRING(encoded), static_cast<std::size_t>(PyBytes_GET_SIZE(encoded)));
  std::string result;
  result.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const bool surrogate =
      bytes[at] == '\xED' && at + 2 < bytes.size() && (static_cast<unsigned char>(bytes[at + 1]) & 0xE0) == 0xA0;
    if (surrogate) {
      result += "\xEF\xBF\xBD";
      at += 2;
    } else
      result += bytes[at];
  }
  Py_DECREF(encoded);
  return result;
}

// The double of a whole number beyond 64 bits (overflow its side, as
// PyLong_AsLongLongAndOverflow gives it): the nearest one, unless that is
// -2^63, a 64-bit number, when it is the next one below, so the number is
// refused wherever a 64-bit one is asked for.
double OutsideInt64(double nearest, int overflow)
{
  constexpr double lowest = -9223372036854775808.0;
  return overflow < 0 && nearest >= lowest ? std::nextafter(lowest, -HUGE_VAL) : nearest;
}

// One whole-number field of a date (year, hour, ...); fallback when the
// object has none (a date has no hour).
long DateField(PyObject* date, const char* name, long fallback)
{
  PyObject* field = PyObject_GetAttrString(date, name);
  if (!field) {
    PyErr_Clear();
    return fallback;
  }
  const long value = PyLong_AsLong(field);
  Py_DECREF(field);
  return value;
}

// A datetime.datetime or datetime.date as the local date and time it stands
// for (a TDateTime is local time): an aware datetime converted to the local
// zone, a naive one taken as it reads, a date at its midnight. nullopt for
// any other object, or a date the local zone cannot hold.
std::optional<Variant> DateFromPython(PyObject* object)
{
  PyObject* module = PyImport_ImportModule("datetime");
  PyObject* dateType = module ? PyObject_GetAttrString(module, "date") : nullptr;
  Py_XDECREF(module);
  const int isDate = dateType ? PyObject_IsInstance(object, dateType) : -1;
  Py_XDECREF(dateType);
  if (isDate != 1) {
    PyErr_Clear();
    return std::nullopt;
  }
  PyObject* date = object;
  Py_INCREF(date);
  PyObject* zone = PyObject_GetAttrString(object, "tzinfo");
  if (!zone)
    PyErr_Clear(); // a date has no zone
  else if (zone != Py_None) {
    PyObject* toLocal = PyObject_GetAttrString(object, "astimezone");
    PyObject* local = toLocal ? PyObject_CallObject(toLocal, nullptr) : nullptr;
    Py_XDECREF(toLocal);
    Py_DECREF(date);
    date = local;
  }
  Py_XDECREF(zone);
  if (!date) {
    PyErr_Clear();
    return std::nullopt;
  }
  const TDateTime value =
    EncodeDateTime(static_cast<int>(DateField(date, "year", 1)), static_cast<int>(DateField(date, "month", 1)),
                   static_cast<int>(DateField(date, "day", 1)), static_cast<int>(DateField(date, "hour", 0)),
                   static_cast<int>(DateField(date, "minute", 0)), static_cast<int>(DateField(date, "second", 0)),
                   static_cast<int>(DateField(date, "microsecond", 0) / 1000));
  Py_DECREF(date);
  return Variant::FromDate(value);
}

} // namespace

std::string Utf8Of(PyObject* text)
{
  Py_ssize_t size = 0;
  if (const char* data = PyUnicode_AsUTF8AndSize(text, &size))
    return std::string(data, static_cast<std::size_t>(size));
  PyErr_Clear();
  return Utf8WithSurrogatesReplaced(text);
}

bool InitValueTypes()
{
  DispatchObjectType = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&DispatchObjectSpec));
  DispatchMethodType = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&DispatchMethodSpec));
  return DispatchObjectType && DispatchMethodType;
}

PyObject* ToPython(const Variant& value)
{
  if (value.IsArray())
    return ArrayToPython(value);
  switch (value.VarType()) {
  case varEmpty:
  case varNull:
    Py_RETURN_NONE;
  case varBoolean:
    return PyBool_FromLong(value.AsBoolean());
  case varSmallint:
  case varInteger:
  case varShortInt:
  case varByte:
  case varWord:
  case varLongWord:
  case varInt64:
    return PyLong_FromLongLong(value.AsInt64());
  case varUInt64:
    return PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(value.AsInt64()));
  case varSingle:
  case varDouble:
  case varCurrency:
  case varDate:
    return PyFloat_FromDouble(value.AsDouble());
  case varDispatch:
    if (const IDispatchPtr target = value.AsDispatch())
      return reinterpret_cast<PyObject*>(NewWrapper<TDispatchObject>(DispatchObjectType, target));
    Py_RETURN_NONE;
  default:
    try {
      const std::string text = value.AsString();
      return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
    } catch (const std::bad_alloc&) {
      return PyErr_NoMemory();
    } catch (const std::exception& error) {
      PyErr_SetString(PyExc_TypeError, error.what());
      return nullptr;
    }
  }
}

Variant FromPython(PyObject* object)
{
  if (!object || object == Py_None)
    return {};
  if (PyBool_Check(object))
    return Variant(object == Py_True);
  if (PyLong_Check(object)) {
    int overflow = 0;
    const long long number = PyLong_AsLongLongAndOverflow(object, &overflow);
    if (overflow == 0) {
      if (number >= INT_MIN && number <= INT_MAX)
        return Variant(static_cast<std::int32_t>(number));
      return Variant(static_cast<std::int64_t>(number));
    }
    if (const double approximate = PyLong_AsDouble(object); !PyErr_Occurred())
      return Variant(OutsideInt64(approximate, overflow));
    PyErr_Clear(); // beyond a double: falls through to its text
  } else if (PyFloat_Check(object))
    return Variant(PyFloat_AsDouble(object));
  else if (PyUnicode_Check(object))
    return Variant(Utf8Of(object));
  if (Py_IS_TYPE(object, DispatchObjectType))
    return Variant(*reinterpret_cast<TDispatchObject*>(object)->Target);
  if (PyList_Check(object) || PyTuple_Check(object))
    return SequenceFromPython(object);
  if (std::optional<Variant> date = DateFromPython(object))
    return *std::move(date);
  PyObject* text = PyObject_Str(object);
  if (!text) {
    PyErr_Clear();
    return {};
  }
  Variant value(Utf8Of(text));
  Py_DECREF(text);
  return value;
}

} // namespace Kavlo::Python
