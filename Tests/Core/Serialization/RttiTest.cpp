/*
 * Checks how property values travel as text, using metadata declared on small sample classes.
 * Prop() finds a property by name, SetPropAsString and GetPropAsString convert it, the stored
 * variants add encryption for properties marked so, and SetPersistentTextChecked reports integers
 * that do not fit. Methods declared in the same metadata are invoked with Variant arguments. The
 * tests use fresh sample objects, while the class metadata and the registry are shared by all of
 * them.
 */
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Rtti.h"
#include "Core/Serialization/Kavlo.Core.Serialization.StoredText.h"
#include "Platform/Kavlo.Platform.Exception.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Kavlo;
using Platform::Variant;

namespace {

enum class TMode { moFast, moSafe, moNew };
enum class TOption { opA, opB, opC };

} // namespace

// Names are listed in enumerator order, so "moSafe" at index 1 matches TMode::moSafe. A new
// enumerator needs its name at the same position.
template <>
const TEnumMeta& Kavlo::EnumMetaOf<TMode>()
{
  static const TEnumMeta meta{"TMode", {"moFast", "moSafe", "moNew"}};
  return meta;
}

template <>
const TEnumMeta& Kavlo::EnumMetaOf<TOption>()
{
  static const TEnumMeta meta{"TOption", {"opA", "opB", "opC"}};
  return meta;
}

namespace {

class TSample : public TSerializableObject
{
public:
  // Builds the metadata on the first call and returns the same object from then on.
  static const TClassMeta& ClassMeta()
  {
    // Order matters twice here. Encrypted and Visibility apply to the property declared just
    // before them, so only "Hidden" loses its published visibility although it is bound to the
    // same member as "Title". Methods keep their declaration order, which lets a test address Add,
    // Describe and Reset as 0, 1 and 2.
    static const TClassMeta& meta = TClassBuilder<TSample>("TSample", &TSerializableObject::ClassMeta())
                                      .Field("Count", &TSample::Count)
                                      .Field("Big", &TSample::Big)
                                      .Field("Enabled", &TSample::Enabled)
                                      .Field("Mode", &TSample::Mode)
                                      .Field("Options", &TSample::Options)
                                      .Field("Ratio", &TSample::Ratio)
                                      .DateTime("Stamp", &TSample::GetStamp, &TSample::SetStamp)
                                      .Field("Title", &TSample::Title)
                                      .Field("Secret", &TSample::Secret)
                                      .Encrypted()
                                      .Field("Token", &TSample::Token)
                                      .Encrypted("0123456789AB")
                                      .Field("Value", &TSample::Value)
                                      .StringList("Lines", &TSample::GetLines)
                                      .Property("Fixed", &TSample::GetFixed)
                                      .Field("Hidden", &TSample::Title)
                                      .Visibility(TMemberVisibility::mvPublic)
                                      .Method("Add", &TSample::Add)
                                      .Method("Describe", &TSample::Describe)
                                      .Method("Reset", &TSample::Reset)
                                      .Register();
    return meta;
  }

  std::int32_t Count = 0;
  std::int64_t Big = 0;
  bool Enabled = false;
  TMode Mode = TMode::moFast;
  Platform::TSet<TOption> Options;
  double Ratio = 0;
  double Stamp = 0;
  std::string Title;
  std::string Secret;
  std::string Token;
  Variant Value;
  Platform::TStringList Lines;

  // Stamp is a plain double just like Ratio; the DateTime call in the builder, not the C++ type,
  // marks it as a date, and it works through this getter and setter.
  double GetStamp() const { return Stamp; }
  void SetStamp(double value) { Stamp = value; }
  Platform::TStringList& GetLines() { return Lines; }
  std::string GetFixed() const { return "fixed"; }
  // The two parameters differ in width so that their Variant types differ too: varInteger for the
  // first, varSmallint for the second.
  std::int32_t Add(std::int32_t a, std::int16_t b) { return a + b; }
  std::string Describe(const std::string& prefix, bool loud) const { return prefix + (loud ? Title + "!" : Title); }
  void Reset() { Count = 0; }
};

// Forces the declaration at start-up, before a test asks for the class.
[[maybe_unused]] const TClassMeta& SampleMeta = TSample::ClassMeta();

// An unknown name yields null, which SetPropAsString and GetPropAsString accept, so a misspelt
// name in a test shows up as a wrong text and not as a crash.
const TPropertyMeta* Prop(const char* name)
{
  return TSample::ClassMeta().FindProperty(name);
}

} // namespace

