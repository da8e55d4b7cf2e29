// Bytes decoded in every encoding: the text is valid UTF-8, encoding it and
// decoding again keeps it (after one round for 7-bit ASCII, which loses
// characters), and decoding in two pieces cut where CompleteLength says
// gives the same text as decoding at once.
#include "Fuzz/FuzzSupport.h"
#include "Platform/Kavlo.Platform.Encoding.h"

#include <string>

using Kavlo::Platform::TEncoding;

namespace {

// Checks one encoding on its own: first the round trip of the whole text, then decoding in two
// pieces. The cut may lie past the end of the bytes.
void CheckEncoding(const TEncoding& encoding, std::string_view bytes, std::size_t cut)
{
  using Kavlo::Fuzzing::Check;
  const std::string name = encoding.Name();
  const std::string text = encoding.GetString(bytes);
  // A result of 2 from ClassifyUtf8 is what counts as invalid here.
  Check(Kavlo::Platform::ClassifyUtf8(text) != 2, name + ": decoded text is not UTF-8", text);
  const std::string once = encoding.GetString(encoding.GetBytes(text));
  if (encoding.Kind() != TEncoding::TKind::ASCII)
    Check(once == text, name + ": encoding and decoding changes the text", text + "\n" + once);
  // Holds for ASCII too: whatever the first round lost is already gone from once, so another round
  // must change nothing.
  Check(encoding.GetString(encoding.GetBytes(once)) == once, name + ": a second round changes the text", once);

  // Clamped, so a cut of 200 on 3 bytes takes all 3 as the head.
  const std::string_view head = bytes.substr(0, std::min(cut, bytes.size()));
  const std::size_t complete = encoding.CompleteLength(head);
  // Has to come before the splits below, because substr throws when its start lies past the end. A
  // length of 0 is fine: the first piece is then empty and the second holds everything.
  Check(complete <= head.size(), name + ": CompleteLength goes past the bytes");
  Check(encoding.GetString(bytes.substr(0, complete)) + encoding.GetString(bytes.substr(complete)) == text,
        name + ": decoding in two pieces differs", std::to_string(complete));
  std::string appended;
  // The same split through AppendString, where the second call must add to the text already there
  // and not replace it.
  encoding.AppendString(bytes.substr(0, complete), appended);
  encoding.AppendString(bytes.substr(complete), appended);
  Check(appended == text, name + ": appending in two pieces differs", std::to_string(complete));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  Kavlo::Fuzzing::TInput input(data, size);
  // One byte, so cuts range from 0 to 255 and longer inputs are split only near their start.
  const std::size_t cut = input.TakeByte();
  const std::string_view bytes = input.Rest();
  for (const TEncoding* encoding :
       {TEncoding::ASCII(), TEncoding::ANSI(), TEncoding::UTF8(), TEncoding::Unicode(), TEncoding::BigEndianUnicode()})
    CheckEncoding(*encoding, bytes, cut);

  // Starts as null so that the check below can tell whether DecodeText set it.
  const TEncoding* detected = nullptr;
  bool hasByteOrderMark = false;
  const std::string text = Kavlo::Platform::DecodeText(bytes, detected, hasByteOrderMark);
  Kavlo::Fuzzing::Check(detected != nullptr, "DecodeText names no encoding");
  Kavlo::Fuzzing::Check(Kavlo::Platform::ClassifyUtf8(text) != 2, "DecodeText gives text that is not UTF-8", text);
  return 0;
}
