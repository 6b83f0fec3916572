// Self-signed certificates for the fake service's HTTPS listener (see tls_certificate.hpp).
#include "fake_service/tls_certificate.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

namespace wd::fake {
namespace {

struct BioFree {
  void operator()(BIO* p) const { BIO_free(p); }
};
struct KeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct X509Free {
  void operator()(X509* p) const { X509_free(p); }
};

// Owns a memory BIO's contents as a string; a BIO holding nothing, or reporting a non-positive
// size, gives the empty string.
std::string BioText(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

// Both the issuer and the subject in the context are the certificate itself, so "hash" for the
// subject key identifier is computed from the certificate's own public key. That key must be set
// before this is called. Returns false when OpenSSL cannot parse value for nid or cannot add the
// extension. The certificate keeps its own copy, so the local one is freed either way.
bool AddExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// Returns nothing when the file cannot be opened or the stream goes bad while reading. An empty
// file gives the empty string.
std::optional<std::string> ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

// Truncates any existing file. The stream is closed before its state is tested, so a failure while
// flushing on close also yields false.
bool WriteWhole(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

// The order matters here. The public key is set before the extensions so the key identifier hash
// can be computed. Issuer equals subject, which makes the certificate self-signed. Signing comes
// last, after every field is final.
std::optional<TlsCertificate> MakeSelfSignedCertificate() {
  std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_EC_gen("P-256"));
  std::unique_ptr<X509, X509Free> cert(X509_new());
  if (!key || !cert) return std::nullopt;
  // Version numbers are zero-based, so 2 means X.509 v3, the version that carries extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  // The certificate is back-dated by 86400 seconds, so a peer whose clock runs slightly behind
  // still sees it as valid.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600);
  // This is 315,360,000 seconds, ten 365-day years with no leap days.
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Fake Wendrel"), -1, -1,
                             0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                             0);
  X509_set_issuer_name(cert.get(), name);
  if (!AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE") ||
      !AddExtension(cert.get(), NID_subject_key_identifier, "hash") ||
      !AddExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign") ||
      !AddExtension(cert.get(), NID_ext_key_usage, "serverAuth") ||
      !AddExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost")) {
    return std::nullopt;
  }
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) return std::nullopt;

  std::unique_ptr<BIO, BioFree> cert_bio(BIO_new(BIO_s_mem()));
  std::unique_ptr<BIO, BioFree> key_bio(BIO_new(BIO_s_mem()));
  if (!cert_bio || !key_bio || PEM_write_bio_X509(cert_bio.get(), cert.get()) != 1 ||
      PEM_write_bio_PrivateKey(key_bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return std::nullopt;
  }
  return TlsCertificate{BioText(cert_bio.get()), BioText(key_bio.get())};
}

// The mutex serialises the first creation across threads. A failed creation leaves certificate
// empty, so the next call tries again. Each caller gets its own copy.
std::optional<TlsCertificate> TestCertificate() {
  static std::mutex mutex;
  static std::optional<TlsCertificate> certificate;
  std::lock_guard<std::mutex> lock(mutex);
  if (!certificate) certificate = MakeSelfSignedCertificate();
  return certificate;
}

// Existing files are used only when both are present. If only one exists, a new pair is made and
// both files are overwritten. When the existence check itself errors, ec is set and the file
// counts as absent.
std::optional<TlsCertificate> LoadOrCreateCertificate(const std::filesystem::path& dir) {
  const auto cert_path = dir / "cert.pem";
  const auto key_path = dir / "key.pem";
  std::error_code ec;
  if (std::filesystem::exists(cert_path, ec) && std::filesystem::exists(key_path, ec)) {
    auto cert = ReadWhole(cert_path);
    auto key = ReadWhole(key_path);
    if (!cert || !key) return std::nullopt;
    return TlsCertificate{*cert, *key};
  }
  auto made = MakeSelfSignedCertificate();
  if (!made) return std::nullopt;
  std::filesystem::create_directories(dir, ec);
  // The key is written before the certificate. If the key write fails, no cert.pem is written, so
  // the next call does not find a complete pair and makes a new one.
  if (!WriteWhole(key_path, made->private_key_pem)) return std::nullopt;
  ::chmod(key_path.c_str(), 0600);
  if (!WriteWhole(cert_path, made->certificate_pem)) return std::nullopt;
  return made;
}

}  // namespace wd::fake
