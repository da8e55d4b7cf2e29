/*
 * Makes, indexes, fills, resizes and walks script arrays, and passes indexed access on to objects
 * when the value is no array. MakeArray leaves Bounds empty for one dimension, fills it for
 * several, and marks an unsized array by a single bound with count 0; the other functions tell the
 * layouts apart by that. FindElement turns indexes into a place in Items, and both the raising and
 * the silent access go through it. A For Each loop keeps its state in two neighbouring frame
 * locals, which ForEachInit must fill before ForEachNext reads them.
 */
#include "VBScript/Kavlo.VBScript.Machine.h"

#include "VBScript/Kavlo.VBScript.Conversions.h"
#include "VBScript/Kavlo.VBScript.Errors.h"
#include "VBScript/Kavlo.VBScript.Objects.h"

#include <algorithm>
#include <vector>

namespace Kavlo::VBScript {

using namespace Platform;

namespace {

// The element of an array for the indexes; null outside the bounds.
Variant* FindElement(TVarArray& array, const Variant* indexes, int count)
{
  if (array.Bounds.empty()) {
    if (count != 1)
      return nullptr;
    // The subtraction is done in 64 bits, so an extreme index with a low bound of the other sign
    // cannot wrap into range.
    const long long offset = static_cast<long long>(ToLong(indexes[0])) - array.LowBound;
    if (offset < 0 || offset >= static_cast<long long>(array.Items.size()))
      return nullptr;
    return &array.Items[static_cast<std::size_t>(offset)];
  }
  if (count != static_cast<int>(array.Bounds.size()))
    return nullptr;
  std::size_t offset = 0;
  std::size_t stride = 1;
  for (int i = 0; i < count; ++i) {
    const TVarArrayBound& bound = array.Bounds[static_cast<std::size_t>(i)];
    const long long index = static_cast<long long>(ToLong(indexes[i])) - bound.LowBound;
    if (index < 0 || index >= bound.Count)
      return nullptr;
    // The first index varies fastest. With counts 3 and 4, the element (1, 2) lies at 1 + 2 * 3 =
    // 7. The count 0 of an unsized array lets no index get this far.
    offset += static_cast<std::size_t>(index) * stride;
    stride *= static_cast<std::size_t>(bound.Count);
  }
  return &array.Items[offset];
}

// The element of an array for the indexes (error 9 outside the bounds).
Variant& Element(TVarArray& array, const Variant* indexes, int count)
{
  Variant* const element = FindElement(array, indexes, count);
  if (!element)
    RaiseRuntimeError(reSubscriptOutOfRange);
  return *element;
}

int DimensionCount(const TVarArray& array)
{
  return array.Bounds.empty() ? 1 : static_cast<int>(array.Bounds.size());
}

} // namespace

Variant UnsizedArray()
{
  Variant result = Variant::Array(0, {});
  result.MutableArrayValue()->Bounds.push_back({0, 0});
  return result;
}

bool IsUnsized(const TVarArray& array)
{
  // An array made with upper bound -1 is empty too, but has no Bounds, so it counts as sized.
  return array.Bounds.size() == 1 && array.Bounds[0].Count == 0;
}

Variant MakeArray(const Variant* bounds, int count)
{
  if (count == 0)
    return UnsizedArray();
  std::vector<TVarArrayBound> dims;
  std::size_t total = 1;
  for (int i = 0; i < count; ++i) {
    const int upper = ToLong(bounds[i]);
    // Bounds are highest indexes, so 4 gives 5 elements and -1 gives none.
    if (upper < -1)
      RaiseRuntimeError(reSubscriptOutOfRange);
    dims.push_back({0, upper + 1});
    total *= static_cast<std::size_t>(upper + 1);
    // Checked after each dimension, so the product stops growing early; exactly 100000000 elements
    // still pass.
    if (total > 100000000)
      RaiseRuntimeError(reOutOfMemory);
  }
  Variant result = Variant::Array(0, std::vector<Variant>(total));
  if (count > 1)
    result.MutableArrayValue()->Bounds = std::move(dims);
  return result;
}

Variant TMachine::Index(const Variant& value, Variant* args, int argc)
{
  if (const TVarArray* array = value.ArrayValue()) {
    if (argc == 0)
      return value;
    // The cast drops const for Element's sake; the element is only copied into the result.
    return Element(const_cast<TVarArray&>(*array), args, argc);
  }
  if (IsObject(value))
    return Invoke(value, nullptr, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, argc, nullptr, nullptr);
  if (argc == 0)
    return value;
  RaiseRuntimeError(reTypeMismatch);
}

void TMachine::StoreIndexed(Variant& target, Variant* args, int argc, Variant value, bool isSet, bool raw)
{
  if (TVarArray* array = target.MutableArrayValue()) {
    Variant& element = Element(*array, args, argc);
    if (raw)
      element = std::move(value);
    else
      Assign(element, std::move(value), isSet);
    return;
  }
  if (raw && IsObject(value))
    return; // the object was changed in place
  if (IsObject(target)) {
    if (!target.AsInterface())
      RaiseRuntimeError(reTypeMismatch); // an element of Nothing
    // The value goes behind the indexes, the order Invoke expects for a property put.
    std::vector<Variant> all(args, args + argc);
    all.push_back(std::move(value));
    Invoke(target, nullptr, isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, all.data(),
           static_cast<int>(all.size()), nullptr, nullptr);
    return;
  }
  RaiseRuntimeError(reTypeMismatch);
}

// Unlike StoreIndexed, drops the value without an error when the target is no array or the indexes
// match no element.
void WriteBackElement(Variant& target, const Variant* indexes, int count, Variant&& value)
{
  TVarArray* const array = target.MutableArrayValue();
  if (Variant* const element = array ? FindElement(*array, indexes, count) : nullptr)
    *element = std::move(value);
}

void TMachine::ReDim(Variant& target, const Variant* bounds, int count, bool preserve)
{
  // The new array is complete before target changes, so a bad bound or a failed check below leaves
  // the old one in place.
  Variant fresh = MakeArray(bounds, count);
  if (preserve && target.IsArray() && !IsUnsized(*target.ArrayValue())) {
    const TVarArray& old = *target.ArrayValue();
    TVarArray& now = *fresh.MutableArrayValue();
    if (DimensionCount(old) != DimensionCount(now))
      RaiseRuntimeError(reSubscriptOutOfRange);
    if (old.Bounds.empty()) {
      const std::size_t keep = std::min(old.Items.size(), now.Items.size());
      for (std::size_t i = 0; i < keep; ++i)
        now.Items[i] = old.Items[i];
    } else {
      // Offsets depend on the counts of all dimensions but the last, so only the last may change.
      // Growing (2, 3) to (2, 5) keeps the first 12 items at the front of 18.
      for (std::size_t d = 0; d + 1 < old.Bounds.size(); ++d)
        if (old.Bounds[d].Count != now.Bounds[d].Count)
          RaiseRuntimeError(reSubscriptOutOfRange);
      const std::size_t keep = std::min(old.Items.size(), now.Items.size());
      for (std::size_t i = 0; i < keep; ++i)
        now.Items[i] = old.Items[i];
    }
  }
  target = std::move(fresh);
}

void TMachine::ForEachInit(TFrame& frame, Variant&& collection, int temps)
{
  if (collection.IsArray()) {
    frame.Locals[temps] = std::move(collection);
    frame.Locals[temps + 1] = Variant(std::int32_t{0});
    return;
  }
  if (!IsObject(collection))
    RaiseRuntimeError(reNotACollection);
  const IDispatchPtr dispatch = collection.AsDispatch();
  if (!dispatch)
    RaiseRuntimeError(reObjectNotSet);
  Variant enumerator;
  TDispParams params;
  TExcepInfo info;
  const HRESULT hr =
    dispatch->Invoke(DISPID_NEWENUM, DISPATCH_METHOD | DISPATCH_PROPERTYGET, params, &enumerator, &info, nullptr);
  if (Failed(hr) || !IsObject(enumerator) || !Supports<IEnumVariant>(enumerator.AsInterface()))
    RaiseRuntimeError(reNotACollection);
  frame.Locals[temps] = std::move(enumerator);
  frame.Locals[temps + 1] = Variant();
}

bool TMachine::ForEachNext(TFrame& frame, int temps, Variant& item)
{
  Variant& source = frame.Locals[temps];
  if (const TVarArray* array = source.ArrayValue()) {
    const std::int64_t index = frame.Locals[temps + 1].AsInt64();
    // Items is walked in storage order, so several dimensions run with the first index fastest; an
    // unsized array ends at once.
    if (index >= static_cast<std::int64_t>(array->Items.size()))
      return false;
    item = array->Items[static_cast<std::size_t>(index)];
    frame.Locals[temps + 1] = Variant(static_cast<std::int32_t>(index + 1));
    return true;
  }
  const auto enumerator = Supports<IEnumVariant>(source.AsInterface());
  if (!enumerator)
    RaiseRuntimeError(reNotACollection); // the loop never started: its collection failed
  return enumerator->Next(item);
}

} // namespace Kavlo::VBScript
