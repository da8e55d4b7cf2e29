/*
 * Covers property sets whose type is defined by a package instead of a built-in class. One sample
 * type, Build.Info, is put into the process-wide type registry, and the tests look at its
 * registration, its stored name, its values and a round trip through a property writer. Since the
 * registry is shared and keeps its entries between tests, each test calls RegisterBuildInfo first
 * and must cope with whatever an earlier one has registered.
 */
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Custom.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Variant.h"
#include "PropertySetTestSupport.h"

#include <gtest/gtest.h>

using namespace Kavlo;
using PropertySetTest::NewSet;
using PropertySetTest::TPackagePropertySetDef;
using Type = TZBUserActionPropertyType;

namespace {

// Registers the package type "Build.Info" once.
void RegisterBuildInfo()
{
  // The static runs the lambda on the first call alone, whichever test comes first. The
  // property-set services are registered before the type registry is asked for. The order of the
  // properties matters, because later tests compare the list as text and address written values by
  // position, for example Count at index 1.
  static const bool registered = [] {
    PropertySetTest::RegisterPropertySetTypes();
    TPropertySetServices::TypeRegistry()->RegisterUserPropertySet(std::make_shared<TPackagePropertySetDef>(
      "Build.Info",
      std::vector<TPackagePropertySetDef::TProperty>{{"Label", Type::ptString, "main"},
                                                     {"Count", Type::ptInteger, "3"},
                                                     {"Signed", Type::ptBoolean, "True"},
                                                     {"When", Type::ptDateTime, ""},
                                                     {"Ratio", Type::ptDouble, "0.5"},
                                                     {"Notes", Type::ptStrings, ""}}));
    return true;
  }();
  (void)registered;
}

class TRecordingWriter : public ICustomPropertyWriter
{
public:
  void WriteProperty(const std::string& name, TCustomPropType type, const std::string& value) override
  {
    // Keeps the calls in order with their declared type, so both the sequence and the type mapping
    // can be compared.
    Written.emplace_back(name, type, value);
  }
  std::vector<std::tuple<std::string, TCustomPropType, std::string>> Written;
};

} // namespace

TEST(PackagePropertySetTest, RegistryKeepsTheFirstRegistrationOfAName)
{
  RegisterBuildInfo();
  const IZBPropertySetTypeRegistryPtr registry = TPropertySetServices::TypeRegistry();
  // Three attempts to register a name that is already taken: a built-in class again, Build.Info in
  // another case with a different property, and another class under "Win32 Version Info". None of
  // them may change what the registry holds.
  registry->RegisterPropertySetClass(PropertySetClassOf<TZBDotNetVersionInfoPropertySetObject>());
  registry->RegisterUserPropertySet(std::make_shared<TPackagePropertySetDef>(
    "BUILD.INFO", std::vector<TPackagePropertySetDef::TProperty>{{"Other", Type::ptString, ""}}));
  registry->RegisterPropertySetClass({&TZBDotNetVersionInfoPropertySetObject::ClassMeta(), "Win32 Version Info"});

  Platform::TStringList types;
  // This entry must be gone afterwards: the registry replaces the contents of the list and does
  // not append to them.
  types.Add("stale");
  registry->GetPropertySetTypes(types);
  // Names with blanks are quoted in the comma text, while Build.Info has none and stands bare. It
  // comes last, after the built-in types, and appears once.
  EXPECT_EQ(types.CommaText(),
            "\"Win32 Version Numbers\",\"Win32 Version Info\",\".Net Assembly Numbers\","
            "\".Net Assembly Info\",Build.Info");
  EXPECT_EQ(NewSet("Win32 Version Info", "x")->TypeName(), "Win32 Version Info");
  // The property Other from the second registration would appear here if that one had won.
  EXPECT_EQ(NewSet("build.info", "x")->GetPropertyList(), "Label,Count,Signed,When,Ratio,Notes");
  // A built-in type is known to the registry but has no package definition to return.
  EXPECT_FALSE(registry->GetPropertySetDef("Win32 Version Info"));
}

TEST(PackagePropertySetTest, PackageSetsAreStoredUnderTheirTypeName)
{
  RegisterBuildInfo();
  const IPropertySetPtr set = NewSet("Build.Info", "Stamp");
  // The stored name is the type name in lower case without its dot or blanks, behind a fixed
  // prefix. Build.Info and "build info" therefore give the same stored name, so two package types
  // must differ in more than that.
  EXPECT_EQ(InterfaceCast<ISerializeAs>(set)->GetSerializeAs(), "propertyset.buildinfo");
  EXPECT_EQ(PropertySetSerializeName("My Settings"), "propertyset.mysettings");
  EXPECT_EQ(PropertySetSerializeName("build info"), PropertySetSerializeName("Build.Info"));
  // Package types share one class for loading, so the class alone does not tell which type was
  // stored. The type name has to be read back as well.
  EXPECT_EQ(TSerializationRegistry::FindClass("propertyset.buildinfo"), &TZBCustomPropertySetObject::ClassMeta());
  EXPECT_EQ(TSerializationRegistry::FindClass("propertyset.win32.info"), &TZBWin32VersionInfoPropertySet::ClassMeta());
}

