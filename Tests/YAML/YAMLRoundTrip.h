/*
 * Sends a value through the writers and parsers and describes the first thing that changed.
 * RoundTrip writes the value in each YAML format and then as JSON, loads each text again and hands
 * both trees to Difference, which walks them together. Results are strings, empty for success, so
 * the code needs no test framework. The first difference or exception ends the work.
 */
#pragma once

// Writes a value with both writers and reads it back, for the round-trip
// test and the fuzz targets.
#include "YAML/Kavlo.YAML.h"

#include <cmath>
#include <exception>
#include <string>

namespace Kavlo::YAML::Testing {

// JSON mode must match the writer that made the text: off for the YAML formats, on for the JSON
// output.
inline IYAMLParserOptionsPtr ParserOptions(bool json)
{
  IYAMLParserOptionsPtr options = TYAML::CreateParserOptions();
  options->SetJSONMode(json);
  return options;
}

// Empty when both trees hold the same values with the same types. Through
// JSON a set reads back as an array and a timestamp as its text; a NaN,
// which JSON cannot hold, as null.
inline std::string Difference(const IYAMLValuePtr& expected, const IYAMLValuePtr& actual, bool json,
                              const std::string& where = "$")
{
  // From here on type is what the value should have after reading, which through JSON can differ
  // from what it was.
  TYAMLValueType type = expected->GetValueType();
  if (json && type == TYAMLValueType::vtSet)
    type = TYAMLValueType::vtSequence;
  if (json && type == TYAMLValueType::vtTimestamp)
    type = TYAMLValueType::vtString;
  // Must come before the type comparison: the value reads back as null, and that would be reported
  // as a changed type.
  if (json && type == TYAMLValueType::vtFloat && std::isnan(expected->AsFloat()))
    return actual->IsNull() ? "" : where + ": NaN not written as null";
  if (actual->GetValueType() != type)
    return where + ": " + expected->ToString() + " became " + actual->ToString();
  switch (type) {
  case TYAMLValueType::vtMapping: {
    const IYAMLMappingPtr left = std::dynamic_pointer_cast<IYAMLMapping>(expected);
    const IYAMLMappingPtr right = std::dynamic_pointer_cast<IYAMLMapping>(actual);
    if (left->GetCount() != right->GetCount())
      return where + ": " + std::to_string(right->GetCount()) + " keys instead of " + std::to_string(left->GetCount());
    for (int i = 0; i < left->GetCount(); ++i) {
      if (right->GetKey(i) != left->GetKey(i))
        return where + ": key " + right->GetKey(i) + " instead of " + left->GetKey(i);
      const std::string& key = left->GetKey(i);
      // The path is extended for each level, such as "$.items[0].name", and the first difference
      // found is passed straight up.
      std::string inner = Difference(left->GetValue(key), right->GetValue(key), json, where + "." + key);
      if (!inner.empty())
        return inner;
    }
    return "";
  }
  case TYAMLValueType::vtSequence:
  case TYAMLValueType::vtSet: {
    const IYAMLSequencePtr left = std::dynamic_pointer_cast<IYAMLSequence>(expected);
    const IYAMLSequencePtr right = std::dynamic_pointer_cast<IYAMLSequence>(actual);
    if (left->GetCount() != right->GetCount())
      return where + ": " + std::to_string(right->GetCount()) + " items instead of " + std::to_string(left->GetCount());
    for (int i = 0; i < left->GetCount(); ++i) {
      std::string inner = Difference(left->GetItem(i), right->GetItem(i), json, where + "[" + std::to_string(i) + "]");
      if (!inner.empty())
        return inner;
    }
    return "";
  }
  case TYAMLValueType::vtFloat: {
    const double left = expected->AsFloat();
    const double right = actual->AsFloat();
    // Equality is exact here, without the tolerance ExpectSameTree allows, so the writer has to
    // give enough digits to restore the same double. Infinities of the same sign are equal.
    return left == right || (std::isnan(left) && std::isnan(right)) ? "" : where + ": float " + actual->ToString();
  }
  case TYAMLValueType::vtInteger:
    return expected->AsInteger() == actual->AsInteger() ? "" : where + ": integer " + actual->ToString();
  case TYAMLValueType::vtBoolean:
    return expected->AsBoolean() == actual->AsBoolean() ? "" : where + ": boolean " + actual->ToString();
  case TYAMLValueType::vtTimestamp:
    return expected->AsUTCDateTime() == actual->AsUTCDateTime() ? "" : where + ": timestamp " + actual->ToString();
  default:
    return expected->AsString() == actual->AsString() ? "" : where + ": text " + actual->AsString();
  }
}

// Empty when the value survives every writer; else what went wrong.
inline std::string RoundTrip(const IYAMLValuePtr& value)
{
  // Declared outside the try block so the handler can still report the text.
  std::string text;
  try {
    for (const TYAMLOutputFormat format :
         {TYAMLOutputFormat::yofBlock, TYAMLOutputFormat::yofFlow, TYAMLOutputFormat::yofMixed}) {
      const IYAMLEmitOptionsPtr options = TYAML::CreateWriterOptions();
      options->SetFormat(format);
      text = TYAML::WriteToString(value, options);
      // Each format starts from the original value, not from the previous result, so changes
      // cannot add up or cancel out.
      std::string difference = Difference(value, TYAML::LoadFromString(text, ParserOptions(false))->GetRoot(), false);
      if (!difference.empty())
        return "YAML " + std::to_string(static_cast<int>(format)) + ": " + difference + "\n" + text;
    }
    // JSON comes last and is compared under the looser type rules of Difference.
    text = TYAML::WriteToJSONString(value);
    std::string difference = Difference(value, TYAML::LoadFromString(text, ParserOptions(true))->GetRoot(), true);
    if (!difference.empty())
      return "JSON: " + difference + "\n" + text;
  } catch (const std::exception& error) {
    // When a writer raises the error, text still holds the output before it: an exception from the
    // JSON writer is shown with the mixed YAML text, and one from the first format with no text.
    return std::string("raised ") + error.what() + "\n" + text;
  }
  return "";
}

} // namespace Kavlo::YAML::Testing
