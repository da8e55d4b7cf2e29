/*
 * Pins down the exact output of the logging helpers that turn names, times and IDs into the texts
 * used for log files and their rows, and checks two small containers, the statistics list and the
 * ID cache. The text helpers are mostly driven by tables of inputs and expected results, with the
 * input printed on failure. Each test builds its own objects, so none depends on another having
 * run.
 */
#include "Core/Logging/Kavlo.Core.Logging.ArchiveDB.h"
#include "Core/Logging/Kavlo.Core.Logging.IdCache.h"
#include "Core/Logging/Kavlo.Core.Logging.Interfaces.h"
#include "Core/Logging/Kavlo.Core.Logging.Utils.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <gtest/gtest.h>

using namespace Kavlo;

TEST(LogUtils, SanitisedNamesKeepFolderAndReplaceEachCharacterOnce)
{
  struct TCase
  {
    std::string Name, Text, Old, LogName;
  };
  // Only the part after the last slash is changed, and only its last extension is split off:
  // "build-2.x.LOG5" loses ".LOG5" and its remaining dot becomes "_". The old form also replaces
  // spaces and hyphens, giving "build_2_x". The log file name is the newer form with the extension
  // put back in its original case.
  const TCase cases[] = {
    {"/logs/My Project (1).log5", "/logs/My Project _1_", "/logs/My_Project__1_", "/logs/My Project _1_.log5"},
    {"/a.b/build-2.x.LOG5", "/a.b/build-2_x", "/a.b/build_2_x", "/a.b/build-2_x.LOG5"},
    // One "_" per character, however many bytes it takes.
    {"/l/Größe €.log5", "/l/Gr__e _", "/l/Gr__e__", "/l/Gr__e _.log5"},
    {"plain", "plain", "plain", "plain"},
    {"/l/it's \"x\";drop.log5", "/l/it_s _x__drop", "/l/it_s__x__drop", "/l/it_s _x__drop.log5"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(SanitiseText(c.Name), c.Text) << c.Name;
    EXPECT_EQ(SanitiseTextOld(c.Name), c.Old) << c.Name;
    EXPECT_EQ(SanitiseLogFileName(c.Name), c.LogName) << c.Name;
  }
}

TEST(LogUtils, SafeSQLStringBlanksQuotesAndLineBreaks)
{
  // Each quote becomes one space and the CR LF pair becomes a single space, so the quote, space
  // and double quote after x leave three spaces.
  EXPECT_EQ(SafeSQLString("it's 'x' \"y\r\nz"), "it s  x   y z");
  EXPECT_EQ(SafeSQLString("a\rb\nc"), "a\rb\nc") << "only the CR LF pair is a line break";
}

TEST(LogUtils, LogFileNamesEndInLog5OrLog4InAnyCase)
{
  // The ending counts only as a real extension of the last path part: a bare "log5", a folder
  // called "l.log5" and the longer "log55" do not qualify.
  const std::pair<const char*, bool> cases[] = {
    {"/l/Build.log5", true}, {"/l/Build.LOG5", true}, {"Build.Log4", true}, {"/l/Build.log", false},
    {"/l/Build.txt", false}, {"/l/log5", false},      {"/l.log5/x", false}, {"/l/Build.log55", false},
  };
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(IsZBLogArchiveDB(name), expected) << name;
}

TEST(LogUtils, StatsListKeepsBucketsInOrderUnderTheirLabels)
{
  TStatsList list;
  // Adding hands over ownership and returns the index of the new entry. The numbers after the
  // label are successes, then failures.
  EXPECT_EQ(list.AddStatsObject(std::make_unique<TStatsObj>("Monday", 3, 1)), 0);
  EXPECT_EQ(list.AddStatsObject(std::make_unique<TStatsObj>("Tuesday", 0, 2)), 1);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Strings(1), "Tuesday");
  EXPECT_EQ(list.GetStatObject(0).Success, 3);
  EXPECT_EQ(list.GetStatObject(1).Fail, 2);
  // An index equal to the count is already out of range.
  EXPECT_THROW(list.GetStatObject(2), Platform::EStringListError);
}

