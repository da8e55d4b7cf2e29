#pragma once

#include <filesystem>
#include <iosfwd>
#include <memory>

namespace Kavlo::Http {

// A file written beside its target under a temporary name and renamed over
// the target by Commit; dropped again when it is destroyed uncommitted.
class TPartFile
{
public:
  // Creates the target's folder when it does not exist.
  explicit TPartFile(std::filesystem::path target);
  ~TPartFile();
  TPartFile(const TPartFile&) = delete;
  TPartFile& operator=(const TPartFile&) = delete;

  const std::shared_ptr<std::fstream>& Stream() const { return FStream; }
  void Commit();

private:
  std::filesystem::path FTarget;
  std::filesystem::path FPartName;
  std::shared_ptr<std::fstream> FStream;
};

} // namespace Kavlo::Http
