/*
 * Tests how C++ objects become script objects and back: the string list wrapper, the registry of
 * classes, methods, constants and globals, the class descriptions and the scripting service on top
 * of them. The sample classes describe themselves through ClassMeta, the tests hand these
 * descriptions to the registry or the service, and the resulting IDispatch objects are then called
 * by name as a script would. No test takes a registration back, so the samples use names of their
 * own, and a new test should do the same.
 */
#include "Core/Kavlo.Core.ScriptingService.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Classes.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Data.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.RTTI.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Registry.h"
#include "Core/Scripting/Kavlo.Core.Scripting.NamedItems.h"
#include "ScriptingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Kavlo;
using namespace Kavlo::Platform;
using namespace ScriptingTest;

namespace {

class StringListWrapperTest : public ::testing::Test
{
protected:
  // The members below are initialised before this body runs, so the script object is made while
  // the list is still empty. The tests find both lines through it, which shows that it works on
  // the shared list and not on a copy taken at creation.
  StringListWrapperTest()
  {
    RegisterWrappers();
    Strings->Add("a=1");
    Strings->Add("b=2");
  }

  // Has to stay declared before Script, whose initialiser reads it; members are initialised in the
  // order of declaration.
  std::shared_ptr<TStringList> Strings = std::make_shared<TStringList>();
  IDispatchPtr Script = TDispatchWrapperRegistry::GetStringListWrapper(Strings);
};

// A class whose methods are registered for scripts, for the class-information cache.
class TDescribed : public TWeakReferencedObject
{
public:
  static const TClassMeta& ClassMeta()
  {
    using T = TDescribed;
    // The static reference makes the registration run once, at the first call. ParamNames applies
    // to the method named just before it, so the order of the chain matters.
    static const TClassMeta& meta = TClassBuilder<T>("TDescribed", nullptr)
                                      .Field("Title", &T::Title)
                                      .Field("Next", &T::Next)
                                      .Field("Flag", &T::Flag)
                                      .Method("Foo", &T::Foo)
                                      .ParamNames({"A", "B"})
                                      .Method("Sum", &T::Sum)
                                      .ParamNames({"Values"})
                                      .DotNetAddOverload("Foo", "FooAgain")
                                      .Register();
    return meta;
  }

