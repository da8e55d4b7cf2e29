#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Kavlo {

// A reference of the simplest forms, read off the bytes of a text without the
// parser: ‹%NAME%› and ‹$(NAME)›, "!" before the name, one member with or
// without plain parameters (‹$(NAME.Member)›, ‹%NAME.Member(a,b)%›), and the
// escapes ‹%%› and ‹$$(›. Views refer into the text read.
struct TPlainReference
{
  // The bytes of the reference as written: from its "%" or "$" to just past
  // its closing "%" or ")".
  std::size_t Start = 0;
  std::size_t End = 0;
  // What an escape stands for; empty for a reference.
  std::string_view Escaped;
  std::string_view Name;
  // Empty without a member.
  std::string_view Member;
  // The text between the member's parentheses: parameters without spaces or
  // quotes, separated by commas.
  std::string_view Parameters;
  bool Dollar = false;
  // False when "!" stands before the name.
  bool Expand = true;
};

// Reads the references of a text when every one is of the forms above (and
// the text is valid UTF-8 without NUL characters); false when any needs the
// parser. percents and dollars tell whether that kind of reference is read
// at all; where it is not, its character is plain text.
bool ReadPlainReferences(std::string_view text, bool percents, bool dollars, std::vector<TPlainReference>& references);

// What ReadPlainReferences found in a text, kept with a copy of the text so
// that the views stay valid.
struct TPlainReading
{
  std::string Text;
  // False when some reference needs the parser.
  bool Plain = false;
  std::vector<TPlainReference> References;
  // The parameters of each reference, split (see SplitPlainParameters).
  std::vector<std::vector<std::string>> Parameters;
};

// ReadPlainReferences through a small per-thread cache keyed by the text and
// the kinds read: a reading depends on nothing else, so it never goes stale.
// The reading stays valid while held, whatever the cache does meanwhile.
std::shared_ptr<const TPlainReading> ReadPlainReferencesCached(std::string_view text, bool percents, bool dollars);

// The parameters of a reference read above, in order.
std::vector<std::string> SplitPlainParameters(std::string_view parameters);

} // namespace Kavlo
