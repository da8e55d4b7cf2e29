/*
 * Checks how the log options get their values, keep them and pass them on. Most tests write the
 * machine or user option file, then call Loaded, which discards what is registered and reads the
 * options afresh, and compare the result field by field or as the text made by LogOptionsText. The
 * rest work on an object built directly, which reads no file, or look at the defaults handed to
 * new export actions. A file must be written before Loaded is called, or the object will not
 * reflect it.
 */
#include "Core/Options/LogOptionsText.h"
#include "OptionsFixture.h"

#include "Core/Kavlo.Core.LogExport.h"
#include "Core/Options/Kavlo.Core.Options.Logging.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <gmock/gmock.h>

#include <vector>

using namespace Kavlo;
using Kavlo::Testing::TTempFolder;
using ::testing::ElementsAreArray;

namespace {

class LogOptionsTest : public OptionsTest
{
protected:
  void SetUp() override
  {
    OptionsTest::SetUp();
    RegisterLogOptions();
  }

  // The options as the next process would load them from the files.
  IZBLogOptionsPtr Loaded()
  {
    // Both resets come before LogOptions, so that a new object is made and reads the files as they
    // now stand. Pointers from an earlier call keep the old object, not the new one.
    ResetRegisteredOptionsList();
    ResetOptionFiles();
    return LogOptions();
  }

  // The section header is written here, so callers pass only key lines, each ended by \r\n. An
  // empty string leaves a section without keys, which stands for nothing stored.
  void WriteMachine(const std::string& values) { WriteFile(MachineFile(), "[Quenvale\\Logging]\r\n" + values); }
};

} // namespace

TEST_F(LogOptionsTest, ALoadedObjectTakesTheStoreDefaultsNotTheConstructorOnes)
{
  // Built directly, this object shows the constructor's values; the other one goes through the
  // store with no options written, so the two differ only in where their defaults come from.
  const auto constructed = std::make_shared<TZBLogOptions>();
  const IZBLogOptionsPtr loaded = Loaded();
  ASSERT_NE(loaded, nullptr);
  const std::string fresh = LogOptionsText(*constructed);
  const std::string fromEmpty = LogOptionsText(*loaded);
  // Start time, end time and type included, all four levels and the
  // hierarchy shown, the theme taken from the (absent) designer: light.
  for (const char* key : {"IncludeActionStartTime", "IncludeActionEndTime", "IncludeActionType", "ShowMessagesError",
                          "ShowMessagesInfo", "ShowMessagesSuccess", "ShowMessagesWarning", "ShowMessageHierarchy"}) {
    // The newline in the pattern pins the whole value, so a longer number starting with the same
    // digit would not match.
    EXPECT_THAT(fresh, ::testing::HasSubstr(std::string(key) + "=0\n")) << key;
    EXPECT_THAT(fromEmpty, ::testing::HasSubstr(std::string(key) + "=1\n")) << key;
  }
  EXPECT_EQ(constructed->GetDefLogExportHtmlTheme(), TLogExportHtmlTheme::Dark);
  EXPECT_EQ(loaded->GetDefLogExportHtmlTheme(), TLogExportHtmlTheme::Light);
  EXPECT_EQ(loaded->GetLogHistoryCount(), 25);
  EXPECT_EQ(loaded->GetDefExportFormat(), TExportFormat::efHTML);
  EXPECT_EQ(loaded->GetDefaultHTMLExportTemplate(), "ConvertLogToHTML.xsl");
}

TEST_F(LogOptionsTest, TheStyleFollowsTheTemplateUnlessOneIsStored)
{
  // The template name is matched without regard to case, and an empty one counts as the default.
  // Any other template gives Custom, unless a valid style is stored: with Mine.xsl and a stored 1
  // the result is Tree. The 7 is out of range, so it is ignored, and with no template stored the
  // default one leads to Flat.
  const struct
  {
    std::string Stored;
    TLogExportHTMLStyle Expected;
  } cases[] = {
    {"DefaultHTMLExportTemplate=convertlogtohtml.XSL\r\n", TLogExportHTMLStyle::Flat},
    {"DefaultHTMLExportTemplate=\r\n", TLogExportHTMLStyle::Flat},
    {"DefaultHTMLExportTemplate=/home/me/Mine.xsl\r\n", TLogExportHTMLStyle::Custom},
    {"DefaultHTMLExportTemplate=/home/me/Mine.xsl\r\nDefExportHtmlStyle=1\r\n", TLogExportHTMLStyle::Tree},
    {"DefExportHtmlStyle=7\r\n", TLogExportHTMLStyle::Flat}, // no such style: the derived one
  };
  for (const auto& item : cases) {
    WriteMachine(item.Stored);
    EXPECT_EQ(Loaded()->GetDefLogExportHtmlStyle(), item.Expected) << item.Stored;
  }
}

