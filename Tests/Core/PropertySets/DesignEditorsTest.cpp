/*
 * Exercises the helpers that ask a person for a file or folder, and the property editors built on
 * them. The dialogs are replaceable handlers, so a fixture installs its own, which store the
 * request and reply with a prepared answer. A test sets the answer, calls the helper or an
 * editor's Edit, then compares the stored request, the returned name and the property's value.
 * Editors are created by class name and work on a small in-memory property.
 */
#include "Core/DesignSupport/Kavlo.Core.DesignSupport.DesignUtils.h"
#include "Core/DesignSupport/Kavlo.Core.DesignSupport.PropertyEditors.h"
#include "Core/DesignSupport/Kavlo.Core.DesignSupport.ZoomEdit.h"
#include "PropertySetTestSupport.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Kavlo;
using PropertySetTest::TVariablesOwner;

namespace {

// Installs a file and a folder dialog that record what they were shown and
// confirm with the answer set (or cancel without one); removes them after.
class DesignPickersTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The request is copied before the answer is written into the dialog, so Shown holds what the
    // caller asked for, not what was chosen. It is overwritten by the next dialog, so a test must
    // look at it between calls.
    FileDialogMethod().Set([this](TFileDialog& dialog) {
      Shown = dialog;
      if (!FileAnswer)
        return false;
      dialog.FileName = FileAnswer->FileName;
      dialog.Files = FileAnswer->Files;
      dialog.FilterIndex = FileAnswer->FilterIndex;
      return true;
    });
    FolderDialogMethod().Set([this](TFolderDialog& dialog) {
      ShownFolder = dialog;
      if (!FolderAnswer)
        return false;
      dialog.Folder = *FolderAnswer;
      return true;
    });
  }
  void TearDown() override
  {
    // The handlers capture this fixture and must be gone before it is destroyed. The tests that
    // run without a host also depend on none being left installed.
    FileDialogMethod().Set(nullptr);
    FolderDialogMethod().Set(nullptr);
  }

  // Confirms the file dialog with that name and filter entry.
  void Choose(const std::string& fileName, int filterIndex = 1)
  {
    // Starting from a fresh dialog drops the Files of an earlier answer.
    FileAnswer = TFileDialog();
    FileAnswer->FileName = fileName;
    FileAnswer->FilterIndex = filterIndex;
  }

  // Empty means the person cancels, which is also the state at the start of a test.
  std::optional<TFileDialog> FileAnswer;
  std::optional<std::string> FolderAnswer;
  TFileDialog Shown;
  TFolderDialog ShownFolder;
};

// The property of one component, as a designer's inspector gives it.
class TEditedProperty : public TWeakReferencedObject, public IEditedProperty
{
public:
  IInterfacePtr Component;
  std::string Value;
  IInterfacePtr GetComponent() override { return Component; }
  std::string GetStrValue() override { return Value; }
  void SetStrValue(const std::string& value) override { Value = value; }
};

// Three entries, counted from 1 by FilterIndex: HTML, XML, text. The first one lists two masks, of
// which *.html supplies the default extension.
const std::string LogFilter = "HTMLFile (*.html;*.htm)|*.html;*.htm|XML Files (*.xml)|*.xml|Text Files(*.txt)|*.txt";

TEST(DesignPickersWithoutAHostTest, NothingIsChosenAndNothingChanges)
{
  // This is a plain test without the fixture, so no dialog handler is installed and the calls must
  // report false and leave the output alone.
  std::string chosen = "unchanged";
  EXPECT_FALSE(TUIFunctions::BrowseForFile(nullptr, "/tmp/a.txt", chosen, LogFilter, "Pick", ""));
  EXPECT_FALSE(TUIFunctions::BrowseForDirectory(nullptr, "/tmp", chosen, "Pick"));
  EXPECT_EQ(chosen, "unchanged");

  const auto property = std::make_shared<TEditedProperty>();
  property->Value = "/tmp/a.txt";
  for (const char* editorClass : {"TFileNameEdit", "TSaveAsEdit", "TSelectDirectoryEditor"}) {
    const auto editor = TPropertyEditorClasses::Create(editorClass, property);
    ASSERT_NE(editor, nullptr) << editorClass;
    editor->Edit();
    EXPECT_EQ(property->Value, "/tmp/a.txt") << editorClass;
  }
}

