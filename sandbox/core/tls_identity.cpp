/*
 * Makes a short-lived certificate authority and a server certificate signed by it, both as PEM
 * text, and holds the identity the process serves with. MakeTlsIdentity checks the names, makes
 * two key pairs, then fills, extends and signs each certificate; a failure reported by any of
 * these steps gives an error instead of a partial identity. The authority's private key is not in
 * the result and is freed on return, so nothing more can be signed with it. SetServingTls and
 * ServingTls share one optional under a mutex, and WebSocketScheme picks its prefix from it.
 */
#include "sandbox/core/tls_identity.h"

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <mutex>

namespace sandbox {
namespace {

// Carries the OpenSSL free function in the type, so the pointers below need no stored deleter and
// every early return releases what was made.
template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

constexpr long kValidSeconds = 24L * 60 * 60;

KeyPtr MakeKey() {
  return KeyPtr(EVP_EC_gen("P-256"));
}

bool RandomSerial(X509* cert) {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
  // Keeps the encoded serial to 16 bytes, as a set top bit would need a leading zero byte: 0x9c
  // becomes 0x1c.
  bytes[0] &= 0x7f;  // positive
  BIGNUM* number = BN_bin2bn(bytes, sizeof bytes, nullptr);
  if (!number) return false;
  // Writes into the certificate's own serial field, so only the temporary number has to be freed,
  // whether this worked or not.
  const bool ok = BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert)) != nullptr;
  BN_free(number);
  return ok;
}

bool AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  // There is no configuration database behind the context, so `value` must be complete in itself
  // and cannot refer to a named section.
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  ExtPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
  // X509_add_ext stores a copy, so `ext` is still freed here.
  return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

// An unsigned certificate of `key` named `common_name`, issued by `issuer` (itself when none).
CertPtr MakeCertificate(EVP_PKEY* key, const std::string& common_name, X509* issuer) {
  CertPtr cert(X509_new());
  // Version numbers count from zero: 2 means X.509 v3, which extensions require.
  if (!cert || X509_set_version(cert.get(), 2) != 1 || !RandomSerial(cert.get())) return nullptr;
  // Valid from a minute ago, so a client's clock a little behind still accepts it.
  if (!X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60) ||
      !X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValidSeconds))
    return nullptr;
  // This points into the certificate and must not be freed. The entries go in before the issuer is
  // set below, because a self-issued certificate copies its own subject as issuer.
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("quorvel-sandbox"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);
  X509* signer = issuer ? issuer : cert.get();
  if (X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) != 1 ||
      X509_set_pubkey(cert.get(), key) != 1)
    return nullptr;
  return cert;
}

std::string ToPem(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) return {};
  char* data = nullptr;
  // `data` belongs to the BIO, so the text is copied out before the BIO goes. An empty string
  // means failure, which MakeTlsIdentity checks for.
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

std::string ToPem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  // No cipher is given, so the key text is unencrypted.
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) return {};
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

bool IsIpAddress(const std::string& name) {
  ASN1_OCTET_STRING* ip = a2i_IPADDRESS(name.c_str());
  if (!ip) return false;
  ASN1_OCTET_STRING_free(ip);
  return true;
}

std::mutex g_mutex;
std::optional<TlsIdentity> g_identity;

}  // namespace

zov::Result<TlsIdentity> MakeTlsIdentity(const std::vector<std::string>& names) {
  using R = zov::Result<TlsIdentity>;
  if (names.empty()) return R::Fail(-1, "a server certificate needs at least one name");
  std::string alt_names;
  // Colons are allowed in an IP address only: "::1" passes, "host:80" is refused.
  for (const auto& name : names) {
    // A comma or a colon would start another entry of the configuration text.
    if (name.empty() || name.find_first_of(",\n\r") != std::string::npos ||
        (!IsIpAddress(name) && name.find(':') != std::string::npos))
      return R::Fail(-1, "bad certificate name \"" + name + "\"");
    if (!alt_names.empty()) alt_names += ",";
    alt_names += (IsIpAddress(name) ? "IP:" : "DNS:") + name;
  }
  KeyPtr ca_key = MakeKey();
  KeyPtr server_key = MakeKey();
  if (!ca_key || !server_key) return R::Fail(-1, "cannot make a key pair");
  CertPtr ca = MakeCertificate(ca_key.get(), "quorvel-sandbox test CA", nullptr);
  // pathlen:0 lets this authority sign server certificates but no further authority. Signing comes
  // last, since an extension added afterwards would not be covered by the signature.
  if (!ca || !AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0") ||
      !AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
      !AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash") ||
      X509_sign(ca.get(), ca_key.get(), EVP_sha256()) == 0)
    return R::Fail(-1, "cannot make the sandbox's certificate authority");
  CertPtr server = MakeCertificate(server_key.get(), names.front(), ca.get());
  // The authority is passed as issuer because "keyid:always" copies its subject key identifier,
  // which must already have been added above. The signature uses the authority's key, not the
  // server's.
  if (!server || !AddExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE") ||
      !AddExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyAgreement") ||
      !AddExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth") ||
      !AddExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always") ||
      !AddExtension(server.get(), ca.get(), NID_subject_alt_name, alt_names) ||
      X509_sign(server.get(), ca_key.get(), EVP_sha256()) == 0)
    return R::Fail(-1, "cannot make the sandbox's server certificate");
  TlsIdentity identity{ToPem(ca.get()), ToPem(server.get()), ToPem(server_key.get())};
  if (identity.ca_pem.empty() || identity.cert_pem.empty() || identity.key_pem.empty())
    return R::Fail(-1, "cannot write the sandbox's certificates");
  return identity;
}

zov::Status WriteCaFile(const TlsIdentity& identity, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return zov::Status::Fail(-1, "cannot write the CA file " + path);
  const bool written =
      std::fwrite(identity.ca_pem.data(), 1, identity.ca_pem.size(), file) == identity.ca_pem.size();
  // Buffered bytes may reach the disk only at the close, so its result counts too; the file is
  // closed even after a short write.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) return zov::Status::Fail(-1, "cannot write the CA file " + path);
  // The umask may have narrowed the mode at creation; this sets it so that clients under other
  // accounts can read the certificate.
  chmod(path.c_str(), 0644);
  return zov::Status::Ok();
}

// An empty optional returns the process to plaintext.
void SetServingTls(std::optional<TlsIdentity> identity) {
  std::lock_guard lock(g_mutex);
  g_identity = std::move(identity);
}

// The lock covers the check, not later use: the pointer aims into g_identity, so the identity must
// not be replaced while a caller still holds it.
const TlsIdentity* ServingTls() {
  std::lock_guard lock(g_mutex);
  return g_identity ? &*g_identity : nullptr;
}

std::string WebSocketScheme() {
  return ServingTls() ? "wss://" : "ws://";
}

}  // namespace sandbox
