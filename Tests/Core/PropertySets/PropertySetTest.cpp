/*
 * Pins down the behaviour of the four built-in property-set types through the interface a caller
 * uses. The sets are created by type name, properties are written and read as text, and the tests
 * check the lists, the conversions and the errors. Much of it concerns values that depend on
 * others: excluded and hidden properties, and version numbers that follow the main ones while a
 * link property is on. Sets come from NewSet, which registers the types on first use.
 */
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Classes.h"
#include "PropertySetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Kavlo;
using PropertySetTest::NewSet;

namespace {

// Copies the list into a vector so the standard algorithms can work on it.
std::vector<std::string> Names(IStringsObject& list)
{
  std::vector<std::string> names;
  for (int index = 0; index < list.Count(); ++index)
    names.push_back(list.Item(index));
  return names;
}

} // namespace

TEST(PropertySetTest, BuiltInTypesAreCreatedByTypeNameInAnyCase)
{
  struct TCase
  {
    const char* TypeName;
    const char* Expected;
  };
  for (const TCase& c :
       {TCase{"win32 version numbers", "Win32 Version Numbers"}, TCase{"Win32 Version Info", "Win32 Version Info"},
        TCase{".NET ASSEMBLY NUMBERS", ".Net Assembly Numbers"}, TCase{".Net Assembly Info", ".Net Assembly Info"}}) {
    const IPropertySetPtr set = NewSet(c.TypeName, "Set");
    // A null set would be dereferenced next, so this check has to stop the test.
    ASSERT_TRUE(set) << c.TypeName;
    EXPECT_EQ(set->TypeName(), c.Expected);
    EXPECT_EQ(set->Get_Category(), "PropertySetObject");
  }
  EXPECT_FALSE(NewSet("No Such Type", "Set"));
}

TEST(PropertySetTest, ExcludedPropertyIsNeitherSeenNorChanged)
{
  const IPropertySetPtr set = NewSet("Win32 Version Numbers", "Numbers");
  // The value is set before the exclusion, so that it can be told later whether the write of 9 got
  // through.
  set->SetPropertyAsString("MajorVersion", "3", true);
  // The exclusion is given in lower case and still applies to MajorVersion.
  set->Get_ExcludedProperties()->Add("majorversion");

  EXPECT_EQ(set->GetPropertyList(),
            "Name,MinorVersion,ReleaseVersion,BuildVersion,LinkProductVersion,AutoUpdateFileVersionString,"
            "AutoUpdateProductVersionString");
  const auto members = Names(*set->Get_GetMemberNames());
  EXPECT_EQ(std::ranges::count(members, "MajorVersion"), 0);
  EXPECT_FALSE(set->HasProperty("MajorVersion"));
  try {
    // Reading raises even though the flag is false: the flag covers missing properties, not
    // excluded ones.
    set->GetPropertyAsString("MajorVersion", false);
    FAIL() << "reading an excluded property raises";
  } catch (const EPropertySetException& e) {
    EXPECT_STREQ(e.what(), "Property MajorVersion is excluded from this property set.");
  }
  // Writing, in contrast to reading, is dropped silently. The version text still begins with 3,
  // which also shows that excluding a property does not clear its value.
  set->SetPropertyAsString("MajorVersion", "9", true);
  EXPECT_EQ(set->ToString(), "3.0.0.0");
  // The starting value shows that the type name is cleared when the property is refused.
  std::string typeName = "x";
  EXPECT_FALSE(set->CanAcceptValue("MajorVersion", "1", typeName));
  EXPECT_EQ(typeName, "");
}

TEST(PropertySetTest, UnknownPropertyRaisesOnlyWhenAsked)
{
  const IPropertySetPtr set = NewSet(".Net Assembly Info", "Info");
  EXPECT_EQ(set->GetPropertyAsString("Nothing", false), "");
  try {
    set->GetPropertyAsString("Nothing", true);
    FAIL() << "a missing property raises with the flag";
  } catch (const EPropertySetException& e) {
    EXPECT_STREQ(e.what(), "Object does not have a property named : Nothing");
  }
  // Writing an unknown property to a built-in set does not raise even with the flag set, whereas a
  // set of a package type does.
  EXPECT_NO_THROW(set->SetPropertyAsString("Nothing", "1", true));
}

TEST(PropertySetTest, HiddenPropertiesLeaveTheListsOnly)
{
  const IPropertySetPtr set = NewSet("Win32 Version Numbers", "Numbers");
  // This is a plain pointer that owns nothing, so set must stay alive while it is used.
  auto* object = InterfaceCast<IPropertySetPrivate>(set)->GetPropertySetObject();
  object->HideProperty("BuildVersion");
  // Hiding the same property again in another case must do no harm.
  object->HideProperty("buildversion");
  // BuildVersion is missing because it is hidden. The link and update properties are missing
  // because true asks for the list without options. Unlike an excluded property, a hidden one can
  // still be read and written by name.
  EXPECT_EQ(set->GetPropertyListEx(true), "Name,MajorVersion,MinorVersion,ReleaseVersion");
  EXPECT_TRUE(set->HasProperty("BuildVersion"));
  set->SetPropertyAsString("BuildVersion", "7", false);
  EXPECT_EQ(set->GetPropertyAsString("BuildVersion", true), "7");
}

TEST(PropertySetTest, OptionPropertiesAreLeftOutOnRequest)
{
  // Compared with the full list this leaves out LinkProductVersion and the two AutoUpdate
  // properties.
  EXPECT_EQ(NewSet("Win32 Version Numbers", "A")->GetPropertyListEx(true),
            "Name,MajorVersion,MinorVersion,ReleaseVersion,BuildVersion");
  // The .NET numbers also have a link property, but it stays in the list although the same flag is
  // given.
  const std::string dotNet = NewSet(".Net Assembly Numbers", "B")->GetPropertyListEx(true);
  EXPECT_NE(dotNet.find("LinkFileVersion"), std::string::npos) << ".NET sets have no option properties";
}

