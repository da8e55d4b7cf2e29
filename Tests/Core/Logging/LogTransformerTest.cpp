/*
 * Tests of the log transformer, which turns an XML log into a page through an XSL style sheet.
 * Each test writes its inputs to a temp folder, runs the transform and reads the output file back.
 * An echo style sheet that prints its parameters shows what reaches a sheet, while the pages of
 * the shipped sheets are parsed as HTML and queried with XPath. Further tests cover the errors
 * raised for bad inputs and how the export style selects a sheet.
 */
#include "Core/Application/Kavlo.Core.Application.Init.h"
#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/Kavlo.Core.LogExport.h"
#include "Core/Logging/Kavlo.Core.Logging.Transformer.h"
#include "Core/Options/Kavlo.Core.Options.Logging.h"
#include "Core/Options/Kavlo.Core.Options.Store.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Support/ScopedEnvironment.h"
#include "Support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>

#include <filesystem>

using namespace Kavlo;
using Kavlo::Testing::TTempFolder;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

using O = TZBLogExportOption;

// A run: list Main with a group (a passing child and a failing one with
// program output, a warning in a message group and text that looks like
// markup), then a second, passing action.
const char* const cRunXml =
  R"(<?xml version = "1.0" encoding="UTF-8"?>
<zb6log computerName="build01" ipAddress="10.0.0.5" datetime="20261213000000" starttime="20261213101500" endtime="20261214121804" runtime="18991231020304" elapsedtime="02h03m04s" result="0" filename="/srv/Nightly.qvp5" projectname="Nightly &amp; more">
  <actionlist name="Main" datetime="20261213000000" starttime="20261213101500" endtime="20261214121804" runtime="18991231020304" instanceid="{11111111-1111-1111-1111-111111111111}1" result="0" childerrors="1" >
    <action name="Build all" actionname="Action Group" datetime="20261213000000" runtime="18991230000010" status="5" statusText="Completed" actionid="{2}" originalactionid="{2}" instanceid="{2}1" result="1" childerrors="1" >
      <action name="Fetch sources" actionname="Run Program" datetime="20261213000000" runtime="18991230000003" status="5" statusText="Completed" actionid="{3}" originalactionid="{3}" instanceid="{3}1" result="1" childerrors="0" >
        <message status="0" statusText="Information" ><![CDATA[fetched 12 files]]></message>
      </action>
      <action name="Compile" actionname="Run Program" datetime="20261213000000" runtime="18991230000007" status="7" statusText="Error" actionid="{4}" originalactionid="{4}" instanceid="{4}1" result="0" childerrors="0" >
        <messagegroup title="Compiler output" status="2" statusText="Warning"  id="{G}" >
          <message status="2" statusText="Warning" ><![CDATA[main.c:3: warning: unused <b>x</b>]]></message>
        </messagegroup>
        <message status="3" statusText="Error" ><![CDATA[make: *** [all] Error 2]]></message>
      </action>
    </action>
    <action name="Report" actionname="Log Message" datetime="20261213000000" runtime="18991230000001" status="5" statusText="Completed" actionid="{5}" originalactionid="{5}" instanceid="{5}1" result="1" childerrors="0" >
    </action>
  </actionlist>
</zb6log>
)";

// A run that succeeded: a try block ran a list that failed, and the catch
// after it handled the failure.
const char* const cHandledXml =
  R"(<?xml version = "1.0" encoding="UTF-8"?>
