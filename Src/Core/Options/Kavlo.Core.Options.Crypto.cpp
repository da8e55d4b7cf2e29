/*
 * Keeps the choice of encryption algorithm as a per-user option and lets the built-in keys come
 * from the machine option store. The options object holds no algorithm itself: loading, reading
 * and setting go through TZBOptionsObject to one process-wide value. RegisterOptionsCrypto must
 * run before CryptoOptions can find the object.
 */
#include "Core/Options/Kavlo.Core.Options.Crypto.h"

#include "Core/Options/Kavlo.Core.Options.Store.h"

namespace Kavlo {

namespace {

constexpr const char* EncryptionSection = "Quenvale\\Encryption";

class TCryptoOptionsObject : public TZBOptionsObjectOf<TCryptoOptionsObject>, public ICryptoOptions
{
public:
  TCryptoOptionsObject() { SetOptionType(TZBOptionType::ktUser); }

  static std::string GetName() { return "Encryption"; }
  static std::string GetCategory() { return "Quenvale"; }
  std::string GetOptionKey() override { return EncryptionSection; }

  void LoadOptions(const IZBOptionsReaderPtr& reader) override
  {
    TZBOptionsObject::LoadOptions(reader);
    const std::int32_t ordinal = reader->ReadInteger("DefaultCryptoAlgorithm", 0);
    // Only 1 selects AES256; 0, a missing value or another number gives Blowfish. The base setter
    // is called because the override below could mark the freshly loaded object as modified.
    TZBOptionsObject::SetDefaultCryptoAlgorithm(ordinal == 1 ? TCryptoAlgorithm::AES256 : TCryptoAlgorithm::Blowfish);
  }

  void SaveOptions(const IZBOptionsWriterPtr& writer) override
  {
    TZBOptionsObject::SaveOptions(writer);
    writer->WriteInteger("DefaultCryptoAlgorithm", static_cast<std::int32_t>(GetDefaultCryptoAlgorithm()));
  }

  TCryptoAlgorithm GetDefaultCryptoAlgorithm() override { return TZBOptionsObject::DefaultCryptoAlgorithm(); }
  void SetDefaultCryptoAlgorithm(TCryptoAlgorithm algorithm) override
  {
    // Compared before the store below, after which the two would be equal and the change would go
    // unmarked.
    if (algorithm != GetDefaultCryptoAlgorithm())
      SetModified(true);
    TZBOptionsObject::SetDefaultCryptoAlgorithm(algorithm);
  }
};

const char* BuiltInKeyOptionName(TBuiltInKey key)
{
  switch (key) {
  case TBuiltInKey::bkBlowfish:
    return "BlowfishKey";
  case TBuiltInKey::bkAES256:
    return "AES256Key";
  case TBuiltInKey::bkActionPackage:
    break;
  }
  return "ActionPackageKey";
}

} // namespace

// The built-in keys are a machine setting beside the algorithm choice.
void ReloadBuiltInKeys()
{
  TCryptoUtils::SetBuiltInKeySource([](TBuiltInKey key) {
    // Opens a new reader for each key request, so nothing is kept here between requests.
    const IZBOptionsReaderPtr machine = NewOptionsReader(TZBOptionType::ktMachine);
    machine->SetKey(EncryptionSection, false);
    return machine->ReadString(BuiltInKeyOptionName(key), "");
  });
}

void RegisterOptionsCrypto()
{
  OptionsService()->RegisterOptionClass<TCryptoOptionsObject>("LOGOPT");
}

std::shared_ptr<ICryptoOptions> CryptoOptions()
{
  return Supports<ICryptoOptions>(OptionsService()->GetOptions("Quenvale", "Encryption"));
}

} // namespace Kavlo
