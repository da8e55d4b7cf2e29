/*
 * Checks the password encryption of texts, byte vectors, streams and files. Texts use the engine's
 * AES256 form, while the other three share a sealed form with header and tag, and also decrypt a
 * plain ECB form that other hosts write. SealedForms puts those three behind one pair of
 * functions, so that the same tables of good and damaged input run through each of them. Fixed
 * ciphertexts and a direct libcrypto encryption tie the formats to something other than the code
 * under test, and the failure cases check both the message and that no output appears.
 */
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.CNGCrypt.h"
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Crypto.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.Files.h"
#include "Platform/Kavlo.Platform.Streams.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <filesystem>
#include <functional>
#include <memory>

using namespace Kavlo;

namespace {

using TByteVector = std::vector<std::uint8_t>;

// Goes through the iterators, so zero bytes and bytes above 127 are carried over and the length is
// kept.
TByteVector ByteVector(std::string_view text)
{
  return {text.begin(), text.end()};
}

std::string TextOf(const TByteVector& bytes)
{
  return {bytes.begin(), bytes.end()};
}

// The three sealed forms behind one signature: bytes in, bytes out.
struct TSealedForm
{
  const char* Name;
  std::function<std::string(const std::string& input, const std::string& password)> Encrypt;
  std::function<std::string(const std::string& input, const std::string& password)> Decrypt;
};

// Each helper below takes the direction and returns the function for it. The folder path is copied
// into the file functions, so they outlive this call, but the directory itself must exist for as
// long as they are used.
std::vector<TSealedForm> SealedForms(const std::string& folder)
{
  const auto viaBytes = [](bool encrypt) {
    return [encrypt](const std::string& input, const std::string& password) {
      TByteVector output;
      const TByteVector bytes = ByteVector(input);
      encrypt ? TCNGCrypt::Encrypt(bytes, output, password) : TCNGCrypt::Decrypt(bytes, output, password);
      return TextOf(output);
    };
  };
  // The input stream stands at its end: the whole of it counts all the same.
  const auto viaStreams = [](bool encrypt) {
    return [encrypt](const std::string& input, const std::string& password) {
      Platform::TMemoryStream source;
      source.WriteBuffer(input);
      Platform::TMemoryStream destination;
      encrypt ? TCNGCrypt::Encrypt(source, destination, password) : TCNGCrypt::Decrypt(source, destination, password);
      return destination.Memory();
    };
  };
  const auto viaFiles = [folder](bool encrypt) {
    return [encrypt, folder](const std::string& input, const std::string& password) {
      // Every call uses the same two file names, so the calls must run one after another.
      const std::string in = folder + "/in.bin";
      const std::string out = folder + "/out.bin";
      Platform::WriteFileAtomically(in, input);
      // Removes the output of an earlier call. Without this, the checks that a failed decryption
      // leaves no out.bin would find an old file.
      std::filesystem::remove(out);
      encrypt ? TCNGCrypt::EncryptFile(in, out, password) : TCNGCrypt::DecryptFile(in, out, password);
      return Platform::ReadFileBytes(out);
    };
  };
  return {{"bytes", viaBytes(true), viaBytes(false)},
          {"streams", viaStreams(true), viaStreams(false)},
          {"files", viaFiles(true), viaFiles(false)}};
}

// Magic, version, rounds, salt and nonce, 37 bytes in all: the rounds are at offsets 5 to 8, the
// salt at 9 to 24, the nonce at 25 to 36, and the data begins at 37. The offsets in the failure
// cases below rely on this layout.
constexpr std::size_t SealHeaderSize = 4 + 1 + 4 + 16 + 12;
constexpr std::size_t SealTagSize = 16;

// The plain form as another host writes it, straight from libcrypto: the
// data alone, AES-256 in ECB mode with PKCS#7 padding under the SHA-256
// digest of the password's UTF-8 bytes.
std::string PlainFormOf(const std::string& plain, const std::string& password)
{
  unsigned char key[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(password.data()), password.size(), key);
  // The deleter frees the context on every way out of the function.
  const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                                &EVP_CIPHER_CTX_free);
  // PKCS#7 adds 1 to 16 bytes, so 16 spare bytes are enough for any input; the string is cut to
  // the real length below.
  std::string encrypted(plain.size() + 16, '\0');
  auto* out = reinterpret_cast<unsigned char*>(encrypted.data());
  int written = 0;
  int finalWritten = 0;
  EXPECT_EQ(EVP_EncryptInit_ex(context.get(), EVP_aes_256_ecb(), nullptr, key, nullptr), 1);
  EXPECT_EQ(EVP_EncryptUpdate(context.get(), out, &written, reinterpret_cast<const unsigned char*>(plain.data()),
                              static_cast<int>(plain.size())),
            1);
  // Writes the last padded block behind what the update produced. For 15 bytes of input the update
  // gives 0 and this call 16; for 16 bytes it is 16 and 16.
  EXPECT_EQ(EVP_EncryptFinal_ex(context.get(), out + written, &finalWritten), 1);
  encrypted.resize(static_cast<std::size_t>(written + finalWritten));
  return encrypted;
}

} // namespace

