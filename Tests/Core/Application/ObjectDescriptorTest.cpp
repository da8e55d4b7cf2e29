/*
 * Checks how expression text such as %FS.Count% or $(FS.File(0)) turns into values taken from the
 * objects of a project. The fixture builds a project over a folder of small files, and the tests
 * read it along three routes: the static expander behind Expand, an engine made by the factory,
 * and the root descriptor that maps a name to an object. Expected file names are read back from
 * the file set, so they hold in whatever folder the test runs. Trigger files are not part of the
 * project but a list shared through TriggerFiles(), which its test empties before and after use.
 */
#include "ApplicationSupport.h"

#include "Core/BuildServer/Kavlo.Core.BuildServer.TriggerFiles.h"
#include "Core/FileSets/FileSetTestSupport.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Root.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.ExpressionEngine.Factory.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.ExpressionExpander.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Interfaces.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Interfaces.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertyStores.h"

namespace ApplicationTest {
namespace {

// A project with the file set FS of three text files, the property set Ver,
// a property set and a file set both called Shared, and a property set QV.
class ObjectDescriptorTest : public TApplicationFixture
{
protected:
  // Order matters here. The files are written before AddFileSet, whose refresh collects them, and
  // the property set Shared is registered before the file set Shared, which decides the object
  // that name finds.
  void SetUp() override
  {
    TApplicationFixture::SetUp();
    Project = TCoreIoC::Resolve<IZBProject>();
    Project->SetName("Nightly");
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
      Folder.Write(name, "x");
    FileSet = AddFileSet("FS");
    Version = AddPropertySet("Ver");
    AddPropertySet("QV");
    AddPropertySet("Shared");
    AddFileSet("Shared");
  }

  IZBFileSetPtr AddFileSet(const std::string& name)
  {
    const IZBFileSetPtr fileSet = TCoreIoC::Resolve<IZBFileSet>();
    fileSet->Set_Name(name);
    fileSet->SetBaseDirectory(Folder.Path());
    fileSet->GetPatternList()->AddFileSetPattern()->SetItem("*.txt");
    fileSet->SetSortBy(TFileSetSorting::fsNameASCII);
    // The refresh runs after the folder, pattern and sort order are set, as it works from them.
    // Sorting by name fixes the index of each file, so File(0) is a.txt and File(2) is c.txt.
    fileSet->RefreshFileSet(std::make_shared<Testing::TFakeAction>());
    Project->GetProjectObjectService()->RegisterObject(fileSet);
    return fileSet;
  }
  IPropertySetPtr AddPropertySet(const std::string& name)
  {
    const IPropertySetPtr set = TPropertySetServices::TypeRegistry()->CreatePropertySet("Win32 Version Numbers");
    set->Set_Name(name);
    Project->GetProjectObjectService()->RegisterObject(set);
    return set;
  }
  std::string Expand(const std::string& text)
  {
    return TExpressionExpander::ExpandExpression(Project, Project->GetVariables(), text, true);
  }
  std::string File(int index) { return FileSet->GetFileName(index); }

