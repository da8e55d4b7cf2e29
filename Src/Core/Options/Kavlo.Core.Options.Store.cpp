/*
 * Gives option objects access to the user or machine INI file through one in-memory copy per file,
 * shared by the stores of that kind in the process. A store selects a section with SetKey or
 * PushKey before it reads or writes values. Each write changes the shared copy and is also
 * recorded, and a commit replays the records on a freshly read file under a file lock, so that
 * other processes' edits survive. A store still modified at destruction commits then.
 */
#include "Core/Options/Kavlo.Core.Options.Store.h"

#include "Core/Classes/Kavlo.Core.Classes.FileMutex.h"
#include "Core/Rtl/Kavlo.Core.Rtl.IniFiles.h"
#include "Core/Utils/Files/Kavlo.Core.Utils.Files.Paths.h"
#include "Core/Utils/System/Kavlo.Core.Utils.System.ProductFiles.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.ErrorReporting.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.Strings.h"
#include "Platform/Kavlo.Platform.DateTimeText.h"
#include "Platform/Kavlo.Platform.Encoding.h"
#include "Platform/Kavlo.Platform.FloatFormat.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <filesystem>
#include <mutex>

namespace Kavlo {

namespace {

// The user file is given four times the machine file's limit for getting the lock at load; commits
// use one limit for both.
constexpr std::uint32_t UserLoadTimeout = 40000;
constexpr std::uint32_t MachineLoadTimeout = 10000;
constexpr std::uint32_t CommitTimeout = 20000;
constexpr std::string_view LineBreakMarker = "{[CRLF]}";

// A value on one INI line: every line break (CR LF, and a lone CR or LF,
// which would otherwise split the line) becomes the marker.
std::string StoredForm(const std::string& value)
{
  const TReplaceFlags all{TReplaceFlag::rfReplaceAll};
  // The pair has to go first: replacing single characters first would turn one CR LF into two
  // markers. Both "a\r\nb" and "a\nb" become "a{[CRLF]}b", so a lone LF reads back as CR LF.
  std::string stored = SuperFastStringReplace(value, "\r\n", LineBreakMarker, all);
  stored = SuperFastStringReplace(stored, "\r", LineBreakMarker, all);
  return SuperFastStringReplace(stored, "\n", LineBreakMarker, all);
}

} // namespace

// One option file in memory and the changes this process made to it since
// its last commit.
class TSharedOptionsFile
{
public:
  explicit TSharedOptionsFile(std::string fileName, std::uint32_t loadTimeout) : FFileName(std::move(fileName))
  {
    TFileMutex mutex;
    mutex.SetTimeout(loadTimeout);
    // Keeps out processes that use the same lock while the file is read. It takes FFileName
    // because the parameter has already been moved from.
    mutex.Acquire(FFileName);
    // A missing file (or folder) reads as an empty one; nothing is made
    // until something is written.
    FIni = std::make_unique<TMemIniFile>(FFileName, Platform::TEncoding::UTF8());
  }

  const std::string& FileName() const { return FFileName; }
  // This class does not lock itself: callers hold this mutex around Ini, WriteString, EraseSection
  // and Commit. It is not recursive, so they must not take it twice.
  std::mutex& Lock() { return FLock; }
  TMemIniFile& Ini() { return *FIni; }

  void WriteString(const std::string& section, const std::string& name, const std::string& value)
  {
    FIni->WriteString(section, name, value);
    // The copy in memory serves reads before the commit; the record lets Commit repeat the write
    // on a newer file.
    FChanges.push_back({TChange::Write, section, name, value});
  }

  void EraseSection(const std::string& section)
  {
    FIni->EraseSection(section);
    FChanges.push_back({TChange::Erase, section, {}, {}});
  }

