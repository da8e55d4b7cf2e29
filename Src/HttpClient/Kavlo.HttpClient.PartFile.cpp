/*
 * Writes a file under a temporary name so that the target is replaced only once the content is
 * complete. A non-null stream means the write is still open: the destructor then closes it and
 * removes the temporary, while Commit resets it first and so may be called only once.
 */
#include "HttpClient/Kavlo.HttpClient.PartFile.h"

#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.Files.h"
#include "Platform/Kavlo.Platform.TemporaryFiles.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace Kavlo::Http {

namespace fs = std::filesystem;

TPartFile::TPartFile(fs::path target) : FTarget(std::move(target))
{
  const fs::path folder = FTarget.parent_path();
  std::error_code error;
  // The call also returns false for a folder that already exists, so the error code decides.
  if (!folder.empty() && !fs::create_directories(folder, error) && error)
    throw Exception("Cannot create folder \"" + folder.string() + "\": " + error.message());
  FPartName = Platform::CreateTemporaryFor(FTarget.string());
  FStream =
    std::make_shared<std::fstream>(FPartName, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
  if (!FStream->is_open()) {
    // Saved first, as removing the temporary may change errno.
    const int errorCode = errno;
    Platform::RemoveTemporary(FPartName.string());
    throw Exception("Cannot create file \"" + FTarget.string() + "\": " + std::strerror(errorCode));
  }
}

TPartFile::~TPartFile()
{
  if (FStream) {
    FStream->close();
    Platform::RemoveTemporary(FPartName.string());
  }
}

void TPartFile::Commit()
{
  FStream->close();
  // Closing flushes the buffer, so a full disk may show only here.
  const bool written = !FStream->fail();
  FStream.reset();
  if (!written) {
    Platform::RemoveTemporary(FPartName.string());
    throw Exception("Cannot write file \"" + FTarget.string() + "\"");
  }
  Platform::ReplaceWithTemporary(FPartName.string(), FTarget.string());
}

} // namespace Kavlo::Http