TEST_F(LogOptionsTest, AnUnstoredThemeFollowsTheDesigners)
{
  // A valid stored theme wins over the designer's, and in both places 0 is Dark and 1 is Light.
  // The stored 2 is no theme, so the designer's 0 decides and gives Dark. Without a Theme key in
  // the designer's section the result is Light, as it is with no section.
  const struct
  {
    std::string User;
    std::string Machine;
    TLogExportHtmlTheme Expected;
  } cases[] = {
    {"", "", TLogExportHtmlTheme::Light},
    {"[IDEDesignTime]\r\nTheme=0\r\n", "", TLogExportHtmlTheme::Dark},
    {"[IDEDesignTime]\r\nTheme=1\r\n", "", TLogExportHtmlTheme::Light},
    {"[IDEDesignTime]\r\nOther=1\r\n", "", TLogExportHtmlTheme::Light},
    {"[IDEDesignTime]\r\nTheme=0\r\n", "DefExportHtmlTheme=1\r\n", TLogExportHtmlTheme::Light},
    {"[IDEDesignTime]\r\nTheme=1\r\n", "DefExportHtmlTheme=0\r\n", TLogExportHtmlTheme::Dark},
    {"[IDEDesignTime]\r\nTheme=0\r\n", "DefExportHtmlTheme=2\r\n", TLogExportHtmlTheme::Dark},
  };
  // Both files are rewritten for every case, empty ones included, so that no value from the
  // previous row remains.
  for (const auto& item : cases) {
    WriteFile(UserFile(), item.User);
    WriteMachine(item.Machine);
    EXPECT_EQ(Loaded()->GetDefLogExportHtmlTheme(), item.Expected) << item.User << " / " << item.Machine;
  }
}

TEST_F(LogOptionsTest, EveryValueSurvivesASaveAndALoadInTheSpecifiedKeyOrder)
{
  const IZBLogOptionsPtr options = Loaded();
  options->SetConfirmClearLogFile(false);
  options->SetConfirmDeleteRunLog(false);
  options->SetIncludeActionOutput(false);
  options->SetOnlyIncludeErrorAction(true);
  options->SetIncludeActionRunTime(false);
  options->SetIncludeActionStartTime(false);
  options->SetIncludeActionEndTime(false);
  options->SetIncludeActionType(false);
  options->SetIncludeSummary(false);
  options->SetIncludeHeading(false);
  options->SetIncludeLineNumbers(false);
  options->SetIncludeSearch(false);
  // Differs from the default of 25, so a count that was not saved would come back as 25 and fail
  // the comparison.
  options->SetLogHistoryCount(7);
  options->SetLiveLogging(true);
  options->SetAutoCollapse(false);
  options->SetShowMessagesError(false);
  options->SetShowMessagesInfo(false);
  options->SetShowMessagesSuccess(false);
  options->SetShowMessagesWarning(false);
  options->SetShowMessageHierarchy(false);
  options->SetShowHiddenActions(true);
  options->SetSwitchToLiveLoggingTabIfEnabled(false);
  options->SetDefExportFormat(TExportFormat::efText);
  options->SetDefLogExportHtmlTheme(TLogExportHtmlTheme::Dark);
  options->SetDefLogExportHtmlStyle(TLogExportHTMLStyle::Tree);
  options->SetDefaultHTMLExportTemplate("/srv/templates/My Log.xsl");
  Platform::TStringList parameters;
  // Entries that are hard to store on one line: quotes, a tab, an empty value and a wholly empty
  // entry. None may be lost or turn into a key of its own, which the key list below would reveal.
  for (const char* item : {"Title=Nightly build", "Quote=say \"hi\"", "Empty=", "", "Tab=a\tb", "Plain=x"})
    parameters.Add(item);
  options->SetOtherXMLOptions(parameters);
  // Taken before the save and the reload, so the comparison is with what was set here.
  const std::string expected = LogOptionsText(*options);
  OptionsList()->SaveOptions(false, false, false);

  EXPECT_EQ(LogOptionsText(*Loaded()), expected);
  std::vector<std::string> keys;
  Platform::TStringList lines;
  lines.SetText(TTempFolder::Read(MachineFile()));
  // Reads the raw file, because a reload alone cannot show the order of the keys. Any line
  // containing '[' is treated as a section header, so the values stored above must not contain
  // one.
  bool inSection = false;
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string& line = lines.Strings(i);
    if (line.find('[') != std::string::npos) // the first line starts with the byte-order mark
      inSection = line.ends_with("[Quenvale\\Logging]");
    else if (inSection && line.find('=') != std::string::npos)
      keys.push_back(line.substr(0, line.find('=')));
  }
  // Order and number must both match, so a new option needs its key added here in its place. The
  // file's order is not that of the setters: LogHistoryCount is set thirteenth but written fifth.
  EXPECT_THAT(keys,
              ElementsAreArray({"ConfirmClearLogFile",
                                "ConfirmDeleteRunLog",
                                "IncludeActionOutput",
                                "OnlyIncludeErrorAction",
                                "LogHistoryCount",
                                "DefExportFormat",
                                "DefExportHtmlTheme",
                                "DefExportHtmlStyle",
                                "DefaultHTMLExportTemplate",
                                "IncludeActionRunTime",
                                "IncludeActionStartTime",
                                "IncludeActionEndTime",
                                "IncludeActionType",
                                "IncludeSummary",
                                "IncludeHeading",
                                "IncludeLineNumbers",
                                "IncludeSearch",
                                "IncludeOtherXMLOptions",
                                "AutoCollapse",
                                "LiveLogging",
                                "ShowMessagesError",
                                "ShowMessagesInfo",
                                "ShowMessagesSuccess",
                                "ShowMessagesWarning",
                                "ShowMessageHierarchy",
                                "ShowHiddenActions",
                                "SwitchToLiveLoggingTabIfEnabled"}));
}

