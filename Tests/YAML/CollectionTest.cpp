/*
 * Checks sequence and set nodes built directly in code, without parsing: what the typed adders
 * store, how reads and writes by index behave past the end or on the wrong type, the refusal of
 * cycles, clearing, and the set's rule on repeated members. Each test starts from an empty node of
 * its own, so the counts and indexes it expects follow from its own calls alone.
 */
#include "YAML/Kavlo.YAML.Classes.Mapping.h"

#include "Platform/Kavlo.Platform.StringList.h"
#include "YAML/Kavlo.YAML.Utils.h"

#include <gtest/gtest.h>

using namespace Kavlo::YAML;

namespace {

std::shared_ptr<TYAMLSequence> NewSequence()
{
  return std::make_shared<TYAMLSequence>(nullptr, "");
}

} // namespace

TEST(YAMLSequence, TypedAddersMakeScalarsOfTheirKind)
{
  const auto sequence = NewSequence();
  EXPECT_EQ(sequence->AddValue(true, "")->GetRawValue(), "true");
  EXPECT_EQ(sequence->AddValue(std::int32_t{-7}, "")->GetRawValue(), "-7");
  EXPECT_EQ(sequence->AddValue(std::uint64_t{18446744073709551615u}, "")->GetRawValue(), "18446744073709551615");
  EXPECT_EQ(sequence->AddValue(2.5, "")->GetValueType(), TYAMLValueType::vtFloat);
  // The text shows the float's exact value at 15 significant digits: 1.1f is
  // 1.10000002384185791..., which rounds to an ending of 186.
  EXPECT_EQ(sequence->AddValue(1.1f, "")->GetRawValue(), "1.10000002384186");
  EXPECT_EQ(sequence->AddCurrencyValue(TCurrency::FromScaled(125000), "")->GetRawValue(), "12.5");
  EXPECT_EQ(sequence->AddValue("text", "")->GetValueType(), TYAMLValueType::vtString);
  const TDateTime moment = Kavlo::Platform::EncodeDate(2024, 1, 15);
  EXPECT_EQ(sequence->AddValue(moment, true, "")->GetRawValue(), "2024-01-15T00:00:00Z");
  // An explicit tag wins over the C++ type: the Boolean is stored as the string true.
  const IYAMLValuePtr tagged = sequence->AddValue(true, "!!str");
  EXPECT_TRUE(tagged->IsString());
  EXPECT_EQ(tagged->GetRawValue(), "true");
  EXPECT_THROW(sequence->AddValue("abc", "!!int"), Kavlo::Exception);
  // The nine calls that succeeded are counted; the refused !!int left nothing behind.
  EXPECT_EQ(sequence->GetCount(), 9);
  EXPECT_EQ(sequence->GetULong(2), 18446744073709551615u);
}

TEST(YAMLSequence, IndexAccessAndItsErrors)
{
  const auto sequence = NewSequence();
  sequence->AddValue("a", "");
  sequence->AddValue(std::int64_t{4294967297}, "");
  sequence->AddMapping("")->SetObjectInt("k", 1);
  // 4294967297 is 2^32 + 1, too large for 32 bits; the read is refused rather than cut down to 1.
  EXPECT_THROW(sequence->GetInt(1), Kavlo::Platform::EConvertError);
  EXPECT_EQ(sequence->GetObj(2)->GetObjectInt("k"), 1);
  // Reading a node past the end gives a null node that knows its sequence but is not added to it,
  // so the count stays 3. The typed read below throws instead, and its message names the count,
  // not the last index.
  const IYAMLValuePtr missing = sequence->GetItem(99);
  EXPECT_TRUE(missing->IsNull());
  EXPECT_EQ(missing->GetParent(), sequence);
  EXPECT_EQ(sequence->GetCount(), 3);
  try {
    sequence->GetString(99);
    FAIL() << "no error";
  } catch (const Kavlo::Platform::EArgumentOutOfRangeException& error) {
    EXPECT_EQ(error.Message(), "Index > 3");
  }
  EXPECT_THROW(sequence->SetString(-1, "x"), Kavlo::Platform::EArgumentOutOfRangeException);
  EXPECT_THROW(sequence->GetInt(0), Kavlo::Exception);
  sequence->SetBool(0, true);
  EXPECT_TRUE(sequence->GetBool(0));
  try {
    sequence->GetValue("a");
    FAIL() << "no error";
  } catch (const Kavlo::Exception& error) {
    EXPECT_EQ(error.Message(), "Cannot access Values on sequence type. Use Nodes[index] instead.");
  }
  try {
    sequence->AddValue(IYAMLValuePtr());
    FAIL() << "no error";
  } catch (const Kavlo::Platform::EArgumentNilException& error) {
    EXPECT_EQ(error.Message(), "cannot add nil to sequence");
  }
}

TEST(YAMLSequence, RefusesToContainItself)
{
  const auto outer = NewSequence();
  const IYAMLSequencePtr inner = outer->AddSequence("");
  EXPECT_THROW(outer->AddValue(outer), Kavlo::Exception);
  // The check reaches through the levels: inner already sits in outer, and the map below sits in
  // inner, so putting outer into either would close a ring.
  EXPECT_THROW(inner->AddValue(outer), Kavlo::Exception);
  const IYAMLMappingPtr map = inner->AddMapping("");
  EXPECT_THROW(map->SetArray("loop", outer), Kavlo::Exception);
  EXPECT_THROW(inner->SetArray(0, outer), Kavlo::Exception);
  outer->AddValue(inner); // sharing a node that does not hold the sequence is fine
  EXPECT_EQ(outer->GetCount(), 2);
}

TEST(YAMLSequence, ClearDropsItemsAndComments)
{
  const auto sequence = NewSequence();
  sequence->AddValue("a", "");
  sequence->AddComment("note");
  EXPECT_TRUE(sequence->GetHasComments());
  sequence->Clear();
  EXPECT_EQ(sequence->GetCount(), 0);
  EXPECT_FALSE(sequence->GetHasComments());
  EXPECT_EQ(sequence->GetComments().Count(), 0);
  Kavlo::Platform::TStringList lines;
  lines.Add("x");
  lines.Add("y");
  sequence->SetComments(&lines);
  EXPECT_EQ(sequence->GetComments().Count(), 2);
  sequence->SetComments(nullptr);
  EXPECT_FALSE(sequence->GetHasComments());
}

TEST(YAMLSet, RefusesRepeatedMembersIgnoringCase)
{
  const auto set = std::make_shared<TYAMLSet>(nullptr, "");
  set->AddValue("a", "");
  set->AddValue("A", "");
  set->AddValue("a", "");
  // Unlike a sequence, a set passes over a null pointer without an error.
  set->AddValue(IYAMLValuePtr());
  EXPECT_EQ(set->GetCount(), 1);
  const IYAMLMappingPtr first = set->AddMapping("");
  const IYAMLMappingPtr second = set->AddMapping("");
  EXPECT_NE(second, nullptr);
  // The second empty mapping counts as a repeat of the first and is not stored, yet AddMapping
  // still returned a node to the caller.
  EXPECT_EQ(set->GetCount(), 2);
  EXPECT_EQ(set->GetItem(1), first);
  set->Clear();
  // Clear has to forget the known members too; otherwise this a would be taken for a repeat and
  // the count would be 0.
  set->AddValue("a", "");
  EXPECT_EQ(set->GetCount(), 1);
  EXPECT_TRUE(set->IsSet());
}
