/*
 * Checks that the limit MaxObjectNesting on the depth of an object tree holds both when reading
 * and when writing. Trees that are too deep come as text from NestedProjectText or as XML strings
 * for the readers, and as objects from NestedProject for the writers and copies. ErrorOf turns
 * each refusal into its message, which is what the tests compare. A tree exactly at the limit has
 * to pass through three file extensions and come back with an equal record.
 */
#include "ProjectFormatsSupport.h"

#include "Core/Project/Kavlo.Core.Project.Reader.h"
#include "Core/Project/Kavlo.Core.Project.Writer.h"
#include "Core/Serialization/Kavlo.Core.Serialization.KVXML.h"
#include "Support/TempFolder.h"

#include <algorithm>
#include <filesystem>
#include <functional>

using namespace ProjectFormats;

namespace {

// A text project whose objects nest depth levels deep, the project counted,
// written without indentation as a small hostile file would be.
std::string NestedProjectText(int depth)
{
  // The project, its target and the root action are levels 1 to 3, so the loop below starts at 4
  // and depth has to be at least 3. For depth 5 it adds two test.kinds blocks, and five end lines
  // close everything.
  std::string text = "project\r\nbegin\r\ntarget\r\nbegin\r\nrootaction\r\nbegin\r\n";
  for (int level = 4; level <= depth; ++level)
    text += "test.kinds\r\nbegin\r\ntext = level" + std::to_string(level) + "\r\n";
  for (int level = 1; level <= depth; ++level)
    text += "end\r\n";
  return text;
}

// A project whose objects nest depth levels deep, the project counted.
IZBProjectPtr NestedProject(int depth)
{
  const auto project = NewProject();
  // The root action is level 3, so the first action added below it is level 4, matching the count
  // in NestedProjectText.
  IZBActionPtr parent = MainRoot(project);
  for (int level = 4; level <= depth; ++level)
    parent = AddKinds(parent);
  return project;
}

// How many objects deep a tree goes, its root counted.
int DepthOf(const TTreeRecord& record)
{
  // A record without children leaves this at 0 and so counts as 1.
  int deepest = 0;
  for (const TTreeRecord& child : record.Children)
    deepest = std::max(deepest, DepthOf(child));
  return 1 + deepest;
}

// Gives the message of the std::exception that run throws. A run that throws nothing gives "no
// error", so a refusal that fails to happen shows up as a wrong text in the caller's comparison.
std::string ErrorOf(const std::function<void()>& run)
{
  try {
    run();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "no error";
}

TEST(ObjectNesting, TheTextReaderRefusesObjectsBeyondTheLimitNamingTheLine)
{
  // From the fourth level on, level k begins on line 3k - 4.
  const std::string line = std::to_string(3 * (MaxObjectNesting + 1) - 4);
  for (const int depth : {MaxObjectNesting + 1, 10'000}) {
    SCOPED_TRACE(depth);
    const std::string error = ErrorOf([&] { Load(NestedProjectText(depth)); });
    EXPECT_TRUE(error.starts_with("Error parsing project. Errors Reported: Error 1 [" + line +
                                  "],[1] [Expression Error]: Objects may nest at most 255 levels deep."))
      << error.substr(0, 300);
  }
}

// A document libxml2 still parses: the deepest object holds no property element.
TEST(ObjectNesting, TheXMLReadersRefuseObjectsBeyondTheLimit)
{
  RegisterTypes();
  const auto nested = [](const std::string& open, const std::string& close) {
    std::string text;
    // Counting from 0 up to and including the limit gives one element more than allowed.
    for (int level = 0; level <= MaxObjectNesting; ++level)
      text += open;
    for (int level = 0; level <= MaxObjectNesting; ++level)
      text += close;
    return text;
  };
  const std::string xml = "<quenvale>" + nested("<test.kinds>", "</test.kinds>") + "</quenvale>";
  const std::string kvxml = "<KVXML>" + nested("<Object Class=\"TKindsAction\">", "</Object>") + "</KVXML>";
  // The lambdas hold xml and kvxml by reference, so they have to run before this test returns. A
  // failed ASSERT_TRUE leaves just its lambda; ErrorOf then yields "no error" and the comparison
  // below fails too.
  const std::pair<std::string, std::function<void()>> reads[] = {
    {"XML",
     [&] {
       const auto reader = std::make_shared<TXMLReader>();
       ASSERT_TRUE(reader->LoadFromXMLString(xml)) << reader->GetErrorString();
       reader->Deserialize(InterfaceCast<ISerializable>(NewProject()));
     }},
    {"KVXML",
     [&] {
       const auto reader = std::make_shared<TKVXMLReader>();
       ASSERT_TRUE(reader->LoadFromXMLString(kvxml)) << reader->GetErrorString();
       reader->ReadRootObject(nullptr, nullptr);
     }},
  };
  for (const auto& [name, read] : reads) {
    SCOPED_TRACE(name);
    const std::string error = ErrorOf(read);
    EXPECT_EQ(error, "The objects nest more than 255 levels deep, deeper than a project file can hold");
  }
}

TEST(ObjectNesting, ATreeAtTheLimitReadsSavesAndReadsBackInEveryFormat)
{
  const IZBProjectPtr project = Load(NestedProjectText(MaxObjectNesting));
  const TTreeRecord expected = RecordProject(project);
  // Makes sure that the loaded tree really reaches the limit, so the round trips below are not
  // passed by a shallower one.
  ASSERT_EQ(DepthOf(expected), MaxObjectNesting);
  Testing::TTempFolder folder;
  for (const std::string extension : {".qvp5", ".qvx5", ".qvz5"}) {
    SCOPED_TRACE(extension);
    const std::string fileName = folder.File("deep" + extension);
    const auto writer = TProjectWriterFactory::CreateWriter(fileName);
    ASSERT_TRUE(writer->WriteToFile(project, fileName, GetDefaultFileEncoding()));
    EXPECT_EQ(RecordProject(TProjectReaderFactory::CreateReader(fileName)->LoadFromFile(fileName)), expected);
  }
}

TEST(ObjectNesting, WritersAndCopiesRefuseATreeBeyondTheLimit)
{
  // Built by calls and not from text, since the text reader would refuse this depth before a
  // writer saw it.
  const IZBProjectPtr project = NestedProject(MaxObjectNesting + 1);
  const auto object = InterfaceCast<ISerializable>(project);
  Testing::TTempFolder folder;
  std::vector<std::pair<std::string, std::function<void()>>> writes;
  for (const std::string extension : {".qvp5", ".qvx5", ".qvz5"}) {
    const std::string fileName = folder.File("deep" + extension);
    // Captured by value, because fileName belongs to one turn of the loop and the lambda runs
    // after the loop has ended.
    writes.emplace_back(extension, [=] {
      TProjectWriterFactory::CreateWriter(fileName)->WriteToFile(project, fileName, GetDefaultFileEncoding());
    });
  }
  writes.emplace_back("XML copy", [&] { CopyXMLObject(object, nullptr); });
  writes.emplace_back("KVXML copy", [&] { CopyKVXMLObject(object, nullptr); });
  for (const auto& [name, write] : writes) {
    SCOPED_TRACE(name);
    const std::string error = ErrorOf(write);
    // The message is searched for instead of compared whole, so a writer may put its own words
    // around it.
    EXPECT_NE(error.find("The objects nest more than 255 levels deep, deeper than a project file can hold"),
              std::string::npos)
      << error.substr(0, 300);
  }
  // A refused write must leave nothing behind in the folder, neither the target file nor a partial
  // one.
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

} // namespace