<zb6log computerName="build01" ipAddress="10.0.0.5" datetime="20261213000000" starttime="20261213101500" endtime="20261213101504" runtime="18991230000004" elapsedtime="00h00m04s" result="1" filename="/srv/Nightly.qvp5" projectname="Nightly">
  <actionlist name="Main" datetime="20261213000000" starttime="20261213101500" endtime="20261213101504" runtime="18991230000004" instanceid="{1}1" result="1" childerrors="1" >
    <action name="Try the list" actionname="Try" datetime="20261213000000" runtime="18991230000001" status="5" statusText="Completed" actionid="{2}" originalactionid="{2}" instanceid="{2}1" result="1" childerrors="1" >
      <action name="Run the list" actionname="Run Action List" datetime="20261213000000" runtime="18991230000001" status="6" statusText="Error" actionid="{3}" originalactionid="{3}" instanceid="{3}1" result="0" childerrors="0" handled="1" >
        <actionlist name="Called" datetime="20261213000000" starttime="20261213101501" endtime="20261213101502" runtime="18991230000001" instanceid="{4}1" result="0" childerrors="0" handled="1" >
          <action name="Fail in the list" actionname="Raise Exception" datetime="20261213000000" runtime="18991230000001" status="6" statusText="Error" actionid="{5}" originalactionid="{5}" instanceid="{5}1" result="0" childerrors="0" handled="1" >
            <message status="3" statusText="Error" ><![CDATA[the list broke]]></message>
          </action>
        </actionlist>
      </action>
    </action>
    <action name="Catch it" actionname="Catch" datetime="20261213000000" runtime="18991230000001" status="5" statusText="Completed" actionid="{6}" originalactionid="{6}" instanceid="{6}1" result="1" childerrors="0" >
    </action>
  </actionlist>
</zb6log>
)";

// Writes each parameter it knows as "name=value;" ("-" when not passed).
const char* const cEchoXsl = R"(<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text"/>
  <xsl:param name="ErrorsOnly" select="'-'"/><xsl:param name="IncludeOutput" select="'-'"/>
  <xsl:param name="IncludeActionRunTime" select="'-'"/><xsl:param name="IncludeActionStartTime" select="'-'"/>
  <xsl:param name="IncludeActionEndTime" select="'-'"/><xsl:param name="IncludeActionType" select="'-'"/>
  <xsl:param name="IncludeHeading" select="'-'"/><xsl:param name="IncludeSummary" select="'-'"/>
  <xsl:param name="LineNumbers" select="'-'"/><xsl:param name="IncludeSearch" select="'-'"/>
  <xsl:param name="Theme" select="'-'"/><xsl:param name="Title" select="'-'"/>
  <xsl:param name="Empty" select="'-'"/><xsl:param name="Who" select="'-'"/>
  <xsl:template match="/">ErrorsOnly=<xsl:value-of select="$ErrorsOnly"/>;IncludeOutput=<xsl:value-of select="$IncludeOutput"/>;RunTime=<xsl:value-of select="$IncludeActionRunTime"/>;StartTime=<xsl:value-of select="$IncludeActionStartTime"/>;EndTime=<xsl:value-of select="$IncludeActionEndTime"/>;Type=<xsl:value-of select="$IncludeActionType"/>;Heading=<xsl:value-of select="$IncludeHeading"/>;Summary=<xsl:value-of select="$IncludeSummary"/>;LineNumbers=<xsl:value-of select="$LineNumbers"/>;Search=<xsl:value-of select="$IncludeSearch"/>;Theme=<xsl:value-of select="$Theme"/>;Title=<xsl:value-of select="$Title"/>;Empty=<xsl:value-of select="$Empty"/>;Who=<xsl:value-of select="$Who"/>;</xsl:template>
</xsl:stylesheet>
)";

// Replaces %WHO% by "tester".
class TFakeExpander : public IStringExpand
{
public:
  // Searches from the start again after each replacement. This ends because "tester" does not
  // contain %WHO%; a replacement that did would loop forever.
  std::string ExpandString(const std::string& s, bool) override
  {
    std::string text = s;
    for (std::size_t at; (at = text.find("%WHO%")) != std::string::npos;)
      text.replace(at, 5, "tester");
    return text;
  }
  std::string ExpandStringWithDefaultValues(const std::string& s, bool raise) override
  {
    // Default values play no part here, so both ways of expanding give the same text.
    return ExpandString(s, raise);
  }
  void GetVariablesList(Platform::TStringList&, bool, TVariableScopes, bool, TVariableTypes) override {}
  void GetVariablesNameDefaultValuePairs(Platform::TStringList&) override {}
};

// Shares the temp folder, the input log, the echo sheet and one transformer. Members are built in
// declaration order, so Folder must stay ahead of Xml and Echo, which write into it. Transformer
// is created before SetUp runs InitCore.
class LogTransformer : public ::testing::Test
{
protected:
  void SetUp() override { InitCore(); }