TEST(PackagePropertySetTest, StoreValuesAreReadWrittenAndChecked)
{
  RegisterBuildInfo();
  const IPropertySetPtr set = NewSet("Build.Info", "Stamp");
  // The name is matched in any case, and 3 is the default from the definition, as nothing has been
  // set yet.
  EXPECT_EQ(set->GetPropertyAsString("count", true), "3");
  set->SetPropertyAsString("Count", "42", true);
  EXPECT_EQ(set->GetPropertyAsString("Count", true), "42");
  EXPECT_TRUE(set->HasProperty("Ratio"));
  EXPECT_FALSE(set->HasProperty("Name")) << "a package set's properties are its store's";
  // The flag decides how a missing property is met: without it a read gives an empty string, with
  // it the write below raises.
  EXPECT_EQ(set->GetPropertyAsString("Missing", false), "");
  try {
    set->SetPropertyAsString("Missing", "1", true);
    FAIL() << "a missing store property raises with the flag";
  } catch (const EPropertySetException& e) {
    EXPECT_STREQ(e.what(), "Property :Missing not found on PropertySet : Stamp");
  }
  EXPECT_EQ(set->ToString(), "");
  set->Reset();
  EXPECT_EQ(set->GetPropertyAsString("Count", true), "42") << "a reset keeps package values";

  struct TCase
  {
    const char* Property;
    const char* Value;
    bool Accepted;
    const char* TypeName;
  };
  // The type name is reported for a refused value too, and is empty when the property does not
  // exist. An empty Boolean is accepted but "yes" is not, dates pass in both the T form and the
  // form with a blank, and a decimal comma is refused.
  for (const TCase& c : {TCase{"Label", "x", true, "String"}, TCase{"Notes", "a\r\nb", true, "String"},
                         TCase{"Count", "12", true, "Integer"}, TCase{"Count", "twelve", false, "Integer"},
                         TCase{"Signed", "", true, "Boolean"}, TCase{"Signed", "yes", false, "Boolean"},
                         TCase{"When", "2026-12-13T10:20:30.000Z", true, "DateTime"},
                         TCase{"When", "2026-12-13 10:20:30", true, "DateTime"},
                         TCase{"When", "13th of December", false, "DateTime"}, TCase{"Ratio", "1.25", true, "Float"},
                         TCase{"Ratio", "1,25", false, "Float"}, TCase{"Missing", "1", false, ""}}) {
    std::string typeName;
    EXPECT_EQ(set->CanAcceptValue(c.Property, c.Value, typeName), c.Accepted) << c.Property << " " << c.Value;
    EXPECT_EQ(typeName, c.TypeName) << c.Property;
  }
}

TEST(PackagePropertySetTest, WrittenAsCustomPropertiesAndReadBackByTypeName)
{
  RegisterBuildInfo();
  const IPropertySetPtr set = NewSet("Build.Info", "Stamp");
  // Signed defaults to True, so reading False at the end proves that the value travelled and was
  // not filled in from the definition.
  set->SetPropertyAsString("Signed", "False", true);
  const auto writer = std::make_shared<TRecordingWriter>();
  InterfaceCast<ICustomPropertyObject>(set)->WriteProperties(writer);
  ASSERT_EQ(writer->Written.size(), 6u);
  EXPECT_EQ(writer->Written[1], std::make_tuple(std::string("Count"), TCustomPropType::ptInteger, std::string("3")));
  // A Boolean is written as a string, unlike the integer, date, double and strings values, which
  // keep a type of their own.
  EXPECT_EQ(writer->Written[2],
            std::make_tuple(std::string("Signed"), TCustomPropType::ptString, std::string("False")));
  EXPECT_EQ(std::get<1>(writer->Written[3]), TCustomPropType::ptDateTime);
  EXPECT_EQ(std::get<1>(writer->Written[4]), TCustomPropType::ptDouble);
  EXPECT_EQ(std::get<1>(writer->Written[5]), TCustomPropType::ptStrings);

  // A reader creates the class, sets the type name first, then the values.
  const auto read =
    std::dynamic_pointer_cast<TZBCustomPropertySetObject>(TZBCustomPropertySetObject::ClassMeta().Create());
  // The type name brings in the definition, and with it the properties that the values below are
  // stored in. It is given in lower case and comes back in the registered spelling.
  read->SetTypeName("build.info");
  for (const auto& [name, type, value] : writer->Written)
    read->UpdateProperty(name, value);
  // A value whose name the definition lacks is ignored without an error.
  read->UpdateProperty("Dropped", "1");
  EXPECT_EQ(read->TypeName(), "Build.Info");
  EXPECT_EQ(read->GetPropertyAsString("Signed", true), "False");
  EXPECT_FALSE(read->HasProperty("Dropped"));

  const auto unknown =
    std::dynamic_pointer_cast<TZBCustomPropertySetObject>(TZBCustomPropertySetObject::ClassMeta().Create());
  // A type that is not registered keeps its name as given but has no properties.
  unknown->SetTypeName("Nobody's Type");
  EXPECT_EQ(unknown->TypeName(), "Nobody's Type");
  EXPECT_EQ(unknown->GetPropertyList(), "");
}
