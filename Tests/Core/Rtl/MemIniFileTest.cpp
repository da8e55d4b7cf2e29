/*
 * Pins down the behaviour of two INI classes. TMemIniFile parses text, a file or a stream into
 * memory, edits it there and writes it back as a whole on UpdateFile, dropping comments and
 * choosing an encoding that reads back as the same text. TIniFile puts each change into the file
 * at once and keeps comments and layout. Small helpers parse from a string, write to a string and
 * join lists, so most rules can be checked without touching the disk; the encoding tests compare
 * raw bytes.
 */
#include "Core/Rtl/Kavlo.Core.Rtl.IniFiles.h"
#include "Platform/Kavlo.Platform.Encoding.h"
#include "Platform/Kavlo.Platform.Streams.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace Kavlo;
using Platform::TStringList;

namespace {

// The entries come in through SetStrings, which does not count as a change: Modified() stays false
// until something is written.
TMemIniFile Parse(std::string_view text)
{
  TMemIniFile ini("test.ini");
  TStringList lines;
  lines.SetText(text);
  ini.SetStrings(lines);
  return ini;
}

std::string Written(const TMemIniFile& ini)
{
  TStringList lines;
  ini.GetStrings(lines);
  return lines.Text();
}

// Puts "|" between items only, so an empty list gives an empty string.
std::string Joined(const TStringList& list)
{
  std::string text;
  for (int i = 0; i < list.Count(); ++i)
    text += (i ? "|" : "") + list.Strings(i);
  return text;
}

} // namespace

TEST(MemIniFile, ParsingRules)
{
  // Lines before the first section and comments are dropped. Names are trimmed and compared
  // without case, so "[ main ]" continues [Main] instead of opening a third section.
  TMemIniFile ini = Parse("orphan=1\r\n"
                          "; comment\r\n"
                          "[Main]\r\n"
                          "  Name  =  Value  \r\n"
                          "NoEquals\r\n"
                          "\r\n"
                          "[Other]\r\n"
                          "a=1\r\n"
                          "[ main ]\r\n"
                          "Dup=first\r\n"
                          "dup=last\r\n");
  EXPECT_EQ(ini.ReadString("MAIN", "NAME", "?"), "Value");
  // A line without "=" is kept as a name but has no value, so reading it gives the default.
  EXPECT_EQ(ini.ReadString("Main", "NoEquals", "default"), "default");
  // Both duplicates are kept and written out again, but a read returns the last one.
  EXPECT_EQ(ini.ReadString("Main", "Dup", ""), "last");
  TStringList names;
  ini.ReadSection("main", names);
  EXPECT_EQ(Joined(names), "Name|NoEquals|Dup|dup");
  EXPECT_EQ(Written(ini),
            "[Main]\r\nName=Value\r\nNoEquals\r\nDup=first\r\ndup=last\r\n\r\n"
            "[Other]\r\na=1\r\n\r\n");
  EXPECT_FALSE(ini.Modified());
}

TEST(MemIniFile, WritesEditInPlaceAndAppend)
{
  TMemIniFile ini = Parse("[S]\r\nflag\r\nx=1\r\n");
  // The existing line gets the value and keeps its own spelling, "flag". New keys go to the end of
  // their section, new sections to the end of the text.
  ini.WriteString("s", "FLAG", "on");
  ini.WriteString("S", "y", "2");
  ini.WriteString("New", "z", "3");
  EXPECT_TRUE(ini.Modified());
  EXPECT_EQ(Written(ini), "[S]\r\nflag=on\r\nx=1\r\ny=2\r\n\r\n[New]\r\nz=3\r\n\r\n");
  ini.DeleteKey("S", "x");
  ini.EraseSection("new");
  EXPECT_EQ(Written(ini), "[S]\r\nflag=on\r\ny=2\r\n\r\n");
  EXPECT_EQ(ini.ReadString("S", "y", ""), "2"); // positions stay right after a removal
}

TEST(MemIniFile, CaseSensitiveMode)
{
  TMemIniFile ini = Parse("[Sec]\r\nKey=1\r\n");
  // Switching after parsing is enough; later lookups follow the new mode.
  ini.SetCaseSensitive(true);
  EXPECT_EQ(ini.ReadString("sec", "Key", "none"), "none");
  EXPECT_EQ(ini.ReadString("Sec", "Key", "none"), "1");
}