  // The two parameter kinds matter for the description: the const reference is shown as const A :
  // String, the plain reference as var B : Int32.
  void Foo(const std::string&, std::int32_t&) {}
  double Sum(double values) { return values; }
  std::string Title;
  std::shared_ptr<TDescribed> Next;
  bool Flag = false;
};

// Global functions for every script: its public methods, not its properties.
class TSampleGlobals : public TGlobalWrapper
{
public:
  // Passes the derived class's description to the base, so that the members found at run time are
  // those of TSampleGlobals.
  TSampleGlobals() : TGlobalWrapper(ClassMeta()) {}
  static const TClassMeta& ClassMeta()
  {
    using T = TSampleGlobals;
    // Hidden is declared next to Twice on purpose: the test needs a property that exists and is
    // still not shown to scripts.
    static const TClassMeta& meta = TClassBuilder<T>("TSampleGlobals", &TGlobalWrapper::ClassMeta())
                                      .Method("Twice", &T::Twice)
                                      .Property("Hidden", &T::GetHidden)
                                      .Register();
    return meta;
  }
  std::int32_t Twice(std::int32_t value) { return 2 * value; }
  std::int32_t GetHidden() { return 1; }
};

// A class scripts construct and ask for its version without an instance.
class TMade : public TWeakReferencedObject
{
public:
  static const TClassMeta& ClassMeta()
  {
    // Declares one member of each kind: a constructor, a class method and an instance method. The
    // test expects the first two on the class wrapper only and the last on instances only.
    static const TClassMeta& meta = TClassBuilder<TMade>("TMade", nullptr)
                                      .ExposeMethods(TExposeRule{true, true, true, ""})
                                      .Constructor("Create")
                                      .ClassMethod("Version", &TMade::Version)
                                      .Method("Describe", &TMade::Describe)
                                      .Register();
    return meta;
  }
  static std::string Version() { return "1.0"; }
  std::string Describe() { return "made"; }
};

// At namespace scope because MemberTable returns a reference to it, which has to outlive every
// THandWritten. The member list is empty: these objects are compared by identity, not called.
const TScriptMemberTable HandWrittenMembers("test hand-written object", {});

// A hand-written script object, to tell wrappers apart from other objects.
class THandWritten : public TZBInterfacedDispatchWrapper
{
protected:
  const TScriptMemberTable& MemberTable() const override { return HandWrittenMembers; }
};

// A package's type with a wrapper class of its own, and a type derived from
// it that has none.
class TShelf : public TWeakReferencedObject
{
public:
  static const TClassMeta& ClassMeta()
  {
    static const TClassMeta& meta = TClassBuilder<TShelf>("TShelf", nullptr).Register();
    return meta;
  }
};

class TCornerShelf : public TShelf
{
public:
  static const TClassMeta& ClassMeta()
  {
    // Asking for the parent's description here registers TShelf first. The link to the parent is
    // what lets a corner shelf get the script object registered for TShelf.
    static const TClassMeta& meta = TClassBuilder<TCornerShelf>("TCornerShelf", &TShelf::ClassMeta()).Register();
    return meta;
  }
};

// A package's type that scripts construct and index: Books(i).
class TBookList : public TWeakReferencedObject
{
public:
  static const TClassMeta& ClassMeta()
  {
    static const TClassMeta& meta = TClassBuilder<TBookList>("TBookList", nullptr).Constructor("Create").Register();
    return meta;
  }
  // Starts with one entry, so index 0 can be read at once and index 1 is the first position that
  // appends.
  std::vector<std::string> Books{"first"};
};

// Books(i) of a TBookList; writing past the end appends, reading there raises.
class TBooksAccessor : public TIndexedPropertyAccessor
{
public:
  // Grows the list just far enough for the index and never shrinks it. With one book, index 1
  // resizes to max(1, 2) = 2 and fills the new slot, index 0 keeps the size at 1, and index 4
  // would leave empty strings at 1 to 3.
  void SetValue(IInterface& instance, const Variant& index, const Variant& value) const override
  {
    // The reference form of dynamic_cast throws std::bad_cast when the instance is not a
    // TBookList, so the accessor must be registered for that class only.
    std::vector<std::string>& books = dynamic_cast<TBookList&>(instance).Books;
    books.resize(std::max(books.size(), static_cast<std::size_t>(index.AsInteger()) + 1));
    books[static_cast<std::size_t>(index.AsInteger())] = value.AsString();
  }
  Variant GetValue(IInterface& instance, const Variant& index) const override
  {
    const std::vector<std::string>& books = dynamic_cast<TBookList&>(instance).Books;
    const auto at = static_cast<std::size_t>(index.AsInteger());
    // An index equal to the size is already past the end for reading, although SetValue accepts it
    // as an append.
    if (at >= books.size())
      throw Exception("No book " + std::to_string(at));
    return Variant(books[at]);
  }
};

} // namespace

TEST_F(StringListWrapperTest, StringsIsTheDefaultMemberAndTheIndexedPropertiesReachTheList)
{
  // DISPID_VALUE with an index is what a script's list(0) turns into, so this reads Strings(0)
  // without naming it.
  EXPECT_EQ(Invoke(*Script, DISPID_VALUE, DISPATCH_PROPERTYGET, {Variant(0)}).Result, Variant("a=1"));
  EXPECT_EQ(Get(*Script, "Strings", {Variant(1)}).Result, Variant("b=2"));
  EXPECT_EQ(Get(*Script, "values", {Variant("b")}).Result, Variant("2"));
  EXPECT_EQ(Get(*Script, "Names", {Variant(1)}).Result, Variant("b"));
  EXPECT_EQ(Get(*Script, "ValueFromIndex", {Variant(0)}).Result, Variant("1"));

  EXPECT_EQ(Put(*Script, "Values", Variant("3"), {Variant("b")}).Code, S_OK);
  EXPECT_EQ(Put(*Script, "ValueFromIndex", Variant("9"), {Variant(0)}).Code, S_OK);
  EXPECT_EQ(Put(*Script, "Names", Variant("z"), {Variant(0)}).Code, S_OK);
  EXPECT_EQ(Invoke(*Script, DISPID_VALUE, DISPATCH_PROPERTYPUT, {Variant(1), Variant("c=4")}).Code, S_OK);
  EXPECT_EQ(Strings->Text(), "a=9\r\nc=4\r\n") << "Names is read only";
}

