/*
 * Implements a script text stream that either reads from a decoded string in memory or writes to
 * an open file. OpenVBScriptTextStream picks the kind from the mode, and NewVBScriptTextReader
 * makes a reader over given text. Script calls enter at CallMember, which answers position and
 * Close itself and passes the rest to CallRead or CallWrite. Both kinds share the line and column
 * counters, which Take, TakeLine and Put move on. Text is UTF-16 inside and UTF-8 towards the
 * script.
 */
#include "Core/Scripting/VBScript/Kavlo.Core.Scripting.VBScript.TextStream.h"

#include "Platform/Kavlo.Platform.Utf8.h"
#include "VBScript/Kavlo.VBScript.Conversions.h"
#include "VBScript/Kavlo.VBScript.Errors.h"
#include "VBScript/Kavlo.VBScript.HostObjects.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace Kavlo {

using namespace Platform;
using VBScript::CheckArgCount;
using VBScript::RaiseRuntimeError;

namespace {

// Other format values fall to the default: the byte order mark decides when reading, and UTF-8 is
// used when writing.
constexpr int TristateTrue = -1;
constexpr int TristateFalse = 0;

enum class TStreamMember : DISPID {
  Line = 1,
  Column,
  AtEndOfStream,
  AtEndOfLine,
  Read,
  ReadLine,
  ReadAll,
  Skip,
  SkipLine,
  Write,
  WriteLine,
  WriteBlankLines,
  Close,
};

constexpr TScriptMember StreamMembers[] = {
  ScriptProperty("line", TStreamMember::Line),
  ScriptProperty("column", TStreamMember::Column),
  ScriptProperty("atendofstream", TStreamMember::AtEndOfStream),
  ScriptProperty("atendofline", TStreamMember::AtEndOfLine),
  ScriptMethod("read", TStreamMember::Read),
  ScriptMethod("readline", TStreamMember::ReadLine),
  ScriptMethod("readall", TStreamMember::ReadAll),
  ScriptMethod("skip", TStreamMember::Skip),
  ScriptMethod("skipline", TStreamMember::SkipLine),
  ScriptMethod("write", TStreamMember::Write),
  ScriptMethod("writeline", TStreamMember::WriteLine),
  ScriptMethod("writeblanklines", TStreamMember::WriteBlankLines),
  ScriptMethod("close", TStreamMember::Close),
};
const TScriptMemberTable StreamMemberTable("Scripting.TextStream", StreamMembers);

// A file's bytes as text under a Tristate format.
std::u16string Decode(const std::string& bytes, int format)
{
  const bool utf16Mark =
    bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE;
  // TristateFalse ignores a UTF-16 mark, and TristateTrue works without one, then starting at byte
  // 0. Under the default format the bytes FF FE 41 00 give "A".
  if (format == TristateTrue || (format != TristateFalse && utf16Mark)) {
    std::u16string text;
    // The low byte comes first. The bound i + 1 drops an odd byte left at the end.
    for (std::size_t i = utf16Mark ? 2 : 0; i + 1 < bytes.size(); i += 2)
      text +=
        static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return text;
  }
  std::string_view utf8 = bytes;
  if (utf8.starts_with("\xEF\xBB\xBF"))
    utf8.remove_prefix(3);
  if (IsValidUtf8(utf8))
    return Utf8ToUtf16(utf8);
  // Not UTF-8: each byte is one character.
  return std::u16string(utf8.begin(), utf8.end());
}

// One class for both directions: the constructor used fixes FReading for the object's life, and
// calls of the other direction raise reBadFileMode. A reader holds its whole text from the start,
// so later changes to a file don't show in it.
class TTextStream : public VBScript::TAutomationObject
{
public:
  // A stream that reads the text.
  explicit TTextStream(std::u16string text) : FText(std::move(text)), FReading(true) {}
  // A stream that writes to an open file.
  TTextStream(std::ofstream file, bool unicode) : FFile(std::move(file)), FUnicode(unicode) {}

  std::string TypeName() const override { return "TextStream"; }

protected:
  const TScriptMemberTable& MemberTable() const override { return StreamMemberTable; }

