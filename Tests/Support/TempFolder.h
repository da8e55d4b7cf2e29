#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace Kavlo::Testing {

// A new empty folder, removed with everything in it at the end of the test.
class TTempFolder
{
public:
  explicit TTempFolder(const std::filesystem::path& parent = std::filesystem::temp_directory_path())
  {
    std::string pattern = (parent / "kavlo-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
      throw std::runtime_error("cannot create a folder in " + parent.string());
    FPath = pattern;
  }
  ~TTempFolder()
  {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const std::string& Path() const { return FPath; }
  std::string File(const std::string& name) const { return FPath + "/" + name; }

  // Writes content to the file name in the folder and returns its path.
  std::string Write(const std::string& name, const std::string& content) const
  {
    std::ofstream(File(name), std::ios::binary) << content;
    return File(name);
  }
  static std::string Read(const std::string& fileName)
  {
    std::ifstream in(fileName, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  }

private:
  std::string FPath;
};

} // namespace Kavlo::Testing
