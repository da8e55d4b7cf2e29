#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Core/DesignSupport/Kavlo.Core.DesignSupport.DesignUtils.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The property editors a designer's inspector uses for properties of
// actions: file names, folders, action property pages and variable names.
// The designer makes them by the class name the action types registered
// (TCoreActionService::SetRegisterPropertyEditorProc tells it those names);
// their dialogs are the host's (DesignUtils).
namespace Kavlo {

// The property an editor edits, implemented by the designer: the property
// of the components selected in its inspector.
class KAVLO_API IEditedProperty : public virtual IInterface
{
public:
  // The first of the edited components; nullptr when there is none.
  virtual IInterfacePtr GetComponent() = 0;
  // The property's text, of the first component.
  virtual std::string GetStrValue() = 0;
  // Sets the property of every edited component.
  virtual void SetStrValue(const std::string& value) = 0;
};

using IEditedPropertyPtr = std::shared_ptr<IEditedProperty>;

// What an editor offers, as bits of GetAttributes: a list of values, the
// edited object's own properties beneath it, a dialog, and a text that
// cannot be typed over.
inline constexpr std::uint32_t paValueList = 2;
inline constexpr std::uint32_t paSubProperties = 4;
inline constexpr std::uint32_t paDialog = 8;
inline constexpr std::uint32_t paReadOnly = 64;

// The property types whose editor is TMyClassProperty from start-up on
// (objects and string lists), for any component class and property name.
inline constexpr const char* ClassPropertyTypes[] = {"TObject", "TStrings"};

// The editor of one property: its text, what it offers, and Edit for the
// editors that open a dialog. Lives while the designer edits the property.
class KAVLO_API TDCDsgnPropertyEditor
{
public:
  explicit TDCDsgnPropertyEditor(IEditedPropertyPtr property);
  virtual ~TDCDsgnPropertyEditor();
  TDCDsgnPropertyEditor(const TDCDsgnPropertyEditor&) = delete;
  TDCDsgnPropertyEditor& operator=(const TDCDsgnPropertyEditor&) = delete;

  // None here.
  virtual std::uint32_t GetAttributes();
  // The property's text.
  virtual std::string GetValue();
  // Sets the property's text.
  virtual void SetValue(const std::string& value);
  // Nothing here.
  virtual void Edit();
  // None here.
  virtual std::vector<std::string> GetValues();

protected:
  IEditedProperty& Property() const { return *FProperty; }

private:
  const IEditedPropertyPtr FProperty;
};

// A file name picked in the host's open dialog, which starts in the folder
// of the current name with that name proposed; a descendant answers its own
// extension, filter and title.
class KAVLO_API TFileNameEdit : public TDCDsgnPropertyEditor
{
public:
  using TDCDsgnPropertyEditor::TDCDsgnPropertyEditor;

  std::uint32_t GetAttributes() override;
  // Sets the property to the chosen name; nothing when the person cancels or
  // no host installed a file dialog.
  void Edit() override;
  // "*.*", "All Files(*.*)", "Select File".
  virtual std::string GetDefaultExtension();
  virtual std::string GetFilter();
  virtual std::string GetTitle();

protected:
  virtual TFileDialogKind DialogKind();
};

// The same through the host's save dialog.
class KAVLO_API TSaveAsEdit : public TFileNameEdit
{
public:
  using TFileNameEdit::TFileNameEdit;

protected:
  TFileDialogKind DialogKind() override;
};

// A folder picked in the host's folder dialog, starting at the current value.
class KAVLO_API TSelectDirectoryEditor : public TDCDsgnPropertyEditor
{
public:
  using TDCDsgnPropertyEditor::TDCDsgnPropertyEditor;

  std::uint32_t GetAttributes() override;
  // Sets the property to the chosen folder; nothing when the person cancels
  // or no host installed a folder dialog.
  void Edit() override;
  // "Select Directory".
  virtual std::string GetTitle();
};

// Shows the action property page the property names, through the host's
// ZBShowActionPropertiesMethod (ZoomEdit); typed text changes nothing.
class KAVLO_API TShowActionPropertiesEditor : public TDCDsgnPropertyEditor
{
public:
  using TDCDsgnPropertyEditor::TDCDsgnPropertyEditor;

  std::uint32_t GetAttributes() override;
  void SetValue(const std::string& value) override;
  void Edit() override;
  // The property's text.
  virtual std::string GetPage();
};

// A variable name, offered from the names the edited component may assign.
class KAVLO_API TVariablesListPropertyEditor : public TDCDsgnPropertyEditor
{
public:
  using TDCDsgnPropertyEditor::TDCDsgnPropertyEditor;

  std::uint32_t GetAttributes() override;
  // A name the component does not know becomes its first name ("" when it
  // has none).
  void SetValue(const std::string& value) override;
  std::vector<std::string> GetValues() override;
};

// The editor of an object-valued property: the object's own properties show
// beneath it, and its text (the designer's, of the property) cannot be typed.
class KAVLO_API TDCDsgnClassProperty : public TDCDsgnPropertyEditor
{
public:
  using TDCDsgnPropertyEditor::TDCDsgnPropertyEditor;

  // paSubProperties and paReadOnly.
  std::uint32_t GetAttributes() override;
};

// The editor of object and string-list properties: shows them with no text,
// so no class name stands in the inspector.
class KAVLO_API TMyClassProperty : public TDCDsgnClassProperty
{
public:
  using TDCDsgnClassProperty::TDCDsgnClassProperty;

  // Always "".
  std::string GetValue() override;
};

using TPropertyEditorFactory =
  std::function<std::unique_ptr<TDCDsgnPropertyEditor>(const IEditedPropertyPtr& property)>;

// The editors by class name: the ones above from the start, and those the
// action types register beside their property editor registrations. Safe
// from any thread; its lock is never held while a factory runs.
class KAVLO_API TPropertyEditorClasses
{
public:
  TPropertyEditorClasses() = delete;

  // A later registration of a name replaces the earlier one.
  static void Register(const std::string& editorClass, TPropertyEditorFactory factory);
  // The editor of that class for the property; nullptr for a class not
  // registered (names compare exactly).
  static std::unique_ptr<TDCDsgnPropertyEditor> Create(const std::string& editorClass,
                                                       const IEditedPropertyPtr& property);

  template <class TEditor>
  static void Register(const std::string& editorClass)
  {
    Register(editorClass, [](const IEditedPropertyPtr& property) { return std::make_unique<TEditor>(property); });
  }
};

} // namespace Kavlo
