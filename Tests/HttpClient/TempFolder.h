#pragma once

#include "Platform/Kavlo.Platform.Guid.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// A folder of its own for one test, removed with everything in it afterwards.
class TTempFolder
{
public:
  TTempFolder()
    : FPath(std::filesystem::temp_directory_path() /
            ("kavlo-http-" + Kavlo::Platform::TGUID::NewGuid().ToString()))
  {
    std::filesystem::create_directories(FPath);
  }
  ~TTempFolder()
  {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const std::filesystem::path& Path() const { return FPath; }
  std::string operator/(const std::string& name) const { return (FPath / name).string(); }

  static std::string Read(const std::filesystem::path& file)
  {
    std::ifstream stream(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
  }
  static void Write(const std::filesystem::path& file, const std::string& bytes)
  {
    std::ofstream(file, std::ios::binary) << bytes;
  }

private:
  std::filesystem::path FPath;
};
