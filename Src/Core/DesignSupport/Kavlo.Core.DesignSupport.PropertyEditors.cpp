/*
 * Supplies the inspector's built-in property editors and the table that makes them by class name.
 * An editor reads and writes through the IEditedProperty it holds; the base class passes text
 * straight through, and descendants change which attributes they offer, how text is accepted and
 * what Edit opens. The file and folder editors build a request, hand it to the host through
 * ShowFileDialog or ShowFolderDialog, and store the answer only when that call returns true.
 * Create gives the caller ownership of the new editor.
 */
#include "Core/DesignSupport/Kavlo.Core.DesignSupport.PropertyEditors.h"

#include "Core/Classes/Kavlo.Core.Classes.FactoryTable.h"
#include "Core/DesignSupport/Kavlo.Core.DesignSupport.ZoomEdit.h"
#include "Platform/Kavlo.Platform.FileNames.h"

namespace Kavlo {

namespace {

// Pairs a class name with a factory for TEditor, in the form the table's constructor takes;
// TEditor needs a constructor taking the edited property.
template <class TEditor>
std::pair<const std::string, TPropertyEditorFactory> EditorClass(const char* name)
{
  return {name, [](const IEditedPropertyPtr& property) { return std::make_unique<TEditor>(property); }};
}

// The built-in editors go in when the table is constructed on first use, so a Register call finds
// them already there and can replace one by name.
TFactoryTable<TPropertyEditorFactory>& EditorClasses()
{
  static TFactoryTable<TPropertyEditorFactory> table({
    EditorClass<TFileNameEdit>("TFileNameEdit"),
    EditorClass<TSaveAsEdit>("TSaveAsEdit"),
    EditorClass<TSelectDirectoryEditor>("TSelectDirectoryEditor"),
    EditorClass<TShowActionPropertiesEditor>("TShowActionPropertiesEditor"),
    EditorClass<TVariablesListPropertyEditor>("TVariablesListPropertyEditor"),
    EditorClass<TDCDsgnClassProperty>("TDCDsgnClassProperty"),
    EditorClass<TMyClassProperty>("TMyClassProperty"),
  });
  return table;
}

} // namespace

// The editor shares ownership of the property for its whole life; Property() dereferences it
// unchecked, so it must not be null.
TDCDsgnPropertyEditor::TDCDsgnPropertyEditor(IEditedPropertyPtr property) : FProperty(std::move(property)) {}

TDCDsgnPropertyEditor::~TDCDsgnPropertyEditor() = default;

std::uint32_t TDCDsgnPropertyEditor::GetAttributes()
{
  return 0;
}

std::string TDCDsgnPropertyEditor::GetValue()
{
  return FProperty->GetStrValue();
}

void TDCDsgnPropertyEditor::SetValue(const std::string& value)
{
  FProperty->SetStrValue(value);
}

void TDCDsgnPropertyEditor::Edit() {}

std::vector<std::string> TDCDsgnPropertyEditor::GetValues()
{
  return {};
}

std::uint32_t TFileNameEdit::GetAttributes()
{
  return paDialog;
}

void TFileNameEdit::Edit()
{
  TFileDialog dialog;
  dialog.Kind = DialogKind();
  dialog.DefaultExt = GetDefaultExtension();
  dialog.Filter = GetFilter();
  dialog.Title = GetTitle();
  dialog.FileName = GetValue();
  dialog.InitialDir = Platform::ExtractFilePath(dialog.FileName);
  // The answer goes straight to the property, so a descendant's SetValue override does not see a
  // chosen name.
  if (ShowFileDialog(dialog))
    Property().SetStrValue(dialog.FileName);
}

std::string TFileNameEdit::GetDefaultExtension()
{
  return "*.*";
}

std::string TFileNameEdit::GetFilter()
{
  return "All Files(*.*)";
}

std::string TFileNameEdit::GetTitle()
{
  return "Select File";
}

TFileDialogKind TFileNameEdit::DialogKind()
{
  return TFileDialogKind::fdOpen;
}

TFileDialogKind TSaveAsEdit::DialogKind()
{
  return TFileDialogKind::fdSave;
}

std::uint32_t TSelectDirectoryEditor::GetAttributes()
{
  return paDialog;
}

void TSelectDirectoryEditor::Edit()
{
  TFolderDialog dialog{GetTitle(), GetValue()};
  if (ShowFolderDialog(dialog))
    Property().SetStrValue(dialog.Folder);
}

std::string TSelectDirectoryEditor::GetTitle()
{
  return "Select Directory";
}

std::uint32_t TShowActionPropertiesEditor::GetAttributes()
{
  return paDialog;
}

void TShowActionPropertiesEditor::SetValue(const std::string&) {}

void TShowActionPropertiesEditor::Edit()
{
  ShowActionProperties(GetPage());
}

std::string TShowActionPropertiesEditor::GetPage()
{
  return Property().GetStrValue();
}

std::uint32_t TVariablesListPropertyEditor::GetAttributes()
{
  return paValueList;
}

// Without a component there are no names to check against, so the property is emptied. Otherwise,
// with names Count and Total, typing Sum stores Count.
void TVariablesListPropertyEditor::SetValue(const std::string& value)
{
  const IInterfacePtr component = Property().GetComponent();
  Property().SetStrValue(component ? VariableNameValue(*component, value) : std::string());
}

std::vector<std::string> TVariablesListPropertyEditor::GetValues()
{
  const IInterfacePtr component = Property().GetComponent();
  return component ? VariableNameValues(*component) : std::vector<std::string>();
}

std::uint32_t TDCDsgnClassProperty::GetAttributes()
{
  return paSubProperties | paReadOnly;
}

std::string TMyClassProperty::GetValue()
{
  return {};
}

void TPropertyEditorClasses::Register(const std::string& editorClass, TPropertyEditorFactory factory)
{
  EditorClasses().Register(editorClass, std::move(factory));
}

std::unique_ptr<TDCDsgnPropertyEditor> TPropertyEditorClasses::Create(const std::string& editorClass,
                                                                      const IEditedPropertyPtr& property)
{
  return EditorClasses().Make(editorClass, property);
}

} // namespace Kavlo
