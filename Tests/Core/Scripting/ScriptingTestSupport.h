/*
 * Gives scripting tests objects to work on and a way to call them through IDispatch as a script
 * engine would. TSample and TOwner publish their members through class descriptions that are built
 * once and registered as the program starts. Get, CallMethod and Put turn a name into an ID with
 * IDOf, choose the dispatch flag and go through Invoke, which puts the arguments in engine order
 * and returns the outcome in a TCall. The description of TShade has to be specialised before
 * TSample's is built, so the namespace closes and reopens between them.
 */
#pragma once

#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Classes/Kavlo.Core.Classes.ComponentOwner.h"
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Platform/Kavlo.Platform.Dispatch.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ScriptingTest {

using Kavlo::Platform::DISPID;
using Kavlo::Platform::HRESULT;
using Kavlo::Platform::IDispatch;
using Kavlo::Platform::TExcepInfo;
using Kavlo::Platform::Variant;

// The order must match the names listed in EnumMetaOf below, which stand for the values by
// position.
enum class TShade { shLight, shDark, shDim };

class ESampleError : public Kavlo::Exception
{
public:
  using Kavlo::Exception::Exception;
};

// A declared class with a member of each kind scripts meet; its public
// methods are shown.
class TSample : public Kavlo::TWeakReferencedObject
{
public:
  static const Kavlo::TClassMeta& ClassMeta();

  std::string Name;
  std::int32_t Count = 0;
  bool Enabled = false;
  TShade Shade = TShade::shLight;
  double Ratio = 0;
  // A plain double here, but declared through DateTime, so it is published as a date and not as a
  // number like Ratio.
  double Stamp = 0;
  std::int64_t Big = 0;
  std::uint32_t Limit = 0;
  std::shared_ptr<TSample> Child;
  Kavlo::Platform::TStringList Lines;
  Variant Any;

  std::string GetFixed() { return "fixed"; }
  Kavlo::Platform::TStringList& GetLines() { return Lines; }

  std::int32_t Add(std::int32_t a, std::int16_t b) { return a + b; }
  std::string Join(const std::string& a, const std::string& b) { return a + b; }
  double Half(double value) { return value / 2; }
  void Fail() { throw ESampleError("the sample failed"); }
  std::string NameOf(const std::shared_ptr<TSample>& other) { return other ? other->Name : "none"; }
  // Returns nothing; the result is the changed argument itself.
  void Increment(std::int32_t& value) { ++value; }
  std::shared_ptr<TSample> GetChild() { return Child; }
  // A script routine: marks every argument.
  void Mark(std::span<Variant> args)
  {
    // Writes through the span into the caller's own variants, so a becomes a! there; the loop
    // needs the reference for that.
    for (Variant& arg : args)
      arg = Variant(arg.AsString() + "!");
  }
  // A script function: the number of arguments.
  Variant Tally(std::span<Variant> args) { return Variant(static_cast<std::int32_t>(args.size())); }
};

} // namespace ScriptingTest

// A full specialisation is an ordinary function, so it needs inline to sit in a header that
// several sources include.
template <>
inline const Kavlo::TEnumMeta& Kavlo::EnumMetaOf<ScriptingTest::TShade>()
{
  static const TEnumMeta meta{"TShade", {"shLight", "shDark", "shDim"}};
  return meta;
}

namespace ScriptingTest {

inline const Kavlo::TClassMeta& TSample::ClassMeta()
{
  using Kavlo::TClassBuilder;
  using T = TSample;
  // Built on the first call and kept by reference. The class is registered as TScriptingSample,
  // not under its C++ name.
  static const Kavlo::TClassMeta& meta =
    TClassBuilder<T>("TScriptingSample", nullptr)
      .ExposeMethods(Kavlo::TExposeRule{true, true, false, ""})
      .Field("Name", &T::Name)
      .Field("Count", &T::Count)
      .Field("Enabled", &T::Enabled)
      .Field("Shade", &T::Shade)
      .Field("Ratio", &T::Ratio)
      .DateTime(
        "Stamp", [](T& self) { return self.Stamp; }, [](T& self, double value) { self.Stamp = value; })
      .Field("Big", &T::Big)
      .Field("Limit", &T::Limit)
      .Field("Child", &T::Child)
      .StringList("Lines", &T::GetLines)
      .Field("Any", &T::Any)
      .Property("Fixed", &T::GetFixed)
      .Method("Add", &T::Add)
      .Method("Join", &T::Join)
      .Method("Half", &T::Half)
      .Method("Fail", &T::Fail)
      .Method("NameOf", &T::NameOf)
      .Method("Increment", &T::Increment)
      .Method("GetChild", &T::GetChild)
      .Method("Mark", &T::Mark)
      .Method("Tally", &T::Tally)
      .Register();
  return meta;
}

// Declared when the test program starts, as the engine's classes are.
[[maybe_unused]] inline const Kavlo::TClassMeta& DeclaredSample = TSample::ClassMeta();

// An object owning named components (five published properties of its own).
class TOwner : public Kavlo::TWeakReferencedObject, public virtual Kavlo::IComponentOwner
{
public:
  static const Kavlo::TClassMeta& ClassMeta()
  {
    using T = TOwner;
    static const Kavlo::TClassMeta& meta = Kavlo::TClassBuilder<T>("TScriptingOwner", nullptr)
                                             .Field("P1", &T::P1)
                                             .Field("P2", &T::P2)
                                             .Field("P3", &T::P3)
                                             .Field("P4", &T::P4)
                                             .Field("P5", &T::P5)
                                             .Register();
    return meta;
  }