  // Re-reads the file under its lock, applies this process's changes to it,
  // writes it and keeps the result in memory.
  void Commit()
  {
    // A commit writes the changes of all stores of this kind, so a second store may find nothing
    // left to do here.
    if (FChanges.empty())
      return;
    TFileMutex mutex;
    mutex.SetTimeout(CommitTimeout);
    // Held from the re-read to the write, so no process using this lock can change the file in
    // between.
    mutex.Acquire(FFileName);
    // Writing FIni out instead would undo what others saved since it was loaded. If another
    // process added A and this one B, the result has both; if both wrote the same key, this
    // process's value wins.
    auto merged = std::make_unique<TMemIniFile>(FFileName, Platform::TEncoding::UTF8());
    // Order matters: an erase followed by a write leaves the section with only the new value, and
    // the reverse leaves it empty.
    for (const TChange& change : FChanges) {
      if (change.Kind == TChange::Write)
        merged->WriteString(change.Section, change.Name, change.Value);
      else
        merged->EraseSection(change.Section);
    }
    // A folder that cannot be made fails the write below, naming the file.
    TPathUtils::ForceDirectories(std::filesystem::path(FFileName).parent_path().string());
    merged->UpdateFile();
    // Reached only after a successful write, so a failure keeps the changes for the next commit.
    // The old object is destroyed here, so a reference from Ini must not be kept across a commit.
    FIni = std::move(merged);
    FChanges.clear();
  }

private:
  struct TChange
  {
    // An Erase leaves Name and Value empty.
    enum { Write, Erase } Kind;
    std::string Section;
    std::string Name;
    std::string Value;
  };