  // Each call writes the same out.html and returns its text, so a later call replaces the file of
  // an earlier one. Leaving styleSheet empty lets style pick the sheet. A false result is recorded
  // as a failure, but the output is still read.
  std::string Run(TZBLogExportOptions options, TLogExportHtmlTheme theme, const Platform::TStringList* extra = nullptr,
                  const std::string& styleSheet = {}, TLogExportHTMLStyle style = TLogExportHTMLStyle::Flat,
                  const IStringExpandPtr& expander = nullptr)
  {
    const std::string output = Folder.File("out.html");
    EXPECT_TRUE(
      Transformer->Transform(expander, output, Xml, TExportFormat::efHTML, style, theme, options, extra, styleSheet));
    return TTempFolder::Read(output);
  }

  TTempFolder Folder;
  const std::string Xml = Folder.Write("run.xml", cRunXml);
  const std::string Echo = Folder.Write("echo.xsl", cEchoXsl);
  IZBLogTransformerPtr Transformer = CreateLogTransformer(nullptr);
};

// The page parsed as HTML, asked with XPath.
class THtmlPage
{
public:
  // HTML_PARSE_NONET keeps the parser off the network, and the other two flags silence its
  // messages, so a bad page shows up through Parsed() and not on the console.
  explicit THtmlPage(const std::string& html)
    : FDoc(htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                          HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING))
  {}
  ~THtmlPage() { xmlFreeDoc(FDoc); }
  // A document without a root element counts as not parsed, since there would be nothing to query.
  bool Parsed() const { return FDoc && xmlDocGetRootElement(FDoc); }
  // Wraps the expression in string(): a node set gives the text of its first node in document
  // order, a count gives its digits, as in "5", and no match gives "". A missing element therefore
  // reads the same as an empty one.
  std::string Text(const std::string& xpath) const
  {
    xmlXPathContextPtr context = xmlXPathNewContext(FDoc);
    xmlXPathObjectPtr result =
      xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(("string(" + xpath + ")").c_str()), context);
    // Copies the text before the result that owns it is freed.
    std::string text = result && result->stringval ? reinterpret_cast<const char*>(result->stringval) : "";
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
    return text;
  }

private:
  xmlDocPtr FDoc;
};

// Reads the bold value of the summary entry whose text starts with label. The label is pasted into
// a quoted XPath string, so it must not contain an apostrophe.
std::string Figure(const THtmlPage& page, const std::string& label)
{
  return page.Text("//div[@class='summary']/div[starts-with(normalize-space(.), '" + label + "')]/b");
}

} // namespace

TEST_F(LogTransformer, OptionsThemeAndExtraParametersReachTheStyleSheetAsText)
{
  // The first case shows that a switched-off option is still passed, as 0, while an unset theme is
  // not passed at all and leaves the sheet's default "-". The second sets the low 16 bits, which
  // turns on every option the sheet echoes. The third mixes them, so that two swapped parameters
  // would show.
  const struct
  {
    TZBLogExportOptions Options;
    TLogExportHtmlTheme Theme;
    const char* Expected;
  } cases[] = {
    {{},
     TLogExportHtmlTheme::Unset,
     "ErrorsOnly=0;IncludeOutput=0;RunTime=0;StartTime=0;EndTime=0;Type=0;Heading=0;Summary=0;LineNumbers=0;Search=0;"
     "Theme=-;"},
    {TZBLogExportOptions::FromBits(0xFFFF), TLogExportHtmlTheme::Dark,
     "ErrorsOnly=1;IncludeOutput=1;RunTime=1;StartTime=1;EndTime=1;Type=1;Heading=1;Summary=1;LineNumbers=1;Search=1;"
     "Theme=Dark;"},
    {{O::eoErrorActionsOnly, O::eoIncludeActionEndTime, O::eoIncludeLineNumbers},
     TLogExportHtmlTheme::Light,
     "ErrorsOnly=1;IncludeOutput=0;RunTime=0;StartTime=0;EndTime=1;Type=0;Heading=0;Summary=0;LineNumbers=1;Search=0;"
     "Theme=Light;"},
  };
  // Only the start of the output is compared, because the sheet goes on to print Title, Empty and
  // Who.
  for (const auto& item : cases)
    EXPECT_THAT(Run(item.Options, item.Theme, nullptr, Echo), StartsWith(item.Expected)) << item.Expected;

  // Values are text, never expressions; names and values are expanded; a
  // line without a name is skipped, one without "=" passes an empty value.
  Platform::TStringList extra;
  // The Title value holds both kinds of quotes and something that looks like an XPath call, so it
  // comes through unchanged only if it is passed as a plain string. In the last line the name
  // expands as well, to "tester", a parameter the echo sheet does not declare and so does not
  // print.
  for (const char* line : {"Title=It's \"quoted\" & concat('a', 'b')", "=Ignored", "Empty", "%WHO%=by %WHO%"})
    extra.Add(line);
  extra.Add("Who=by %WHO%");
  const std::string output =
    Run({}, TLogExportHtmlTheme::Unset, &extra, Echo, TLogExportHTMLStyle::Flat, std::make_shared<TFakeExpander>());
  // Empty prints nothing after its "=" instead of the default "-", which proves that an empty
  // value was passed and not left out.
  EXPECT_THAT(output, HasSubstr(";Title=It's \"quoted\" & concat('a', 'b');Empty=;Who=by tester;"));
}

