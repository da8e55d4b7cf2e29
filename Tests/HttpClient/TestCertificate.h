#pragma once

#include <filesystem>
#include <string>

// Writes a new self-signed certificate (PEM) and its private key for the given
// subject alternative name ("IP:127.0.0.1", "DNS:elsewhere.example"), valid
// from now + notBeforeDays to now + notAfterDays.
void WriteSelfSignedCertificate(const std::filesystem::path& certificateFile, const std::filesystem::path& keyFile,
                                const std::string& subjectAltName, long notBeforeDays, long notAfterDays);
