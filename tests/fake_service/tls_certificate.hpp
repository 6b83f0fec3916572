// A self-signed TLS certificate for the fake service's HTTPS listener, valid for 127.0.0.1 and
// "localhost", made at run time so that no key material lives in the repository.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace wd::fake {

struct TlsCertificate {
  std::string certificate_pem;
  std::string private_key_pem;
};

// Return a new self-signed certificate (EC P-256 key, valid from one day ago for ten years, subject
// alternative names IP 127.0.0.1 and DNS localhost), or nothing when OpenSSL fails.
std::optional<TlsCertificate> MakeSelfSignedCertificate();

// Return the process's shared test certificate, made on first use.
std::optional<TlsCertificate> TestCertificate();

// Return the certificate in dir ("cert.pem" and "key.pem") when both files are there; otherwise
// make one, write both files (the key with owner-only permissions) and return it. Nothing when the
// files cannot be read or written.
std::optional<TlsCertificate> LoadOrCreateCertificate(const std::filesystem::path& dir);

}  // namespace wd::fake
