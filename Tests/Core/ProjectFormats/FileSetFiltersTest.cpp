/*
 * Builds a project in memory whose one action holds a file set with five filters, then writes it
 * to three formats and reads each file back. Comparison runs on recorded trees of properties: the
 * tree taken before writing is the reference for each format. That reference is first checked
 * against newly created filters, so a property dropped on the way cannot pass by falling back to
 * its default. The last checks search the bytes of the .qvp5 file, which the loop over the formats
 * must have written before.
 */
#include "Core/Actions/FileSets/Kavlo.Core.Actions.FileSets.h"
#include "Core/FileSets/FileSetTestSupport.h"
#include "Core/Project/Kavlo.Core.Project.Reader.h"
#include "Core/Project/Kavlo.Core.Project.Writer.h"
#include "Core/Serialization/Kavlo.Core.Serialization.KVXML.h"
#include "ProjectFormatsSupport.h"

#include <functional>

using namespace ProjectFormats;

namespace {

// Adds to the project's main list a define action whose file set holds one
// filter of each kind, every stored property away from its default.
void DefineFileSetWithEveryFilter(const IZBProjectPtr& project)
{
  Testing::RegisterFileSetTypes();
  // The initializer of a function-local static runs once per process, so further calls of this
  // helper do not register the class again.
  static const bool registered = [] {
    TSerializationRegistry::RegisterClass<TZBFileSetDefineAction>();
    return true;
  }();
  (void)registered;

  auto contains = std::make_shared<TZBFileSetFilterContains>();
  // Quotes, the equals sign and the plus are characters the text format gives a meaning of its
  // own, so this value tests their escaping too.
  contains->SetCompareText("needle \"quoted\" = a+b");
  contains->SetCaseSensitive(true);
  auto pathContains = std::make_shared<TZBFileSetFilterPathContains>();
  pathContains->SetCompareText("[Ss]rc/.*\\.c$");
  pathContains->SetCaseSensitive(true);
  pathContains->SetIsRegexp(true);
  auto attribs = std::make_shared<TZBFileSetFilterAttribs>();
  attribs->SetAttribs("rHa");
  auto date = std::make_shared<TZBFileSetFilterDate>();
  // Both the number and the string are set, because the test fails on any recorded property that
  // equals a new filter's.
  date->SetTheDateTime(45292.75);
  date->SetTheDateTimeAsStr("%BUILD_DATE%");
  date->SetWhen(TFilterWhen::swEqual);
  date->SetGranularity(3600);
  date->SetFileDateAttrib(TFileDateAttrib::daAccessed);
  auto size = std::make_shared<TZBFileSetFilterSize>();
  size->SetSize(1536);
  size->SetUnits(TFileSizeUnits::fsuKBs);
  size->SetCompareBy(TSizeCompare::scMore);

  auto fileSet = std::make_shared<TZBFileSetObject>();
  for (const IZBFileSetFilterPtr& filter :
       std::vector<IZBFileSetFilterPtr>{contains, pathContains, attribs, date, size})
    fileSet->GetFilterList()->AddFileSetFilter(filter);
  auto action = std::make_shared<TZBFileSetDefineAction>();
  // Nothing else here hands the action to the project: through this parent FileSetRecord finds it
  // later as child 0 of the same root.
  action->SetParent(MainRoot(project));
  action->SetFileSetName("Sources");
  action->AddChildObject(fileSet);
}

// Records the file set of the first main action. If the action is missing, of another class or
// without a file set, an expectation fails and an empty record comes back, so null is not
// dereferenced and the caller can go on.
TTreeRecord FileSetRecord(const IZBProjectPtr& project)
{
  const auto action = std::dynamic_pointer_cast<TZBFileSetDefineAction>(MainRoot(project)->GetChildAction(0));
  EXPECT_TRUE(action && action->GetFileSetObject());
  return action && action->GetFileSetObject() ? RecordTree(InterfaceCast<ISerializable>(action->GetFileSetObject()))
                                              : TTreeRecord{};
}

// A project written through one format's writer and read back.
struct TFormat
{
  const char* Extension;
  std::function<IZBProjectPtr(const std::string& fileName)> Read;
};

IZBProjectPtr ReadByExtension(const std::string& fileName)
{
  return TProjectReaderFactory::CreateReader(fileName)->LoadFromFile(fileName);
}

// The KVXML object format has no project reader of the current generation.
IZBProjectPtr ReadKVXMLObjects(const std::string& fileName)
{
  const auto reader = std::make_shared<TKVXMLReader>();
  // ASSERT macros need a function returning void, so a failed load is noted here and the read
  // still runs; a null result stops the test at the caller's ASSERT_NE.
  EXPECT_TRUE(reader->LoadFile(fileName)) << reader->GetErrorString();
  return std::dynamic_pointer_cast<IZBProject>(reader->ReadRootObject(nullptr, nullptr));
}

} // namespace

TEST(FileSetFilterFormats, EveryFilterKeepsEveryPropertyThroughEachFormat)
{
  const auto project = NewProject();
  DefineFileSetWithEveryFilter(project);
  const TTreeRecord written = FileSetRecord(project);

  // The filters as written, each property away from a new filter's value.
  ASSERT_EQ(written.Children.size(), 3u);
  // The third child of the file set's record is its filter list.
  const TTreeRecord& filters = written.Children[2];
  ASSERT_EQ(filters.Children.size(), 5u);
  for (const TTreeRecord& filter : filters.Children) {
    const TClassMeta* meta = TSerializationRegistry::FindClass(filter.Name);
    ASSERT_NE(meta, nullptr) << filter.Name;
    const TTreeRecord fresh = RecordTree(InterfaceCast<ISerializable>(meta->Create()));
    // Equal counts keep the index below valid for both lists.
    ASSERT_EQ(fresh.Properties.size(), filter.Properties.size()) << filter.Name;
    for (std::size_t i = 0; i < fresh.Properties.size(); ++i)
      EXPECT_NE(filter.Properties[i].second, fresh.Properties[i].second)
        << filter.Name << "." << filter.Properties[i].first;
  }

  Testing::TTempFolder folder;
  const TFormat formats[] = {{".qvp5", ReadByExtension}, {".qvx5", ReadByExtension}, {".kvxml", ReadKVXMLObjects}};
  for (const TFormat& format : formats) {
    SCOPED_TRACE(format.Extension);
    const std::string fileName = folder.File(std::string("filters") + format.Extension);
    ASSERT_TRUE(
      TProjectWriterFactory::CreateWriter(fileName)->WriteToFile(project, fileName, Platform::TEncoding::UTF8()));
    const IZBProjectPtr read = format.Read(fileName);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(FileSetRecord(read), written);
  }

  // Reads the file the loop left behind, so the temporary folder has to outlive the loop.
  const std::string text = Platform::ReadFileBytes(folder.File("filters.qvp5"));
  for (const char* serializeName : {"fileset.filterlist", "fileset.filter.contains", "fileset.filter.pathcontains",
                                    "fileset.filter.attribs", "fileset.filter.date", "fileset.filter.size"})
    EXPECT_NE(text.find(serializeName), std::string::npos) << serializeName;
  EXPECT_EQ(text.find("FilterTypeName"), std::string::npos);
}