  Variant CallMember(DISPID number, TDispatchFlags flags, std::span<Variant> args) override
  {
    const auto member = static_cast<TStreamMember>(number);
    if (VBScript::IsPut(flags))
      RaiseRuntimeError(VBScript::reNoSuchMember);
    // Line, Column and Close are handled before any check of direction or closing, so they work on
    // readers and writers alike, also after Close.
    switch (member) {
    case TStreamMember::Line:
      CheckArgCount(args, 0, 0);
      return Variant(FLine);
    case TStreamMember::Column:
      CheckArgCount(args, 0, 0);
      return Variant(FColumn);
    case TStreamMember::Close:
      CheckArgCount(args, 0, 0);
      // The flag makes later reads and writes fail with reBadFileMode. A reader has no open file,
      // so for it the close below has nothing to write out.
      FClosed = true;
      FFile.close();
      return Variant();
    case TStreamMember::Write:
    case TStreamMember::WriteLine:
    case TStreamMember::WriteBlankLines:
      return CallWrite(member, args);
    default:
      return CallRead(member, args);
    }
  }

private:
  Variant CallRead(TStreamMember member, std::span<Variant> args)
  {
    if (!FReading || FClosed)
      RaiseRuntimeError(VBScript::reBadFileMode);
    switch (member) {
    case TStreamMember::AtEndOfStream:
      CheckArgCount(args, 0, 0);
      return Variant(FPosition >= FText.size());
    case TStreamMember::AtEndOfLine:
      CheckArgCount(args, 0, 0);
      return Variant(FPosition >= FText.size() || FText[FPosition] == u'\n' || FText[FPosition] == u'\r');
    case TStreamMember::Read: {
      CheckArgCount(args, 1, 1);
      const std::int32_t count = VBScript::ToLong(args[0]);
      if (count < 0)
        RaiseRuntimeError(VBScript::reInvalidCall);
      // Asking for more than is left gives what is left, and at the end an empty string, where
      // ReadLine and ReadAll raise reInputPastEnd.
      return Variant(Utf16ToUtf8(Take(static_cast<std::size_t>(count))));
    }
    case TStreamMember::Skip: {
      CheckArgCount(args, 1, 1);
      const std::int32_t count = VBScript::ToLong(args[0]);
      if (count < 0)
        RaiseRuntimeError(VBScript::reInvalidCall);
      Take(static_cast<std::size_t>(count));
      return Variant();
    }
    case TStreamMember::ReadLine:
    case TStreamMember::SkipLine: {
      CheckArgCount(args, 0, 0);
      if (FPosition >= FText.size())
        RaiseRuntimeError(VBScript::reInputPastEnd);
      // SkipLine takes the line in the same way and only withholds the text, so the position and
      // counters end up equal for both.
      const std::u16string line = TakeLine();
      return member == TStreamMember::ReadLine ? Variant(Utf16ToUtf8(line)) : Variant();
    }
    // ReadAll, the one reading member left. It takes the rest of the text from the current
    // position, not from the start.
    default:
      CheckArgCount(args, 0, 0);
      if (FPosition >= FText.size())
        RaiseRuntimeError(VBScript::reInputPastEnd);
      return Variant(Utf16ToUtf8(Take(FText.size() - FPosition)));
    }
  }

  Variant CallWrite(TStreamMember member, std::span<Variant> args)
  {
    if (FReading || FClosed)
      RaiseRuntimeError(VBScript::reBadFileMode);
    if (member == TStreamMember::Write) {
      CheckArgCount(args, 1, 1);
      Put(Utf8ToUtf16(VBScript::ToText(args[0])));
    } else if (member == TStreamMember::WriteLine) {
      CheckArgCount(args, 0, 1);
      // Without an argument only the line end is written. The LF goes through Put with the text,
      // so it is encoded and counted like any character.
      Put((args.empty() ? std::u16string() : Utf8ToUtf16(VBScript::ToText(args[0]))) + u"\n");
    } else {
      CheckArgCount(args, 1, 1);
      const std::int32_t count = VBScript::ToLong(args[0]);
      if (count < 0)
        RaiseRuntimeError(VBScript::reInvalidCall);
      Put(std::u16string(static_cast<std::size_t>(count), u'\n'));
    }
    // Checked after every kind of write. The file stream keeps its error state, so once a write
    // has failed the later ones raise as well.
    if (!FFile)
      RaiseRuntimeError(VBScript::reDeviceIO);
    return Variant();
  }

  // Takes characters, keeping Line and Column.
  std::u16string Take(std::size_t count)
  {
    // substr cuts the count at the end of the text. It would throw for a start past the end, which
    // can't happen because FPosition moves by no more than what was there.
    const std::u16string taken = FText.substr(FPosition, count);
    FPosition += taken.size();
    Count(taken);
    return taken;
  }