TEST_F(StringListWrapperTest, MethodsAndPropertiesWorkOnTheList)
{
  // Add gives the index of the new line, 2, not the new count of 3.
  EXPECT_EQ(CallMethod(*Script, "Add", {Variant("c=3")}).Result, Variant(2));
  EXPECT_EQ(Get(*Script, "COUNT").Result, Variant(3));
  // Has to come before NameValueSeparator is changed below, since c=3 has the name c only while
  // the separator is an equals sign.
  EXPECT_EQ(CallMethod(*Script, "IndexOfName", {Variant("c")}).Result, Variant(2));
  EXPECT_EQ(Put(*Script, "Count", Variant(1)).Code, DISP_E_TYPEMISMATCH);

  // The new separator does not rewrite existing lines: they still read a=1 and so on, while the
  // new line break shows up in Text at once.
  EXPECT_EQ(Put(*Script, "NameValueSeparator", Variant(":")).Code, S_OK);
  EXPECT_EQ(Put(*Script, "LineBreak", Variant("\n")).Code, S_OK);
  EXPECT_EQ(Strings->NameValueSeparator(), ':');
  EXPECT_EQ(Get(*Script, "Text").Result, Variant("a=1\nb=2\nc=3\n"));
  // A delimiter is a single character, so two are refused with an exception, unlike the write to
  // Count above, which fails as a type mismatch.
  EXPECT_EQ(Put(*Script, "Delimiter", Variant("ab")).Code, DISP_E_EXCEPTION);
  EXPECT_EQ(Put(*Script, "Delimiter", Variant(";")).Code, S_OK);
  EXPECT_EQ(Get(*Script, "DelimitedText").Result, Variant("a=1;b=2;c=3"));
}

TEST_F(StringListWrapperTest, TheScriptObjectKeepsItsListAlive)
{
  // A weak pointer watches without owning. The list is still alive after the fixture lets go of
  // it, and gone once Script is released, so the script object held the last reference.
  const std::weak_ptr<TStringList> watched = Strings;
  Strings.reset();
  EXPECT_FALSE(watched.expired());
  Script.reset();
  EXPECT_TRUE(watched.expired());
}

TEST_F(StringListWrapperTest, AStringListPropertyIsTheListOfItsOwner)
{
  auto sample = std::make_shared<TSample>();
  const std::weak_ptr<TSample> watched = sample;
  // The wrapper of the sample is a temporary that dies at the end of this statement. From then on
  // only sample and lines can keep the object alive, and after sample is reset only lines can.
  const IDispatchPtr lines = Get(*TDispatchWrapperRegistry::GetDispatchWrapper(sample), "Lines").Result.AsDispatch();
  ASSERT_NE(lines, nullptr);
  CallMethod(*lines, "Add", {Variant("first")});
  EXPECT_EQ(sample->Lines.Strings(0), "first");
  sample.reset();
  EXPECT_EQ(Get(*lines, "Count").Result, Variant(1)) << "the list's script object keeps its owner";
  EXPECT_FALSE(watched.expired());
}

// TStrings_Wrapper is a script object itself, so what Create returns is not wrapped again and
// ObjectFromVar hands back the same pointer. The last check covers the other outcome: for TSample
// there is no class wrapper and the answer is null.
TEST_F(StringListWrapperTest, ScriptsConstructStringListsThroughTheClassWrapper)
{
  const IDispatchPtr cls = TDispatchWrapperRegistry::GetClassDispatchWrapper(TStrings_Wrapper::ClassMeta());
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(IDOf(*cls, "Add"), DISPID_UNKNOWN) << "a class wrapper shows only constructors and class methods";
  const IDispatchPtr made = CallMethod(*cls, "Create").Result.AsDispatch();
  ASSERT_NE(made, nullptr);
  CallMethod(*made, "Add", {Variant("x")});
  EXPECT_EQ(Get(*made, "Count").Result, Variant(1));
  EXPECT_EQ(TDispatchWrapperRegistry::ObjectFromVar(Variant(made)), made) << "a wrapper class is its own object";
  EXPECT_EQ(TDispatchWrapperRegistry::GetClassDispatchWrapper(TSample::ClassMeta()), nullptr);
}

