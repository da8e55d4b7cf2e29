/*
 * Loads integers around the limits of the 32-bit and 64-bit types and checks them both as written
 * back and as read through the typed getters. Outcome turns a typed read into text, either the
 * value or the error message, so one table can hold both results. Written puts a document on one
 * line for comparison with its source. The later tests take the same large values through mapping
 * reads, merge keys and path filters.
 */
#include "YAMLTestSupport.h"

#include "YAML/Kavlo.YAML.Classes.Collection.h"
#include "YAML/Kavlo.YAML.Numbers.h"
#include "YAML/Kavlo.YAML.Path.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

// Integers at and beyond the edges of the 64-bit types: a value read is
// written back as it was read, and a typed read either gives the value or
// says it is out of the type's range; nothing wraps.
using namespace Kavlo::YAML;
using Kavlo::YAML::Testing::MakeOptions;

namespace {

// The value a typed read gives, as text, or the message of its error.
template <class TValue>
std::string Outcome(const std::function<TValue()>& read)
{
  // TValue has to be named by the caller, since it can't be deduced from a lambda passed as
  // std::function. Doubles go through FloatToYAMLStr because std::to_string would give fixed
  // notation with six decimals, not the form with an exponent that the table expects.
  try {
    if constexpr (std::is_same_v<TValue, double>)
      return FloatToYAMLStr(read());
    else
      return std::to_string(read());
  } catch (const Kavlo::Exception& error) {
    return error.Message();
  }
}

std::string Written(const IYAMLDocumentPtr& document, bool json)
{
  // Flow format without pretty printing keeps "[5]" as "[5]", so the result can be compared with
  // the input text.
  auto options = std::make_shared<TYAMLEmitOptions>();
  options->SetFormat(TYAMLOutputFormat::yofFlow);
  options->SetPrettyPrint(false);
  return json ? TYAML::WriteToJSONString(document->GetRoot(), options)
              : TYAML::WriteToString(document->GetRoot(), options);
}

const char* const NotAFloat = "Value is not a float";
const char* const NotAnInteger = "Value is not an integer";

} // namespace

TEST(YAMLIntegerRange, ValuesComeBackAsReadAndTypedReadsCheckTheirRange)
{
  // Each As field holds the text of the value or the exact error message, whichever that typed
  // read should give.
  struct TCase
  {
    const char* Text;
    const char* AsInt64;
    const char* AsUInt64;
    const char* AsDouble;
  };
  // The rows step over each limit: 2^63 - 1 fits both types, 2^63 fits just the unsigned one, and
  // 2^64 fits neither and becomes a float. The same happens one below -2^63. A value typed as an
  // integer refuses GetFloat, even when it is small. The floats show 15 significant digits, so
  // 18446744073709551616 gives 1.84467440737096E19, although writing the document still gives
  // every digit.
  const TCase cases[] = {
    {"9223372036854775807", "9223372036854775807", "9223372036854775807", NotAFloat},
    {"9223372036854775808", "Integer value 9223372036854775808 is outside the signed 64-bit range",
     "9223372036854775808", NotAFloat},
    {"12345678901234567890", "Integer value 12345678901234567890 is outside the signed 64-bit range",
     "12345678901234567890", NotAFloat},
    {"18446744073709551615", "Integer value 18446744073709551615 is outside the signed 64-bit range",
     "18446744073709551615", NotAFloat},
    // Beyond the unsigned range the typing makes a float that keeps its digits.
    {"18446744073709551616", NotAnInteger, NotAnInteger, "1.84467440737096E19"},
    {"123456789012345678901234567890", NotAnInteger, NotAnInteger, "1.23456789012346E29"},
    {"-9223372036854775808", "-9223372036854775808",
     "Integer value -9223372036854775808 is outside the unsigned 64-bit range", NotAFloat},
    {"-9223372036854775809", NotAnInteger, NotAnInteger, "-9.22337203685478E18"},
    {"-5", "-5", "Integer value -5 is outside the unsigned 64-bit range", NotAFloat},
    {"0", "0", "0", NotAFloat},
  };
  for (const bool json : {false, true}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(json ? "JSON " : "YAML ") + c.Text);
      const std::string text = std::string("[") + c.Text + "]";
      const IYAMLDocumentPtr document = TYAML::LoadFromString(text, MakeOptions(json));
      // YAML output ends with a line break, "\r\n", and JSON output does not.
      const std::string expected = text + (json ? "" : "\r\n");
      // First while the collection holds the scalar as text, then as a node.
      EXPECT_EQ(Written(document, json), expected);
      const IYAMLSequencePtr items = document->GetRoot()->AsSequence();
      ASSERT_NE(items->GetItem(0), nullptr);
      EXPECT_EQ(Written(document, json), expected);

      EXPECT_EQ(Outcome<std::int64_t>([&] { return items->GetLong(0); }), c.AsInt64);
      EXPECT_EQ(Outcome<std::uint64_t>([&] { return items->GetULong(0); }), c.AsUInt64);
      EXPECT_EQ(Outcome<double>([&] { return items->GetFloat(0); }), c.AsDouble);
    }
  }
}

TEST(YAMLIntegerRange, ThirtyTwoBitReadsRefuseWiderValues)
{
  const IYAMLMappingPtr root =
    TYAML::LoadFromString("{low: -2147483648, high: 2147483647, over: 2147483648, big: 12345678901234567890}")
      ->GetRoot()
      ->AsMapping();
  // Both limits are themselves accepted; 2147483648 is the first value refused.
  EXPECT_EQ(root->GetObjectInt("low"), INT32_MIN);
  EXPECT_EQ(root->GetObjectInt("high"), INT32_MAX);
  EXPECT_EQ(Outcome<std::int32_t>([&] { return root->GetObjectInt("over"); }),
            "Integer value 2147483648 is outside the signed 32-bit range");
  // This value already fails the signed 64-bit check, so the message names that range and not the
  // 32-bit one.
  EXPECT_EQ(Outcome<std::int32_t>([&] { return root->GetObjectInt("big"); }),
            "Integer value 12345678901234567890 is outside the signed 64-bit range");
  EXPECT_EQ(root->GetObjectULong("big"), 12345678901234567890u);
}

TEST(YAMLIntegerRange, MergedAndFilteredValuesKeepTheirSize)
{
  const IYAMLValuePtr root = TYAML::LoadFromString("base: &b {big: 18446744073709551615}\n"
                                                   "copy:\n  <<: *b\n"
                                                   "list: [-1, 9223372036854775807, 12345678901234567890]\n")
                               ->GetRoot();
  // The value reaches copy through the alias and the merge key, and must still be the full 2^64 -
  // 1.
  EXPECT_EQ(root->AsMapping()->GetObj("copy")->GetObjectULong("big"), 18446744073709551615u);
  auto options = std::make_shared<TYAMLEmitOptions>();
  options->SetPrettyPrint(false);
  const auto matches = [&](const std::string& path) {
    return TYAML::WriteToJSONString(TYAMLPathProcessor::Query(root, path), options);
  };
  // The comparison is strict, so 9223372036854775807 does not match itself. Had the last item
  // wrapped to a signed integer, it would be -6101065172474983726: missing here and wrongly
  // matched by the filter below.
  EXPECT_EQ(matches("$.list[?(@ > 9223372036854775807)]"), "[12345678901234567890]");
  EXPECT_EQ(matches("$.list[?(@ < 0)]"), "[-1]");
}
