#include "TestCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

constexpr long SecondsPerDay = 24 * 60 * 60;

void Check(bool ok, const char* what)
{
  if (!ok)
    throw std::runtime_error(std::string("test certificate: ") + what);
}

void WritePem(const std::filesystem::path& file, auto write)
{
  std::unique_ptr<FILE, decltype(&fclose)> out(fopen(file.c_str(), "w"), &fclose);
  Check(out != nullptr, "cannot open the output file");
  Check(write(out.get()) == 1, "cannot write PEM");
}

} // namespace

void WriteSelfSignedCertificate(const std::filesystem::path& certificateFile, const std::filesystem::path& keyFile,
                                const std::string& subjectAltName, long notBeforeDays, long notAfterDays)
{
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
  Check(key != nullptr, "key generation");
  std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), &X509_free);
  Check(certificate != nullptr, "X509_new");
  X509* cert = certificate.get();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), notBeforeDays * SecondsPerDay);
  X509_gmtime_adj(X509_getm_notAfter(cert), notAfterDays * SecondsPerDay);
  X509_set_pubkey(cert, key.get());
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Kavlo test"), -1, -1, 0);
  X509_set_issuer_name(cert, name);

  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, subjectAltName.c_str());
  Check(extension != nullptr, "subject alternative name");
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
  Check(X509_sign(cert, key.get(), EVP_sha256()) > 0, "signing");

  WritePem(keyFile,
           [&](FILE* out) { return PEM_write_PrivateKey(out, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
  WritePem(certificateFile, [&](FILE* out) { return PEM_write_X509(out, cert); });
}
