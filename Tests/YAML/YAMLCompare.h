/*
 * Compares two value trees inside a GoogleTest test by walking them together from the root. Types
 * are checked before contents, so the casts and reads further down work on matching nodes. The
 * path grows on the way, as in "$.list[2]", and names the place of a mismatch. The trees must be
 * free of cycles, or the walk would not end.
 */
#pragma once

#include "YAML/Kavlo.YAML.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace Kavlo::YAML::Testing {

// Expects two trees to hold the same values: the same types, keys in the
// same order, and the same scalar values (floats by value, NaN equal to NaN).
inline void ExpectSameTree(const IYAMLValuePtr& expected, const IYAMLValuePtr& actual, const std::string& where = "$")
{
  // A failed ASSERT leaves only this call; the caller goes on with the next child, so one run can
  // report several differences.
  ASSERT_EQ(static_cast<int>(actual->GetValueType()), static_cast<int>(expected->GetValueType()))
    << where << ": " << expected->ToString() << " became " << actual->ToString();
  switch (expected->GetValueType()) {
  case TYAMLValueType::vtMapping: {
    const IYAMLMappingPtr left = expected->AsMapping();
    const IYAMLMappingPtr right = actual->AsMapping();
    ASSERT_EQ(right->GetCount(), left->GetCount()) << where;
    for (int i = 0; i < left->GetCount(); ++i) {
      // Comparing keys by position is what makes their order count.
      ASSERT_EQ(right->GetKey(i), left->GetKey(i)) << where;
      ExpectSameTree(left->GetValue(left->GetKey(i)), right->GetValue(left->GetKey(i)), where + "." + left->GetKey(i));
    }
    break;
  }
  case TYAMLValueType::vtSequence:
  case TYAMLValueType::vtSet: {
    ASSERT_EQ(actual->GetCount(), expected->GetCount()) << where;
    // Sequences and sets share this interface, so one cast serves both.
    const IYAMLSequencePtr left = std::dynamic_pointer_cast<IYAMLSequence>(expected);
    const IYAMLSequencePtr right = std::dynamic_pointer_cast<IYAMLSequence>(actual);
    for (int i = 0; i < left->GetCount(); ++i)
      ExpectSameTree(left->GetItem(i), right->GetItem(i), where + "[" + std::to_string(i) + "]");
    break;
  }
  case TYAMLValueType::vtFloat: {
    const double left = expected->AsFloat();
    const double right = actual->AsFloat();
    // NaN never equals itself, so it needs its own test. Other floats may differ by a few units in
    // the last place.
    if (std::isnan(left))
      EXPECT_TRUE(std::isnan(right)) << where;
    else
      EXPECT_DOUBLE_EQ(right, left) << where;
    break;
  }
  case TYAMLValueType::vtInteger:
    EXPECT_EQ(actual->AsInteger(), expected->AsInteger()) << where;
    break;
  case TYAMLValueType::vtBoolean:
    EXPECT_EQ(actual->AsBoolean(), expected->AsBoolean()) << where;
    break;
  case TYAMLValueType::vtTimestamp:
    EXPECT_DOUBLE_EQ(actual->AsUTCDateTime(), expected->AsUTCDateTime()) << where;
    break;
  default:
    EXPECT_EQ(actual->AsString(), expected->AsString()) << where;
  }
}

} // namespace Kavlo::YAML::Testing
