#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <memory>
#include <string>

namespace Kavlo::Platform {
class TStringList;
}

namespace Kavlo {

enum class TZBOptionType { ktUser, ktMachine };

// One INI section at a time of the user or the machine option file; nested
// groups work in "section_group".
class KAVLO_API IZBOptionStore : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{0DE49369-39B3-4043-8328-C0A1E9E02775}");

  // erase: the section's values are removed first.
  virtual void SetKey(const std::string& section, bool erase) = 0;
  virtual void PushKey(const std::string& name, bool erase) = 0;
  virtual void PopKey() = 0;
  virtual TZBOptionType GetOptionType() = 0;
  virtual bool HasKey(const std::string& section) = 0;
  // Writes this process's changes to the file.
  virtual void Commit() = 0;
};

class KAVLO_API IZBOptionsReader : public virtual IZBOptionStore
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{30AF55F8-F7A9-4873-930F-93E893E8D3E6}");

  virtual bool ReadBool(const std::string& name, bool defaultValue) = 0;
  virtual double ReadDate(const std::string& name, double defaultValue) = 0;
  virtual double ReadDateTime(const std::string& name, double defaultValue) = 0;
  virtual double ReadFloat(const std::string& name, double defaultValue) = 0;
  virtual std::int32_t ReadInteger(const std::string& name, std::int32_t defaultValue) = 0;
  virtual std::string ReadString(const std::string& name, const std::string& defaultValue) = 0;
  virtual double ReadTime(const std::string& name, double defaultValue) = 0;
  virtual void ReadCurrentSectionNames(Platform::TStringList& list) = 0;
  virtual void GetSectionNames(Platform::TStringList& list) = 0;
  virtual bool ValueExists(const std::string& name) = 0;
};

class KAVLO_API IZBOptionsWriter : public virtual IZBOptionStore
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{F5F72633-A55D-46A0-8DBC-5A6EFC9E5D37}");

  virtual void WriteBool(const std::string& name, bool value) = 0;
  virtual void WriteDate(const std::string& name, double value) = 0;
  virtual void WriteDateTime(const std::string& name, double value) = 0;
  virtual void WriteFloat(const std::string& name, double value) = 0;
  virtual void WriteInteger(const std::string& name, std::int32_t value) = 0;
  virtual void WriteString(const std::string& name, const std::string& value) = 0;
  virtual void WriteTime(const std::string& name, double value) = 0;
  virtual std::string GetFilename() = 0;
};

using IZBOptionsReaderPtr = std::shared_ptr<IZBOptionsReader>;
using IZBOptionsWriterPtr = std::shared_ptr<IZBOptionsWriter>;

class TZBOptionsObject;

// A configurable area's settings, loaded from and saved to an option store.
class KAVLO_API IZBOptionsObject : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{BA55044E-0AA8-4E03-8792-8AA74115C666}");

  virtual TZBOptionsObject* GetImplementation() = 0;
  virtual std::string GetOptionsName() = 0;
  // Names scripts find the object by, each between "|".
  virtual std::string GetScriptOptionsName() = 0;
  virtual std::string GetOptionsCategory() = 0;
  virtual void SaveOptions(const IZBOptionsWriterPtr& writer) = 0;
  virtual void LoadOptions(const IZBOptionsReaderPtr& reader) = 0;
  virtual bool IsModified() = 0;
  virtual bool GetWasUpgraded() = 0;
  virtual void SetWasUpgraded(bool value) = 0;
  virtual TZBOptionType GetOptionType() = 0;
  virtual std::string GetOptionKey() = 0;
  // The section an earlier version kept the same options in; "" for none.
  virtual std::string GetOldVersionOptionKey() = 0;
  virtual std::string GetSearchKeyWords() = 0;
};

using IZBOptionsObjectPtr = std::shared_ptr<IZBOptionsObject>;

} // namespace Kavlo
