#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Kavlo::Platform {
class TEncoding;
class TStream;
class TStringList;
} // namespace Kavlo::Platform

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

protected:
  void SetFileName(std::string fileName) { FFileName = std::move(fileName); }

public:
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
  // Dates, times and floats in the fixed format settings; the default for
  // an empty value or a text that does not convert.
  double ReadDate(std::string_view section, std::string_view ident, double defaultValue);
  double ReadDateTime(std::string_view section, std::string_view ident, double defaultValue);
  double ReadTime(std::string_view section, std::string_view ident, double defaultValue);
  double ReadFloat(std::string_view section, std::string_view ident, double defaultValue);
  void WriteDate(std::string_view section, std::string_view ident, double value);
  void WriteDateTime(std::string_view section, std::string_view ident, double value);
  void WriteTime(std::string_view section, std::string_view ident, double value);
  void WriteFloat(std::string_view section, std::string_view ident, double value);
  // The hexadecimal value's bytes go into the stream at its position, which
  // is restored; the result counts the bytes from there to the end (0 for an
  // empty value). Writing takes the bytes from the position to the end.
  std::int64_t ReadBinaryStream(std::string_view section, std::string_view name, Platform::TStream& value);
  void WriteBinaryStream(std::string_view section, std::string_view name, Platform::TStream& value);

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
  using TEncodingPtr = const Platform::TEncoding*;

  // Loads the file when it exists. Without an encoding it is detected from
  // the file and kept for writing while it can hold the text and reads back
  // as the same text, else the file becomes UTF-8 with a byte-order mark; a
  // new file is written in UTF-8. With an encoding, text it cannot hold
  // raises EIniFileException on writing.
  explicit TMemIniFile(std::string fileName, TEncodingPtr encoding = nullptr, bool caseSensitive = false);
  // Reads from and writes to the stream (from its start) instead of a file.
  TMemIniFile(Platform::TStream& stream, TEncodingPtr encoding = nullptr, bool caseSensitive = false);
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
  // Changes the file name (Modified when it differs), loading from it when asked.
  void Rename(const std::string& fileName, bool reload);

private:
  void LoadValues();
  struct TSection;
  TSection* FindSection(std::string_view name) const;
  TSection& AddSection(std::string_view name);
  std::string Prepared(std::string_view name) const;

  std::vector<std::unique_ptr<TSection>> FSections;
  TEncodingPtr FEncoding;
  bool FDetectEncoding; // no encoding was given
  bool FWriteByteOrderMark = true;
  Platform::TStream* FStream = nullptr;
  bool FCaseSensitive;
  bool FModified = false;
  bool FAutoSave = false;
};

// An INI file read and written through at every call, as the profile
// functions do: a write reaches the disk at once, a read sees what another
// process wrote. Values have no length limit.
class TIniFile : public TCustomIniFile
{
public:
  explicit TIniFile(std::string fileName);

  std::string ReadString(std::string_view section, std::string_view ident, std::string_view defaultValue) override;
  void WriteString(std::string_view section, std::string_view ident, std::string_view value) override;
  void ReadSection(std::string_view section, Platform::TStringList& strings) override;
  void ReadSections(Platform::TStringList& strings) override;
  void ReadSectionValues(std::string_view section, Platform::TStringList& strings) override;
  void EraseSection(std::string_view section) override;
  void DeleteKey(std::string_view section, std::string_view ident) override;
  void UpdateFile() override;
  using TCustomIniFile::ReadSections;

private:
  // The file as it is on disk now.
  TMemIniFile Current();
  // Applies a change to the file on disk; a failure raises EIniFileException.
  template <class Change>
  void Modify(Change&& change);
};

} // namespace Kavlo