TEST_F(StringListWrapperTest, ScriptsConstructStringListsByTheirUsualClassNames)
{
  // The namespace is written out to reach the free function without arguments, whose object offers
  // each class as a property, not the registry's method of the same name.
  const IDispatchPtr classes = Kavlo::GetClassDispatchWrapper();
  for (const char* name : {"TStringList", "TStrings", "TStrings_Wrapper"}) {
    const IDispatchPtr cls = Get(*classes, name).Result.AsDispatch();
    ASSERT_NE(cls, nullptr) << name;
    const IDispatchPtr made = CallMethod(*cls, "Create").Result.AsDispatch();
    ASSERT_NE(made, nullptr) << name;
    CallMethod(*made, "Add", {Variant("k=v")});
    EXPECT_EQ(Get(*made, "Values", {Variant("k")}).Result, Variant("v")) << name;
    // A second Create has to give an empty list; a shared one would already hold the k=v added
    // above.
    EXPECT_EQ(Get(*CallMethod(*cls, "Create").Result.AsDispatch(), "Count").Result, Variant(0))
      << name << ": each Create makes a list of its own";
  }
}

TEST(Registry, OnlyClassWrappersShowConstructorsAndClassMethods)
{
  // The class is registered before its class wrapper is asked for. Describe is never registered
  // one by one, so the made object has it from the class's own description.
  TDispatchWrapperRegistry::RegisterClass(TMade::ClassMeta());
  const IDispatchPtr cls = TDispatchWrapperRegistry::GetClassDispatchWrapper(TMade::ClassMeta());
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(CallMethod(*cls, "version").Result, Variant("1.0"));
  EXPECT_EQ(IDOf(*cls, "Describe"), DISPID_UNKNOWN);
  const IDispatchPtr made = CallMethod(*cls, "Create").Result.AsDispatch();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(CallMethod(*made, "Describe").Result, Variant("made"));
  for (const char* name : {"Create", "Version"})
    EXPECT_EQ(IDOf(*made, name), DISPID_UNKNOWN) << name;
}

TEST(Registry, TheFirstRegistrationOfANameWinsButConstantsTakeTheLast)
{
  // Both registrations claim one script name, differing only in case. Join came first, so
  // combine("a", "b") gives "ab"; had Add replaced it, the result would differ.
  TDispatchWrapperRegistry::RegisterMethod(TSample::ClassMeta(), "Join", "Combine");
  TDispatchWrapperRegistry::RegisterMethod(TSample::ClassMeta(), "Add", "COMBINE");
  const IDispatchPtr script = TDispatchWrapperRegistry::GetDispatchWrapper(std::make_shared<TSample>());
  EXPECT_EQ(CallMethod(*script, "combine", {Variant("a"), Variant("b")}).Result, Variant("ab"));

  TDispatchWrapperRegistry::RegisterConstant("kSampleLimit", Variant(1));
  TDispatchWrapperRegistry::RegisterConstant("KSAMPLELIMIT", Variant(2));
  // Kept in a local so that the iterator found and the end it is compared with belong to the same
  // container.
  const auto constants = TDispatchWrapperData::Constants();
  const auto found = std::ranges::find_if(constants, [](const auto& c) { return SameName(c.first, "kSampleLimit"); });
  ASSERT_NE(found, constants.end());
  EXPECT_EQ(found->second, Variant(2));
  // The second registration has to replace the value of the first. Finding 2 alone would not show
  // that, as an old entry could remain beside it.
  EXPECT_EQ(std::ranges::count_if(constants, [](const auto& c) { return SameName(c.first, "kSampleLimit"); }), 1);

  const auto first = std::make_shared<THandWritten>();
  TDispatchWrapperRegistry::RegisterGlobalObject("SampleGlobal", first);
  TDispatchWrapperRegistry::RegisterGlobalObject("SampleGlobal", std::make_shared<THandWritten>());
  const auto globals = TDispatchWrapperData::GlobalObjects();
  const auto global = std::ranges::find(globals, std::string("SampleGlobal"), &decltype(globals)::value_type::first);
  ASSERT_NE(global, globals.end());
  EXPECT_EQ(global->second, first);
}

// The method is looked up when it is registered, so a misspelt name fails here and not later in a
// script.
TEST(Registry, RegisteringAMethodTheClassLacksRaises)
{
  try {
    TDispatchWrapperRegistry::RegisterMethod(TSample::ClassMeta(), "Nope", "");
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "No RTTI for method : Nope");
  }
}