TEST(PropertySetTest, CanAcceptValueByPropertyType)
{
  const IPropertySetPtr set = NewSet("Win32 Version Info", "Info");
  struct TCase
  {
    const char* Property;
    const char* Value;
    bool Accepted;
    const char* TypeName;
  };
  // Boolean values are taken in either case, and an empty one passes as well. An integer must be
  // whole, so 1.5 is refused. FileSubType reports Integer, and the type name is filled in even
  // when the value is refused.
  for (const TCase& c :
       {TCase{"MajorVersion", "12", true, "Integer"}, TCase{"MajorVersion", "1.5", false, "Integer"},
        TCase{"FileFlagDebug", "true", true, "Boolean"}, TCase{"FileFlagDebug", "False", true, "Boolean"},
        TCase{"FileFlagDebug", "", true, "Boolean"}, TCase{"FileFlagDebug", "maybe", false, "Boolean"},
        TCase{"CompanyName", "anything", true, "String"}, TCase{"FileSubType", "4", true, "Integer"},
        TCase{"FileSubType", "x", false, "Integer"}, TCase{"Missing", "1", false, ""}}) {
    std::string typeName;
    EXPECT_EQ(set->CanAcceptValue(c.Property, c.Value, typeName), c.Accepted) << c.Property << " " << c.Value;
    EXPECT_EQ(typeName, c.TypeName) << c.Property;
  }
}

TEST(PropertySetTest, Win32ProductVersionFollowsTheNumbersWhileLinked)
{
  const IPropertySetPtr set = NewSet("Win32 Version Info", "Info");
  for (const auto& [name, value] : {std::pair{"MajorVersion", "1"},
                                    {"MinorVersion", "2"},
                                    {"ReleaseVersion", "3"},
                                    {"BuildVersion", "4"},
                                    {"ProductVersion", "9.9"}})
    set->SetPropertyAsString(name, value, true);
  EXPECT_EQ(set->GetPropertyAsString("ProductVersion", true), "1.2.3.4");
  EXPECT_EQ(set->ToString(), "1.2.3.4");
  set->SetPropertyAsString("LinkProductVersion", "False", true);
  EXPECT_EQ(set->GetPropertyAsString("ProductVersion", true), "9.9");
}

TEST(PropertySetTest, Win32ResetKeepsSpecialBuildDetails)
{
  const IPropertySetPtr set = NewSet("Win32 Version Info", "Info");
  // The values differ from what a reset should restore, since a property already at its default
  // would prove nothing.
  for (const auto& [name, value] : {std::pair{"SpecialBuildDetails", "nightly"},
                                    {"ProductVersionString", "1.0 beta"},
                                    {"MajorVersion", "5"},
                                    {"FileTypeDLL", "True"},
                                    {"IncludeCompileDate", "False"},
                                    {"LinkProductVersion", "False"}})
    set->SetPropertyAsString(name, value, true);
  set->Reset();
  // The one property in this list that survives the reset.
  EXPECT_EQ(set->GetPropertyAsString("SpecialBuildDetails", true), "nightly");
  EXPECT_EQ(set->GetPropertyAsString("ProductVersionString", true), "");
  EXPECT_EQ(set->GetPropertyAsString("MajorVersion", true), "0");
  EXPECT_EQ(set->GetPropertyAsString("FileTypeDLL", true), "False");
  // These two go back to True, so a reset restores defaults and does not merely clear the values.
  EXPECT_EQ(set->GetPropertyAsString("IncludeCompileDate", true), "True");
  EXPECT_EQ(set->GetPropertyAsString("LinkProductVersion", true), "True");
}

TEST(PropertySetTest, Win32AliasesNameTheFlags)
{
  const IPropertySetPtr info = NewSet("Win32 Version Info", "Info");
  EXPECT_EQ(info->GetPropertyAlias("filetypedll"), "DLL");
  EXPECT_EQ(info->GetPropertyAlias("FileFlagPreRelease"), "PreReleaseBuild");
  // A property without an alias answers with its own name. The same holds in the next line for a
  // type that has no such flag at all.
  EXPECT_EQ(info->GetPropertyAlias("CompanyName"), "CompanyName");
  EXPECT_EQ(NewSet("Win32 Version Numbers", "N")->GetPropertyAlias("FileTypeDLL"), "FileTypeDLL");
}

TEST(PropertySetTest, DotNetFileNumbersFollowWhileLinked)
{
  const IPropertySetPtr set = NewSet(".Net Assembly Numbers", "Numbers");
  set->SetPropertyAsString("MajorVersion", "2", true);
  set->SetPropertyAsString("RevisionVersion", "8", true);
  EXPECT_EQ(set->GetPropertyAsString("FileMajorVersion", true), "2");
  EXPECT_EQ(set->GetPropertyAsString("FileRevisionVersion", true), "8");
  set->SetPropertyAsString("LinkFileVersion", "False", true);
  set->SetPropertyAsString("MajorVersion", "3", true);
  // Switching the link off leaves the file number at the last value it followed. The later change
  // to 3 reaches MajorVersion but not FileMajorVersion.
  EXPECT_EQ(set->GetPropertyAsString("FileMajorVersion", true), "2");
  EXPECT_EQ(set->ToString(), "3.0.0.8");
  // After the reset the link is on again, so the file numbers follow once more.
  set->Reset();
  EXPECT_EQ(set->ToString(), "0.0.0.0");
  EXPECT_EQ(set->GetPropertyAsString("LinkFileVersion", true), "True");
}