  int GetComponentCount() override { return static_cast<int>(Components.size()); }
  // The index runs from 0 to GetComponentCount() - 1 and is not checked; the entry must not be
  // null, as its Name is read.
  std::string GetComponentName(int index) override { return Components[static_cast<std::size_t>(index)]->Name; }
  Kavlo::IInterfacePtr GetComponent(int index) override { return Components[static_cast<std::size_t>(index)]; }

  std::int32_t P1 = 1, P2 = 2, P3 = 3, P4 = 4, P5 = 5;
  std::vector<std::shared_ptr<TSample>> Components;
};

[[maybe_unused]] inline const Kavlo::TClassMeta& DeclaredOwner = TOwner::ClassMeta();

// What one Invoke gave back.
struct TCall
{
  HRESULT Code = Kavlo::Platform::S_OK;
  Variant Result;
  TExcepInfo Excep;
  std::vector<Variant> Args; // first to last, as the object left them
};

// Invokes a member by ID with the arguments first to last (for a put, the
// value last), as an engine lays them out.
inline TCall Invoke(IDispatch& object, DISPID member, Kavlo::Platform::TDispatchFlags flags,
                    std::vector<Variant> args = {})
{
  using namespace Kavlo::Platform;
  TCall call;
  // COM passes arguments last to first, so Add with 2 and 3 travels as 3, 2.
  std::reverse(args.begin(), args.end());
  // A put marks the new value as a named argument with this ID; the span in params points at this
  // array during the call.
  static constexpr DISPID putValue[] = {DISPID_PROPERTYPUT};
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  TDispParams params{args, put ? std::span<const DISPID>(putValue) : std::span<const DISPID>()};
  call.Code = object.Invoke(member, flags, params, &call.Result, &call.Excep, nullptr);
  // The object may have written to args, and reading them backwards restores the caller's order.
  call.Args.assign(args.rbegin(), args.rend());
  return call;
}

// The ID of a name; DISPID_UNKNOWN when the object does not know it.
inline DISPID IDOf(IDispatch& object, const std::string& name)
{
  const std::string names[] = {name};
  // Set beforehand, because the code returned by GetIDsOfNames is ignored.
  DISPID id = Kavlo::Platform::DISPID_UNKNOWN;
  object.GetIDsOfNames(names, std::span<DISPID>(&id, 1));
  return id;
}

inline TCall Get(IDispatch& object, const std::string& name, std::vector<Variant> args = {})
{
  // An unknown name is still invoked, with DISPID_UNKNOWN, so the object's answer comes back in
  // the TCall.
  return Invoke(object, IDOf(object, name), Kavlo::Platform::DISPATCH_PROPERTYGET, std::move(args));
}

inline TCall CallMethod(IDispatch& object, const std::string& name, std::vector<Variant> args = {})
{
  return Invoke(object, IDOf(object, name), Kavlo::Platform::DISPATCH_METHOD, std::move(args));
}

inline TCall Put(IDispatch& object, const std::string& name, Variant value, std::vector<Variant> index = {})
{
  // After the reversal in Invoke the value heads the array, where a named argument belongs: index
  // 2 and value x go in as 2, x and arrive as x, 2.
  index.push_back(std::move(value));
  return Invoke(object, IDOf(object, name), Kavlo::Platform::DISPATCH_PROPERTYPUT, std::move(index));
}

} // namespace ScriptingTest
