#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"

#include <memory>
#include <string>
#include <string_view>

namespace Kavlo {

// Raised by CheckToken when the character found is not the one expected.
class EStringTokeniserError : public Exception
{
public:
  using Exception::Exception;
};

// Walks a text one character (code point) at a time; tokens are single
// characters. The position is 1-based; the token at the end is U+0000.
class IStringTokeniser : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{19BF9465-95D4-4831-9826-9EEAA7172A2D}");

  virtual std::string GetTheString() = 0;
  // Stores the text and resets.
  virtual void SetTheString(std::string_view text) = 0;
  virtual void Reset() = 0;
  // Skips spaces (character 32 only).
  virtual void SkipBlanks() = 0;
  virtual std::string SkipToToken(char32_t AToken) = 0;
  virtual std::string SkipToToken(std::string_view ATokens) = 0;
  // Skips blanks and returns the rest.
  virtual std::string SkipToEOL() = 0;
  virtual char32_t NextToken() = 0;
  virtual char32_t Token() = 0;
  // Moves one character on and raises EStringTokeniserError unless it is AToken.
  virtual void CheckToken(char32_t AToken) = 0;
  virtual bool EOL() = 0;
  virtual std::string RemainingString() = 0;
  virtual int GetPosition() = 0;
  virtual char32_t PeekNextToken() = 0;
  // "" when the current character is AToken; else (after the blanks unless
  // PreserveWhitespace) the text up to the next AToken, where it stops.
  virtual std::string SkipToTokenEx(char32_t AToken, bool PreserveWhitespace) = 0;
  // The same for any character of ATokens; the first character after the
  // blanks is taken whatever it is.
  virtual std::string SkipToTokenEx(std::string_view ATokens, bool PreserveWhitespace) = 0;
  // The text up to s (with s when includeStr) and moves past s; "" and to the
  // end when s does not follow.
  virtual std::string SkipToString(std::string_view s, bool includeStr) = 0;
};

using IStringTokeniserPtr = std::shared_ptr<IStringTokeniser>;

IStringTokeniserPtr CreateStringTokeniser(std::string_view AString);

} // namespace Kavlo