TEST(Rtti, TextRoundTripPerKind)
{
  struct TCase
  {
    const char* Property;
    const char* Written;
    const char* Read;
  };
  // Read differs from Written where the value is normalised. "mosafe" matches without regard to
  // case and comes back as declared, a set may be given without brackets and is written without
  // spaces, and a boolean given as "0" comes back as "False". Text that is no integer, and the
  // non-finite "nan" and "INF", read as 0.
  const TCase cases[] = {
    {"Count", "42", "42"},
    {"Count", "junk", "0"},
    {"Big", "9000000000", "9000000000"},
    {"Enabled", "TRUE", "True"},
    {"Enabled", "0", "False"},
    {"Mode", "mosafe", "moSafe"},
    {"Options", "[opA, opC]", "[opA,opC]"},
    {"Options", "opB", "[opB]"},
    {"Ratio", "1.5", "1.5"},
    {"Ratio", "nan", "0"},
    {"Ratio", "INF", "0"},
    {"Stamp", "45000.25", "45000.25"},
    {"Title", "Hello, World", "Hello, World"},
    {"Value", "text", "text"},
  };
  for (const TCase& c : cases) {
    // A new object for each case keeps one case's value from reaching the next.
    TSample sample;
    SetPropAsString(sample, Prop(c.Property), c.Written);
    EXPECT_EQ(GetPropAsString(sample, Prop(c.Property)), c.Read) << c.Property << " <- " << c.Written;
  }
}

TEST(Rtti, UnparsableTextLeavesBooleansAndEnumerationsAlone)
{
  // Both members start away from their defaults, so a setter that fell back to false or moFast on
  // bad text would be noticed.
  TSample sample;
  sample.Enabled = true;
  sample.Mode = TMode::moSafe;
  SetPropAsString(sample, Prop("Enabled"), "maybe");
  SetPropAsString(sample, Prop("Mode"), "moUnknown");
  EXPECT_TRUE(sample.Enabled);
  EXPECT_EQ(sample.Mode, TMode::moSafe);

  // The alias is registered for the enumeration as a whole, not for this sample. It maps the old
  // text to a current name, so "moOld" now sets moNew, where the unknown name before it changed
  // nothing.
  TSerializationRegistry::RegisterEnumValueAlias(EnumMetaOf<TMode>(), "moOld", "moNew");
  SetPropAsString(sample, Prop("Mode"), "moOld");
  EXPECT_EQ(sample.Mode, TMode::moNew);
}

TEST(Rtti, ErrorsAndSpecialKinds)
{
  TSample sample;
  // The decimal separator is a point; a comma raises an error instead of reading as 0 the way
  // "junk" does for an integer.
  EXPECT_THROW(SetPropAsString(sample, Prop("Ratio"), "1,5"), Platform::EConvertError);
  // An unknown set element raises, unlike an unknown name for a single enumeration, which is
  // ignored.
  EXPECT_THROW(SetPropAsString(sample, Prop("Options"), "[opX]"), Exception);
  // "Fixed" has only a getter, so writing it raises while reading still works.
  EXPECT_THROW(SetPropAsString(sample, Prop("Fixed"), "x"), Exception);
  EXPECT_EQ(GetPropAsString(sample, Prop("Fixed")), "fixed");
  // Assigning text to a string list splits it at the line break, giving two lines here.
  SetPropAsString(sample, Prop("Lines"), "a\r\nb");
  EXPECT_EQ(sample.Lines.Count(), 2);
  EXPECT_EQ(GetPropAsString(sample, Prop("Lines")), "");
  // A null property is accepted by the read and by the write below; neither throws.
  EXPECT_EQ(GetPropAsString(sample, nullptr), "");
  SetPropAsString(sample, nullptr, "ignored");
  EXPECT_TRUE(IsBoolType(*Prop("Enabled")));
  EXPECT_FALSE(IsBoolType(*Prop("Mode")));
}