TEST_F(LogTransformer, FailuresNameTheFormatOrTheFileAtFault)
{
  // The inner element is never closed, so this is not well-formed XML.
  const std::string bad = Folder.Write("bad.xml", "<zb6log><unclosed></zb6log>");
  // Well-formed XML, but not a style sheet: the file is found and can be read, and the failure
  // must come from its content.
  const std::string notXsl = Folder.Write("plain.xsl", "<root/>");
  const struct
  {
    TExportFormat Format;
    std::string XmlFile;
    std::string StyleSheet;
    std::string Output;
    // Chooses the exception type: true expects an ExportIOException, false another Exception.
    bool IOError;
    // The start of the expected message. An empty one matches whatever text the error carries, so
    // that case checks only the type.
    std::string Message;
  } cases[] = {
    {TExportFormat::efXML, Xml, Echo, Folder.File("o"), false, "XML is no longer transformed!"},
    {TExportFormat::efText, Xml, Echo, Folder.File("o"), false, "Text is no longer transformed!"},
    {static_cast<TExportFormat>(7), Xml, Echo, Folder.File("o"), false,
     "Invalid Export format in TZBLogTransformer.Transform : 7"},
    {TExportFormat::efHTML, Folder.File("none.xml"), Echo, Folder.File("o"), true,
     "XML file not found: " + Folder.File("none.xml")},
    {TExportFormat::efHTML, bad, Echo, Folder.File("o"), true, "Failed to load XML file  : "},
    {TExportFormat::efHTML, Xml, Folder.File("none.xsl"), Folder.File("o"), true,
     "Stylesheet not found: " + Folder.File("none.xsl")},
    {TExportFormat::efHTML, Xml, notXsl, Folder.File("o"), false, ""},
    {TExportFormat::efHTML, Xml, Echo, Folder.File("missing/o.html"), true, "Error createing output file : "},
  };
  // Each case has one thing wrong and valid values elsewhere, so the error can be traced to that
  // one argument.
  for (const auto& item : cases) {
    try {
      Transformer->Transform(nullptr, item.Output, item.XmlFile, item.Format, TLogExportHTMLStyle::Flat,
                             TLogExportHtmlTheme::Light, {}, nullptr, item.StyleSheet);
      // Reached only when Transform returns normally. It records the failure without throwing, so
      // the remaining cases still run.
      ADD_FAILURE() << "no error for " << item.Message;
    } catch (const ExportIOException& error) {
      // Handlers are tried in order, so the I/O type has to be caught ahead of the general one, or
      // its cases would land there.
      EXPECT_TRUE(item.IOError) << error.what();
      EXPECT_THAT(error.what(), StartsWith(item.Message));
    } catch (const Exception& error) {
      EXPECT_FALSE(item.IOError) << error.what();
      EXPECT_THAT(error.what(), StartsWith(item.Message));
    }
  }
  // All cases but the last name this same output file, so one check at the end shows that none of
  // those failures left a file behind.
  EXPECT_FALSE(std::filesystem::exists(Folder.File("o")));
}

