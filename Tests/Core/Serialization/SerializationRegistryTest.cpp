/*
 * Checks the registry that maps serialization names to classes, along with the property lists,
 * enum aliases and type conversions kept beside it. The fixture registers the test classes once,
 * and its tests then look them up by name, class name or object. That registry state is shared, so
 * names, proxies and aliases added by one test are not undone for the next. Two short tests at the
 * end cover variable type names and the default file encoding.
 */
#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Kavlo.Core.Types.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.Internal.h"
#include "Platform/Kavlo.Platform.Encoding.h"

#include <gtest/gtest.h>

using namespace Kavlo;

namespace {

enum class TColour { clRed, clGreen };

} // namespace

template <>
const TEnumMeta& Kavlo::EnumMetaOf<TColour>()
{
  static const TEnumMeta meta{"TColour", {"clRed", "clGreen"}};
  return meta;
}

namespace {

// Each test class declares itself under a name of its own.
template <class Self>
const TClassMeta& Declare(const char* name, const TClassMeta* parent = &TSerializableObject::ClassMeta())
{
  // Each Self has its own static, so the name and parent of the first call count and later calls
  // return the same metadata.
  static const TClassMeta& meta = TClassBuilder<Self>(name, parent).Register();
  return meta;
}

class TNoName : public TSerializableObject
{
public:
  static const TClassMeta& ClassMeta() { return Declare<TNoName>("TNoName"); }
};

// Gives its name per object through GetSerializeAs(), so two instances of this one class can be
// written under different names.
class TNamedItself : public TSerializableObject, public ISerializeAs
{
public:
  static const TClassMeta& ClassMeta() { return Declare<TNamedItself>("TNamedItself"); }
  std::string GetSerializeAs() override { return FName; }
  std::string FName = "custom.one";
};

// Owns the name that TSecond also asks for. Its properties are declared out of order and in mixed
// case to show how the type info sorts them.
class TFirst : public TSerializableObject
{
public:
  static const TClassMeta& ClassMeta()
  {
    static const TClassMeta& meta = TClassBuilder<TFirst>("TFirst", &TSerializableObject::ClassMeta())
                                      .SerializeAs("shared.name")
                                      .SerializeAsAlias("first.old")
                                      .SerializeClassAlias("TFirstOld")
                                      .Field("Zeta", &TFirst::FZeta)
                                      .Field("alpha", &TFirst::FAlpha)
                                      .Register();
    return meta;
  }
  std::string FZeta;
  std::int32_t FAlpha = 0;
};

// Declares "ALPHA" over the inherited "alpha" to test hiding, and the same serialization name as
// its parent to test a clash.
class TSecond : public TFirst
{
public:
  static const TClassMeta& ClassMeta()
  {
    static const TClassMeta& meta = TClassBuilder<TSecond>("TSecond", &TFirst::ClassMeta())
                                      .SerializeAs("shared.name")
                                      .SerializeAsAlias("second.old")
                                      .Field("ALPHA", &TSecond::FAlpha2)
                                      .Register();
    return meta;
  }
  std::int32_t FAlpha2 = 0;
};

class SerializationRegistry : public ::testing::Test
{
protected:
  // Runs once before the first test of this suite. The order decides results: TFirst comes before
  // TSecond and so keeps the shared name, and the second registration of TNoName gives it an
  // explicit name in place of the one taken from its class.
  static void SetUpTestSuite()
  {
    TSerializationRegistry::RegisterClasses<TZBAction, TNoName, TNamedItself, TFirst, TSecond>();
    TSerializationRegistry::RegisterClass<TNoName>("Explicit.Name");
  }
};

} // namespace

TEST_F(SerializationRegistry, NamesComeFromArgumentAttributeOrClass)
{
  // Serialization names are returned in lower case, and lookups accept any case.
  EXPECT_EQ(TSerializationRegistry::FindSerializeName(TZBAction::ClassMeta()), "tzbaction");
  EXPECT_EQ(TSerializationRegistry::FindClass("TZBACTION"), &TZBAction::ClassMeta());
  EXPECT_EQ(TSerializationRegistry::FindSerializeName(TNoName::ClassMeta()), "explicit.name");
  EXPECT_EQ(TSerializationRegistry::FindClass("EXPLICIT.NAME"), &TNoName::ClassMeta());
  // The explicit name replaced the default one, so the old name no longer leads to the class.
  EXPECT_EQ(TSerializationRegistry::FindClass("tnoname"), nullptr);
  // Only the class is given here, with no object to ask for its own name, so the class name is
  // used.
  EXPECT_EQ(TSerializationRegistry::FindSerializeName(TNamedItself::ClassMeta()), "tnameditself");
}

TEST_F(SerializationRegistry, FirstClassKeepsASharedName)
{
  EXPECT_EQ(TSerializationRegistry::FindClass("Shared.Name"), &TFirst::ClassMeta());
  // TSecond still reports the shared name for writing, although looking that name up leads to
  // TFirst.
  EXPECT_EQ(TSerializationRegistry::FindSerializeName(TSecond::ClassMeta()), "shared.name");
  EXPECT_EQ(TSerializationRegistry::FindClass("first.old"), &TFirst::ClassMeta());
  // The alias of the class that lost the name is not entered either; TSecond can still be found by
  // its class name.
  EXPECT_EQ(TSerializationRegistry::FindClass("second.old"), nullptr);
  EXPECT_EQ(TSerializationRegistry::FindClassByClassName("tfirstold"), &TFirst::ClassMeta());
  EXPECT_EQ(TSerializationRegistry::FindClassByClassName("TSECOND"), &TSecond::ClassMeta());
  EXPECT_EQ(TSerializationRegistry::FindClassByClassName("TUnknown"), nullptr);
}

