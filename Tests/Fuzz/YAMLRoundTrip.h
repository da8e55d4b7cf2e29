/*
 * Finds values that change when a loaded document is written out and read again. CheckRoundTrips
 * drives the work: it loads the text with ParserOptions for the wanted mode, writes the result in
 * both forms and hands pairs of root values to FirstDifference. That function walks two trees in
 * step and returns the path of the first mismatch, with SameFloat deciding how far two floats may
 * lie apart. A text refused by the first load ends the check quietly, while a failure to read back
 * written text is reported through Check.
 */
#pragma once

#include "Fuzz/FuzzSupport.h"
#include "YAML/Kavlo.YAML.Classes.Value.h"
#include "YAML/Kavlo.YAML.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

// The YAML and JSON loads share one check: whatever loads is written as YAML
// and as JSON, and each text must read back to the same values.
namespace Kavlo::Fuzzing {

using namespace Kavlo::YAML;

// The tolerance is relative, so it grows with the values: two numbers near 1000 may differ by
// about 1e-11. Two zeros pass as 0 <= 0, but zero against 1e-20 does not.
inline bool SameFloat(double left, double right)
{
  // NaN compares unequal even to itself, so it has to be settled before any arithmetic.
  if (std::isnan(left) || std::isnan(right))
    return std::isnan(left) && std::isnan(right);
  // Two equal infinities subtract to NaN, which would fail the comparison below; only the same
  // sign counts as equal.
  if (std::isinf(left) || std::isinf(right))
    return left == right;
  // Floats are written with 15 significant digits.
  return std::fabs(left - right) <= 1e-14 * std::max(std::fabs(left), std::fabs(right));
}

// Where two trees first differ, or "" when they hold the same values.
inline std::string FirstDifference(const IYAMLValuePtr& expected, const IYAMLValuePtr& actual,
                                   const std::string& where = "$")
{
  // The kind is compared first, so the switch can read both values by the same accessor. An
  // integer that comes back as a float is a difference even when the number is the same.
  if (actual->GetValueType() != expected->GetValueType())
    return where + ": " + expected->ToString() + " became " + actual->ToString();
  switch (expected->GetValueType()) {
  case TYAMLValueType::vtMapping: {
    const IYAMLMappingPtr left = expected->AsMapping();
    const IYAMLMappingPtr right = actual->AsMapping();
    // The counts must agree before the loop, which reads the right side by the left side's index.
    if (left->GetCount() != right->GetCount())
      return where + ": " + std::to_string(left->GetCount()) + " keys became " + std::to_string(right->GetCount());
    for (int i = 0; i < left->GetCount(); ++i) {
      // Keys are compared by position, so keys a, b coming back as b, a are reported at the first
      // index.
      if (left->GetKey(i) != right->GetKey(i))
        return where + ": key " + left->GetKey(i) + " became " + right->GetKey(i);
      // The path grows on the way down: the third item under key a of the root is named "$.a[2]".
      std::string difference = FirstDifference(left->GetValue(left->GetKey(i)), right->GetValue(right->GetKey(i)),
                                               where + "." + left->GetKey(i));
      if (!difference.empty())
        return difference;
    }
    return "";
  }
  case TYAMLValueType::vtSequence:
  // A set is walked by index like a sequence, so a changed order of its items counts as a
  // difference.
  case TYAMLValueType::vtSet: {
    if (expected->GetCount() != actual->GetCount())
      return where + ": " + std::to_string(expected->GetCount()) + " items became " +
        std::to_string(actual->GetCount());
    const IYAMLSequencePtr left = std::dynamic_pointer_cast<IYAMLSequence>(expected);
    const IYAMLSequencePtr right = std::dynamic_pointer_cast<IYAMLSequence>(actual);
    for (int i = 0; i < left->GetCount(); ++i) {
      std::string difference =
        FirstDifference(left->GetItem(i), right->GetItem(i), where + "[" + std::to_string(i) + "]");
      if (!difference.empty())
        return difference;
    }
    return "";
  }
  case TYAMLValueType::vtFloat:
    return SameFloat(expected->AsFloat(), actual->AsFloat())
      ? ""
      : where + ": " + expected->ToString() + " became " + actual->ToString();
  case TYAMLValueType::vtInteger:
    // Compared at full width: integers beyond 64 bits are kept as read.
    return TYAMLValue::IntegerOf(*expected) == TYAMLValue::IntegerOf(*actual)
      ? ""
      : where + ": " + expected->ToString() + " became " + actual->ToString();
  case TYAMLValueType::vtBoolean:
    return expected->AsBoolean() == actual->AsBoolean()
      ? ""
      : where + ": " + expected->ToString() + " became " + actual->ToString();
  case TYAMLValueType::vtTimestamp:
    return std::fabs(expected->AsUTCDateTime() - actual->AsUTCDateTime()) < 1e-8
      ? ""
      : where + ": " + expected->ToString() + " became " + actual->ToString();
  default:
    // Kinds without a case of their own are compared by their text.
    return expected->AsString() == actual->AsString()
      ? ""
      : where + ": \"" + expected->AsString() + "\" became \"" + actual->AsString() + "\"";
  }
}

inline IYAMLParserOptionsPtr ParserOptions(bool jsonMode)
{
  IYAMLParserOptionsPtr options = TYAML::CreateParserOptions();
  options->SetJSONMode(jsonMode);
  return options;
}

// Loads the text (in JSON mode or not); what loads must survive being written
// as YAML and as JSON and read again.
inline void CheckRoundTrips(std::string_view text, bool jsonMode)
{
  TYAMLDocuments documents;
  try {
    documents = TYAML::LoadAllFromString(std::string(text), ParserOptions(jsonMode));
  } catch (const Kavlo::Exception&) {
    return;
  }

  const std::string yaml = TYAML::WriteToString(documents);
  TYAMLDocuments fromYaml;
  try {
    // The writer made YAML whatever the input was, so JSON mode stays off here even when jsonMode
    // is true.
    fromYaml = TYAML::LoadAllFromString(yaml, ParserOptions(false));
  } catch (const Kavlo::Exception& error) {
    Check(false, "written YAML does not read back: " + error.Message(), yaml);
  }
  // Checked before the loop, which indexes fromYaml by the number of original documents.
  Check(fromYaml.size() == documents.size(), "written YAML reads back another number of documents", yaml);
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const std::string difference = FirstDifference(documents[i]->GetRoot(), fromYaml[i]->GetRoot());
    Check(difference.empty(), "written YAML reads back other values: " + difference, yaml);
  }

  // The documents as one JSON array, read back and written again: the values
  // stay and the text no longer changes.
  IYAMLDocumentPtr fromJson;
  IYAMLDocumentPtr again;
  std::string json = TYAML::WriteToJSONString(documents);
  try {
    fromJson = TYAML::LoadFromString(json, ParserOptions(true));
    // json is overwritten with the second writing, so the last check compares the second text with
    // the third, not with the first.
    json = TYAML::WriteToJSONString(fromJson);
    again = TYAML::LoadFromString(json, ParserOptions(true));
  } catch (const Kavlo::Exception& error) {
    Check(false, "written JSON does not read back: " + error.Message(), json);
  }
  // The comparison starts from the values as JSON gave them, not from documents: JSON has no
  // timestamp or set type, so such values may come back as another kind.
  const std::string difference = FirstDifference(fromJson->GetRoot(), again->GetRoot());
  Check(difference.empty(), "written JSON reads back other values: " + difference, json);
  const std::string rewritten = TYAML::WriteToJSONString(again);
  Check(rewritten == json, "JSON written twice differs", json + "\n---- written again ----\n" + rewritten);
}

} // namespace Kavlo::Fuzzing
