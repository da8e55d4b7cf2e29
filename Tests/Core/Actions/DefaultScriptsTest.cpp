/*
 * Checks how default scripts are looked up by language, action type and script name in an XML
 * file, and how the provider reports a file it cannot load. Both tests write their input to a
 * temporary folder and pass its path to the constructor, which does the loading.
 */
#include "Core/Actions/Kavlo.Core.Actions.DefaultScripts.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

using namespace Kavlo;
using Kavlo::Testing::TTempFolder;

namespace {

// JavaScript has two blocks with another language between them, so a lookup must not stop at the
// first match. One script has plain text instead of a CDATA section, and one type contains escaped
// quotes.
const char* const File = R"(<?xml version="1.0" encoding="utf-8"?>
<defaultscripts>
  <scripts language="JavaScript">
    <action type="StandardAction">
      <script name="BeforeAction"><![CDATA[SkipAction = false;]]></script>
      <script name="AfterAction">no data section</script>
    </action>
    <action type="Say &quot;hi&quot;">
      <script name="OnRetry"><![CDATA[quoted type]]></script>
    </action>
  </scripts>
  <scripts language="VBScript">
    <action type="StandardAction">
      <script name="BeforeAction"><![CDATA[SkipAction = False]]></script>
    </action>
  </scripts>
  <scripts language="JavaScript">
    <action type="StandardAction">
      <script name="OnRetry"><![CDATA[later block]]></script>
    </action>
  </scripts>
</defaultscripts>
)";

TEST(DefaultScripts, LooksUpLanguageTypeAndNameExactly)
{
  TTempFolder folder;
  TZBDefaultActionScriptProvider provider(folder.Write("DefaultActionScripts.xml", File));
  // An empty Text means nothing was found, which is no error. Case matters for the language, plain
  // text outside CDATA counts as no script, and the query syntax in the last row must be compared
  // as ordinary text.
  const struct
  {
    const char* Language;
    const char* Type;
    const char* Name;
    const char* Text;
  } cases[] = {
    {"JavaScript", "StandardAction", "BeforeAction", "SkipAction = false;"},
    {"VBScript", "StandardAction", "BeforeAction", "SkipAction = False"},
    {"JavaScript", "StandardAction", "OnRetry", "later block"},
    {"JavaScript", "StandardAction", "AfterAction", ""},
    {"javascript", "StandardAction", "BeforeAction", ""},
    {"Python", "StandardAction", "BeforeAction", ""},
    {"JavaScript", "Say \"hi\"", "OnRetry", "quoted type"},
    {"JavaScript\"] | //script[@name=\"OnRetry", "StandardAction", "BeforeAction", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(provider.GetDefaultScript(c.Language, c.Type, c.Name), c.Text) << c.Language << "/" << c.Name;
}

TEST(DefaultScripts, AMissingOrBrokenFileFailsWithTheParserReason)
{
  TTempFolder folder;
  for (const std::string& fileName : {folder.File("missing.xml"), folder.Write("broken.xml", "<defaultscripts>")}) {
    try {
      TZBDefaultActionScriptProvider provider(fileName);
      FAIL() << "no error for " << fileName;
    } catch (const Exception& e) {
      // Searching backwards from position 0 can only match at the start, so this tests the prefix.
      // The parser's reason after it is left open.
      EXPECT_EQ(std::string(e.what()).rfind("Error loading DefaultActionScripts.xml : ", 0), 0u) << e.what();
    }
  }
}

} // namespace
