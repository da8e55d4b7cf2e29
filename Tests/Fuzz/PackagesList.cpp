// Package lists read from any option files: loading never fails, and once a
// list has been saved, saving and loading again changes nothing.
#include "Core/Options/Kavlo.Core.Options.Store.h"
#include "Core/Packages/Kavlo.Core.Packages.List.h"
#include "Fuzz/FuzzSupport.h"
#include "Support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace Kavlo;
using Kavlo::Testing::TTempFolder;

namespace {

void WriteFile(const std::string& fileName, std::string_view content)
{
  std::filesystem::create_directories(std::filesystem::path(fileName).parent_path());
  std::ofstream(fileName, std::ios::binary | std::ios::trunc) << content;
}

// Everything a list holds, as one text.
std::string Content(TZBPackagesList& list)
{
  std::string content;
  for (int i = 0; i < list.GetPackageCount(); ++i)
    content += list.GetPackageFileName(i) + "=" + list.GetPackageDescription(i) +
      (list.GetPackageEnabled(i) ? "\n" : " (disabled)\n");
  return content;
}

// Loads, saves and forgets the option files; the list's content.
std::string LoadAndSave()
{
  const std::shared_ptr<TZBPackagesList> list = GetPackagesList();
  list->Load();
  list->Save();
  ResetOptionFiles();
  return Content(*list);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static const TTempFolder folder;
  static const bool configured = [] {
    ::setenv("XDG_CONFIG_HOME", folder.File("user").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", folder.File("machine").c_str(), 1);
    ::setenv("QUENVALE_LOCK_DIR", folder.File("locks").c_str(), 1);
    std::filesystem::create_directories(folder.File("locks"));
    return true;
  }();
  (void)configured;

  // The machine file, then after the first NUL the user file.
  const std::string_view text = Kavlo::Fuzzing::TextOf(data, size);
  const std::size_t split = std::min(text.find('\0'), text.size());
  WriteFile(OptionsFileName(TZBOptionType::ktMachine), text.substr(0, split));
  WriteFile(OptionsFileName(TZBOptionType::ktUser), split < text.size() ? text.substr(split + 1) : "");
  ResetOptionFiles();

  try {
    LoadAndSave();
  } catch (const Kavlo::Exception&) {
    // An option file the store cannot read.
    ResetOptionFiles();
    return 0;
  }
  const std::string saved = LoadAndSave();
  const std::string again = LoadAndSave();
  Kavlo::Fuzzing::Check(again == saved, "saved package lists read back differently",
                        saved + "\n---- then ----\n" + again);
  return 0;
}
