/*
 * Declares small serializable classes through TClassBuilder and checks the metadata that results:
 * parent links, property kinds, typed accessors and lookup by name. Each ClassMeta() asks its
 * parent's ClassMeta() while building, so a parent is declared before its descendant. The tests
 * fetch a property from that metadata, take the accessor out of its variant with std::get and use
 * it on real objects through IInterface. The last test repeats this with objects whose TBaseItem
 * part sits at different offsets.
 */
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Common.h"

#include <gtest/gtest.h>

using namespace Kavlo;

namespace {

enum class TShade { shLight, shDark };
enum class TFlag { flA, flB, flC };

} // namespace

// The names stand in enumerator order, so a name's position is its ordinal: shDark is 1.
template <>
const TEnumMeta& Kavlo::EnumMetaOf<TShade>()
{
  static const TEnumMeta meta{"TShade", {"shLight", "shDark"}};
  return meta;
}

template <>
const TEnumMeta& Kavlo::EnumMetaOf<TFlag>()
{
  static const TEnumMeta meta{"TFlags", {"flA", "flB", "flC"}};
  return meta;
}

namespace {

class TBaseItem : public TSerializableObject
{
public:
  // The chain runs once, on the first call; later calls return the same object, which is why the
  // tests can compare metas by address.
  static const TClassMeta& ClassMeta()
  {
    static const TClassMeta& meta = TClassBuilder<TBaseItem>("TBaseItem", &TSerializableObject::ClassMeta())
                                      .Property("Caption", &TBaseItem::GetCaption, &TBaseItem::SetCaption)
                                      .Field("Count", &TBaseItem::FCount)
                                      .Default(0)
                                      .Register();
    return meta;
  }
  const std::string& GetCaption() const { return FCaption; }
  void SetCaption(const std::string& value) { FCaption = value; }

  std::int32_t FCount = 0;

private:
  std::string FCaption;
};

class TItem : public TBaseItem
{
public:
  static const TClassMeta& ClassMeta()
  {
    // Attribute calls apply to the property declared just before them, so their place in the chain
    // matters: Default(TShade::shDark) belongs to "Shade" and Encrypted() to "Secret". The name
    // "caption" differs from the inherited "Caption" only in case, which is enough to hide it.
    static const TClassMeta& meta = TClassBuilder<TItem>("TItem", &TBaseItem::ClassMeta())
                                      .SerializeAs("item")
                                      .SerializeAsAlias("thing")
                                      .Field("caption", &TItem::FOwnCaption)
                                      .Field("Shade", &TItem::FShade)
                                      .Default(TShade::shDark)
                                      .Field("Flags", &TItem::FFlags)
                                      .Field("Ratio", &TItem::FRatio)
                                      .Field("Secret", &TItem::FSecret)
                                      .Encrypted()
                                      .StringList("Lines", &TItem::Lines)
                                      .Property("ReadOnly", &TItem::ReadOnlyValue)
                                      .Register();
    return meta;
  }

  // Returns the list by non-const reference, so a caller going through the accessor changes this
  // object's own lines.
  Platform::TStringList& Lines() { return FLines; }
  std::int64_t ReadOnlyValue() const { return 42; }

  std::string FOwnCaption;
  TShade FShade = TShade::shDark;
  Platform::TSet<TFlag> FFlags;
  double FRatio = 0;
  std::string FSecret;
  Platform::TStringList FLines;
};

// Initialising this reference calls ClassMeta() at start-up, so TItem and its parent are known to
// the registry whichever test runs first.
[[maybe_unused]] const TClassMeta& ItemMeta = TItem::ClassMeta();

// Another polymorphic base first, so the declared class sits apart from the
// start of the complete object.
class TTagged : public virtual IInterface
{
public:
  std::string FTag = "tag";
};

class TShiftedItem : public TTagged, public TBaseItem
{};

// Shares only TSerializableObject with the items, so it is a valid instance that the TBaseItem
// accessors must still refuse.
class TUnrelated : public TSerializableObject
{};

} // namespace

TEST(ClassMeta, DeclaresPropertiesWithKindsAndAttributes)
{
  const TClassMeta& meta = TItem::ClassMeta();
  EXPECT_EQ(meta.Parent(), &TBaseItem::ClassMeta());
  EXPECT_TRUE(meta.InheritsFrom(TSerializableObject::ClassMeta()));
  EXPECT_EQ(meta.Attributes().SerializeAs, "item");

  // The lookup ignores case. The assertion after it stops the test before a null pointer could be
  // dereferenced.
  const TPropertyMeta* shade = meta.FindProperty("SHADE");
  ASSERT_NE(shade, nullptr);
  EXPECT_EQ(shade->Kind, TPropertyKind::pkEnumeration);
  EXPECT_EQ(shade->TypeName, "TShade");
  // Defaults of enumerations are kept as ordinals: shDark is the second name, hence 1.
  EXPECT_EQ(shade->Default, 1);
  EXPECT_EQ(meta.FindProperty("Flags")->Kind, TPropertyKind::pkSet);
  EXPECT_EQ(meta.FindProperty("Ratio")->TypeName, "Double");
  EXPECT_EQ(meta.FindProperty("Secret")->EncryptionKey, "");
  EXPECT_EQ(meta.FindProperty("Lines")->Kind, TPropertyKind::pkStringList);
  // Declared with a getter and no setter, which makes it read-only; "Count" is bound to a field
  // and can be written.
  EXPECT_TRUE(meta.FindProperty("ReadOnly")->IsReadOnly());
  EXPECT_FALSE(meta.FindProperty("Count")->IsReadOnly());
  EXPECT_EQ(meta.FindProperty("missing"), nullptr);
}

