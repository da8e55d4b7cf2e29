/*
 * Supplies the format tests with an action class that has many kinds of property, with builders
 * for projects and with a way to compare them. NewProject registers the types, MainRoot gives the
 * place where actions go, and AddKinds hangs them there. Save and Load turn a project into the
 * bytes of the text format and back. RecordProject then reduces a project to names and texts that
 * compare with == and print readably when a test fails.
 */
#pragma once

#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Actions/Kavlo.Core.Actions.Scripts.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Project/Kavlo.Core.Project.Serialization.DSL.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Core/Project/Kavlo.Core.Project.h"
#include "Core/Project/ProjectTestSupport.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Rtti.h"
#include "Platform/Kavlo.Platform.Encoding.h"
#include "Platform/Kavlo.Platform.Files.h"
#include "Support/MemoryStream.h"

#include <gtest/gtest.h>

#include <limits>

namespace ProjectFormats {

using namespace Kavlo;

enum class TShade { shLight, shDark, shNone };
using TShades = Platform::TSet<TShade>;

} // namespace ProjectFormats

// A specialization has to stand in a namespace enclosing that of its template, so ProjectFormats
// is closed around it. It also has to come before TKindsAction, whose Shade and Shades fields need
// it.
template <>
inline const Kavlo::TEnumMeta& Kavlo::EnumMetaOf<ProjectFormats::TShade>()
{
  // The names stand in the order of the enumerators: shDark has the value 1 and is the second
  // name.
  static const TEnumMeta meta{"TShade", {"shLight", "shDark", "shNone"}};
  return meta;
}

namespace ProjectFormats {

// An action with a property of every kind the formats store.
class TKindsAction : public TZBAction
{
public:
  // The key SettingKeyed is stored under: a setting read at each use.
  static inline std::string SettingKey = "setting-k3y";

  static const TClassMeta& ClassMeta()
  {
    using A = TKindsAction;
    // A call such as Encrypted, TypeName or Default qualifies the Field just before it, so a new
    // field must not be put between the two. Flag has a default and is left out of the file at
    // that value, while Always has none and is written even when false. The static reference makes
    // the registration run once.
    static const TClassMeta& meta = TClassBuilder<A>("TKindsAction", &TZBAction::ClassMeta())
                                      .SerializeAs("test.kinds")
                                      .Field("Text", &A::Text)
                                      .Field("Secret", &A::Secret)
                                      .Encrypted()
                                      .Field("Keyed", &A::Keyed)
                                      .Encrypted("k3y-of-test")
                                      .Field("SettingKeyed", &A::SettingKeyed)
                                      .EncryptedWithSetting([] { return SettingKey; })
                                      .Field("Code", &A::Code)
                                      .TypeName(ScriptPropertyTypeName)
                                      .Field("Count", &A::Count)
                                      .Field("Big", &A::Big)
                                      .Default(0)
                                      .Field("Flag", &A::Flag)
                                      .Default(0)
                                      .Field("Always", &A::Always)
                                      .Field("Shade", &A::Shade)
                                      .Default(TShade::shLight)
                                      .Field("Shades", &A::Shades)
                                      .Field("Ratio", &A::Ratio)
                                      .DateTime("When", &A::GetWhen, &A::SetWhen)
                                      .StringList("Lines", &A::GetLines)
                                      .Register();
    return meta;
  }

  double GetWhen() { return When; }
  void SetWhen(double value) { When = value; }
  // Returned by reference, as the property is registered with this getter alone and has no setter
  // through which a new list could be given.
  Platform::TStringList& GetLines() { return Lines; }