TEST(MemIniFile, TypedValues)
{
  TMemIniFile ini = Parse("[T]\r\nhex=0x1F\r\nbare=0x\r\nmixed=12ab\r\nneg=-5\r\nbool=7\r\n"
                          "plus=+5\r\nhexsign=0x-5\r\ntwosigns=+-5\r\n");
  struct TCase
  {
    const char* Name;
    std::int32_t Expected;
  };
  // The default -1 marks a refusal. A sign is allowed once and only in front: "+5" is 5, but
  // "0x-5" and "+-5" are refused, as are "0x" without digits and "12ab" with a tail.
  for (const TCase& c : {TCase{"hex", 31}, TCase{"bare", -1}, TCase{"mixed", -1}, TCase{"neg", -5}, TCase{"none", -1},
                         TCase{"plus", 5}, TCase{"hexsign", -1}, TCase{"twosigns", -1}})
    EXPECT_EQ(ini.ReadInteger("T", c.Name, -1), c.Expected) << c.Name;
  // A number other than 0 reads as true, while true is written as 1.
  EXPECT_TRUE(ini.ReadBool("T", "bool", false));
  ini.WriteBool("T", "b", true);
  EXPECT_EQ(ini.ReadString("T", "b", ""), "1");
  Platform::TMemoryStream bytes;
  bytes.WriteBuffer(std::string_view("\x01\xAB", 2));
  // Writing left the position at the end, so it goes back to the start for the two bytes to be
  // read.
  bytes.SetPosition(0);
  ini.WriteBinaryStream("T", "bin", bytes);
  EXPECT_EQ(ini.ReadString("T", "bin", ""), "01AB");
  Platform::TMemoryStream read;
  read.WriteBuffer(std::string_view("x"));
  EXPECT_EQ(ini.ReadBinaryStream("T", "bin", read), 2);
  // The bytes are added at the position after "x", which is then put back, so the caller can read
  // them from there.
  EXPECT_EQ(read.GetPosition(), 1);
  EXPECT_EQ(read.Memory(), std::string("x\x01\xAB", 3));
  EXPECT_EQ(ini.ReadBinaryStream("T", "missing", read), 0);
  ini.WriteFloat("T", "f", 2.5);
  EXPECT_EQ(ini.ReadString("T", "f", ""), "2.5");
  EXPECT_EQ(ini.ReadFloat("T", "f", 0), 2.5);
  EXPECT_EQ(ini.ReadFloat("T", "mixed", -1), -1);
  ini.WriteDate("T", "d", 45000);
  // Dates count days from 1899-12-30, which makes day 45000 the 15th of March 2023.
  EXPECT_EQ(ini.ReadString("T", "d", ""), "2023-03-15");
  EXPECT_EQ(ini.ReadDate("T", "d", 0), 45000);
  EXPECT_EQ(ini.ReadDateTime("T", "bad", 7), 7);
  EXPECT_TRUE(ini.ValueExists("t", "HEX"));
  EXPECT_FALSE(ini.ValueExists("t", "nothing"));
}

TEST(MemIniFile, SectionsAsPaths)
{
  TMemIniFile ini = Parse("[A]\r\nv=1\r\n[A\\B]\r\n[A\\B\\C]\r\n[AB]\r\n[Z]\r\n");
  TStringList list;
  // A backslash separates levels. Results are relative to the parent, and the flag adds deeper
  // levels. "AB" is no child of "A", although it starts with the same letter.
  ini.ReadSubSections("a", list, false);
  EXPECT_EQ(Joined(list), "B");
  ini.ReadSubSections("A", list, true);
  EXPECT_EQ(Joined(list), "B|B\\C");
  ini.ReadSubSections("", list, false);
  EXPECT_EQ(Joined(list), "A|AB|Z");
  // Here the argument is a plain prefix, so AB is included. Each call replaces the contents of the
  // list.
  ini.ReadSections("a", list);
  EXPECT_EQ(Joined(list), "A|A\\B|A\\B\\C|AB");
  EXPECT_TRUE(ini.SectionExists("a\\b")); // exists though empty
}

using Kavlo::Testing::TTempFolder;

TEST(MemIniFile, FilesKeepTheirEncoding)
{
  TTempFolder folder;
  struct TCase
  {
    const char* Name;
    std::string Bytes;
  };
  const TCase cases[] = {
    {"utf8bom.ini", "\xEF\xBB\xBF[S]\r\nk=\xC3\xA4\r\n"},
    {"plain.ini", "[S]\r\nk=a\r\n"},
    {"ansi.ini", "[S]\r\nk=\xE4\r\n"},
    {"utf16.ini", std::string("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0\xE4\0\r\0\n\0", 22)},
  };
  for (const TCase& c : cases) {
    const std::string fileName = folder.Write(c.Name, c.Bytes);
    TMemIniFile ini(fileName);
    const std::string value = ini.ReadString("S", "k", "");
    ini.WriteString("S", "k", value);
    ini.UpdateFile();
    // Writing adds an empty line after the section. Only the UTF-16 case is 22 bytes long, and
    // there the line break takes 4 bytes.
    EXPECT_EQ(TTempFolder::Read(fileName), c.Bytes + (c.Bytes.size() == 22 ? std::string("\r\0\n\0", 4) : "\r\n"))
      << c.Name;
  }
  TMemIniFile fresh(folder.File("new.ini"));
  fresh.WriteString("S", "k", "\xC3\xA4");
  fresh.UpdateFile();
  // A new file has no encoding to keep and becomes UTF-8 with a mark.
  EXPECT_EQ(TTempFolder::Read(folder.File("new.ini")), "\xEF\xBB\xBF[S]\r\nk=\xC3\xA4\r\n\r\n");
}

