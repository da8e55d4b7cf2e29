// Cases of the example host: a package's option page in the host's options
// dialog, the file sets and filters a designer offers, the text project
// format's lexer reading a script body, the checks on variable names, and
// the small services a host keeps for itself: a critical section, the bug
// report and the default project folder.
#include "HostCases.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"
#include "Core/Classes/Kavlo.Core.Classes.CriticalSection.h"
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Options/Kavlo.Core.Options.Def.h"
#include "Core/Options/Kavlo.Core.Options.Interfaces.h"
#include "Core/Options/Kavlo.Core.Options.Pages.h"
#include "Core/Parsing/Kavlo.Core.Parsing.Lexing.Interfaces.h"
#include "Core/Project/Kavlo.Core.Project.DSL.Interfaces.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.DesignService.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.DesignService.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Interfaces.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Core/Utils/System/Kavlo.Core.Utils.System.ProductFiles.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.BugReport.h"
#include "Core/Variables/Kavlo.Core.Variables.GlobalNamespaces.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace HostExample {
namespace {

// The host's options dialog around the pages it shows: where the pages
// find option objects, and how many changes they reported.
class THostOptionsDialog : public TWeakReferencedObject, public IZBOptionPageOwner
{
public:
  IZBOptionsObjectPtr GetOptions(const std::string& category, const std::string& name) override
  {
    return OptionsService()->GetOptions(category, name);
  }
  void PageModified(IZBOptionPage&) override { ++Modified; }