TEST_F(LogOptionsTest, OnlyRealChangesMarkTheObjectModified)
{
  const auto options = std::make_shared<TZBLogOptions>();
  // These four calls repeat what a new object already holds, so none of them counts as a change.
  options->SetLogHistoryCount(25);
  options->SetIncludeSearch(true);
  options->SetDefaultHTMLExportTemplate("ConvertLogToHTML.xsl");
  options->AssignOtherXMLOptions("");
  EXPECT_FALSE(options->IsModified());

  // A value for this run only is visible through the normal getter but leaves the object
  // unmodified.
  options->SetLiveLoggingForThisRun(true);
  EXPECT_TRUE(options->GetLiveLogging());
  EXPECT_FALSE(options->IsModified());

  options->AssignOtherXMLOptions("A=1\r\nB=two words");
  EXPECT_TRUE(options->IsModified());
  EXPECT_EQ(options->GetOtherXMLOptions().Count(), 2);
  // Clears the flag so that the next check sees only the effect of SetOtherXMLOptions.
  options->SetModified(false);
  Platform::TStringList same;
  // The same two entries, parted by \n instead of \r\n: equal entries are no change, whatever line
  // ends they came with.
  same.SetText("A=1\nB=two words");
  options->SetOtherXMLOptions(same);
  EXPECT_FALSE(options->IsModified());
  // The value was true until now, so this is a real change.
  options->SetIncludeSearch(false);
  EXPECT_TRUE(options->IsModified());
}

TEST_F(LogOptionsTest, NewExportLogActionsStartWithTheseSettings)
{
  const IZBLogOptionsPtr options = Loaded();
  options->SetDefExportFormat(TExportFormat::efText);
  options->SetIncludeActionType(false);
  options->SetDefLogExportHtmlStyle(TLogExportHTMLStyle::Tree);
  // Get fetches the registered function and the second pair of parentheses calls it. Nothing was
  // saved, so the changed values can only come from the live options object, not from the file.
  const TLogExportDefaults defaults = LogExportDefaultsMethod().Get()();
  EXPECT_EQ(defaults.ExportFormat, TExportFormat::efText);
  EXPECT_FALSE(defaults.IncludeActionType);
  EXPECT_TRUE(defaults.IncludeActionStartTime); // the store's default
  EXPECT_EQ(defaults.HtmlStyle, TLogExportHTMLStyle::Tree);
}
