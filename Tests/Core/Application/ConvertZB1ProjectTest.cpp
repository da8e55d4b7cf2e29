/*
 * Checks the conversion of a ZB1 project text into the current XML form. OldProject builds an
 * input with a chosen number of actions and two variables, Parse loads the converted text into a
 * document, and Texts reads node texts by XPath so that whole lists are compared in document
 * order. The first test converts good input; the second gives one text without the old namespace
 * and one that is not well formed.
 */
#include "ApplicationSupport.h"

#include "Platform/Services/Kavlo.Platform.Services.Xml.h"

namespace ApplicationTest {
namespace {

using Platform::TXmlDocument;

std::string OldProject(int actionCount)
{
  std::string text =
    std::string("<?xml version=\"1.0\"?>\n<KVXML xmlns:kavlo=\"") + TZBApplication::ZB1ProjectNamespace + "\">\n";
  for (int i = 0; i < actionCount; ++i)
    text += "<Object Class=\"TBuildAction\"><Property kavlo:PropertyName=\"Script\" kavlo:PropertyType=\"String\">"
            "SetRunTitle(1)</Property><Property kavlo:PropertyName=\"Format\" "
            "kavlo:PropertyType=\"TExportFormat\">HTML</Property></Object>\n";
  text += "<projectvariable name=\"ONE\" defaultvalue=\"1\" makeenv=\"0\"/>\n"
          "<projectvariable name=\"TWO\" defaultvalue=\"2\" makeenv=\"1\"/>\n</KVXML>\n";
  return text;
}

Platform::TXmlDocumentPtr Parse(const std::string& text)
{
  const auto document = TXmlDocument::Create();
  EXPECT_TRUE(document->LoadXML(text)) << text;
  return document;
}

std::vector<std::string> Texts(const Platform::TXmlDocumentPtr& document, const std::string& xpath)
{
  std::vector<std::string> result;
  for (const auto& node : document->AsNode().SelectNodes(xpath))
    result.push_back(node.Text());
  return result;
}

TEST(ConvertZB1ProjectTest, ActionsBecomeTheMainAndFailureListsAndVariablesFollow)
{
  for (const int actions : {1, 2}) {
    SCOPED_TRACE(actions);
    const std::string converted = TZBApplication::ConvertZB1Project(OldProject(actions));
    const auto document = Parse(converted);
    EXPECT_EQ(Texts(document, "/KVXML/Object[@Class='TZBProject']/Property[@name='Name']"),
              std::vector<std::string>{"Imported ZB1 Project"});
    const std::vector<std::string> lists = Texts(
      document, "/KVXML/Object/Object[@Class='TTargetCollection']/Object[@Class='TTarget']/Property[@name='Name']");
    // One action gives the single list Main; a second one brings the OnFailure list. The count
    // below shows that no action is lost or doubled between the lists.
    const std::vector<std::string> expected =
      actions == 1 ? std::vector<std::string>{"Main"} : std::vector<std::string>{"Main", "OnFailure"};
    EXPECT_EQ(lists, expected);
    EXPECT_EQ(document->AsNode().SelectNodes("//Object[@Class='TTarget']/Object[@Class='TZBAction']").size(),
              static_cast<std::size_t>(actions));
    if (actions == 2) {
      EXPECT_TRUE(
        document->AsNode().SelectSingleNode("//Object[@XMLID='999996']/Property[@name='IsFailure' and .='True']"));
    }
    // The call in the script is renamed on the way: SetRunTitle(1) must come out as
    // Action.SetLogTitle(1), once for each action.
    EXPECT_EQ(Texts(document, "//Object[@Class='TZBAction']/Property[@name='Script']"),
              std::vector<std::string>(static_cast<std::size_t>(actions), "Action.SetLogTitle(1)"));
    EXPECT_EQ(Texts(document, "//Object[@Class='TZBAction']/Property[@type='TExportFormat']"),
              std::vector<std::string>(static_cast<std::size_t>(actions), "efHTML"));
    EXPECT_EQ(Texts(document, "//Object[@Class='TZBVariable']/Property[@name='Name']"),
              (std::vector<std::string>{"ONE", "TWO"}));
    // The old 0 and 1 of makeenv turn into False and True, in the order of the variables ONE and
    // TWO.
    EXPECT_EQ(Texts(document, "//Object[@Class='TZBVariable']/Property[@name='MakeEnv']"),
              (std::vector<std::string>{"False", "True"}));
    EXPECT_TRUE(document->AsNode().SelectSingleNode("//Object[@Class='TZBVariable' and @XMLID='999993']"));
    // Searches the raw text, so a leftover prefix is found even on nodes the queries above do not
    // select.
    EXPECT_EQ(converted.find("kavlo"), std::string::npos);
  }
}

TEST(ConvertZB1ProjectTest, OtherTextsAreRefusedOrGiveNothing)
{
  try {
    TZBApplication::ConvertZB1Project("<KVXML/>");
    FAIL() << "no exception";
  } catch (const Exception& error) {
    EXPECT_EQ(std::string(error.what()), "Not a zarnbuild 1 project file");
  }
  // Here the namespace is present, so the text is not refused with the exception above; the
  // element left open makes the result empty instead.
  EXPECT_EQ(TZBApplication::ConvertZB1Project(std::string("<KVXML xmlns:kavlo=\"") +
                                              TZBApplication::ZB1ProjectNamespace + "\"><unclosed>"),
            "");
}

} // namespace
} // namespace ApplicationTest
