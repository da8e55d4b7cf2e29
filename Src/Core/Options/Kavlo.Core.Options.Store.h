#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Options/Kavlo.Core.Options.Interfaces.h"

#include <memory>
#include <string>
#include <vector>

namespace Kavlo {

class TSharedOptionsFile;

// Presents the user or the machine option file, one section at a time.
// Every store of a kind shares one in-memory file; a commit writes this
// process's changes under the file's lock without touching what other
// processes wrote meanwhile.
class TZBOptionsStore : public TWeakReferencedObject, public IZBOptionsReader, public IZBOptionsWriter
{
public:
  explicit TZBOptionsStore(TZBOptionType optionType);
  // Commits when modified; a failure goes to the global error report.
  ~TZBOptionsStore() override;

  void SetKey(const std::string& section, bool erase) override;
  void PushKey(const std::string& name, bool erase) override;
  void PopKey() override;
  TZBOptionType GetOptionType() override { return FOptionType; }
  bool HasKey(const std::string& section) override;
  void Commit() override;

  bool ReadBool(const std::string& name, bool defaultValue) override;
  double ReadDate(const std::string& name, double defaultValue) override;
  double ReadDateTime(const std::string& name, double defaultValue) override;
  double ReadFloat(const std::string& name, double defaultValue) override;
  std::int32_t ReadInteger(const std::string& name, std::int32_t defaultValue) override;
  // "{[CRLF]}" in the value reads as a line break.
  std::string ReadString(const std::string& name, const std::string& defaultValue) override;
  double ReadTime(const std::string& name, double defaultValue) override;
  void ReadCurrentSectionNames(Platform::TStringList& list) override;
  void GetSectionNames(Platform::TStringList& list) override;
  bool ValueExists(const std::string& name) override;

  void WriteBool(const std::string& name, bool value) override;
  void WriteDate(const std::string& name, double value) override;
  void WriteDateTime(const std::string& name, double value) override;
  void WriteFloat(const std::string& name, double value) override;
  void WriteInteger(const std::string& name, std::int32_t value) override;
  // Line breaks are stored as "{[CRLF]}".
  void WriteString(const std::string& name, const std::string& value) override;
  void WriteTime(const std::string& name, double value) override;
  std::string GetFilename() override;

private:
  const std::string& Section() const;

  TSharedOptionsFile& FFile;
  std::string FSection;
  TZBOptionType FOptionType;
  std::vector<std::string> FKeyStack; // outer sections, innermost last
  bool FModified = false;
};

// The user's or the machine's "Quenvale5.ini".
std::string OptionsFileName(TZBOptionType optionType);

// Forgets the in-memory option files and whether the machine file is
// writable, so the next store finds them on disk again (for hosts that
// change the configuration folders, and tests).
void ResetOptionFiles();

} // namespace Kavlo
