#pragma once

#include "Core/Options/Kavlo.Core.Options.Def.h"
#include "Platform/Kavlo.Platform.Api.h"

namespace Kavlo {

// The algorithm every option object encrypts its secret values with.
class KAVLO_API ICryptoOptions : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{0D4C101E-76A1-408B-BA25-9D48E3F7E54A}");

  // Never raise.
  virtual TCryptoAlgorithm GetDefaultCryptoAlgorithm() = 0;
  virtual void SetDefaultCryptoAlgorithm(TCryptoAlgorithm algorithm) = 0;
};

// Registers the encryption options with the options service.
KAVLO_API void RegisterOptionsCrypto();
// Makes the built-in encryption keys come from the machine option file,
// read again before their next use; start-up calls it first.
KAVLO_API void ReloadBuiltInKeys();
// The live encryption options; nullptr before RegisterOptionsCrypto.
// Raises as OptionsService.
KAVLO_API std::shared_ptr<ICryptoOptions> CryptoOptions();

} // namespace Kavlo
