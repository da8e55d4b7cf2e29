#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Kavlo::Platform {
class TStringList;
}

namespace Kavlo {

class EIniFileException : public Exception
{
public:
  using Exception::Exception;
};

// Typed reads and writes over the text values of an INI file. Sections
// named like paths ("a\b") can be listed by prefix and as sub-sections.
class TCustomIniFile
{
public:
  explicit TCustomIniFile(std::string fileName) : FFileName(std::move(fileName)) {}
  virtual ~TCustomIniFile() = default;

  const std::string& FileName() const { return FFileName; }

  virtual std::string ReadString(std::string_view section, std::string_view ident, std::string_view defaultValue) = 0;
  virtual void WriteString(std::string_view section, std::string_view ident, std::string_view value) = 0;
  // The value names of a section, in file order.
  virtual void ReadSection(std::string_view section, Platform::TStringList& strings) = 0;
  virtual void ReadSections(Platform::TStringList& strings) = 0;
  // The section's lines as stored: name=value, or the bare name of a line without "=".
  virtual void ReadSectionValues(std::string_view section, Platform::TStringList& strings) = 0;
  virtual void EraseSection(std::string_view section) = 0;
  virtual void DeleteKey(std::string_view section, std::string_view ident) = 0;
  virtual void UpdateFile() = 0;
  virtual bool SectionExists(std::string_view section);

  // "0x" followed by hexadecimal digits reads as hexadecimal; the default
  // when the value is not a number.
  std::int32_t ReadInteger(std::string_view section, std::string_view ident, std::int32_t defaultValue);
  void WriteInteger(std::string_view section, std::string_view ident, std::int32_t value);
  bool ReadBool(std::string_view section, std::string_view ident, bool defaultValue);
  void WriteBool(std::string_view section, std::string_view ident, bool value);
  // Hexadecimal text, two characters a byte.
  std::vector<std::uint8_t> ReadBinary(std::string_view section, std::string_view name);
  void WriteBinary(std::string_view section, std::string_view name, const std::vector<std::uint8_t>& bytes);

  bool ValueExists(std::string_view section, std::string_view ident);
  // Every section whose name starts with prefix (without regard to case).
  void ReadSections(std::string_view prefix, Platform::TStringList& strings);
  // The names below section, the section name and one "\" removed; without
  // recurse only the direct children.
  void ReadSubSections(std::string_view section, Platform::TStringList& strings, bool recurse);

private:
  std::string FFileName;
};

// An INI file parsed into memory, edited there and written back whole.
// Section and value names ignore case unless CaseSensitive is set.
class TMemIniFile : public TCustomIniFile
{
public:
  explicit TMemIniFile(std::string fileName, bool caseSensitive = false);
  TMemIniFile(TMemIniFile&&) noexcept;
  ~TMemIniFile() override;

  std::string ReadString(std::string_view section, std::string_view ident, std::string_view defaultValue) override;
  void WriteString(std::string_view section, std::string_view ident, std::string_view value) override;
  void ReadSection(std::string_view section, Platform::TStringList& strings) override;
  void ReadSections(Platform::TStringList& strings) override;
  void ReadSectionValues(std::string_view section, Platform::TStringList& strings) override;
  void EraseSection(std::string_view section) override;
  void DeleteKey(std::string_view section, std::string_view ident) override;
  void UpdateFile() override;
  bool SectionExists(std::string_view section) override;
  using TCustomIniFile::ReadSections;

  void Clear();
  // The file's text as lines, and parsing lines into the table.
  void GetStrings(Platform::TStringList& lines) const;
  void SetStrings(const Platform::TStringList& lines);

  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool caseSensitive);
  bool Modified() const { return FModified; }
  void SetModified(bool modified) { FModified = modified; }
  bool AutoSave() const { return FAutoSave; }
  void SetAutoSave(bool autoSave) { FAutoSave = autoSave; }

private:
  struct TSection;
  TSection* FindSection(std::string_view name) const;
  TSection& AddSection(std::string_view name);
  std::string Prepared(std::string_view name) const;

  std::vector<std::unique_ptr<TSection>> FSections;
  bool FCaseSensitive;
  bool FModified = false;
  bool FAutoSave = false;
};

} // namespace Kavlo
