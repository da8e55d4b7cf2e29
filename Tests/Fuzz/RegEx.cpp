// The regular-expression facade: a pattern (first line) run against a
// subject (the rest) with every operation. A pattern either fails to compile
// or every operation ends, runaway ones with ERegularExpressionError from
// the match limits.
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.RegEx.h"
#include "Fuzz/FuzzSupport.h"

#include <string>

using namespace Kavlo;

// The first byte serves several operations: bits 0 to 4 pick the options, the top three bits give
// the Split argument, and bit 7 is also the flag for Escape. For example, 0xA1 means IgnoreCase, a
// Split argument of 5 and a true flag.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  Fuzzing::TInput input(data, size);
  const std::uint8_t switches = input.TakeByte();
  const std::string_view rest = input.Rest();
  // Without a line feed, find gives npos and min turns it into the size, so the whole rest is the
  // pattern. "a+\naab" gives lineEnd 2, pattern "a+" and subject "aab".
  const std::size_t lineEnd = std::min(rest.find('\n'), rest.size());
  const std::string_view pattern = rest.substr(0, lineEnd);
  // With no line feed, lineEnd + 1 is one past the size and substr would throw, so min caps it and
  // the subject is empty.
  const std::string_view subject = rest.substr(std::min(lineEnd + 1, rest.size()));

  RegExOptions options;
  const RegExOption choices[] = {RegExOption::IgnoreCase, RegExOption::MultiLine, RegExOption::ExplicitCapture,
                                 RegExOption::SingleLine, RegExOption::IgnorePatternSpace};
  for (std::size_t bit = 0; bit < std::size(choices); ++bit)
    if (switches & (1u << bit))
      options.Include(choices[bit]);

  IRegularExpressionPtr expression;
  try {
    expression = RegEx::NewRegularExpression(pattern, options);
  } catch (const ERegularExpressionError&) {
    return 0;
  }
  // Only ERegularExpressionError is an accepted way to end an operation; another exception type
  // escapes and stops the run.
  const auto attempt = [](const auto& operation) {
    try {
      operation();
    } catch (const ERegularExpressionError&) {
    }
  };
  attempt([&] { expression->IsMatch(subject); });
  attempt([&] {
    // The loop relies on NextMatch moving on after an empty match, or it would not end. Index
    // counts from 1.
    for (IMatchPtr match = expression->Match(subject); match->Success(); match = match->NextMatch())
      Fuzzing::Check(match->Index() >= 1, "a match starts before the subject");
  });
  attempt([&] { expression->Matches(subject)->Count(); });
  // The replacement names group 1 and a group called name even when the pattern has neither.
  attempt([&] { expression->Replace(subject, "<$1|${name}|$&|\\U1>"); });
  attempt([&] { expression->Split(subject, static_cast<int>(switches >> 5)); });
  attempt([&] { RegEx::IsMatch(subject, RegEx::Escape(subject, switches & 0x80)); });
  return 0;
}