TEST(Rtti, PropertyListsPublishedOnly)
{
  std::vector<std::string> names;
  for (const TPropertyMeta* property : GetPropertyList(TSample::ClassMeta(), true))
    names.push_back(property->Name);
  // With true the result is sorted by name and holds the 13 published properties; "Hidden" is left
  // out because of its public visibility.
  EXPECT_EQ(names,
            (std::vector<std::string>{"Big", "Count", "Enabled", "Fixed", "Lines", "Mode", "Options", "Ratio", "Secret",
                                      "Stamp", "Title", "Token", "Value"}));
  // With false the declaration order stays, so "Count" comes first; sorted, it would be "Big".
  EXPECT_EQ(GetPropertyList(TSample::ClassMeta(), false).front()->Name, "Count");
}

TEST(Rtti, MethodsCarryVariantTypesAndInvoke)
{
  const auto& methods = TSample::ClassMeta().OwnMethods();
  // Must stop the test on a wrong count, because the lines below index up to 2.
  ASSERT_EQ(methods.size(), 3u);
  const TMethodMeta& add = methods[0];
  EXPECT_EQ(add.Kind, TMethodKind::mkFunction);
  ASSERT_EQ(add.Parameters.size(), 2u);
  EXPECT_EQ(add.Parameters[0].VarType, Platform::varInteger);
  EXPECT_EQ(add.Parameters[1].VarType, Platform::varSmallint);
  EXPECT_EQ(add.ResultVarType, Platform::varInteger);
  EXPECT_EQ(methods[1].Parameters[1].VarType, Platform::varShortInt); // Booleans are one-byte ordinals
  EXPECT_EQ(methods[2].Kind, TMethodKind::mkProcedure);

  TSample sample;
  sample.Title = "t";
  // Plain integer Variants are converted to the parameter types on the call, the second to 16
  // bits: 40 + 2 gives 42.
  Variant args[] = {Variant(40), Variant(2)};
  EXPECT_EQ(add.Invoke(&sample, args).AsInteger(), 42);
  Variant describeArgs[] = {Variant("say "), Variant(true)};
  EXPECT_EQ(methods[1].Invoke(&sample, describeArgs).AsString(), "say t!");
  sample.Count = 5;
  // A procedure has no result, so Invoke returns an empty Variant; the changed Count proves that
  // the call took place.
  EXPECT_TRUE(methods[2].Invoke(&sample, {}).IsEmpty());
  EXPECT_EQ(sample.Count, 0);
  // The span covers one of the two arguments; too few must raise instead of calling Add without a
  // value for b.
  EXPECT_THROW(add.Invoke(&sample, std::span(args, 1)), Exception);
}

TEST(ValueUtils, ValueToString)
{
  EXPECT_EQ(TValueUtils::ValueToString(Variant()), "");
  EXPECT_EQ(TValueUtils::ValueToString(Variant(12)), "12");
  EXPECT_EQ(TValueUtils::ValueToString(Variant(0.25)), "0.25");
  EXPECT_EQ(TValueUtils::ValueToString(Variant(true)), "True");
  EXPECT_EQ(TValueUtils::ValueToString(Variant("abc")), "abc");
  // An array has no single text form, so it raises.
  EXPECT_THROW(TValueUtils::ValueToString(Variant::Array(0, {Variant(1)})), Exception);
}

TEST(Rtti, EncryptedPropertiesAreStoredEncrypted)
{
  // Both algorithms run through the same steps, and the one used to write must be passed again to
  // read.
  for (TCryptoAlgorithm algorithm : {TCryptoAlgorithm::Blowfish, TCryptoAlgorithm::AES256}) {
    TSample sample;
    sample.Secret = "pa55";
    sample.Token = "tok";
    sample.Title = "plain";
    const std::string secret = GetStoredPropAsString(sample, Prop("Secret"), algorithm);
    const std::string token = GetStoredPropAsString(sample, Prop("Token"), algorithm);
    // The stored text is compared with a second, direct encryption of the same value, so this
    // check needs equal input to give equal output on every call. "Secret" names no key and
    // matches EncryptString; "Token" carries its own and matches EncryptStringWithKey.
    EXPECT_EQ(secret, TCryptoUtils::EncryptString(algorithm, "pa55"));
    EXPECT_EQ(token, TCryptoUtils::EncryptStringWithKey(algorithm, "tok", "0123456789AB"));
    // A property without the Encrypted mark passes through unchanged.
    EXPECT_EQ(GetStoredPropAsString(sample, Prop("Title"), algorithm), "plain");

    // Reading into a new object shows that the values come from the stored text alone.
    TSample read;
    SetStoredPropAsString(read, Prop("Secret"), secret, algorithm);
    SetStoredPropAsString(read, Prop("Token"), token, algorithm);
    SetStoredPropAsString(read, Prop("Title"), "plain", algorithm);
    EXPECT_EQ(read.Secret, "pa55");
    EXPECT_EQ(read.Token, "tok");
    EXPECT_EQ(read.Title, "plain");
  }
}

