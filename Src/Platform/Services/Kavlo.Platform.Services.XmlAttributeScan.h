#pragma once

#include <string>
#include <string_view>

// The count of one element's attributes, told before the document is parsed
// (the parser compares each attribute of an element with all before it, so
// its time grows with the square of their number).
namespace Kavlo::Platform {

// "The document holds an element with more than 1024 attributes, the most
// an element may have".
std::string TooManyAttributesText();

// What the document's attributes break of TXmlLimits::MaxAttributes, in the
// encoding the parser reads it in (told by the parser from its first bytes
// and its declaration; a text in an encoding whose markup is not ASCII is
// decoded first): TooManyAttributesText(), a text saying the encoding
// cannot be read here, or "" when every element keeps to the limit. Takes
// time in proportion to the document's length. Raises EXmlError when no
// parser can be made.
std::string AttributeCountBreach(std::string_view bytes);

} // namespace Kavlo::Platform