TEST_F(DesignPickersTest, TheFileDialogOpensWhereTheCurrentNamePoints)
{
  Testing::TTempFolder folder;
  const auto expander = std::make_shared<TVariablesOwner>();
  // The reference expands to a folder, so the whole path becomes InitialDir and no file name is
  // left over. The next call names a file below it, and that path is split after its last slash:
  // the folder part keeps the slash and run.xml becomes FileName.
  expander->Here = folder.Path();
  std::string chosen;

  TUIFunctions::BrowseForFile(expander, "%HERE%", chosen, LogFilter, "Pick a log", "");
  EXPECT_EQ(Shown.InitialDir, folder.Path()) << "a folder opens as itself";
  EXPECT_EQ(Shown.FileName, "");
  EXPECT_EQ(Shown.DefaultExt, ".html") << "the first mask of the first entry";
  EXPECT_EQ(Shown.Title, "Pick a log");
  EXPECT_EQ(Shown.Filter, LogFilter);

  TUIFunctions::BrowseForFile(expander, "%HERE%/logs/run.xml", chosen, LogFilter, "", ".xml", ofAllowMultiSelect, 1, 7);
  EXPECT_EQ(Shown.InitialDir, folder.Path() + "/logs/");
  EXPECT_EQ(Shown.FileName, "run.xml");
  EXPECT_EQ(Shown.DefaultExt, ".xml") << "a given extension stays";
  EXPECT_EQ(Shown.Options, ofAllowMultiSelect);
  EXPECT_EQ(Shown.OptionsEx, 1u);
  EXPECT_EQ(Shown.HelpContext, 7);

  TUIFunctions::BrowseForFile(nullptr, "%HERE%/a", chosen, "All files|*.*", "", "");
  EXPECT_EQ(Shown.InitialDir, "%HERE%/") << "without an expander the name stays as written";
  EXPECT_EQ(Shown.DefaultExt, "") << "an open mask gives no extension";
}

TEST_F(DesignPickersTest, AChosenNameWithoutAnExtensionTakesTheSelectedEntrys)
{
  struct TCase
  {
    std::string Filter;
    std::string Name;
    int FilterIndex;
    std::string Expected;
  };
  // A name that ends in a dot counts as having no extension, so "report." with entry 3 becomes
  // report.txt and not report..txt. An extension already there stays even if the selected entry
  // does not list it. Entry 4 lies past the three entries, and *.* or an empty filter offers
  // nothing to add, so those names come back unchanged.
  const TCase cases[] = {
    {LogFilter, "/out/report", 2, "/out/report.xml"},
    {LogFilter, "/out/report.", 3, "/out/report.txt"},
    {LogFilter, "/out/report", 1, "/out/report.html"},
    {LogFilter, "/out/report.log", 2, "/out/report.log"},
    {LogFilter, "/out/report", 4, "/out/report"},
    {"All files|*.*", "/out/report", 1, "/out/report"},
    {"", "/out/report", 1, "/out/report"},
  };
  for (const TCase& test : cases) {
    Choose(test.Name, test.FilterIndex);
    std::string chosen;
    EXPECT_TRUE(TUIFunctions::BrowseForFile(nullptr, "", chosen, test.Filter, "", ""));
    EXPECT_EQ(chosen, test.Expected) << test.Name << " with entry " << test.FilterIndex << " of " << test.Filter;
  }

  Choose("");
  // With several files the names come from Files while FileName is empty. The result ends with a
  // line break after the last name too, and /b gets no extension although the filter could supply
  // one.
  FileAnswer->Files = {"/a.txt", "/b"};
  std::string chosen;
  EXPECT_TRUE(TUIFunctions::BrowseForFile(nullptr, "", chosen, LogFilter, "", "", ofAllowMultiSelect));
  EXPECT_EQ(chosen, "/a.txt\r\n/b\r\n") << "several files come back one a line, as chosen";

  FileAnswer.reset();
  chosen = "kept";
  EXPECT_FALSE(TUIFunctions::BrowseForFile(nullptr, "", chosen, LogFilter, "", ""));
  EXPECT_EQ(chosen, "kept") << "a cancelled dialog changes nothing";
}