// Texts are the engine's own stored AES256 form, both ways.
TEST(CNGCrypt, TextsAreTheEnginesStoredForm)
{
  EXPECT_EQ(TCNGCrypt::Encrypt("abc", "secret"), "nqHbeQ35RdxBw4aYAoKBZV==");
  // The literal is split after \x9F because the following "e" is a hex digit and would otherwise
  // be read as part of the escape.
  const std::string unicode = "Gr\xC3\xBC\xC3\x9F"
                              "e, \xE4\xB8\x96\xE7\x95\x8C";
  EXPECT_EQ(TCNGCrypt::Encrypt(unicode, "k"),
            TCryptoUtils::EncryptStringWithKey(TCryptoAlgorithm::AES256, unicode, "k"));
  // One side encrypts and the other decrypts, in both directions, so the two classes cannot drift
  // apart together with their own counterpart.
  EXPECT_EQ(TCNGCrypt::Decrypt(TCryptoUtils::EncryptStringWithKey(TCryptoAlgorithm::AES256, unicode, "k"), "k"),
            unicode);
  EXPECT_EQ(TCryptoUtils::DecryptStringWithKey(TCryptoAlgorithm::AES256, TCNGCrypt::Encrypt(unicode, "k"), "k"),
            unicode);
}

// A wrong password or a damaged text is an error that says so, never text.
TEST(CNGCrypt, TextsThatDoNotDecryptSaySo)
{
  const std::string stored = TCNGCrypt::Encrypt("secret value", "right");
  // The cut text is still valid Base64: 20 characters give 15 bytes, one less than an AES block,
  // so it is the decryption that must refuse it. The third text already fails in the Base64
  // decoding, with a message of its own.
  const struct
  {
    std::string Text;
    std::string Password;
    std::string Error;
  } cases[] = {
    {stored, "wrong", "The value cannot be decrypted: it was not encrypted with this key or it is damaged"},
    {stored.substr(0, 20), "right",
     "The value cannot be decrypted: it was not encrypted with this key or it is damaged"},
    {"not base64!", "right", "Base64"},
  };
  for (const auto& c : cases) {
    try {
      const std::string plain = TCNGCrypt::Decrypt(c.Text, c.Password);
      ADD_FAILURE() << c.Text << " decrypted to " << plain;
    } catch (const ECryptoError& e) {
      // Looks for a part of the message, so the wording around it may change.
      EXPECT_NE(e.Message().find(c.Error), std::string::npos) << c.Text << ": " << e.Message();
    }
  }
}

// The text form carries no check of its own: damage to its last block
// breaks the padding and raises, while damage to an earlier block gives
// other text, as the header says.
TEST(CNGCrypt, DamageToATextsLastBlockRaises)
{
  const std::string plain = "a text of several blocks, to damage in each";
  const std::string stored = TCNGCrypt::Encrypt(plain, "right");
  // 43 characters are 96 bytes of UTF-16 with the padding: 128 Base64
  // characters, of which those from the 107th on stand for the last block.
  ASSERT_EQ(stored.size(), 128u);
  // Index 106 holds bits 636 to 641 and so still shares four bits with byte 79, the end of the
  // block before. Index 107 is the first character that belongs to the last block, bytes 80 to 95,
  // alone.
  for (std::size_t at = 107; at < stored.size(); ++at) {
    std::string damaged = stored;
    // 'A' and 'B' are both Base64 characters, so the text still decodes and the error has to come
    // from the decryption. As 96 bytes need no '=', each position carries data.
    damaged[at] = damaged[at] == 'A' ? 'B' : 'A';
    EXPECT_THROW(TCNGCrypt::Decrypt(damaged, "right"), ECryptoError) << "damage at " << at;
  }
  // ECB decrypts each block by itself, so this spoils the first block and leaves the padding at
  // the end intact. That is why no error can be demanded here, just a different text.
  std::string early = stored;
  early[0] = early[0] == 'A' ? 'B' : 'A';
  try {
    EXPECT_NE(TCNGCrypt::Decrypt(early, "right"), plain);
  } catch (const ECryptoError&) {
    // other text that does not even form UTF-16
  }
}

