// The logging options read from a machine option file, saved and read
// again: every value must come back unchanged (the style-sheet parameter
// list included), and saving them again must give the same file.
#include "Core/Options/Kavlo.Core.Options.Store.h"
#include "Core/Options/LogOptionsText.h"
#include "Fuzz/FuzzSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

using namespace Kavlo;

namespace {

// Option files in a folder of this process's own.
const std::string& MachineFile()
{
  // The initializer runs on the first call only. It sets the variables before asking
  // OptionsFileName, so whatever that derives from them lies in this folder.
  static const std::string file = [] {
    const std::string folder =
      std::filesystem::temp_directory_path().string() + "/kavlo-fuzz-logoptions-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder + "/locks");
    ::setenv("XDG_CONFIG_HOME", (folder + "/user").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (folder + "/machine").c_str(), 1);
    ::setenv("QUENVALE_LOCK_DIR", (folder + "/locks").c_str(), 1);
    const std::string name = OptionsFileName(TZBOptionType::ktMachine);
    // An output file stream does not create missing folders, so the parent has to exist before the
    // first input is written.
    std::filesystem::create_directories(std::filesystem::path(name).parent_path());
    return name;
  }();
  return file;
}

// Binary mode keeps the line ends as they are, which the byte comparison of two saves relies on. A
// missing or empty file gives an empty string.
std::string ReadFile(const std::string& name)
{
  std::ostringstream text;
  text << std::ifstream(name, std::ios::binary).rdbuf();
  return text.str();
}

std::shared_ptr<TZBLogOptions> Load()
{
  // The file has been rewritten since the store last used it, so the store must forget its option
  // files before a new reader is made.
  ResetOptionFiles();
  const auto options = std::make_shared<TZBLogOptions>();
  const IZBOptionsReaderPtr reader = NewOptionsReader(TZBOptionType::ktMachine);
  reader->SetKey(options->GetOptionKey(), false);
  options->LoadOptions(reader);
  return options;
}

std::string Save(TZBLogOptions& options)
{
  {
    // The inner block commits and lets go of the writer before the file is read back.
    const IZBOptionsWriterPtr writer = NewOptionsWriter(TZBOptionType::ktMachine);
    writer->SetKey(options.GetOptionKey(), true);
    options.SaveOptions(writer);
    writer->Commit();
  }
  return ReadFile(MachineFile());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  using Kavlo::Fuzzing::Check;
  // The input follows a fixed section header, so its first line already belongs to the logging
  // options: "A=1" becomes the header line and then "A=1". The temporary stream closes at the end
  // of the statement, so the file is complete before Load opens it.
  std::ofstream(MachineFile(), std::ios::binary | std::ios::trunc) << "[Quenvale\\Logging]\r\n"
                                                                   << Kavlo::Fuzzing::TextOf(data, size);
  std::shared_ptr<TZBLogOptions> options;
  try {
    // Only this first load may be refused. The later Save and Load calls are outside the try, so
    // options that loaded once but then fail to save or reload end the run with an uncaught
    // exception.
    options = Load();
  } catch (const Kavlo::Exception&) {
    return 0;
  }
  const std::string values = LogOptionsText(*options);
  const std::string written = Save(*options);
  const std::shared_ptr<TZBLogOptions> reread = Load();
  Check(LogOptionsText(*reread) == values, "logging options saved read back other values",
        values + "---- saved as ----\n" + written + "\n---- read back ----\n" + LogOptionsText(*reread));
  // This save overwrites the file, which is fine because written already holds the bytes of the
  // first one.
  Check(Save(*reread) == written, "logging options saved twice differ", written);
  return 0;
}