TEST_F(DesignPickersTest, TheFolderDialogStartsAtTheExpandedFolder)
{
  const auto expander = std::make_shared<TVariablesOwner>();
  expander->Here = "/srv/builds";
  FolderAnswer = "/srv/other";
  std::string chosen;
  EXPECT_TRUE(TUIFunctions::BrowseForDirectory(expander, "%HERE%/out", chosen, "Where"));
  // %HERE%/out is expanded before the dialog opens. The stored request shows this start folder and
  // not the answer.
  EXPECT_EQ(ShownFolder.Folder, "/srv/builds/out");
  EXPECT_EQ(ShownFolder.Title, "Where");
  EXPECT_EQ(chosen, "/srv/other");
}

TEST_F(DesignPickersTest, FileAndFolderEditorsSetWhatThePersonChose)
{
  const auto property = std::make_shared<TEditedProperty>();
  property->Value = "/work/in/project.qvp5";
  const auto open = TPropertyEditorClasses::Create("TFileNameEdit", property);
  EXPECT_EQ(open->GetAttributes(), paDialog);
  // FileAnswer has not been set yet, so this first Edit is a cancelled one that still records the
  // request.
  open->Edit();
  EXPECT_EQ(property->Value, "/work/in/project.qvp5") << "cancelled";
  EXPECT_EQ(Shown.Kind, TFileDialogKind::fdOpen);
  EXPECT_EQ(Shown.InitialDir, "/work/in/");
  // The editor hands over the full path as FileName besides the folder, whereas BrowseForFile
  // passes the last part alone.
  EXPECT_EQ(Shown.FileName, "/work/in/project.qvp5");
  EXPECT_EQ(Shown.DefaultExt, "*.*");
  EXPECT_EQ(Shown.Filter, "All Files(*.*)");
  EXPECT_EQ(Shown.Title, "Select File");

  Choose("/work/out/copy");
  TPropertyEditorClasses::Create("TSaveAsEdit", property)->Edit();
  EXPECT_EQ(Shown.Kind, TFileDialogKind::fdSave);
  // BrowseForFile would complete such a name from its filter. The editor passes *.* as its default
  // extension, and nothing is appended.
  EXPECT_EQ(property->Value, "/work/out/copy") << "the editor takes the name as chosen";

  FolderAnswer = "/work/elsewhere";
  const auto folder = TPropertyEditorClasses::Create("TSelectDirectoryEditor", property);
  EXPECT_EQ(folder->GetAttributes(), paDialog);
  folder->Edit();
  EXPECT_EQ(ShownFolder.Title, "Select Directory");
  // The folder editor starts from the property's current value, which the save editor has just
  // changed.
  EXPECT_EQ(ShownFolder.Folder, "/work/out/copy");
  EXPECT_EQ(property->Value, "/work/elsewhere");
}

TEST(DesignEditorsTest, PageAndVariableEditorsAndUnknownClasses)
{
  const auto property = std::make_shared<TEditedProperty>();
  property->Value = "Copy Files";
  const auto page = TPropertyEditorClasses::Create("TShowActionPropertiesEditor", property);
  std::string shown;
  // The handler refers to the local string, so it is removed again right after Edit.
  SetZBShowActionPropertiesMethod([&](const std::string& name) { shown = name; });
  page->Edit();
  SetZBShowActionPropertiesMethod(nullptr);
  EXPECT_EQ(shown, "Copy Files");
  page->SetValue("typed");
  EXPECT_EQ(page->GetValue(), "Copy Files") << "typed text changes nothing";

  const auto owner = std::make_shared<TVariablesOwner>();
  // The variables editor gets its choices from the property's component, so the owner's list
  // decides which values it accepts.
  owner->Names = {"Alpha", "Beta"};
  property->Component = owner;
  const auto variables = TPropertyEditorClasses::Create("TVariablesListPropertyEditor", property);
  EXPECT_EQ(variables->GetAttributes(), paValueList);
  EXPECT_EQ(variables->GetValues(), owner->Names);
  variables->SetValue("Gamma");
  EXPECT_EQ(property->Value, "Alpha") << "an unknown name becomes the first";
  // Beta was a valid name a moment ago. With the component gone there is no first name to fall
  // back on either, so the value becomes empty.
  property->Component = nullptr;
  variables->SetValue("Beta");
  EXPECT_EQ(property->Value, "") << "without a component there are no names";

  EXPECT_EQ(TPropertyEditorClasses::Create("TNoSuchEditor", property), nullptr);
  EXPECT_EQ(TPropertyEditorClasses::Create("tfilenameedit", property), nullptr) << "class names compare exactly";
}

} // namespace