// Every form gives back what it sealed; the sizes stand for the empty
// input, one short of a block and many blocks.
TEST(CNGCrypt, SealedFormsRoundTrip)
{
  Testing::TTempFolder folder;
  std::string binary(70000, '\0');
  // 131 is odd, so the product modulo 256 runs through all byte values, zero included, before it
  // repeats.
  for (std::size_t i = 0; i < binary.size(); ++i)
    binary[i] = static_cast<char>((i * 131) & 255);
  const std::string plains[] = {std::string(), std::string(15, 'y'), binary};
  // The index moves on with the form, so each form meets one input: bytes the empty one, streams
  // 15 bytes and files 70000.
  std::size_t next = 0;
  for (const TSealedForm& form : SealedForms(folder.Path())) {
    const std::string& plain = plains[next++ % std::size(plains)];
    const std::string sealed = form.Encrypt(plain, "pass word");
    // GCM does not pad, so the sealed size follows exactly: 15 bytes give 37 + 15 + 16 = 68.
    EXPECT_EQ(sealed.size(), SealHeaderSize + plain.size() + SealTagSize) << form.Name;
    // The length is given because the literal holds a zero byte, at which a plain C string would
    // end. The rounds are stored with the high byte first: 00 09 27 C0 is 600000.
    EXPECT_EQ(sealed.substr(0, 9), std::string("KVAE\x01\x00\x09\x27\xC0", 9)) << form.Name; // 600000 rounds
    EXPECT_EQ(form.Decrypt(sealed, "pass word"), plain) << form.Name << " " << plain.size();
  }
}