TEST(Registry, OnlyWrappersTheBridgeMadeGiveAnObjectBack)
{
  const auto sample = std::make_shared<TSample>();
  const IInterfacePtr handWritten = std::make_shared<THandWritten>();
  EXPECT_EQ(TDispatchWrapperRegistry::ObjectFromVar(Variant(TDispatchWrapperRegistry::GetDispatchWrapper(sample))),
            sample);
  // Tries a null, a number, a script object that wraps nothing and an empty variant. Each gives a
  // null pointer, not an exception, so callers have to test the result.
  for (const Variant& value : {Variant::Null(), Variant(3), Variant(handWritten), Variant()})
    EXPECT_EQ(TDispatchWrapperRegistry::ObjectFromVar(value), nullptr) << VarTypeAsText(value.VarType());
}

TEST(Registry, ADispatchObjectIsItsOwnScriptObjectUnlessAWrapperIsAskedFor)
{
  const auto handWritten = std::make_shared<THandWritten>();
  EXPECT_EQ(TDispatchWrapperRegistry::GetDispatchWrapper(handWritten), handWritten);
  // Passing false asks for a wrapper even though the object is a script object already. The
  // wrapper is a different object, yet unwrapping it leads back to the original.
  const IDispatchPtr wrapper = TDispatchWrapperRegistry::GetDispatchWrapper2(handWritten, false);
  EXPECT_NE(wrapper, handWritten);
  EXPECT_EQ(TDispatchWrapperRegistry::ObjectFromVar(Variant(wrapper)), handWritten);
  EXPECT_EQ(TDispatchWrapperRegistry::GetDispatchWrapper(nullptr), nullptr);
}

TEST(Registry, GlobalWrapperClassesShowTheirPublicMethods)
{
  TDispatchWrapperRegistry::RegisterGlobalWrapper(TSampleGlobals::ClassMeta());
  // Registered twice on purpose: the count below has to stay at 1.
  TDispatchWrapperRegistry::RegisterGlobalWrapper(TSampleGlobals::ClassMeta());
  const auto wrappers = TDispatchWrapperData::GlobalWrappers();
  EXPECT_EQ(std::ranges::count(wrappers, &TSampleGlobals::ClassMeta()), 1);

  const auto globals = std::dynamic_pointer_cast<IDispatch>(TSampleGlobals::ClassMeta().Create());
  ASSERT_NE(globals, nullptr);
  EXPECT_EQ(CallMethod(*globals, "twice", {Variant(21)}).Result, Variant(42));
  EXPECT_EQ(IDOf(*globals, "Hidden"), DISPID_UNKNOWN);
}

TEST(ClassInfoCache, DescribesRegisteredMethodsAndPropertiesAsADeclaration)
{
  const TClassMeta& meta = TDescribed::ClassMeta();
  const IClassInfoCachePtr cache = ClassInfoCache();
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->GetClassInfo(nullptr), nullptr);
  const IClassInfoPtr before = cache->GetClassInfo(&meta);
  // Declaring methods in ClassMeta is not enough for them to be described; they appear only after
  // RegisterMethod. Fields are listed at once, as properties, with the bool Flag shown as Int32.
  EXPECT_TRUE(before->GetMethods().empty());
  EXPECT_EQ(before->ToString(),
            "type\r\n TDescribed = class\r\n public\r\n published\r\n"
            "  Property Title : String;\r\n"
            "  Property Next : TDescribed;\r\n"
            "  Property Flag : Int32;\r\n end;\r\n");
  EXPECT_EQ(before->GetProperties()[1]->GetClassAddress(), &meta);

  TDispatchWrapperRegistry::RegisterMethod(meta, "Foo", "");
  TDispatchWrapperRegistry::RegisterMethod(meta, "Sum", "");
  // The earlier description is still held by before, so the new one cannot reuse its address and
  // comparing the pointers is meaningful.
  const IClassInfoPtr after = cache->GetClassInfo(&meta);
  ASSERT_NE(after, before) << "registering a method makes the description again";
  std::vector<std::string> methods;
  for (const IMethodInfoPtr& method : after->GetMethods())
    methods.push_back(method->ToString());
  // Registering Foo brings its declared overload FooAgain along with the same parameters, placed
  // directly after it. A method without a result is a procedure, one with a result a function.
  EXPECT_EQ(methods,
            (std::vector<std::string>{"procedure Foo(const A : String, var B : Int32);",
                                      "procedure FooAgain(const A : String, var B : Int32);",
                                      "function Sum(const Values : Double) : Double;"}));
}

