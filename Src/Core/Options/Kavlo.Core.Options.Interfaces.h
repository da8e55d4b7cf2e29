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
  // Selects the section the reads and writes go to.
  virtual void SetKey(const std::string& section, bool erase) = 0;
  // Goes into the group of that name under the current section, and back.
  virtual void PushKey(const std::string& name, bool erase) = 0;
  virtual void PopKey() = 0;
  // The user or machine file, and whether it holds the section.
  virtual TZBOptionType GetOptionType() = 0;
  virtual bool HasKey(const std::string& section) = 0;
  // Writes this process's changes to the file.
  // Raises Exception when the file cannot be locked or written.
  virtual void Commit() = 0;
};

class KAVLO_API IZBOptionsReader : public virtual IZBOptionStore
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{30AF55F8-F7A9-4873-930F-93E893E8D3E6}");

  // The value of the name in the current section, or defaultValue when it is
  // missing. Each raises Exception before SetKey.
  virtual bool ReadBool(const std::string& name, bool defaultValue) = 0;
  virtual double ReadDate(const std::string& name, double defaultValue) = 0;
  virtual double ReadDateTime(const std::string& name, double defaultValue) = 0;
  virtual double ReadFloat(const std::string& name, double defaultValue) = 0;
  virtual std::int32_t ReadInteger(const std::string& name, std::int32_t defaultValue) = 0;
  virtual std::string ReadString(const std::string& name, const std::string& defaultValue) = 0;
  virtual double ReadTime(const std::string& name, double defaultValue) = 0;
  // The value names of the current section, and every section's name.
  virtual void ReadCurrentSectionNames(Platform::TStringList& list) = 0;
  virtual void GetSectionNames(Platform::TStringList& list) = 0;
  // In the current section.
  virtual bool ValueExists(const std::string& name) = 0;
};

class KAVLO_API IZBOptionsWriter : public virtual IZBOptionStore
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{F5F72633-A55D-46A0-8DBC-5A6EFC9E5D37}");

  // Sets the name in the current section, in memory until Commit (or the
  // store's end). Each raises Exception before SetKey.
  virtual void WriteBool(const std::string& name, bool value) = 0;
  virtual void WriteDate(const std::string& name, double value) = 0;
  virtual void WriteDateTime(const std::string& name, double value) = 0;
  virtual void WriteFloat(const std::string& name, double value) = 0;
  virtual void WriteInteger(const std::string& name, std::int32_t value) = 0;
  virtual void WriteString(const std::string& name, const std::string& value) = 0;
  virtual void WriteTime(const std::string& name, double value) = 0;
  // The file of the store.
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

  // The engine's own class behind the interface.
  virtual TZBOptionsObject* GetImplementation() = 0;
  // The object's name within its category.
  virtual std::string GetOptionsName() = 0;
  // Names scripts find the object by, each between "|".
  virtual std::string GetScriptOptionsName() = 0;
  // The category the object is registered under.
  virtual std::string GetOptionsCategory() = 0;
  // Write the settings into, and read them from, the store's current section;
  // they clear the modified mark. They raise what the store raises.
  virtual void SaveOptions(const IZBOptionsWriterPtr& writer) = 0;
  virtual void LoadOptions(const IZBOptionsReaderPtr& reader) = 0;
  // A setter changed a value since the last load or save.
  virtual bool IsModified() = 0;
  // The settings came from GetOldVersionOptionKey's section; a save moves them.
  virtual bool GetWasUpgraded() = 0;
  virtual void SetWasUpgraded(bool value) = 0;
  // The store (user or machine) and the section the settings live in.
  virtual TZBOptionType GetOptionType() = 0;
  virtual std::string GetOptionKey() = 0;
  // The section an earlier version kept the same options in; "" for none.
  virtual std::string GetOldVersionOptionKey() = 0;
  // Words an options dialog finds the object by.
  virtual std::string GetSearchKeyWords() = 0;
};

using IZBOptionsObjectPtr = std::shared_ptr<IZBOptionsObject>;

} // namespace Kavlo
