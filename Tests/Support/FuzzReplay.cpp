// The main of a fuzz target outside the fuzzing build: runs the target once on
// every file below the folders (or on the files) it is given, on the first
// half of each, and on a few inputs of its own (the empty one and single
// bytes). A crash or a failed check ends the run as it would end fuzzing;
// each input's name goes to the error stream first, so the log names the
// input that failed.
//   Fuzz.<name> <file or folder>...
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// One input and what the log calls it.
struct TReplayInput
{
  std::string Name;
  std::string Bytes;
};

// Every file below the path, sorted so that runs repeat; an empty list when
// the path is neither a file nor a folder.
std::vector<fs::path> FilesOf(const fs::path& path)
{
  std::vector<fs::path> files;
  if (fs::is_regular_file(path))
    files.push_back(path);
  else if (fs::is_directory(path))
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path))
      if (entry.is_regular_file())
        files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::string ContentOf(const fs::path& file)
{
  std::ifstream stream(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// Passes the bytes in a buffer of their exact size, as the fuzzer does, so
// that AddressSanitizer sees a read past their end.
void Replay(const TReplayInput& input)
{
  std::fprintf(stderr, "replaying %s (%zu bytes)\n", input.Name.c_str(), input.Bytes.size());
  const std::size_t size = input.Bytes.size();
  const auto buffer = std::make_unique<std::uint8_t[]>(size);
  std::copy(input.Bytes.begin(), input.Bytes.end(), buffer.get());
  LLVMFuzzerTestOneInput(buffer.get(), size);
}

std::vector<TReplayInput> GeneratedInputs()
{
  return {{"<empty>", ""}, {"<byte 0>", std::string(1, '\0')}, {"<byte 10>", "\n"}, {"<byte 255>", "\xFF"}};
}

} // namespace

int main(int argc, char** argv)
{
  std::vector<TReplayInput> inputs = GeneratedInputs();
  std::size_t seeds = 0;
  for (int index = 1; index < argc; ++index) {
    const std::vector<fs::path> files = FilesOf(argv[index]);
    if (files.empty()) {
      std::fprintf(stderr, "%s: no seed files in %s\n", argv[0], argv[index]);
      return 2;
    }
    for (const fs::path& file : files) {
      std::string bytes = ContentOf(file);
      inputs.push_back({file.string() + " (first half)", bytes.substr(0, bytes.size() / 2)});
      inputs.push_back({file.string(), std::move(bytes)});
    }
    seeds += files.size();
  }
  for (const TReplayInput& input : inputs)
    Replay(input);
  std::fprintf(stderr, "replayed %zu seeds and %zu other inputs\n", seeds, inputs.size() - seeds);
  return 0;
}