  IZBProjectPtr Project;
  IZBFileSetPtr FileSet;
  IPropertySetPtr Version;
};

TEST_F(ObjectDescriptorTest, ProjectPropertySetAndFileSetMembersExpand)
{
  ASSERT_EQ(FileSet->GetCount(), 3);
  std::string member;
  // Takes the first member other than Name that the set really has, so the test depends on no
  // particular member name. Name is passed over because a case below expects %Ver.Name% to give
  // the set's own name.
  for (int i = 0; member.empty() && i < Version->Get_GetMemberNames()->Count(); ++i)
    if (Version->Get_GetMemberNames()->Item(i) != "Name" &&
        Version->HasProperty(Version->Get_GetMemberNames()->Item(i)))
      member = Version->Get_GetMemberNames()->Item(i);
  ASSERT_FALSE(member.empty());
  Version->SetPropertyAsString(member, "7", true);
  // QV.Name gives Nightly, the project's name, although a property set called QV is registered
  // too. The file set cases pair two notations: arguments in brackets, and options after colons,
  // where File2 carries its index in the member name.
  const std::vector<std::pair<std::string, std::string>> cases{
    {"%QV.Name%", "Nightly"},
    {"%QV.Path%", ""},
    {"%Ver." + member + "%", "7"},
    {"%Ver.Name%", "Ver"},
    {"%FS.Count%", "3"},
    {"%FS.IsEmpty%", "False"},
    {"$(FS.File(1,double))", "\"" + File(1) + "\""},
    {"$(FS.File(0))", File(0)},
    {"$(FS.File(-2))", ""},
    {"$(FS.AllFiles(single,comma))", "'" + File(0) + "','" + File(1) + "','" + File(2) + "'"},
    {"$(FS.AllFiles(none,semicolon))", File(0) + ";" + File(1) + ";" + File(2)},
    {"%FS.AllFiles:sep=comma%", File(0) + "," + File(1) + "," + File(2)},
    {"%FS.AllFiles:quote=double:sep=space%", "\"" + File(0) + "\" \"" + File(1) + "\" \"" + File(2) + "\""},
    {"%FS.File2:quote=single%", "'" + File(2) + "'"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(Expand(text), expected) << text;

  // Path is the part of the project name up to and including the slash: empty for Nightly, folder/
  // for folder/Nightly.
  Project->SetName("folder/Nightly");
  EXPECT_EQ(Expand("%QV.Path%"), "folder/");
}

TEST_F(ObjectDescriptorTest, BadFileSetArgumentsRaiseTheirMessages)
{
  const std::string index = "Invalid FileSet index. The fileset contains [3] items, the requested index [";
  // With three files the valid indexes are 0 to 2. Index -1 raises like 3 does, while -2 in the
  // test above gives an empty text. Quote names are case sensitive: double is accepted, Double
  // raises.
  const std::vector<std::pair<std::string, std::string>> cases{
    {"$(FS.File(3))", index + "3] is invalid."},
    {"$(FS.File(-1))", index + "-1] is invalid."},
    {"$(FS.File(x))", index + "x] is invalid."},
    {"$(FS.File(1,both))",
     "Invalid FileSet quote type. Files accepts 'double, single, or none', the requested "
     "quote type [both] is invalid."},
    {"$(FS.File(1,none,x))", "No known definition of File takes [3] argument(s)."},
    {"$(FS.AllFiles(Double))",
     "Invalid FileSet quote type. AllFiles accepts 'double, single, or none', the "
     "requested quote type [Double] is invalid."},
    {"$(FS.AllFiles(none,pipe))", "the requested seperator type [pipe] is invalid."},
    {"$(FS.AllFiles(none,comma,x))", "No known definition of AllFiles takes [3] argument(s)."},
  };
  for (const auto& [text, message] : cases) {
    try {
      Expand(text);
      // ADD_FAILURE records the failure and lets the loop go on to the remaining cases, where FAIL
      // would leave the test at once.
      ADD_FAILURE() << text << ": no exception";
    } catch (const Exception& error) {
      EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << text << ": " << error.what();
    }
  }
}

// A host's engine sees the project's objects and types its values.
TEST_F(ObjectDescriptorTest, AnEngineFromTheFactoryResolvesTheProjectsObjects)
{
  const IExpressionEnginePtr engine = TExpressionEngineFactory::Create(Project, Project->GetVariables());
  const std::vector<std::pair<std::string, std::string>> cases{
    {"%QV.Name%", "Nightly"}, {"%FS.Count%", "3"}, {"%Ver.Name%", "Ver"}, {"[$(FS.File(0))]", "[" + File(0) + "]"}};
  // The engine returns a descriptor rather than a text, hence ToString. A lone %FS% therefore
  // still yields the file set object itself, as the check after the loop shows.
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(engine->ExpandExpression(text, nullptr, true)->ToString(), expected) << text;
  EXPECT_EQ(engine->ExpandExpression("%FS%", nullptr, true)->GetObjectTypeName(), "fileset");
}

TEST_F(ObjectDescriptorTest, TheFirstRegistrationOfANameWins)
{
  const IRootDescriptorPtr root = TRootDescriptorFactory::For_Runtime(Project);
  // QV resolves to the project and not to the property set registered under that name, and Shared
  // to the property set, which SetUp registers before the file set.
  const std::vector<std::pair<std::string, std::string>> cases{
    {"QV", "project"}, {"Shared", "propertyset"}, {"FS", "fileset"}, {"Ver", "propertyset"}};
  for (const auto& [name, type] : cases) {
    IDescriptorPtr member;
    ASSERT_TRUE(root->TryGetMember(name, member)) << name;
    EXPECT_EQ(member->GetObjectTypeName(), type) << name;
  }
  EXPECT_EQ(root->ToString(), "Empty TRootDescriptor descriptor");
}

TEST_F(ObjectDescriptorTest, TriggerFilesExpandByIndex)
{
  // Starts from an empty list, whatever ran before. While the list is empty, File(0) gives an
  // empty text; once it holds files, an index outside it raises instead.
  ShutDownTriggerFiles();
  EXPECT_EQ(Expand("%ZBTriggerFiles.Count%"), "0");
  EXPECT_EQ(Expand("%ZBTriggerFiles.File(0).FileName%"), "") << "an empty list gives empty texts";

  TriggerFiles()->Add("src/a.cpp", "7", "jo", "Modified", "first");
  TriggerFiles()->Add("src/b.cpp", "8", "al", "Added", "second");
  // Indexes start at 0 and member names ignore case, as count and username show. A file without a
  // member, as in File(1), expands to its file name.
  const std::vector<std::pair<std::string, std::string>> cases{
    {"%ZBTriggerFiles.count%", "2"},
    {"%ZBTriggerFiles.File(1).FileName%", "src/b.cpp"},
    {"%ZBTriggerFiles.File(0).username%", "jo"},
    {"$(ZBTriggerFiles.File(1).Action)", "Added"},
    {"%ZBTriggerFiles.File(0).Comment%", "first"},
    {"%ZBTriggerFiles.File(1)%", "src/b.cpp"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(Expand(text), expected) << text;
  for (const char* text : {"%ZBTriggerFiles.File(2).FileName%", "%ZBTriggerFiles.File(-1).FileName%"}) {
    try {
      Expand(text);
      ADD_FAILURE() << text << ": no exception";
    } catch (const Exception& error) {
      EXPECT_NE(std::string(error.what()).find("Invalid File index. The trigger files contains [2] items"),
                std::string::npos)
        << text << ": " << error.what();
    }
  }
  ShutDownTriggerFiles();
}

} // namespace
} // namespace ApplicationTest