TEST_F(LogTransformer, TheStyleChoosesTheShippedStyleSheetOrTheConfiguredTemplate)
{
  Kavlo::Testing::TScopedEnvironment environment;
  // Points the user and machine configuration folders into the temp folder, so that settings of
  // the account running the tests do not decide the outcome. The resets follow once the variables
  // are set, so that options are looked up afresh under the new folders.
  environment.Set("XDG_CONFIG_HOME", Folder.File("user"));
  environment.Set("XDG_CONFIG_DIRS", Folder.File("machine"));
  environment.Set("QUENVALE_LOCK_DIR", Folder.Path());
  ResetOptionFiles();
  ResetRegisteredOptionsList();

  // The element details serves as the mark of the tree page: the flat page has none, so its
  // presence tells which sheet was used.
  EXPECT_THAT(Run({}, TLogExportHtmlTheme::Light), Not(HasSubstr("<details")));
  EXPECT_THAT(Run({}, TLogExportHtmlTheme::Light, nullptr, {}, TLogExportHTMLStyle::Tree), HasSubstr("<details"));
  // The log options are registered only now, after the list was reset above; the Flat and Tree
  // runs before this do without them.
  RegisterLogOptions();
  // A full path to the echo sheet: the Custom style then prints parameters instead of a page,
  // which shows that the configured file was used.
  LogOptions()->SetDefaultHTMLExportTemplate(Echo);
  EXPECT_THAT(Run({}, TLogExportHtmlTheme::Light, nullptr, {}, TLogExportHTMLStyle::Custom),
              StartsWith("ErrorsOnly=0;"));
  // With no template configured, Custom still yields a page, the one with foldable details.
  LogOptions()->SetDefaultHTMLExportTemplate("");
  EXPECT_THAT(Run({}, TLogExportHtmlTheme::Light, nullptr, {}, TLogExportHTMLStyle::Custom), HasSubstr("<details"));
  // A bare file name in capitals, with no folder. The result is a page without details, so the
  // name is resolved to a sheet other than the one used for the empty setting.
  LogOptions()->SetDefaultHTMLExportTemplate("CONVERTLOGTOHTML.xsl");
  EXPECT_THAT(Run({}, TLogExportHtmlTheme::Light, nullptr, {}, TLogExportHTMLStyle::Custom),
              Not(HasSubstr("<details")));
  // Clears the global option state for the tests that follow. The checks above are EXPECT and not
  // ASSERT, so a failed one does not skip this.
  ResetRegisteredOptionsList();
  ResetOptionFiles();
}

TEST_F(LogTransformer, BothPagesShowTheSummaryTheFailureAndTheOutput)
{
  const TZBLogExportOptions all{O::eoIncludeActionOutput, O::eoIncludeSummary, O::eoIncludeHeading,
                                O::eoIncludeActionRunTime};
  // Both sheets must meet the same expectations, so a change to one page has to be made in the
  // other as well. The trace shows which style failed.
  for (const TLogExportHTMLStyle style : {TLogExportHTMLStyle::Flat, TLogExportHTMLStyle::Tree}) {
    SCOPED_TRACE(static_cast<int>(style));
    const std::string html = Run(all, TLogExportHtmlTheme::Dark, nullptr, {}, style);
    const THtmlPage page(html);
    // Ends the test here if there is no document, since the queries below would have nothing to
    // work on.
    ASSERT_TRUE(page.Parsed());
    EXPECT_THAT(html, StartsWith("<!DOCTYPE html"));
    // With neither scripts nor linked files, the page can be opened or mailed as a single file.
    EXPECT_THAT(html, Not(HasSubstr("<script")));
    EXPECT_THAT(html, Not(HasSubstr("<link")));
    // The log holds "Nightly &amp; more"; reading it through the parser shows that it was escaped
    // exactly once on the way.
    EXPECT_EQ(page.Text("//h1"), "Nightly & more");
    EXPECT_EQ(page.Text("//body/@class"), "Dark");
    EXPECT_EQ(Figure(page, "Result"), "Failed");
    EXPECT_EQ(Figure(page, "Elapsed time"), "02h03m04s");
    // Nested actions count too: Build all, Fetch sources, Compile and Report. The action list
    // itself does not.
    EXPECT_EQ(Figure(page, "Actions"), "4");
    // One, although both the list and Build all carry childerrors="1": the failure is not counted
    // again for each level above it.
    EXPECT_EQ(Figure(page, "Errors"), "1");
    // The message group and the message inside it both have status 2, yet they make one warning.
    EXPECT_EQ(Figure(page, "Warnings"), "1");
    // The failure is marked, its output kept as text in monospace.
    EXPECT_THAT(page.Text("//*[contains(@class, 'error')][contains(., 'Compile')]"), HasSubstr("Error"));
    EXPECT_EQ(page.Text("//pre[contains(@class, 'error')]"), "make: *** [all] Error 2");
    // The log text contains b tags. Were they copied into the page as markup, the parser would
    // take them as an element and the text would read "unused x".
    EXPECT_EQ(page.Text("//pre[contains(@class, 'warning')]"), "main.c:3: warning: unused <b>x</b>");
    EXPECT_THAT(page.Text("//*[contains(@class, 'group')]"), HasSubstr("Compiler output"));
  }
  const THtmlPage tree(Run(all, TLogExportHtmlTheme::Light, nullptr, {}, TLogExportHTMLStyle::Tree));
  // Groups fold; the failing action is open.
  EXPECT_EQ(tree.Text("count(//details)"), "5");
  // Looks only at the summary directly inside each details element, so an open parent is not
  // counted for what it contains. "Compile" also begins "Compiler output", so a message group
  // folded open under that title would raise the count to 2.
  EXPECT_EQ(tree.Text("count(//details[@open][summary[contains(., 'Compile')]])"), "1");

  // Only the failure (and the actions above it) without output and summary.
  const std::string errorsOnly = Run({O::eoErrorActionsOnly}, TLogExportHtmlTheme::Light);
  // This run asks for errors only and leaves out the output and summary options, so one page shows
  // both the filter and the missing parts.
  const THtmlPage page(errorsOnly);
  EXPECT_THAT(errorsOnly, HasSubstr("Compile"));
  EXPECT_THAT(errorsOnly, Not(HasSubstr("Fetch sources")));
  EXPECT_THAT(errorsOnly, Not(HasSubstr("Report")));
  // The message belongs to the failing action, which stays on the page; it is gone because
  // eoIncludeActionOutput is not set.
  EXPECT_THAT(errorsOnly, Not(HasSubstr("make: ***")));
  EXPECT_EQ(page.Text("count(//div[@class='summary'])"), "0");
}