namespace {

// One integer property of each width, none at 0.
class TRangedSample : public TSerializableObject
{
public:
  static const TClassMeta& ClassMeta()
  {
    static const TClassMeta& meta = TClassBuilder<TRangedSample>("TRangedSample", &TSerializableObject::ClassMeta())
                                      .Field("Wait", &TRangedSample::Wait)
                                      .Field("Count", &TRangedSample::Count)
                                      .Field("Big", &TRangedSample::Big)
                                      .Register();
    return meta;
  }

  // With non-zero starting values the outcomes can be told apart: 1000 means the value was left, 0
  // means the text was read as 0.
  std::uint32_t Wait = 1000;
  std::int32_t Count = 7;
  std::int64_t Big = 9;
};

[[maybe_unused]] const TClassMeta& RangedSampleMeta = TRangedSample::ClassMeta();

} // namespace

// A whole number beyond a property's range leaves it as it was, with a
// warning naming the range, instead of wrapping into it (-1 would be the
// greatest unsigned value); a text that is no number still reads as 0.
TEST(StoredText, IntegersBeyondTheirTypesRangeAreLeftAsTheyWere)
{
  const std::string wait = "The property \"Wait\" takes a whole number from 0 to 4294967295, not ";
  const std::string count = "The property \"Count\" takes a whole number from -2147483648 to 2147483647, not ";
  const std::string big =
    "The property \"Big\" takes a whole number from -9223372036854775808 to 9223372036854775807, not ";
  const std::string left = "; it was left as it was.";
  // The rejected numbers sit just outside a limit or far beyond it. Wrapped into 32 unsigned bits,
  // 4294967296 would become 0 and -2147483649 would become 2147483647, both looking valid. The
  // 23-digit number does not fit in 64 bits either, so it has to be caught while parsing. "soon"
  // is the case that both warns and writes a value.
  const struct
  {
    const char* Property;
    const char* Text;
    const char* Read;
    std::string Warning;
  } cases[] = {
    {"Wait", "4294967295", "4294967295", ""},
    {"Wait", " 0", "0", ""},
    {"Wait", "-1", "1000", wait + "\"-1\"" + left},
    {"Wait", "-2147483649", "1000", wait + "\"-2147483649\"" + left},
    {"Wait", "4294967296", "1000", wait + "\"4294967296\"" + left},
    {"Wait", "12345678901234567890123", "1000", wait + "\"12345678901234567890123\"" + left},
    {"Wait", "soon", "0", "The property \"Wait\" takes a whole number, not \"soon\"; it was read as 0."},
    {"Count", "-2147483648", "-2147483648", ""},
    {"Count", "2147483648", "7", count + "\"2147483648\"" + left},
    {"Count", "$FFFFFFFF", "-1", ""}, // hexadecimal wraps, as it always did
    {"Big", "-9223372036854775809", "9", big + "\"-9223372036854775809\"" + left},
  };
  for (const auto& c : cases) {
    // Names the case in the failure message of both checks below.
    SCOPED_TRACE(std::string(c.Property) + " <- " + c.Text);
    TRangedSample sample;
    const TPropertyMeta& property = *TRangedSample::ClassMeta().FindProperty(c.Property);
    // The call returns the warning and also does the write, so it has to come before the read that
    // follows.
    EXPECT_EQ(SetPersistentTextChecked(sample, property, c.Text), c.Warning);
    EXPECT_EQ(GetPropAsString(sample, &property), c.Read);
  }
}