// An ANSI file stays ANSI while that reads back as the same text; otherwise
// it becomes UTF-8 with a mark instead of losing characters.
TEST(MemIniFile, AnsiFilesNeverLoseOrChangeText)
{
  TTempFolder folder;
  const std::string snowman = "\xE2\x98\x83";
  const struct
  {
    std::string Value;
    std::string Bytes;
  } cases[] = {
    {"\xC3\xB6", "[S]\r\nk=\xF6\r\n\r\n"}, // in the code page: stays ANSI
    {"\xE2\x82\xAC " + snowman, "\xEF\xBB\xBF[S]\r\nk=\xE2\x82\xAC " + snowman + "\r\n\r\n"}, // outside it
    {"\xC3\x83\xC2\xA9", "\xEF\xBB\xBF[S]\r\nk=\xC3\x83\xC2\xA9\r\n\r\n"}, // ANSI C3 A9 would read as UTF-8
    {"plain", "[S]\r\nk=plain\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    // Each case starts again from an ANSI file, as the one before may have turned it into UTF-8.
    const std::string fileName = folder.Write("ansi.ini", "[S]\r\nk=\xE4\r\n");
    TMemIniFile ini(fileName);
    ini.WriteString("S", "k", c.Value);
    ini.UpdateFile();
    EXPECT_EQ(TTempFolder::Read(fileName), c.Bytes);
    EXPECT_EQ(TMemIniFile(fileName).ReadString("S", "k", ""), c.Value);

    folder.Write("ansi.ini", "[S]\r\nk=\xE4\r\nj=1\r\n");
    // TIniFile changes a single entry here, yet k must survive a change of encoding that only the
    // value of j brings about.
    TIniFile(fileName).WriteString("S", "j", c.Value);
    TIniFile reader(fileName);
    EXPECT_EQ(reader.ReadString("S", "j", ""), c.Value);
    EXPECT_EQ(reader.ReadString("S", "k", ""), "\xC3\xA4"); // the rest of the file is read as it was
  }

  // A given encoding is kept: text it cannot hold is refused, not turned into "?".
  Platform::TMemoryStream stream;
  TMemIniFile given(stream, Platform::TEncoding::ANSI());
  given.WriteString("S", "k", snowman);
  EXPECT_THROW(given.UpdateFile(), EIniFileException);
  // The refused text leaves the stream as it was, without a partly written result.
  EXPECT_EQ(stream.GetSize(), 0);
}

// A Windows-1252 file whose only non-UTF-8 byte is on a line that is not
// kept: once that line is gone the rest is valid UTF-8, so it is written as
// UTF-8 with a mark rather than read back otherwise.
TEST(MemIniFile, WrittenBackAnsiTextReadsBackTheSame)
{
  const std::string bytes = "junk \xFF\r\n[M\xEF\xBB\xBF]\r\nk=v\r\n; comment \xFF\r\n";
  const std::string name = "M\xC3\xAF\xC2\xBB\xC2\xBF"; // what the three bytes are in Windows-1252
  Platform::TMemoryStream stream;
  stream.WriteBuffer(bytes);
  {
    // The position is at the end after writing, but the whole stream is still read.
    TMemIniFile ini(stream);
    ASSERT_TRUE(ini.SectionExists(name));
    // No entry was changed, yet UpdateFile writes: the junk line and the comment are gone
    // afterwards.
    ini.UpdateFile();
  }
  EXPECT_EQ(stream.Memory(), "\xEF\xBB\xBF[" + name + "]\r\nk=v\r\n\r\n");
  TMemIniFile reread(stream);
  TStringList sections;
  reread.ReadSections(sections);
  EXPECT_EQ(Joined(sections), name);
  EXPECT_EQ(reread.ReadString(name, "k", ""), "v");
}

TEST(MemIniFile, StreamsAndAutoSave)
{
  Platform::TMemoryStream stream;
  stream.WriteBuffer(std::string_view("[S]\r\nk=1\r\nlong=line to be cut away\r\n"));
  {
    TMemIniFile ini(stream, Platform::TEncoding::UTF8());
    EXPECT_EQ(ini.ReadString("S", "k", ""), "1");
    ini.DeleteKey("S", "long");
    ini.UpdateFile();
  }
  // The shorter text must also cut the stream, or the end of the old text would remain. The given
  // UTF-8 encoding adds the mark that the input lacked.
  EXPECT_EQ(stream.Memory(), "\xEF\xBB\xBF[S]\r\nk=1\r\n\r\n");

  TTempFolder folder;
  {
    TMemIniFile ini(folder.File("auto.ini"));
    // UpdateFile is not called here; with auto save the entry is on disk once the object is gone.
    ini.SetAutoSave(true);
    ini.WriteString("A", "b", "c");
  }
  EXPECT_EQ(TMemIniFile(folder.File("auto.ini")).ReadString("A", "b", ""), "c");
}

TEST(IniFile, WritesReachTheDiskAtOnceWithoutLengthLimits)
{
  TTempFolder folder;
  const std::string fileName = folder.File("profile.ini");
  TIniFile writer(fileName);
  // Far longer than a fixed-size buffer would usually hold, to show that nothing is cut off.
  const std::string longValue(5000, 'v');
  writer.WriteString("Main", "Long", longValue);
  TIniFile reader(fileName);
  EXPECT_EQ(reader.ReadString("main", "long", ""), longValue);
  writer.WriteInteger("Main", "Count", 3);
  EXPECT_EQ(reader.ReadInteger("Main", "Count", 0), 3); // sees the other object's write
  writer.EraseSection("Main");
  EXPECT_FALSE(reader.SectionExists("Main"));
  // Missing folders are not created; the write fails with an exception.
  EXPECT_THROW(TIniFile(folder.File("missing/dir/x.ini")).WriteString("a", "b", "c"), EIniFileException);
}

TEST(MemIniFile, LineBreaksInEntriesAreRefused)
{
  TMemIniFile ini = Parse("[S]\r\nk=1\r\n");
  // A line break in a value, key or section name would turn into extra lines when read again. The
  // refusal leaves the old entry and Modified() untouched.
  EXPECT_THROW(ini.WriteString("S", "k", "a\nb"), EIniFileException);
  EXPECT_THROW(ini.WriteString("S", "k\r", "x"), EIniFileException);
  EXPECT_THROW(ini.WriteString("S\n", "k", "x"), EIniFileException);
  EXPECT_EQ(ini.ReadString("S", "k", ""), "1");
  EXPECT_FALSE(ini.Modified());
}

// What the reader would replace is refused by the writers, so a section
// named with an encoded surrogate is never written and then found missing.
TEST(MemIniFile, TextThatIsNotUtf8IsRefusedAndValidTextReadsBack)
{
  TTempFolder folder;
  const std::string surrogate = "\xED\xA0\x80";
  TMemIniFile ini(folder.File("s.ini"));
  using TEntry = std::tuple<std::string, std::string, std::string>;
  for (const auto& [section, ident, value] :
       {TEntry{surrogate, "k", "v"}, TEntry{"S", "k\xFF", "v"}, TEntry{"S", "k", "\xC3"}}) {
    SCOPED_TRACE(section + ident + value);
    EXPECT_THROW(ini.WriteString(section, ident, value), EIniFileException);
    EXPECT_THROW(TIniFile(folder.File("direct.ini")).WriteString(section, ident, value), EIniFileException);
  }
  EXPECT_FALSE(ini.Modified());

  // The last code point before the surrogates and the first after them.
  const std::string edges = "\xED\x9F\xBF \xEE\x80\x80";
  ini.WriteString(edges, "k", edges);
  ini.UpdateFile();
  TMemIniFile read(folder.File("s.ini"));
  EXPECT_EQ(read.ReadString(edges, "k", "missing"), edges);
}

TEST(IniFile, ChangesKeepCommentsAndLayout)
{
  TTempFolder folder;
  const std::string fileName = folder.Write("profile.ini",
                                            "; written by hand\r\n"
                                            "[Main]\r\n"
                                            "; the port\r\n"
                                            "Port = 80\r\n"
                                            "Old=1\r\n"
                                            "\r\n"
                                            "[Other]\r\n"
                                            "x=1\r\n");
  TIniFile ini(fileName);
  // The replaced line takes the caller's spelling and loses the spaces around "=", unlike
  // TMemIniFile, which keeps the old name.
  ini.WriteString("main", "port", "8080");
  // The new key goes after the last entry, before the empty line, so the layout between sections
  // stays.
  ini.WriteString("Main", "Host", "local");
  ini.DeleteKey("Main", "Old");
  ini.EraseSection("Other");
  ini.WriteString("New", "k", "v");
  EXPECT_EQ(TTempFolder::Read(fileName),
            "; written by hand\r\n"
            "[Main]\r\n"
            "; the port\r\n"
            "port=8080\r\n"
            "Host=local\r\n"
            "\r\n"
            "[New]\r\n"
            "k=v\r\n");
  EXPECT_EQ(ini.ReadString("Main", "Port", ""), "8080");
}