TEST_F(SerializationRegistry, ProxiesAliasesAndConversions)
{
  // A proxy ties a further name to a class together with an ID, which the two-argument FindClass
  // hands back.
  TSerializationRegistry::RegisterProxy(TNoName::ClassMeta(), "Proxy.Name", "{ID}");
  std::string id;
  EXPECT_EQ(TSerializationRegistry::FindClass("proxy.name", id), &TNoName::ClassMeta());
  EXPECT_EQ(id, "{ID}");
  try {
    TSerializationRegistry::RegisterProxy(TFirst::ClassMeta(), "PROXY.NAME", "{X}");
    // FAIL() records the failure and returns, so the catch below sees only an exception from
    // RegisterProxy.
    FAIL();
  } catch (const Exception& e) {
    // The clash is found without regard to case, but the message quotes the name as it was passed
    // in.
    EXPECT_EQ(e.Message(), "Serialization type name : PROXY.NAME is already registered!");
  }
  // A miss also has to overwrite id, or the caller would go on with the ID of the earlier hit.
  EXPECT_EQ(TSerializationRegistry::FindClass("nothing", id), nullptr);
  EXPECT_EQ(id, "");

  const TEnumMeta& colours = EnumMetaOf<TColour>();
  // A text without an alias is returned as it was given.
  EXPECT_EQ(TSerializationRegistry::GetEnumValueAlias(colours, "clOld"), "clOld");
  TSerializationRegistry::RegisterEnumValueAlias(colours, "clOld", "clGreen");
  EXPECT_EQ(TSerializationRegistry::GetEnumValueAlias(colours, "CLOLD"), "clGreen");

  // No conversion is registered yet, so the returned function is empty and tests as false; calling
  // it would throw.
  EXPECT_FALSE(TSerializationRegistry::GetTypeConvertor("TOld", "TNew"));
  TSerializationRegistry::RegisterTypeConversion("TOld", "TNew", [](const std::string& v) { return v + "!"; });
  EXPECT_EQ(TSerializationRegistry::GetTypeConvertor("told", "tnew")("x"), "x!");
}

TEST_F(SerializationRegistry, TypeInfoListsEachNameOnceSortedAndPerSerializeName)
{
  TSecond second;
  const TRttiCacheItem& info = GetObjectTypeInfo(second);
  ASSERT_EQ(info.props.size(), 2u);
  // The order ignores case. By character code "Zeta" would come before "alpha", yet TFirst below
  // lists "alpha" first.
  EXPECT_EQ(info.props[0]->Name, "ALPHA"); // the descendant's hides the ancestor's
  EXPECT_EQ(info.props[1]->Name, "Zeta");
  EXPECT_EQ(info.typeName, "shared.name");
  TFirst first;
  // Both classes share one serialization name, so the cached info must also depend on the class.
  EXPECT_EQ(GetObjectTypeInfo(first).props[0]->Name, "alpha"); // not the descendant's entry

  TNamedItself one;
  TNamedItself two;
  two.FName = "custom.two";
  // Here the class is the same and the names differ, so the info must depend on the object's own
  // name as well.
  EXPECT_EQ(GetObjectTypeInfo(one).typeName, "custom.one");
  EXPECT_EQ(GetObjectTypeInfo(two).typeName, "custom.two");
}

TEST_F(SerializationRegistry, ClassNotFoundHookDecides)
{
  EXPECT_FALSE(TSerializationRegistryInternal::ClassNotFound("x.y"));
  std::string asked;
  // The hook captures a local by reference, so it has to be removed before this test returns.
  TSerializationRegistry::SetClassNotFoundProc([&](const std::string& name, bool& raise) {
    asked = name;
    raise = true;
  });
  EXPECT_TRUE(TSerializationRegistryInternal::ClassNotFound("x.y"));
  EXPECT_EQ(asked, "x.y");
  TSerializationRegistry::SetClassNotFoundProc(nullptr);
}

TEST(VariableType, NamesAndTheInvalidText)
{
  EXPECT_EQ(VariableTypeName(TVariableType::btVariant), "Variant");
  EXPECT_EQ(VariableTypeName(TVariableType::btDateTime), "DateTime");
  EXPECT_EQ(VariableTypeName(TVariableType::btPassword), "Password");
  // A value with no name raises instead of returning some default text.
  EXPECT_THROW(VariableTypeName(static_cast<TVariableType>(7)), Exception);
}

TEST(FileEncoding, StartsAsUtf16AndSwitchesOnlyOnExactUtf8)
{
  EXPECT_EQ(FileEncoding(), "UTF-16");
  EXPECT_EQ(GetDefaultFileEncoding(), Platform::TEncoding::Unicode());
  // The match is exact: lower case leaves the default encoding at UTF-16.
  SetFileEncoding("utf-8");
  EXPECT_EQ(GetDefaultFileEncoding(), Platform::TEncoding::Unicode());
  SetFileEncoding("UTF-8");
  EXPECT_EQ(GetDefaultFileEncoding(), Platform::TEncoding::UTF8());
  // The encoding is global, so it is put back for whatever runs next.
  SetFileEncoding("UTF-16");
}