// Sealed by another implementation of the form (PBKDF2-HMAC-SHA-256 with 3
// rounds, which the header says, and AES-256-GCM): "the data of a host"
// under "fuzz". Its few rounds keep the cases below quick.
const std::string OtherSealed = [] {
  const std::string hex = "4b5641450100000003000102030405060708090a0b0c0d0e0f6465666768696a6b6c6d6e6fd11547f87810d9"
                          "73fbc9d1b8f2804a25d7ef81881217b0ed4e3de92091c9503d55a0";
  std::string bytes;
  // Two hex digits make one byte: "4b" becomes 75, the 'K' that opens the magic. The result has 37
  // + 18 + 16 = 71 bytes.
  for (std::size_t i = 0; i < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}();

TEST(CNGCrypt, TheSealedFormIsStandard)
{
  Testing::TTempFolder folder;
  // A round trip alone would also pass if both directions changed alike; this fixed input fails as
  // soon as the reading side departs from the format.
  for (const TSealedForm& form : SealedForms(folder.Path()))
    EXPECT_EQ(form.Decrypt(OtherSealed, "fuzz"), "the data of a host") << form.Name;
}

// Each sealing has a salt and nonce of its own: equal inputs never show.
TEST(CNGCrypt, EqualInputsSealDifferently)
{
  TByteVector first;
  TByteVector second;
  TCNGCrypt::Encrypt(ByteVector("same"), first, "p");
  TCNGCrypt::Encrypt(ByteVector("same"), second, "p");
  EXPECT_NE(first, second);
}

// Whatever is wrong, decryption raises naming it and writes nothing.
TEST(CNGCrypt, SealedFormsThatDoNotDecryptSaySo)
{
  Testing::TTempFolder folder;
  const std::string& sealed = OtherSealed;
  // Flips the lowest bit of one byte, so the copy differs from the original at exactly that
  // offset.
  const auto changed = [&sealed](std::size_t at) {
    std::string copy = sealed;
    copy[at] = static_cast<char>(copy[at] ^ 1);
    return copy;
  };
  // Replaces just the four bytes of the rounds and keeps everything before and after them.
  const std::string roundsZero = sealed.substr(0, 5) + std::string(4, '\0') + sealed.substr(9);
  // 7F FF FF FF is 2147483647 rounds. The count has to be refused before the key is derived, or
  // this case would run for a very long time.
  const std::string tooManyRounds = sealed.substr(0, 5) + std::string("\x7F\xFF\xFF\xFF", 4) + sealed.substr(9);
  // Offset 8 turns 3 rounds into 2, 10 lies in the salt, 30 in the nonce and 39 in the data. Each
  // of these ends in the same message as a wrong password, since a failed tag cannot tell them
  // apart. The 60 letters have no magic, and 60 is no multiple of 16, so they cannot be the plain
  // form either.
  const struct
  {
    const char* What;
    std::string Input;
    std::string Password;
    std::string Error;
  } cases[] = {
    {"wrong password", sealed, "wrong", "the password is wrong or it is damaged"},
    {"changed rounds", changed(8), "fuzz", "the password is wrong or it is damaged"},
    {"changed salt", changed(10), "fuzz", "the password is wrong or it is damaged"},
    {"changed nonce", changed(30), "fuzz", "the password is wrong or it is damaged"},
    {"changed data", changed(SealHeaderSize + 2), "fuzz", "the password is wrong or it is damaged"},
    {"changed tag", changed(sealed.size() - 1), "fuzz", "the password is wrong or it is damaged"},
    {"cut short", sealed.substr(0, sealed.size() - 1), "fuzz", "the password is wrong or it is damaged"},
    {"cut to the header", sealed.substr(0, SealHeaderSize), "fuzz", "not encrypted under a password, or it is cut"},
    {"empty", "", "fuzz", "not encrypted under a password, or it is cut short"},
    {"plain text", std::string(60, 'a'), "fuzz", "not encrypted under a password, or it is cut short"},
    {"unknown version", sealed.substr(0, 4) + '\x07' + sealed.substr(5), "fuzz", "form (version 7) is not known"},
    {"no rounds", roundsZero, "fuzz", "it is damaged"},
    {"rounds beyond reason", tooManyRounds, "fuzz", "it is damaged"},
  };
  for (const TSealedForm& form : SealedForms(folder.Path()))
    for (const auto& c : cases) {
      // The failures recorded in here do not end the test, so one bad case does not hide the
      // others.
      try {
        const std::string plain = form.Decrypt(c.Input, c.Password);
        ADD_FAILURE() << form.Name << ", " << c.What << ": decrypted to " << plain;
      } catch (const ECryptoError& e) {
        EXPECT_NE(e.Message().find(c.Error), std::string::npos) << form.Name << ", " << c.What << ": " << e.Message();
        // Name is a C string; comparing it directly would compare pointers. Just the file form can
        // name its input in the message.
        if (std::string(form.Name) == "files") {
          EXPECT_NE(e.Message().find("/in.bin cannot be decrypted"), std::string::npos) << e.Message();
          EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/out.bin")) << c.What;
        }
      }
    }
}

// What another host encrypted in the plain form decrypts in every form; the
// sizes stand for the padding alone, one short of a block, a whole block and
// many blocks, the passwords for ASCII and UTF-8 key bytes.
TEST(CNGCrypt, ThePlainFormOfOtherHostsDecrypts)
{
  Testing::TTempFolder folder;
  std::string binary(70000, '\0');
  for (std::size_t i = 0; i < binary.size(); ++i)
    binary[i] = static_cast<char>((i * 131) & 255);
  const std::string plains[] = {std::string(), std::string(15, 'y'), std::string(16, 'z'), binary};
  for (const TSealedForm& form : SealedForms(folder.Path()))
    for (const std::string& password : {std::string("pass word"), std::string("p\xC3\xA4ss \xE4\xB8\x96")})
      for (const std::string& plain : plains) {
        // The padding makes the sizes 0, 15, 16 and 70000 into 16, 16, 32 and 70016, so the input
        // that fills its last block gains a whole one.
        const std::string encrypted = PlainFormOf(plain, password);
        ASSERT_EQ(encrypted.size() % 16, 0u);
        EXPECT_EQ(form.Decrypt(encrypted, password), plain) << form.Name << " " << plain.size();
      }
}

// The plain form that does not decrypt says so and writes nothing.
TEST(CNGCrypt, ThePlainFormThatDoesNotDecryptSaysSo)
{
  Testing::TTempFolder folder;
  // The 24 characters are padded to 32 bytes, two blocks, which the cuts below rely on.
  const std::string encrypted = PlainFormOf("the data of another host", "fuzz");
  std::string changedLastBlock = encrypted;
  changedLastBlock.back() = static_cast<char>(changedLastBlock.back() ^ 1);
  // This form has no tag, so wrong input shows in the padding. Cut to 16 bytes it decrypts to "the
  // data of anot", whose last byte 't' is 116 and no valid padding length. Cut to 31 bytes it is
  // no whole number of blocks and gets the other message.
  const struct
  {
    const char* What;
    std::string Input;
    std::string Password;
    std::string Error;
  } cases[] = {
    {"wrong password", encrypted, "wrong", "the password is wrong or it is damaged"},
    {"changed last block", changedLastBlock, "fuzz", "the password is wrong or it is damaged"},
    {"cut by a byte", encrypted.substr(0, encrypted.size() - 1), "fuzz",
     "not encrypted under a password, or it is cut short"},
    {"cut by a block", encrypted.substr(0, 16), "fuzz", "the password is wrong or it is damaged"},
  };
  for (const TSealedForm& form : SealedForms(folder.Path()))
    for (const auto& c : cases) {
      try {
        const std::string plain = form.Decrypt(c.Input, c.Password);
        ADD_FAILURE() << form.Name << ", " << c.What << ": decrypted to " << plain;
      } catch (const ECryptoError& e) {
        EXPECT_NE(e.Message().find(c.Error), std::string::npos) << form.Name << ", " << c.What << ": " << e.Message();
        if (std::string(form.Name) == "files") {
          EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/out.bin")) << c.What;
        }
      }
    }
}

TEST(CNGCrypt, StreamsReadWholeAndWriteAtTheOutputsPosition)
{
  Platform::TMemoryStream sealed;
  sealed.WriteBuffer(OtherSealed);
  Platform::TMemoryStream output;
  // Leaves the position at 5, behind the existing text, where the decrypted data must be appended.
  output.WriteBuffer(std::string_view("kept:"));
  TCNGCrypt::Decrypt(sealed, output, "fuzz");
  EXPECT_EQ(output.Memory(), "kept:the data of a host");

  // Nothing reaches the output of a failed decryption.
  Platform::TMemoryStream untouched;
  // The input is used a second time without rewinding it, so the failure must come from the
  // password and not from an exhausted stream.
  EXPECT_THROW(TCNGCrypt::Decrypt(sealed, untouched, "not fuzz"), ECryptoError);
  EXPECT_EQ(untouched.GetSize(), 0);
}

TEST(CNGCrypt, AFailedFileDecryptionKeepsTheOldOutput)
{
  Testing::TTempFolder folder;
  const std::string plain = folder.Path() + "/plain.txt";
  const std::string sealed = folder.Path() + "/plain.txt.kvae";
  Platform::WriteFileAtomically(plain, "report");
  Platform::WriteFileAtomically(sealed, OtherSealed);
  // The output already exists here. It must still hold "report" after the failure, so it may not
  // be truncated or replaced before the input has proved good.
  EXPECT_THROW(TCNGCrypt::DecryptFile(sealed, plain, "wrong"), ECryptoError);
  EXPECT_EQ(Platform::ReadFileBytes(plain), "report");
  TCNGCrypt::DecryptFile(sealed, plain, "fuzz");
  EXPECT_EQ(Platform::ReadFileBytes(plain), "the data of a host");
  // A missing input is reported as a file error, apart from the errors for content that does not
  // decrypt.
  EXPECT_THROW(TCNGCrypt::DecryptFile(folder.Path() + "/missing", plain, "fuzz"), Platform::EFOpenError);
}

TEST(CNGCrypt, AnEmptyPasswordIsRefused)
{
  Testing::TTempFolder folder;
  const std::string file = folder.Path() + "/f";
  Platform::WriteFileAtomically(file, "x");
  TByteVector out;
  Platform::TMemoryStream source;
  Platform::TMemoryStream destination;
  // The inputs to decrypt are no valid ciphertext: "x" is a single byte, "eA==" is its Base64 form
  // and the source stream is empty. The password therefore has to be checked before the input, or
  // another error would come first. The first member is the operation that the message must name.
  const std::pair<const char*, std::function<void()>> cases[] = {
    {"TCNGCrypt.Encrypt", [] { TCNGCrypt::Encrypt("x", ""); }},
    {"TCNGCrypt.Decrypt", [] { TCNGCrypt::Decrypt("eA==", ""); }},
    {"TCNGCrypt.Encrypt", [&] { TCNGCrypt::Encrypt(ByteVector("x"), out, ""); }},
    {"TCNGCrypt.Decrypt", [&] { TCNGCrypt::Decrypt(ByteVector("x"), out, ""); }},
    {"TCNGCrypt.Encrypt", [&] { TCNGCrypt::Encrypt(source, destination, ""); }},
    {"TCNGCrypt.Decrypt", [&] { TCNGCrypt::Decrypt(source, destination, ""); }},
    {"TCNGCrypt.EncryptFile", [&] { TCNGCrypt::EncryptFile(file, file + ".out", ""); }},
    {"TCNGCrypt.DecryptFile", [&] { TCNGCrypt::DecryptFile(file, file + ".out", ""); }},
  };
  for (const auto& [operation, call] : cases) {
    try {
      call();
      ADD_FAILURE() << operation;
    } catch (const Platform::EArgumentException& e) {
      EXPECT_EQ(e.Message(), std::string("Empty password provided to ") + operation);
    }
  }
  // Neither of the two file calls may have created its output before refusing.
  EXPECT_FALSE(std::filesystem::exists(file + ".out"));
}
