/*
 * Gives a token its text, display text and range and position objects, working from one span and a
 * shared source string. The constructor and Reset store the span and keep the string alive, and
 * the other methods derive their result from these on request without changing the token. Offsets,
 * lines and characters feed the range and position objects, while the text is cut out by byte.
 */
#include "Core/Parsing/Kavlo.Core.Parsing.Lexing.Token.h"

#include "Core/Parsing/Kavlo.Core.Parsing.Lexing.TextPosition.h"
#include "Core/Parsing/Kavlo.Core.Parsing.Lexing.TextRange.h"

namespace Kavlo {

TTokenBase::TTokenBase(int tokenIndex, const TTokenSpan& span, std::shared_ptr<const std::string> source,
                       const char* displayString)
  : FTokenIndex(tokenIndex), FSpan(span), FString(std::move(source)), FDisplayString(displayString)
{}

void TTokenBase::Reset(int tokenIndex, const TTokenSpan& span, ITextReader& reader, const char* displayString)
{
  FTokenIndex = tokenIndex;
  FSpan = span;
  // The text this token holds stays alive, so no other text can share its address.
  if (FString.get() != &reader.GetContent())
    FString = reader.GetOrigin();
  FDisplayString = displayString;
}

std::string TTokenBase::Text() const
{
  // A missing source, an empty or reversed byte range, or a start at or past the end gives an
  // empty text. The start check also keeps substr from throwing out_of_range.
  if (!FString || FSpan.EndByte <= FSpan.StartByte || FSpan.StartByte >= FString->size())
    return {};
  // EndByte needs no check, because substr stops at the end of the string: bytes 7 to 12 of a
  // 10-byte source give the last 3 bytes.
  return FString->substr(FSpan.StartByte, FSpan.EndByte - FSpan.StartByte);
}

std::string TTokenBase::DisplayText() const
{
  // An empty display string counts as none, just like a null pointer.
  return FDisplayString && *FDisplayString ? std::string(FDisplayString) : Text();
}

ITextRangePtr TTokenBase::TextRange() const
{
  return std::make_shared<TTextRange>(FSpan.StartOffset, FSpan.EndOffset);
}

ITextPositionRangePtr TTokenBase::PositionRange() const
{
  return std::make_shared<TTextPositionRange>(FSpan.StartOffset, FSpan.StartLine, FSpan.StartCharacter, FSpan.EndOffset,
                                              FSpan.EndLine, FSpan.EndCharacter);
}

ITextPositionPtr TTokenBase::StartPosition() const
{
  return std::make_shared<TTextPosition>(FSpan.StartOffset, FSpan.StartLine, FSpan.StartCharacter);
}

ITextPositionPtr TTokenBase::EndPosition() const
{
  return std::make_shared<TTextPosition>(FSpan.EndOffset, FSpan.EndLine, FSpan.EndCharacter);
}

} // namespace Kavlo