  // Returns the line without its end and moves past that end. Callers make sure some text is left.
  // It sets the counters directly instead of through Count, since exactly one line is consumed.
  std::u16string TakeLine()
  {
    std::size_t end = FPosition;
    while (end < FText.size() && FText[end] != u'\n' && FText[end] != u'\r')
      ++end;
    std::u16string line = FText.substr(FPosition, end - FPosition);
    // In "ab\r\ncd" the scan stops at 2 and adds 2, so the next line starts at 4. A lone CR or LF
    // adds 1, and a last line without an end adds nothing.
    if (end < FText.size())
      end += FText[end] == u'\r' && end + 1 < FText.size() && FText[end + 1] == u'\n' ? 2 : 1;
    FPosition = end;
    ++FLine;
    FColumn = 1;
    return line;
  }

  void Put(const std::u16string& text)
  {
    if (FUnicode) {
      std::string bytes;
      // Low byte first, matching the mark FF FE: "A" becomes 41 00.
      for (const char16_t c : text)
        bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
      FFile << bytes;
    } else {
      FFile << Utf16ToUtf8(text);
    }
    Count(text);
  }

  void Count(std::u16string_view text)
  {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const bool crlf = text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n';
      if (text[i] == u'\n' || (text[i] == u'\r' && !crlf)) {
        ++FLine;
        FColumn = 1;
      } else if (!crlf) {
        ++FColumn;
      }
    }
  }

  std::u16string FText;
  // Index in FText of the next character to take, at most FText.size().
  std::size_t FPosition = 0;
  std::ofstream FFile;
  bool FReading = false;
  bool FUnicode = false;
  bool FClosed = false;
  // Line and column of the next character, both counted from 1. A writer starts at 1 even when it
  // appends to a file that has text.
  std::int32_t FLine = 1;
  std::int32_t FColumn = 1;
};

} // namespace

IDispatchPtr NewVBScriptTextReader(const std::string& text)
{
  // TristateFalse, so output that happens to begin with FF FE is not taken for UTF-16.
  return std::make_shared<TTextStream>(Decode(text, TristateFalse));
}

IDispatchPtr OpenVBScriptTextStream(const std::string& path, int mode, bool create, int format)
{
  namespace fs = std::filesystem;
  // The overloads with an error code report failure through their result instead of throwing a C++
  // filesystem exception.
  std::error_code error;
  const bool exists = fs::exists(path, error);
  if (mode != static_cast<int>(TTextStreamMode::tsmRead) && mode != static_cast<int>(TTextStreamMode::tsmWrite) &&
      mode != static_cast<int>(TTextStreamMode::tsmAppend))
    RaiseRuntimeError(VBScript::reInvalidCall);
  if (!exists && !create)
    RaiseRuntimeError(VBScript::reFileNotFound);
  if (exists && fs::is_directory(path, error))
    RaiseRuntimeError(VBScript::rePermissionDenied);
  if (mode == static_cast<int>(TTextStreamMode::tsmRead)) {
    std::ifstream in(path, std::ios::binary);
    if (!in && exists)
      RaiseRuntimeError(VBScript::rePermissionDenied);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return std::make_shared<TTextStream>(Decode(bytes, format));
  }
  const bool append = mode == static_cast<int>(TTextStreamMode::tsmAppend);
  const bool unicode = format == TristateTrue;
  // file_size is asked only when appending to an existing file. It must be asked before the stream
  // below is opened, because truncating or creating changes the answer.
  const bool startsEmpty = !append || !exists || fs::file_size(path, error) == 0;
  std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  // The open has failed: an existing parent folder means access was refused, a missing one means
  // the path is wrong. A bare file name has no parent, so the current folder is tested.
  if (!out)
    RaiseRuntimeError(fs::exists(fs::path(path).parent_path().empty() ? "." : fs::path(path).parent_path(), error)
                        ? VBScript::rePermissionDenied
                        : VBScript::rePathNotFound);
  // Only at the very start of the file: a mark written while appending would land in the middle of
  // the text. It bypasses Put, so the column stays 1.
  if (unicode && startsEmpty)
    out << "\xFF\xFE";
  return std::make_shared<TTextStream>(std::move(out), unicode);
}

} // namespace Kavlo