  int Modified = 0;
};

// The package's option class names its page; the dialog makes the page by
// that name and shows the package's live option object in it. An empty
// greeting makes the page propose one, a change it reports to its owner;
// saved into the option object, it is there for the next page, which
// proposes nothing.
void APackagesOptionPageEditsOptionsThroughTheHostsOwner(const std::string&, TFindings& findings)
{
  const auto dialog = std::make_shared<THostOptionsDialog>();
  const IZBOptionsObjectPtr options = dialog->GetOptions("Host example", "Stamp");
  findings.Expect("the package's option object", options != nullptr);
  if (!options)
    return;
  const std::optional<TOptionInfo> info = OptionsDef()->FindOptionInfo(options);
  findings.Expect("its pages", info && info->PageClasses == std::vector<std::string>{"TStampOptionsPage"});
  findings.Expect("a page of a class nobody registered", TOptionPageFactories::Create("TNoSuchPage") == nullptr);

  const IZBOptionPagePtr page = TOptionPageFactories::Create("TStampOptionsPage");
  findings.Expect("the page", page != nullptr);
  if (!page)
    return;
  findings.Expect("its caption", page->GetCaption(), std::string("Stamp"));
  page->SetOwner(dialog);
  page->LoadFromOptions(options);
  findings.Expect("changes the page reported", dialog->Modified, 1);
  std::string reason;
  findings.Expect("the page's values may be saved", page->ValidatePage(reason));
  findings.Expect("the option object before the save", !options->IsModified());
  page->SaveToOptions(options);
  findings.Expect("the option object after the save", options->IsModified());

  const IZBOptionPagePtr again = TOptionPageFactories::Create("TStampOptionsPage");
  again->SetOwner(dialog);
  again->LoadFromOptions(options);
  findings.Expect("changes after the second page showed the saved greeting", dialog->Modified, 1);
}

// A host that does not know a package's option class sets a value through
// the store the options live in, under the name the package reads it by,
// and has the live object load it.
void AHostSetsAPackagesOptionThroughItsStore(const std::string&, TFindings& findings)
{
  const IZBOptionsObjectPtr options = OptionsList()->FindOptions("Host example", "Stamp");
  findings.Expect("the package's option object", options != nullptr);
  if (!options)
    return;
  const IZBOptionsReaderPtr reader = NewOptionsReader(options->GetOptionType());
  reader->SetKey(options->GetOptionKey(), false);
  const std::string before = reader->ReadString("Greeting", "");
  const auto setGreeting = [&](const std::string& greeting) {
    const IZBOptionsWriterPtr writer = NewOptionsWriter(options->GetOptionType());
    writer->SetKey(options->GetOptionKey(), false);
    writer->WriteString("Greeting", greeting);
    writer->Commit();
    const IZBOptionsReaderPtr written = NewOptionsReader(options->GetOptionType());
    written->SetKey(options->GetOptionKey(), false);
    options->LoadOptions(written);
  };
  setGreeting("hello from the host");

  // What the live object holds now, as its own save writes it.
  const IZBOptionsWriterPtr copy = NewOptionsWriter(options->GetOptionType());
  copy->SetKey("HostExampleStampCopy", true);
  options->SaveOptions(copy);
  copy->Commit();
  const IZBOptionsReaderPtr held = NewOptionsReader(options->GetOptionType());
  held->SetKey("HostExampleStampCopy", false);
  findings.Expect("the greeting the live object holds", held->ReadString("Greeting", ""),
                  std::string("hello from the host"));

  // The store as the case found it, for the next run in the same home.
  copy->SetKey("HostExampleStampCopy", true);
  copy->Commit();
  setGreeting(before);
}

// The host's editing frame of size filters, registered by class.
class THostSizeFrame : public TWeakReferencedObject
{
public:
  static const TClassMeta& ClassMeta()
  {
    static const TClassMeta& meta = TClassBuilder<THostSizeFrame>("THostSizeFrame", nullptr).Register();
    return meta;
  }
};

// A designer lists the file sets of its open project through the file-set
// design service, makes filters by type name, registers its frame for one
// type and asks what its completion lists show of a file set.
void TheDesignerListsFileSetsAndMakesFilters(const std::string& projects, TFindings& findings)
{
  TProjectSession session(projects + "/Globals.qvp5");
  const TClassMeta* fileSetClass = TSerializationRegistry::FindClass("fileset");
  findings.Expect("the file-set class", fileSetClass != nullptr && fileSetClass->CanCreate());
  if (!fileSetClass || !fileSetClass->CanCreate())
    return;
  const auto sources = std::dynamic_pointer_cast<IZBFileSet>(fileSetClass->Create());
  sources->Set_Name("Sources");
  session.Project()->GetProjectObjectService()->RegisterObject(sources);

  findings.Expect("file sets without a designer", TCoreFileSets::DesignService()->GetFileSets()->GetCount(), 0);
  SetZBProjectObjectDesignServices(std::make_shared<TZBProjectObjectDesignServiceImpl>(session.Project()));
  const IZBFileSetListPtr fileSets = TCoreFileSets::DesignService()->GetFileSets();
  SetZBProjectObjectDesignServices(nullptr);
  findings.Expect("file sets", fileSets->GetCount(), 1);
  findings.Expect("the file set by name in other letters", fileSets->FindFileSet("SOURCES") == sources);

  findings.Expect("a file set in completion lists", TFileSetCodeCompletion::IsFileSetClass(*fileSetClass));
  findings.Expect("its filters in completion lists", !TFileSetCodeCompletion::ShowInCodeCompletion("filterlist"));
  findings.Expect("its count in completion lists", TFileSetCodeCompletion::ShowInCodeCompletion("Count"));

  const IZBFileSetFilterRegistryPtr filters = TCoreFileSets::FilterRegistry();
  std::string types;
  TZBFileSetFilterClass sizeClass = nullptr;
  for (const TFileSetFilterType& type : filters->GetFilterTypes()) {
    types += (types.empty() ? "" : ", ") + type.TypeName;
    if (type.TypeName == "Size")
      sizeClass = type.FilterClass;
  }
  findings.Expect("the filter types", types, std::string("Contains, Path Contains, Attributes, Date/Time, Size"));
  if (!sizeClass)
    return;
  filters->RegisterFrame(sizeClass, &THostSizeFrame::ClassMeta());
  findings.Expect("the frame of size filters", filters->GetFrameClass("size") == &THostSizeFrame::ClassMeta());
  findings.Expect("the frame of contains filters", filters->GetFrameClass("Contains") == nullptr);
  findings.Expect("a filter of a type nobody registered", filters->CreateFilter("Colour") == nullptr);

  // Only empty files pass an "equal to 0 bytes" filter.
  const auto empty = std::dynamic_pointer_cast<IZBFileSetFilterSize>(filters->CreateFilter("size"));
  findings.Expect("the size filter", empty != nullptr);
  if (!empty)
    return;
  empty->SetCompareBy(TSizeCompare::scEqual);
  empty->SetSize(0);
  const auto entryOfSize = [](std::int64_t size) {
    TFileSetSearchRec entry;
    entry.Name = "file";
    entry.Size = size;
    return entry;
  };
  findings.Expect("an empty file passes", empty->TestMatch(entryOfSize(0), "/tmp/"));
  findings.Expect("a file of one byte is refused", !empty->TestMatch(entryOfSize(1), "/tmp/"));
}

// A host reads a script body of a project text line by line: the tokens
// lead to the body, ReadScript gives the body without the indent and stops
// at its "endscript", and ReadLine reads what follows.
void AHostReadsAScriptBodyWithTheFormatsLexer(const std::string&, TFindings& findings)
{
  const std::string text = "beginscript\r\n    Log \"a\"\r\n\r\n      x = 1\r\n    EndScript\r\nrest of it";
  const IDSLLexerPtr lexer = NewDSLLexer(text);
  const auto tokens = std::dynamic_pointer_cast<ILexer<TDSLTokenKind>>(lexer);
  findings.Expect("the generic lexer", tokens != nullptr);
  if (!tokens)
    return;
  findings.Expect("the body starts", tokens->Next()->IsKind(TDSLTokenKind::tkBeginScript));
  findings.Expect("after its line end", tokens->Next()->IsKind(TDSLTokenKind::tkLineEnd));
  findings.Expect("the body", lexer->ReadScript(5), std::string("Log \"a\"\r\n\r\n  x = 1"));
  findings.Expect("the blanks before the end", tokens->Next()->IsKind(TDSLTokenKind::tkWhiteSpace));
  findings.Expect("the end", tokens->Next()->IsKind(TDSLTokenKind::tkEndScript));
  findings.Expect("the end is a keyword", GetKeyword("ENDSCRIPT", false) == TDSLTokenKind::tkEndScript);
  findings.Expect("its line end", tokens->Next()->IsKind(TDSLTokenKind::tkLineEnd));
  int lineStart = 0;
  findings.Expect("the next line", lexer->ReadLine(lineStart), std::string("rest of it"));
  findings.Expect("where it starts", lineStart, static_cast<int>(text.find("rest")) + 1);
  findings.Expect("then the end of the text", tokens->Next()->IsKind(TDSLTokenKind::tkEOF));
}

// The names a host keeps users from giving their variables: the system
// variables the engine sets, which the process-wide Application namespace
// defines, and the names of the namespaces.
void VariableNamesAreCheckedAsTheEngineSetsThem(const std::string&, TFindings& findings)
{
  const IVariableNameSpacePtr system = TCoreGlobalVariableNamespaceManager::Service()->GetSystemVariableNamespace();
  struct TName
  {
    const char* Name;
    bool Protected;
    bool Reserved;
  };
  for (const TName& name :
       {TName{"errorcount", true, false}, TName{"ProjectDir", true, false}, TName{"PROJECT", false, true},
        TName{"local", false, true}, TName{"QVVERSION", false, false}, TName{"Locals", false, false}}) {
    findings.Expect(std::string(name.Name) + " is protected", IsProtectedVariable(name.Name), name.Protected);
    findings.Expect(std::string(name.Name) + " is reserved", IsReservedWord(name.Name), name.Reserved);
    if (name.Protected)
      findings.Expect(std::string(name.Name) + " is a system variable", system->IsVariableDefined(name.Name));
  }
}

// Sets an environment variable for the object's life, then puts back what
// was there.
class TEnvironmentVariable
{
public:
  TEnvironmentVariable(const char* name, const std::string& value) : FName(name)
  {
    if (const char* before = std::getenv(name))
      FBefore = before;
    ::setenv(name, value.c_str(), 1);
  }
  ~TEnvironmentVariable()
  {
    if (FBefore)
      ::setenv(FName, FBefore->c_str(), 1);
    else
      ::unsetenv(FName);
  }
  TEnvironmentVariable(const TEnvironmentVariable&) = delete;
  TEnvironmentVariable& operator=(const TEnvironmentVariable&) = delete;

private:
  const char* FName;
  std::optional<std::string> FBefore;
};

// A critical section of the host's is re-entrant on its thread and keeps
// other threads out until released; the bug report puts the latest report
// first; the default project folder is made in the documents folder.
void TheHostsOwnServicesAnswer(const std::string&, TFindings& findings)
{
  TCriticalSection section;
  {
    std::lock_guard held(section);
    findings.Expect("entered again on its thread", section.TryEnter());
    section.Leave();
    bool enteredElsewhere = true;
    std::thread([&] { enteredElsewhere = section.TryEnter(); }).join();
    findings.Expect("entered from another thread while held", !enteredElsewhere);
  }
  bool enteredAfterwards = false;
  std::thread([&] {
    enteredAfterwards = section.TryEnter();
    if (enteredAfterwards)
      section.Release();
  }).join();
  findings.Expect("entered from another thread once released", enteredAfterwards);

  TScratchFolder folder;
  const TEnvironmentVariable state("XDG_STATE_HOME", folder.Path.string());
  const TEnvironmentVariable documents("XDG_DOCUMENTS_DIR", (folder.Path / "documents").string());
  WriteBugReportFile("first report");
  WriteBugReportFile("second report");
  findings.Expect("the bug report's place", BugReportFileName(), (folder.Path / "quenvale BugReport.txt").string());
  // UTF-16 LE with a byte-order mark: every other byte of the ASCII text.
  std::string report;
  const std::string bytes = ReadWhole(BugReportFileName());
  for (std::size_t at = 2; at < bytes.size(); at += 2)
    report += bytes[at];
  findings.Expect("the latest report first", report.find("second report") < report.find("first report"));
  findings.Expect("both reports", report.find("first report") != std::string::npos);

  const std::string projectFolder = GetDefaultProjectDir();
  findings.Expect("the default project folder", projectFolder,
                  (folder.Path / "documents" / "Quenvale Projects/").string());
  findings.Expect("the folder is made", std::filesystem::is_directory(projectFolder));
}

} // namespace

std::vector<THostCase> OptionsAndFileSetCases()
{
  return {
    {"a package's option page edits options through the host's owner",
     APackagesOptionPageEditsOptionsThroughTheHostsOwner},
    {"a host sets a package's option through its store", AHostSetsAPackagesOptionThroughItsStore},
    {"the designer lists file sets and makes filters", TheDesignerListsFileSetsAndMakesFilters},
    {"a host reads a script body with the format's lexer", AHostReadsAScriptBodyWithTheFormatsLexer},
    {"variable names are checked as the engine sets them", VariableNamesAreCheckedAsTheEngineSetsThem},
    {"the host's own services answer", TheHostsOwnServicesAnswer},
  };
}

} // namespace HostExample
