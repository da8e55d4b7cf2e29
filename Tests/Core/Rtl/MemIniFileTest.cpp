#include "Core/Rtl/Kavlo.Core.Rtl.IniFiles.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <gtest/gtest.h>

using namespace Kavlo;
using Platform::TStringList;

namespace {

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
  EXPECT_EQ(ini.ReadString("Main", "NoEquals", "default"), "default");
  EXPECT_EQ(ini.ReadString("Main", "Dup", ""), "last");
  TStringList names;
  ini.ReadSection("main", names);
  EXPECT_EQ(Joined(names), "Name|NoEquals|Dup|dup");
  EXPECT_EQ(Written(ini), "[Main]\r\nName=Value\r\nNoEquals\r\nDup=first\r\ndup=last\r\n\r\n"
                          "[Other]\r\na=1\r\n\r\n");
  EXPECT_FALSE(ini.Modified());
}

TEST(MemIniFile, WritesEditInPlaceAndAppend)
{
  TMemIniFile ini = Parse("[S]\r\nflag\r\nx=1\r\n");
  ini.WriteString("s", "FLAG", "on");
  ini.WriteString("S", "y", "2");
  ini.WriteString("New", "z", "3");
  EXPECT_TRUE(ini.Modified());
  EXPECT_EQ(Written(ini), "[S]\r\nflag=on\r\nx=1\r\ny=2\r\n\r\n[New]\r\nz=3\r\n\r\n");
  ini.DeleteKey("S", "x");
  ini.EraseSection("new");
  EXPECT_EQ(Written(ini), "[S]\r\nflag=on\r\ny=2\r\n\r\n");
  EXPECT_EQ(ini.ReadString("S", "y", ""), "2");  // positions stay right after a removal
}

TEST(MemIniFile, CaseSensitiveMode)
{
  TMemIniFile ini = Parse("[Sec]\r\nKey=1\r\n");
  ini.SetCaseSensitive(true);
  EXPECT_EQ(ini.ReadString("sec", "Key", "none"), "none");
  EXPECT_EQ(ini.ReadString("Sec", "Key", "none"), "1");
}

TEST(MemIniFile, TypedValues)
{
  TMemIniFile ini = Parse("[T]\r\nhex=0x1F\r\nbare=0x\r\nmixed=12ab\r\nneg=-5\r\nbool=7\r\n");
  struct TCase
  {
    const char* Name;
    std::int32_t Expected;
  };
  for (const TCase& c : {TCase{"hex", 31}, TCase{"bare", -1}, TCase{"mixed", -1}, TCase{"neg", -5}, TCase{"none", -1}})
    EXPECT_EQ(ini.ReadInteger("T", c.Name, -1), c.Expected) << c.Name;
  EXPECT_TRUE(ini.ReadBool("T", "bool", false));
  ini.WriteBool("T", "b", true);
  EXPECT_EQ(ini.ReadString("T", "b", ""), "1");
  ini.WriteBinary("T", "bin", {1, 171});
  EXPECT_EQ(ini.ReadString("T", "bin", ""), "01AB");
  EXPECT_EQ(ini.ReadBinary("T", "bin"), (std::vector<std::uint8_t>{1, 171}));
  EXPECT_TRUE(ini.ValueExists("t", "HEX"));
  EXPECT_FALSE(ini.ValueExists("t", "nothing"));
}

TEST(MemIniFile, SectionsAsPaths)
{
  TMemIniFile ini = Parse("[A]\r\nv=1\r\n[A\\B]\r\n[A\\B\\C]\r\n[AB]\r\n[Z]\r\n");
  TStringList list;
  ini.ReadSubSections("a", list, false);
  EXPECT_EQ(Joined(list), "B");
  ini.ReadSubSections("A", list, true);
  EXPECT_EQ(Joined(list), "B|B\\C");
  ini.ReadSubSections("", list, false);
  EXPECT_EQ(Joined(list), "A|AB|Z");
  ini.ReadSections("a", list);
  EXPECT_EQ(Joined(list), "A|A\\B|A\\B\\C|AB");
  EXPECT_TRUE(ini.SectionExists("a\\b"));  // exists though empty
}