TEST(ScriptingService, EnumerationsGiveOrdinalsAndSetsGiveBits)
{
  const ICoreScriptingServicePtr service = CoreScriptingService();
  ASSERT_NE(service, nullptr);
  const TEnumMeta shades{"TShadeForScripts", {"sfLight", "sfDark", "sfDim"}};
  const TEnumMeta bits{"TBitsForScripts", {"bfA", "bfB", "bfC"}};
  service->RegisterEnumConstants(shades);
  service->RegisterSetConstants(bits);
  const auto constants = TDispatchWrapperData::Constants();
  // A name that was not registered gives a null variant, so the comparison fails with a readable
  // message and no end iterator is read.
  const auto valueOf = [&](const char* name) {
    const auto found = std::ranges::find(constants, std::string(name), &decltype(constants)::value_type::first);
    return found == constants.end() ? Variant::Null() : found->second;
  };
  EXPECT_EQ(valueOf("sfLight"), Variant(0));
  EXPECT_EQ(valueOf("sfDim"), Variant(2));
  // An enumeration value keeps its position (sfDim is 2), while a set value at position n becomes
  // 1 shifted left by n: 1, 2, 4. Scripts can thus combine set values with Or.
  EXPECT_EQ(valueOf("bfA"), Variant(1));
  EXPECT_EQ(valueOf("bfB"), Variant(2));
  EXPECT_EQ(valueOf("bfC"), Variant(4));
}

TEST(ScriptingService, AWrapperClassMakesTheScriptObjectsOfItsClassAndDerivedOnes)
{
  const ICoreScriptingServicePtr service = CoreScriptingService();
  ASSERT_NE(service, nullptr);
  std::vector<IInterfacePtr> wrapped;
  const auto made = std::make_shared<THandWritten>();
  service->RegisterWrapper(TShelf::ClassMeta(), [&](const IInterfacePtr& object) {
    wrapped.push_back(object);
    return made;
  });
  // This second factory makes a new object at each call. If it had replaced the first, the script
  // object of shelf would not be made.
  service->RegisterWrapper(TShelf::ClassMeta(), [](const IInterfacePtr&) { return std::make_shared<THandWritten>(); });
  (void)TCornerShelf::ClassMeta();
  const auto shelf = std::make_shared<TShelf>();
  const auto corner = std::make_shared<TCornerShelf>();
  EXPECT_EQ(TDispatchWrapperRegistry::GetDispatchWrapper(shelf), made) << "the first registration wins";
  EXPECT_EQ(service->GetDispatchWrapper(corner).AsDispatch(), made);
  // The exact list also shows that the factory ran once per request, and that the corner shelf
  // reached it as itself through the registration of its base class.
  EXPECT_EQ(wrapped, (std::vector<IInterfacePtr>{shelf, corner})) << "the factory gets the object itself";
}

TEST(ScriptingService, ScriptsConstructARegisteredClassAndReachItsIndexedProperty)
{
  const ICoreScriptingServicePtr service = CoreScriptingService();
  ASSERT_NE(service, nullptr);
  service->RegisterClass(TBookList::ClassMeta());
  // Books is not declared in the class's description, so the accessor registered here is what
  // makes it readable and writable by index.
  service->RegisterIndexedPropertyAccessor(TBookList::ClassMeta(), "Books", std::make_shared<TBooksAccessor>());
  const IDispatchPtr cls = TDispatchWrapperRegistry::GetClassDispatchWrapper(TBookList::ClassMeta());
  ASSERT_NE(cls, nullptr);
  const IDispatchPtr books = CallMethod(*cls, "Create").Result.AsDispatch();
  ASSERT_NE(books, nullptr);
  EXPECT_EQ(Get(*books, "books", {Variant(0)}).Result, Variant("first"));
  // Index 1 equals the current size, so this write goes through the accessor's append.
  EXPECT_EQ(Put(*books, "Books", Variant("second"), {Variant(1)}).Code, S_OK);
  // Unwraps the script object to look at the C++ list directly, so the write is not checked merely
  // by reading it back through the same accessor.
  const auto list = std::dynamic_pointer_cast<TBookList>(TDispatchWrapperRegistry::ObjectFromVar(Variant(books)));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Books, (std::vector<std::string>{"first", "second"}));
  // Two books exist, so index 5 makes GetValue throw. The exception arrives as DISP_E_EXCEPTION,
  // with its message as the description.
  const TCall missing = Get(*books, "Books", {Variant(5)});
  EXPECT_EQ(missing.Code, DISP_E_EXCEPTION);
  EXPECT_EQ(missing.Excep.Description, "No book 5") << "the accessor's error reaches the script";
}