TEST(ClassMeta, RedeclaredPropertyHidesTheAncestorsOnce)
{
  std::vector<std::string> names;
  for (const TPropertyMeta* property : TItem::ClassMeta().AllProperties())
    names.push_back(property->Name);
  // The class's own properties come first in declaration order, then the inherited ones that are
  // not hidden. Of the two in TBaseItem only "Count" is left, as "caption" replaces "Caption".
  EXPECT_EQ(names,
            (std::vector<std::string>{"caption", "Shade", "Flags", "Ratio", "Secret", "Lines", "ReadOnly", "Count"}));
}

TEST(ClassMeta, AccessorsReadAndWriteThroughAnyInterface)
{
  // A failed dynamic cast passes through the static cast as null and is caught by the assertion
  // below.
  auto item =
    std::static_pointer_cast<TItem>(std::dynamic_pointer_cast<TSerializableObject>(TItem::ClassMeta().Create()));
  ASSERT_NE(item, nullptr);
  IInterface& instance = *item;
  EXPECT_EQ(ClassMetaOf(instance), &TItem::ClassMeta());

  // std::get throws if the property holds another kind of accessor, so each of these lines also
  // checks the kind.
  const auto& shade = std::get<TOrdinalAccessor>(TItem::ClassMeta().FindProperty("Shade")->Accessor);
  shade.Set(instance, 0);
  EXPECT_EQ(item->FShade, TShade::shLight);
  const auto& flags = std::get<TOrdinalAccessor>(TItem::ClassMeta().FindProperty("Flags")->Accessor);
  // Bit n stands for the enumerator with ordinal n: 0b101 sets bits 0 and 2, that is flA and flC.
  flags.Set(instance, 0b101);
  EXPECT_TRUE(item->FFlags.Contains(TFlag::flC));
  EXPECT_EQ(flags.Get(instance), 0b101);
  const auto& count = std::get<TOrdinalAccessor>(TItem::ClassMeta().FindProperty("Count")->Accessor);
  count.Set(instance, 7);
  EXPECT_EQ(item->FCount, 7);
  const auto& lines = std::get<TStringListAccessor>(TItem::ClassMeta().FindProperty("Lines")->Accessor);
  lines.Get(instance).Add("x");
  EXPECT_EQ(item->FLines.Count(), 1);
  EXPECT_EQ(std::get<TOrdinalAccessor>(TItem::ClassMeta().FindProperty("ReadOnly")->Accessor).Get(instance), 42);
}

TEST(ClassMeta, RegistryFindsClassesByNameInAnyCase)
{
  EXPECT_EQ(TClassMetaRegistry::FindByName("titem"), &TItem::ClassMeta());
  EXPECT_EQ(TClassMetaRegistry::FindByName("TNothing"), nullptr);
  EXPECT_THROW(TClassBuilder<TItem>("TItem2", nullptr).Register(), Exception);
}

TEST(ClassMeta, AccessorsReachTheDeclaredClassWhateverTheObjectsTypeInTurn)
{
  const auto& caption = std::get<TStringAccessor>(TBaseItem::ClassMeta().FindProperty("Caption")->Accessor);
  // Neighbouring entries differ in type, and the second round goes from the last type back to the
  // first. An accessor that reused the offset found for the previous object would reach the wrong
  // address here.
  const std::vector<std::shared_ptr<TBaseItem>> items{std::make_shared<TBaseItem>(), std::make_shared<TShiftedItem>(),
                                                      std::make_shared<TItem>(), std::make_shared<TShiftedItem>()};
  for (int round = 0; round < 2; ++round)
    for (std::size_t index = 0; index < items.size(); ++index) {
      // Each text is used once, such as "item 1.2" for round 1 and index 2, so a value left from
      // an earlier write cannot pass.
      const std::string text = "item " + std::to_string(round) + "." + std::to_string(index);
      IInterface& instance = *items[index];
      caption.Set(instance, text);
      EXPECT_EQ(items[index]->GetCaption(), text);
      EXPECT_EQ(caption.Get(instance), text);
    }
  // FTag belongs to the base placed before TBaseItem; a write at an unadjusted address could have
  // damaged it.
  EXPECT_EQ(std::static_pointer_cast<TShiftedItem>(items[1])->FTag, "tag");

  // An object that is not of the class is refused, also right after one that is.
  TUnrelated unrelated;
  EXPECT_THROW(caption.Set(unrelated, "x"), std::bad_cast);
  caption.Get(*items[1]);
  EXPECT_THROW(caption.Get(unrelated), std::bad_cast);
}