TEST(LogUtils, RowTimesAreZeroPaddedTextsThatReadBackUnchanged)
{
  // The value counts days from 1899-12-30 and its fraction is the time of day, so 46000.5 is noon.
  // Near the year 9999 a double still resolves about 0.04 ms, enough to keep the last millisecond.
  const std::pair<TDateTime, const char*> cases[] = {
    {0.0, "1899-12-30 00:00:00.000"},
    {46000.5, "2025-12-09 12:00:00.000"},
    {-693593.0, "0001-01-01 00:00:00.000"},
    {2.0 + 86399.007 / 86400.0, "1900-01-01 23:59:59.007"},
    {2958465.0 + 86399.999 / 86400.0, "9999-12-31 23:59:59.999"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(LogDateTimeText(value), text) << value;
    // The round trip compares texts, because the parsed double may differ from the original in its
    // last bits.
    EXPECT_EQ(LogDateTimeText(LogDateTimeValue(text)), text);
  }
}

TEST(LogUtils, IDsAreStoredInTheCanonicalGuidTextAndOtherTextsAreRefused)
{
  const std::string canonical = "{0A1B2C3D-4E5F-6789-ABCD-EF0123456789}";
  for (const std::string& id : {canonical, std::string("{0a1b2c3d-4e5f-6789-abcd-ef0123456789}"),
                                std::string("{0a1B2c3D-4E5f-6789-AbCd-eF0123456789}")})
    EXPECT_EQ(LogGuidArg("ActionID", id), canonical) << id;
  // In turn: empty, no braces, a letter beyond F, a plus sign in place of a hyphen, and no closing
  // brace.
  for (const std::string& text :
       {std::string(""), std::string("0A1B2C3D-4E5F-6789-ABCD-EF0123456789"),
        std::string("{0A1B2C3D-4E5F-6789-ABCD-EF012345678G}"), std::string("{0A1B2C3D+4E5F-6789-ABCD-EF0123456789}"),
        std::string("{0A1B2C3D-4E5F-6789-ABCD-EF0123456789")})
    EXPECT_THROW(LogGuidArg("ActionID", text), Exception) << text;
}

TEST(LogUtils, RowTimesWrittenOverAnOlderTextLeaveNothingOfIt)
{
  // Longer than the 23 characters of a row time, so a leftover tail would show.
  std::string text = "an older and much longer text than a time";
  AssignLogDateTimeText(46000.5, text);
  EXPECT_EQ(text, "2025-12-09 12:00:00.000");
  AssignLogDateTimeText(0.0, text);
  EXPECT_EQ(text, "1899-12-30 00:00:00.000");
}

TEST(LogUtils, WriterGuidsTakeCanonicalTextsAsTheyAreAndMayBeEmptyOnlyWhenOptional)
{
  const std::string canonical = "{0A1B2C3D-4E5F-6789-ABCD-EF0123456789}";
  const TLogGuid same("ActionID", canonical);
  // Comparing addresses proves that a canonical text is referred to and not copied, so the
  // caller's string has to outlive the TLogGuid.
  EXPECT_EQ(&same.Text(), &canonical);
  const std::string lower = "{0a1b2c3d-4e5f-6789-abcd-ef0123456789}";
  EXPECT_EQ(TLogGuid("ActionID", lower).Text(), canonical);
  const std::string empty;
  EXPECT_TRUE(TLogGuid("ParentActionID", empty, TLogGuid::Optional).Empty());
  EXPECT_THROW(TLogGuid("ActionID", empty), Exception);
  // Each character next to the digits' ranges, in each group of digits.
  for (const char* text : {"{0A1B2C3D-4E5F-6789-ABCD-EF012345678G}", "{0A1B2C3@-4E5F-6789-ABCD-EF0123456789}",
                           "{0A1B2C3D-4E5/-6789-ABCD-EF0123456789}", "{0A1B2C3D-4E5F-67:9-ABCD-EF0123456789}",
                           "{0A1B2C3D-4E5F-6789-AB-D-EF0123456789}",
                           "{0A1B2C3D-4E5F-6789-ABCD-EF012345\xB0"
                           "789}",
                           "{0A1B2C3D-4E5F-6789-ABCD-EF0123456789 ", "{0A1B2C3D-4E5F-6789-ABCD-EF01[3456789}"}) {
    // Optional excuses an empty text only; a malformed one still throws. The literal with \xB0 is
    // split because the hex escape would otherwise swallow the digits after it.
    const std::string wrong = text;
    EXPECT_THROW(TLogGuid("ParentActionID", wrong, TLogGuid::Optional), Exception) << wrong;
  }
}

TEST(LogUtils, IdCacheEntriesDroppedAndAddedAgainKeepTheirOwnKeys)
{
  const std::string first = "{11111111-1111-1111-1111-111111111111}";
  const std::string second = "{22222222-2222-2222-2222-222222222222}";
  TLogIdCache cache;
  // The arguments are the ID, its instance and the value to find again; TestCache answers -1 when
  // ID and instance do not both match.
  cache.Add(first, 1, 10);
  cache.Remove(first, 2);
  EXPECT_EQ(cache.TestCache(first, 1), 10) << "another instance's removal keeps the entry";
  cache.Remove(first, 1);
  cache.Add(second, 1, 11);
  EXPECT_EQ(cache.TestCache(first, 1), -1);
  EXPECT_EQ(cache.TestCache(second, 1), 11);
  // An ID has one entry at a time: adding instance 3 replaces instance 1, which is no longer
  // found.
  cache.Add(second, 3, 12);
  EXPECT_EQ(cache.TestCache(second, 1), -1);
  EXPECT_EQ(cache.TestCache(second, 3), 12);
  // The same exchange the other way round: the ID removed first comes back with a new instance and
  // value, and the one just removed stays gone.
  cache.Remove(second, 3);
  cache.Add(first, 2, 13);
  EXPECT_EQ(cache.TestCache(first, 2), 13);
  EXPECT_EQ(cache.TestCache(second, 3), -1);
}
