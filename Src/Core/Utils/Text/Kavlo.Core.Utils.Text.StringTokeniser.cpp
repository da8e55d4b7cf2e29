/*
 * Walks through a text one code point at a time and cuts pieces out of it. FByte and FPosition
 * mark the same current character, as a byte offset and as a 1-based character count, and both
 * move together in Advance. The Skip methods return the text they pass and leave the position
 * where they stopped, so the next call goes on from there.
 */
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.StringTokeniser.h"

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Platform/Kavlo.Platform.Utf8.h"

namespace Kavlo {

namespace {

class TStringTokeniser : public TWeakReferencedObject, public IStringTokeniser
{
public:
  explicit TStringTokeniser(std::string_view text) { SetTheString(text); }

  std::string GetTheString() override { return FString; }
  void SetTheString(std::string_view text) override
  {
    FString = text;
    Reset();
  }
  void Reset() override
  {
    FPosition = 1;
    FByte = 0;
  }
  void SkipBlanks() override
  {
    // Skips spaces only, not tabs or line breaks. The loop ends at the end of the text because
    // Token gives NUL there.
    while (Token() == U' ')
      Advance();
  }
  std::string SkipToToken(char32_t AToken) override { return SkipToTokenEx(AToken, false); }
  std::string SkipToToken(std::string_view ATokens) override { return SkipToTokenEx(ATokens, false); }
  std::string SkipToEOL() override
  {
    SkipBlanks();
    // Copied before MoveTo, which leaves nothing remaining.
    std::string rest = RemainingString();
    MoveTo(FString.size());
    return rest;
  }
  // Moves first, so the first character of a new text is seen through Token, not here.
  char32_t NextToken() override
  {
    Advance();
    return Token();
  }
  char32_t Token() override
  {
    // Decoding advances the offset it is given, so a copy keeps FByte in place. NUL marks the end;
    // only EOL tells it from a NUL in the text.
    std::size_t pos = FByte;
    return EOL() ? U'\0' : Platform::DecodeUtf8(FString, pos);
  }
  void CheckToken(char32_t AToken) override;
  bool EOL() override { return FByte >= FString.size(); }
  std::string RemainingString() override { return FString.substr(FByte); }
  int GetPosition() override { return FPosition; }
  char32_t PeekNextToken() override
  {
    if (EOL())
      return U'\0';
    std::size_t pos = FByte;
    Platform::DecodeUtf8(FString, pos);
    return pos < FString.size() ? Platform::DecodeUtf8(FString, pos) : U'\0';
  }
  std::string SkipToTokenEx(char32_t AToken, bool PreserveWhitespace) override;
  std::string SkipToTokenEx(std::string_view ATokens, bool PreserveWhitespace) override;
  std::string SkipToString(std::string_view s, bool includeStr) override;

private:
  void Advance()
  {
    // Stops FPosition at one past the last character.
    if (EOL())
      return;
    Platform::DecodeUtf8(FString, FByte);
    ++FPosition;
  }
  // Moves forward to a byte offset at a character boundary.
  void MoveTo(std::size_t byte)
  {
    // Steps by character instead of setting FByte, so that FPosition stays in step.
    while (FByte < byte && !EOL())
      Advance();
  }
  // Collects characters up to the first one for which stop is true.
  template <class Stop>
  std::string CollectUntil(Stop stop)
  {
    const std::size_t start = FByte;
    while (!EOL() && !stop(Token()))
      Advance();
    return FString.substr(start, FByte - start);
  }

  std::string FString;
  int FPosition = 1;
  std::size_t FByte = 0; // the byte offset of FPosition
};

std::string CharText(char32_t c)
{
  std::string text;
  if (c != U'\0')
    Platform::AppendUtf8(text, c);
  return text;
}

// Tests the character after the current one, and has moved onto it even when it raises.
void TStringTokeniser::CheckToken(char32_t AToken)
{
  const char32_t found = NextToken();
  if (found != AToken)
    throw EStringTokeniserError("Expected: " + CharText(AToken) + " but found : " + CharText(found));
}

// The delimiter is not consumed: "  ab,c" with ',' returns "ab" and stays on the comma, so
// repeating the call returns "" until the caller advances.
std::string TStringTokeniser::SkipToTokenEx(char32_t AToken, bool PreserveWhitespace)
{
  if (Token() == AToken)
    return {};
  if (!PreserveWhitespace)
    SkipBlanks();
  return CollectUntil([AToken](char32_t c) { return c == AToken; });
}

std::string TStringTokeniser::SkipToTokenEx(std::string_view ATokens, bool PreserveWhitespace)
{
  // Decoded once so that delimiters compare as whole characters, not as UTF-8 bytes.
  const std::u32string tokens = [ATokens] {
    std::u32string set;
    std::size_t pos = 0;
    while (pos < ATokens.size())
      set.push_back(Platform::DecodeUtf8(ATokens, pos));
    return set;
  }();
  auto isToken = [&tokens](char32_t c) { return tokens.find(c) != std::u32string::npos; };
  if (!EOL() && isToken(Token()))
    return {};
  if (!PreserveWhitespace)
    SkipBlanks();
  // Marked before the forced Advance so that the result includes that character: "  ,b;c" with
  // ",;" returns ",b" and stops at the semicolon.
  const std::size_t start = FByte;
  Advance(); // the first character counts whatever it is
  CollectUntil(isToken);
  return FString.substr(start, FByte - start);
}

std::string TStringTokeniser::SkipToString(std::string_view s, bool includeStr)
{
  const std::size_t found = FString.find(s, FByte);
  // A missing s uses up the rest of the text, and the empty result does not hold what was passed.
  if (found == std::string::npos) {
    MoveTo(FString.size());
    return {};
  }
  const std::size_t start = FByte;
  const std::size_t end = found + s.size();
  std::string text = FString.substr(start, (includeStr ? end : found) - start);
  // Moves behind s whatever includeStr says: "a->b" with "->" returns "a" or "a->", and 'b' at
  // position 4 is current either way.
  MoveTo(end);
  return text;
}

} // namespace

IStringTokeniserPtr CreateStringTokeniser(std::string_view AString)
{
  return std::make_shared<TStringTokeniser>(AString);
}

} // namespace Kavlo