  std::string Text;
  std::string Secret;
  std::string Keyed;
  std::string SettingKeyed;
  std::string Code;
  std::int32_t Count = 0;
  std::int64_t Big = 0;
  bool Flag = false;
  bool Always = false;
  TShade Shade = TShade::shLight;
  TShades Shades;
  double Ratio = 0;
  double When = 0;
  Platform::TStringList Lines;
};

inline void RegisterTypes()
{
  static const bool registered = [] {
    ProjectTest::RegisterProjectTypes();
    TSerializationRegistry::RegisterClass<TKindsAction>();
    return true;
  }();
  (void)registered;
}

// Registers the types first, so a test that begins with a new project needs no call of its own.
inline std::shared_ptr<TZBProject> NewProject()
{
  RegisterTypes();
  return TZBProject::New();
}

// The root action of the project's first list.
inline IZBActionPtr MainRoot(const IZBProjectPtr& project)
{
  return project->GetActionLists()->GetListByIndex(0)->GetRootAction();
}

// Setting the parent is what puts the action into the tree. Passing the returned action in again
// as the parent nests one level deeper.
inline std::shared_ptr<TKindsAction> AddKinds(const IZBActionPtr& parent)
{
  auto action = std::make_shared<TKindsAction>();
  action->SetParent(parent);
  return action;
}

// A project holding a property of every kind, nested actions, NaN and the infinities.
inline std::shared_ptr<TZBProject> ProjectWithEveryKind()
{
  auto project = NewProject();
  project->SetName("Build all");
  // Quotes, a backslash and the signs = + > have a meaning in the text format, so these notes come
  // back only if they are quoted or escaped.
  project->SetProjectNotes("first line\r\nsecond \"quoted\" line\r\n  indented = a+b > c\\d\r\n");
  auto kinds = AddKinds(MainRoot(project));
  // A keyword of the format used as a value, like "Begin" further down, which a reader could take
  // for the end of the block.
  kinds->SetDescription("end");
  kinds->Text = "  blanks around  ";
  kinds->Secret = "p\xC3\xA4ss word";
  kinds->Keyed = "keyed secret";
  kinds->Code = "function main() {\r\n  if (a > b) return \"x\";\r\n\r\n\treturn 1;\r\n}\r\n";
  kinds->Count = -42;
  // 1 << 40 is 1,099,511,627,776, which does not fit into 32 bits.
  kinds->Big = 1LL << 40;
  kinds->Flag = true;
  kinds->Shade = TShade::shDark;
  kinds->Shades = TShades{TShade::shLight, TShade::shNone};
  // 0.1 has no exact binary form, so the written digits must suffice to give the same double
  // again.
  kinds->Ratio = 0.1;
  kinds->When = 45292.5;
  kinds->Lines.SetText("alpha\r\nbeta gamma\r\n");
  auto nested = AddKinds(kinds);
  nested->Text = "Begin";
  nested->Ratio = std::numeric_limits<double>::infinity();
  nested->When = -std::numeric_limits<double>::infinity();
  // NaN is unequal to itself, so such a tree can be compared as texts but not by its numbers.
  AddKinds(nested)->Ratio = std::numeric_limits<double>::quiet_NaN();
  return project;
}

// The project's file bytes; UTF-8 keeps the tests readable.
inline std::string Save(const IZBProjectPtr& project, const Platform::TEncoding* encoding = Platform::TEncoding::UTF8())
{
  return std::make_shared<TDSLWriter>()->WriteToBytes(project, encoding);
}

// The text of a UTF-8 file without its byte-order mark.
inline std::string SaveText(const IZBProjectPtr& project)
{
  // The UTF-8 mark is the three bytes EF BB BF.
  return Save(project).substr(3);
}

inline IZBProjectPtr Load(const std::string& bytes)
{
  // Lets a test load a text without having built a project before.
  RegisterTypes();
  return TDSLReaderFactory::CreateReader()->LoadFromStream(*Testing::MemoryStreamOf(bytes));
}

// An object tree as the properties' own texts, for comparing trees.
struct TTreeRecord
{
  std::string Name;
  std::vector<std::pair<std::string, std::string>> Properties;
  std::vector<TTreeRecord> Children;
  // Compares names, properties and children in order and through all levels, so a changed order
  // makes two trees unequal.
  bool operator==(const TTreeRecord&) const = default;
};

// GoogleTest finds this function by argument-dependent lookup and uses it to show both trees when
// a comparison fails.
inline void PrintTo(const TTreeRecord& record, std::ostream* out)
{
  *out << record.Name << " {";
  for (const auto& [name, value] : record.Properties)
    *out << name << "=" << value << "; ";
  for (const TTreeRecord& child : record.Children)
    PrintTo(child, out);
  *out << "}";
}

inline TTreeRecord RecordTree(const ISerializablePtr& object)
{
  TSerializableObject& implementation = *object->GetImplementation();
  const TRttiCacheItem& info = GetObjectTypeInfo(implementation);
  TTreeRecord record{info.typeName, {}, {}};
  for (const TPropertyMeta* property : info.props) {
    // Leaves out what is not stored, so a property at its default does not appear in the record.
    if (property->IsReadOnly() || !property->IsStored(implementation))
      continue;
    std::string text = GetPropAsString(implementation, property);
    // The text of a string list is taken from the list itself, replacing what GetPropAsString
    // gave.
    if (const auto* lines = std::get_if<TStringListAccessor>(&property->Accessor))
      text = lines->Get(implementation).Text();
    record.Properties.emplace_back(property->Name, text);
  }
  object->GetChildren([&](const ISerializablePtr& child) { record.Children.push_back(RecordTree(child)); });
  return record;
}

inline TTreeRecord RecordProject(const IZBProjectPtr& project)
{
  return RecordTree(InterfaceCast<ISerializable>(project));
}

} // namespace ProjectFormats
