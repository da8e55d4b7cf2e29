// Action package files from any bytes, read as ".pkg" XML or, with the first
// byte odd, encrypted into a ".pkgx" file and read from there. Reading
// answers false or raises a Kavlo exception; a package that reads saves to
// XML that reads again and saves to the same bytes.
#include "Core/CustomActions/Kavlo.Core.CustomActions.PackageDef.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Types.h"
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Crypto.h"
#include "Fuzz/FuzzSupport.h"
#include "Platform/Kavlo.Platform.Files.h"
#include "Platform/Kavlo.Platform.Streams.h"
#include "Support/TempFolder.h"

#include <memory>
#include <string>

using namespace Kavlo;
using Kavlo::Testing::TTempFolder;

namespace {

std::unique_ptr<Platform::TMemoryStream> StreamOf(std::string_view bytes)
{
  auto stream = std::make_unique<Platform::TMemoryStream>();
  stream->WriteBuffer(bytes);
  stream->SetPosition(0);
  return stream;
}

// The package the bytes hold, or nullptr when they hold none.
std::shared_ptr<TZBUserActionPackageDef> Read(std::string_view bytes, bool encrypted)
{
  static const TTempFolder folder;
  auto package = std::make_shared<TZBUserActionPackageDef>();
  std::string error;
  if (!encrypted)
    return package->LoadFromStream(*StreamOf(bytes), "", error) ? package : nullptr;
  const auto plain = StreamOf(bytes);
  Platform::TMemoryStream cipher;
  TCryptoUtils::EncryptStream(*plain, cipher, TCryptoUtils::BuiltInKey(TBuiltInKey::bkActionPackage));
  const std::string fileName = folder.File("input.pkgx");
  Platform::WriteFileAtomically(fileName, cipher.Memory());
  return package->LoadFromFile(fileName, error) ? package : nullptr;
}

// The package's XML; versions stay as they are.
std::string Saved(IZBUserActionPackageDef& package)
{
  for (int index = 0; index < package.GetActionCount(); ++index)
    package.GetAction(index)->SetAutoIncVer(false);
  Platform::TMemoryStream stream;
  package.SaveToStream(stream, "");
  return stream.Memory();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static const bool registered = (TCustomActionTypes::RegisterTypes(), true);
  (void)registered;
  Kavlo::Fuzzing::TInput input(data, size);
  const bool encrypted = (input.TakeByte() & 1) != 0;

  std::shared_ptr<TZBUserActionPackageDef> package;
  try {
    package = Read(input.Rest(), encrypted);
  } catch (const Kavlo::Exception&) {
    return 0; // a definition that cannot be read
  }
  if (!package)
    return 0;
  const std::string saved = Saved(*package);
  std::shared_ptr<TZBUserActionPackageDef> again;
  try {
    again = Read(saved, false);
  } catch (const Kavlo::Exception& e) {
    Kavlo::Fuzzing::Check(false, std::string("a saved package does not read: ") + e.what(), saved);
  }
  Kavlo::Fuzzing::Check(again != nullptr, "a saved package does not read", saved);
  const std::string savedAgain = Saved(*again);
  Kavlo::Fuzzing::Check(savedAgain == saved, "a saved package reads back differently",
                        saved + "\n---- then ----\n" + savedAgain);
  return 0;
}