// A failure a catch block handled paints neither its action nor the list
// it failed in as failed; the called list shows inside the action.
TEST_F(LogTransformer, AFailureACatchHandledIsMarkedHandledNotFailed)
{
  const std::string handledXml = Folder.Write("handled.xml", cHandledXml);
  for (const TLogExportHTMLStyle style : {TLogExportHTMLStyle::Flat, TLogExportHTMLStyle::Tree}) {
    SCOPED_TRACE(static_cast<int>(style));
    const std::string output = Folder.File("handled.html");
    // Stops here on failure, since the page read next would not be there.
    ASSERT_TRUE(Transformer->Transform(nullptr, output, handledXml, TExportFormat::efHTML, style,
                                       TLogExportHtmlTheme::Light, {O::eoIncludeActionOutput, O::eoIncludeSummary},
                                       nullptr, ""));
    const THtmlPage page(TTempFolder::Read(output));
    ASSERT_TRUE(page.Parsed());
    // Follows the result="1" of the whole run, even though an action and a list inside it have
    // result="0".
    EXPECT_EQ(Figure(page, "Result"), "Succeeded");
    // The spaces around the class attribute make the test match a whole class name: "action error"
    // becomes " action error " and matches, while a longer name that merely contains "error" does
    // not.
    EXPECT_EQ(page.Text("count(//*[contains(@class, 'list') or contains(@class, 'action')]"
                        "[contains(concat(' ', @class, ' '), ' error ')])"),
              "0");
    // The class must be exactly "list": although its result is 0, the called list gets no
    // additional class for it.
    EXPECT_EQ(page.Text("//*[starts-with(normalize-space(.), 'Action list: Called')]/@class"), "list");
    // Both the action that called the list and the one that failed inside it have status 6 and
    // handled="1", so both must show the error along with the note that it was handled.
    for (const char* action : {"Run the list", "Fail in the list"})
      EXPECT_THAT(page.Text(std::string("//*[contains(@class, 'handled')][contains(., '") + action + "')]"),
                  HasSubstr("Error (handled)"))
        << action;
    // Handling the failure does not hide its message, which still appears as output.
    EXPECT_EQ(page.Text("//pre"), "the list broke");
  }
}