  std::string FFileName;
  std::mutex FLock;
  std::unique_ptr<TMemIniFile> FIni;
  std::vector<TChange> FChanges;
};

namespace {

struct TSharedFiles
{
  // Guards the two pointers; the content of each file has its own lock.
  std::mutex Lock;
  std::unique_ptr<TSharedOptionsFile> User;
  std::unique_ptr<TSharedOptionsFile> Machine;
};

TSharedFiles& SharedFiles()
{
  static TSharedFiles files;
  return files;
}

TSharedOptionsFile& SharedFile(TZBOptionType optionType)
{
  TSharedFiles& files = SharedFiles();
  std::lock_guard lock(files.Lock);
  std::unique_ptr<TSharedOptionsFile>& file = optionType == TZBOptionType::ktUser ? files.User : files.Machine;
  // Loading under the lock keeps two threads from creating the same file twice. If the constructor
  // throws, the pointer stays null and the next call tries again.
  if (!file)
    file = std::make_unique<TSharedOptionsFile>(
      OptionsFileName(optionType), optionType == TZBOptionType::ktUser ? UserLoadTimeout : MachineLoadTimeout);
  return *file;
}

} // namespace

std::string OptionsFileName(TZBOptionType optionType)
{
  return optionType == TZBOptionType::ktUser ? GetProductUserIniFileName() : GetProductIniFileName();
}

void ResetOptionFiles()
{
  TSharedFiles& files = SharedFiles();
  std::lock_guard lock(files.Lock);
  // Uncommitted changes are dropped with the object. Stores hold a plain reference to it, so none
  // may be in use when this runs.
  files.User.reset();
  files.Machine.reset();
  ForgetZarnbuildINIWritable();
}

TZBOptionsStore::TZBOptionsStore(TZBOptionType optionType) : FFile(SharedFile(optionType)), FOptionType(optionType) {}

TZBOptionsStore::~TZBOptionsStore()
{
  if (!FModified)
    return;
  // An exception leaving a destructor would end the program, so it is reported instead.
  try {
    Commit();
  } catch (...) {
    ReportCurrentException("The options could not be saved to " + FFile.FileName() + " : ");
  }
}

const std::string& TZBOptionsStore::Section() const
{
  // An empty name means no section is selected; reading or writing a value then raises.
  if (FSection.empty())
    throw Exception("Key Name not set!");
  return FSection;
}

void TZBOptionsStore::SetKey(const std::string& section, bool erase)
{
  FSection = section;
  if (erase) {
    std::lock_guard lock(FFile.Lock());
    FFile.EraseSection(section);
    FModified = true;
  }
}

void TZBOptionsStore::PushKey(const std::string& name, bool erase)
{
  if (FSection.empty()) {
    SetKey(name, erase);
    return;
  }
  // With "Logging" selected, pushing "View" saves "Logging" and selects "Logging_View"; PopKey
  // returns to "Logging". With nothing selected, the name itself becomes the section and nothing
  // is saved, so the matching PopKey clears the selection.
  FKeyStack.push_back(FSection);
  SetKey(FSection + "_" + name, erase);
}

void TZBOptionsStore::PopKey()
{
  if (FKeyStack.empty()) {
    FSection.clear();
    return;
  }
  FSection = FKeyStack.back();
  FKeyStack.pop_back();
}

bool TZBOptionsStore::HasKey(const std::string& section)
{
  std::lock_guard lock(FFile.Lock());
  return FFile.Ini().SectionExists(section);
}

void TZBOptionsStore::Commit()
{
  {
    std::lock_guard lock(FFile.Lock());
    FFile.Commit();
  }
  // Skipped when the commit throws, so the destructor tries once more.
  FModified = false;
}

bool TZBOptionsStore::ReadBool(const std::string& name, bool defaultValue)
{
  // Fetched before locking, so a missing section raises without touching the shared file.
  const std::string& section = Section();
  std::lock_guard lock(FFile.Lock());
  return FFile.Ini().ReadBool(section, name, defaultValue);
}

double TZBOptionsStore::ReadDate(const std::string& name, double defaultValue)
{
  const std::string& section = Section();
  std::lock_guard lock(FFile.Lock());
  return FFile.Ini().ReadDate(section, name, defaultValue);
}

double TZBOptionsStore::ReadDateTime(const std::string& name, double defaultValue)
{
  const std::string& section = Section();
  std::lock_guard lock(FFile.Lock());
  return FFile.Ini().ReadDateTime(section, name, defaultValue);
}

double TZBOptionsStore::ReadFloat(const std::string& name, double defaultValue)
{
  const std::string& section = Section();
  std::lock_guard lock(FFile.Lock());
  return FFile.Ini().ReadFloat(section, name, defaultValue);
}

std::int32_t TZBOptionsStore::ReadInteger(const std::string& name, std::int32_t defaultValue)
{
  const std::string& section = Section();
  std::lock_guard lock(FFile.Lock());
  return FFile.Ini().ReadInteger(section, name, defaultValue);
}

std::string TZBOptionsStore::ReadString(const std::string& name, const std::string& defaultValue)
{
  const std::string& section = Section();
  std::lock_guard lock(FFile.Lock());
  // The default passes through the replacement too, so a marker in it also becomes a line break.
  return SuperFastStringReplace(FFile.Ini().ReadString(section, name, defaultValue), LineBreakMarker, "\r\n",
                                {TReplaceFlag::rfReplaceAll});
}

double TZBOptionsStore::ReadTime(const std::string& name, double defaultValue)
{
  const std::string& section = Section();
  std::lock_guard lock(FFile.Lock());
  return FFile.Ini().ReadTime(section, name, defaultValue);
}

void TZBOptionsStore::ReadCurrentSectionNames(Platform::TStringList& list)
{
  const std::string& section = Section();
  std::lock_guard lock(FFile.Lock());
  FFile.Ini().ReadSection(section, list);
}

void TZBOptionsStore::GetSectionNames(Platform::TStringList& list)
{
  std::lock_guard lock(FFile.Lock());
  FFile.Ini().ReadSections(list);
}

bool TZBOptionsStore::ValueExists(const std::string& name)
{
  const std::string& section = Section();
  if (name.empty())
    return false;
  std::lock_guard lock(FFile.Lock());
  return FFile.Ini().ValueExists(section, name);
}

void TZBOptionsStore::WriteBool(const std::string& name, bool value)
{
  // The typed writers all convert to text and end in WriteString, which does the locking and
  // recording.
  WriteString(name, value ? "1" : "0");
}

void TZBOptionsStore::WriteDate(const std::string& name, double value)
{
  WriteString(name, Platform::DateToStr(value));
}

void TZBOptionsStore::WriteDateTime(const std::string& name, double value)
{
  WriteString(name, Platform::DateTimeToStr(value));
}

void TZBOptionsStore::WriteFloat(const std::string& name, double value)
{
  WriteString(name, Platform::FloatToStr(value));
}

void TZBOptionsStore::WriteInteger(const std::string& name, std::int32_t value)
{
  WriteString(name, std::to_string(value));
}

void TZBOptionsStore::WriteString(const std::string& name, const std::string& value)
{
  const std::string& section = Section();
  // An unnamed value is ignored and does not mark the store modified.
  if (name.empty())
    return;
  std::lock_guard lock(FFile.Lock());
  FFile.WriteString(section, name, StoredForm(value));
  // Set even when the value equals the stored one, as nothing is compared.
  FModified = true;
}

void TZBOptionsStore::WriteTime(const std::string& name, double value)
{
  WriteString(name, Platform::TimeToStr(value));
}

std::string TZBOptionsStore::GetFilename()
{
  // Needs no lock, because the name does not change after construction.
  return FFile.FileName();
}

} // namespace Kavlo
