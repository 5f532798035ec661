/*
 * Encrypts secrets with AES-256-GCM under one 32-byte key and returns them as prefixed base64
 * text, and turns such text back into the secret. Protect and Unprotect take the mutex and then
 * call LoadKey, which fills key_ from the keyring or a key file and sets have_key_ so that later
 * calls skip the lookup. Protect may create a missing key, while Unprotect asks for an existing
 * one. The load helpers take no lock themselves and rely on the caller holding mutex_.
 */
#include <errno.h>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zov/os/base64.h>
#include <zov/os/data_protector.h>
#include <zov/os/unique_fd.h>
#include <zov/os/user_paths.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "secret_keyring.h"

namespace zov::os {
namespace {

constexpr size_t kKeyBytes = 32;
constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;
// Part of the authenticated data, so changing this text makes every blob written before the change
// fail to decrypt.
constexpr std::string_view kAadLabel = "quorvel data protection v1";

struct CipherFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

// The purpose goes into the authenticated data and is not stored in the blob, so Unprotect must be
// given the same purpose as Protect or the tag check fails. The zero byte marks where the label
// ends.
std::string Aad(std::string_view purpose) {
  std::string aad(kAadLabel);
  aad.push_back('\0');
  aad.append(purpose);
  return aad;
}

// Creates each parent in turn: "/a/b" makes "/a" at pos 2 and "/a/b" at pos 4. Starting at 1 skips
// the leading slash. Folders that exist already keep their mode.
Status MakeFolders(const std::string& dir) {
  for (size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos != dir.size() && dir[pos] != '/') continue;
    std::string part = dir.substr(0, pos);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      return Status::Fail(errno, "cannot create folder " + part + ": " + std::strerror(errno));
    }
  }
  return Status::Ok();
}

// Reads the key, refusing files that others could read or replace.
Status ReadKeyFile(const std::string& path, unsigned char* key) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  // The errno is passed on because LoadFileKey must tell an absent file (ENOENT) from one that
  // exists but is unusable.
  if (!fd.valid()) return Status::Fail(errno, "cannot open key file " + path + ": " + std::strerror(errno));
  struct stat info {};
  // Checking the open descriptor, not the path, means the checks apply to the very file that is
  // read below.
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
    return Status::Fail(EINVAL, "key file is not a regular file: " + path);
  if (info.st_uid != ::geteuid()) return Status::Fail(EPERM, "key file belongs to another user: " + path);
  // Mode 0600 & 077 is 0 and passes; 0640 & 077 is 040 and is refused.
  if ((info.st_mode & 077) != 0) return Status::Fail(EPERM, "key file is open to other users: " + path);
  if (info.st_size != static_cast<off_t>(kKeyBytes))
    return Status::Fail(EINVAL, "key file has the wrong size: " + path);
  size_t got = 0;
  while (got < kKeyBytes) {
    ssize_t n = ::read(fd.get(), key + got, kKeyBytes - got);
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 means the file ended early, which counts as a failure too. The buffer may then
    // be partly filled, so callers go by the returned status.
    if (n <= 0) return Status::Fail(EIO, "cannot read key file " + path);
    got += static_cast<size_t>(n);
  }
  return Status::Ok();
}

}  // namespace

// An empty key_dir overrides the given store and ignores legacy_key_dir. If there is no config
// folder either, key_path_ stays empty and LoadKey fails with ENOENT.
DataProtector::DataProtector(std::string key_dir, KeyStore store, std::string legacy_key_dir)
    : key_dir_(std::move(key_dir)), store_(store) {
  if (key_dir_.empty()) {
    // The user's key: the keyring where usable, else a folder of its own.
    store_ = KeyStore::kKeyringAuto;
    const std::string config = UserConfigDir();
    if (!config.empty()) {
      key_dir_ = config + "/quorvel-keys";
      legacy_key_path_ = config + "/quorvel/" + kKeyFileName;
    }
  } else if (!legacy_key_dir.empty()) {
    legacy_key_path_ = legacy_key_dir + "/" + kKeyFileName;
  }
  if (!key_dir_.empty()) key_path_ = key_dir_ + "/" + kKeyFileName;
}

std::string DataProtector::key_source() const {
  std::lock_guard lock(mutex_);
  if (!have_key_) return {};
  return from_keyring_ ? "keyring" : "file";
}

DataProtector::~DataProtector() {
  // OPENSSL_cleanse is used because a plain memset just before destruction may be optimized away.
  OPENSSL_cleanse(key_, sizeof key_);
}

Status DataProtector::LoadKey(bool create) {
  if (have_key_) return Status::Ok();
  if (key_path_.empty()) return Status::Fail(ENOENT, "no folder for the data protection key");
  if (store_ == KeyStore::kKeyringAuto && keyring::Usable()) {
    // Codes other than EIO are final. A damaged keyring entry (EINVAL), for example, must not lead
    // to a second key being created in a file.
    Status from_keyring = LoadKeyringKey(create);
    // A keyring that does not answer leaves the key file as it is.
    if (from_keyring.ok() || from_keyring.code() != EIO) return from_keyring;
  }
  return LoadFileKey(create);
}

// Uses key_path_ as the entry's name too, so separate key folders have separate keyring entries.
Status DataProtector::LoadKeyringKey(bool create) {
  auto stored = keyring::Lookup(key_path_);
  // Two levels of emptiness: a failed lookup is an error, while a successful lookup holding
  // nothing means no entry exists yet.
  if (!stored) return stored.error();
  if (*stored) {
    const auto bytes = DecodeBase64(**stored);
    // A damaged entry is reported and not replaced, since a new key could not decrypt what the old
    // one encrypted.
    if (!bytes || bytes->size() != kKeyBytes) return Status::Fail(EINVAL, "the keyring's key is damaged");
    std::memcpy(key_, bytes->data(), kKeyBytes);
    have_key_ = from_keyring_ = true;
    return Status::Ok();
  }
  // None in the keyring yet: a key file of an earlier run moves in, else a new key.
  Status file = LoadFileKey(/*create=*/false);
  // Going on without a file key needs both ENOENT and create. A file refused with EPERM stops here
  // even when create is true.
  if (!file.ok() && (file.code() != ENOENT || !create)) return file;
  if (!file.ok()) {
    if (RAND_bytes(key_, sizeof key_) != 1) return Status::Fail(EIO, "no random bytes for a new key");
  }
  // LoadFileKey may have set this; it stays false until the outcome of the keyring store is known.
  have_key_ = false;
  const std::string text = EncodeBase64(std::string(reinterpret_cast<const char*>(key_), kKeyBytes));
  if (Status put = keyring::Store(key_path_, text); !put) {
    // The key read from the file stays usable from there.
    have_key_ = file.ok();
    // A new key that was stored nowhere is wiped, because data encrypted with it would be
    // unreadable after this process ends.
    if (!file.ok()) OPENSSL_cleanse(key_, sizeof key_);
    return file.ok() ? Status::Ok() : put;
  }
  // The keyring holds it now: the file copy goes.
  if (file.ok()) ::unlink(key_path_.c_str());
  have_key_ = from_keyring_ = true;
  return Status::Ok();
}

// Tries key_path_, then the legacy path, and creates a key last. Sets have_key_ and from_keyring_
// on the paths that end in a read of key_path_.
Status DataProtector::LoadFileKey(bool create) {
  Status read = ReadKeyFile(key_path_, key_);
  if (!read.ok() && read.code() == ENOENT && !legacy_key_path_.empty()) {
    // A key left beside the secrets by an earlier version moves to its own folder.
    unsigned char legacy[kKeyBytes];
    // This read just applies ReadKeyFile's checks to the old file; the bytes are wiped and the key
    // is read again from its new place.
    if (ReadKeyFile(legacy_key_path_, legacy).ok()) {
      OPENSSL_cleanse(legacy, sizeof legacy);
      if (Status made = MakeFolders(key_dir_); !made) return made;
      // Unlike rename, link does not replace an existing key_path_, so a key placed there
      // meanwhile by another process survives and is the one read below.
      if (::link(legacy_key_path_.c_str(), key_path_.c_str()) == 0 || errno == EEXIST)
        ::unlink(legacy_key_path_.c_str());
      read = ReadKeyFile(key_path_, key_);
    }
  }
  // A key is created just when the file is absent and create is set. An existing file with a wrong
  // mode or size is reported and left untouched.
  if (read.ok() || !create || read.code() != ENOENT) {
    have_key_ = read.ok();
    from_keyring_ = false;
    return read;
  }
  if (Status made = MakeFolders(key_dir_); !made) return made;
  unsigned char fresh[kKeyBytes];
  if (RAND_bytes(fresh, sizeof fresh) != 1) return Status::Fail(EIO, "no random bytes for a new key");
  // Write a private temporary file, then link it into place: whoever links
  // first wins, and everybody then reads the winner's key.
  std::string temp = key_path_ + ".tmp." + std::to_string(::getpid());
  {
    // O_EXCL makes the open fail if the name exists, and the pid keeps the names of concurrent
    // processes apart.
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid())
      return Status::Fail(errno, "cannot create key file " + temp + ": " + std::strerror(errno));
    // The fsync comes before the link so that key_path_ does not name a file whose bytes have yet
    // to reach the disk.
    bool ok = ::write(fd.get(), fresh, sizeof fresh) == static_cast<ssize_t>(sizeof fresh) &&
              ::fsync(fd.get()) == 0;
    OPENSSL_cleanse(fresh, sizeof fresh);
    if (!ok) {
      ::unlink(temp.c_str());
      return Status::Fail(EIO, "cannot write key file " + temp);
    }
  }
  int linked = ::link(temp.c_str(), key_path_.c_str());
  // Saved now because the unlink that follows may change errno.
  int link_errno = errno;
  ::unlink(temp.c_str());
  if (linked != 0 && link_errno != EEXIST) {
    return Status::Fail(link_errno, "cannot place key file " + key_path_ + ": " + std::strerror(link_errno));
  }
  // Read back instead of using the fresh bytes: if two processes race, the loser's link gives
  // EEXIST and it must adopt the winner's key.
  read = ReadKeyFile(key_path_, key_);
  have_key_ = read.ok();
  from_keyring_ = false;
  return read;
}

// An empty secret gives an empty string without loading or creating a key.
Result<std::string> DataProtector::Protect(std::string_view secret, std::string_view purpose) {
  if (secret.empty()) return std::string();
  std::lock_guard lock(mutex_);
  if (Status key = LoadKey(/*create=*/true); !key) return key.error();

  // Layout is nonce, ciphertext, tag. A 5-byte secret gives 12 + 5 + 16 = 33 bytes before base64.
  std::string blob(kNonceBytes + secret.size() + kTagBytes, '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(blob.data());
  auto* cipher_text = nonce + kNonceBytes;
  // Each call needs a new nonce, because GCM loses its protection when one repeats under the same
  // key.
  if (RAND_bytes(nonce, kNonceBytes) != 1)
    return Result<std::string>::Fail(EIO, "no random bytes for a nonce");
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  std::string aad = Aad(purpose);
  int len = 0;
  // The order matters: cipher, nonce length, key and nonce, authenticated data (null output), then
  // the secret. The tag can be fetched after the final step.
  bool ok =
      ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key_, nonce) == 1 &&
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(aad.data()),
                        static_cast<int>(aad.size())) == 1 &&
      EVP_EncryptUpdate(ctx.get(), cipher_text, &len, reinterpret_cast<const unsigned char*>(secret.data()),
                        static_cast<int>(secret.size())) == 1 &&
      EVP_EncryptFinal_ex(ctx.get(), cipher_text + len, &len) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, cipher_text + secret.size()) == 1;
  if (!ok) return Result<std::string>::Fail(EIO, "encryption failed");
  return std::string(kPrefix) + EncodeBase64(blob);
}

// Every failure returns an empty string, be it a missing prefix, bad base64, no key or a failed
// tag check.
std::string DataProtector::Unprotect(std::string_view text, std::string_view purpose) {
  if (text.size() <= kPrefix.size() || text.substr(0, kPrefix.size()) != kPrefix) return {};
  auto blob = DecodeBase64(text.substr(kPrefix.size()));
  if (!blob || blob->size() < kNonceBytes + kTagBytes) return {};
  std::lock_guard lock(mutex_);
  if (!LoadKey(/*create=*/false)) return {};

  const auto* nonce = reinterpret_cast<const unsigned char*>(blob->data());
  const auto* cipher_text = nonce + kNonceBytes;
  // Cannot wrap below zero, as the size was checked to be at least 28. A 33-byte blob gives 5, and
  // its tag starts at 17.
  size_t cipher_size = blob->size() - kNonceBytes - kTagBytes;
  std::string secret(cipher_size, '\0');
  std::string tag = blob->substr(kNonceBytes + cipher_size);
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  std::string aad = Aad(purpose);
  int len = 0;
  // DecryptFinal compares the tag, so the tag is set before it; until then the decrypted bytes are
  // unverified.
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key_, nonce) == 1 &&
            EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(aad.data()),
                              static_cast<int>(aad.size())) == 1 &&
            EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(secret.data()), &len, cipher_text,
                              static_cast<int>(cipher_size)) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) == 1 &&
            EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(secret.data()) + len, &len) == 1;
  if (!ok) {
    // Bytes that failed verification are wiped and not handed out.
    OPENSSL_cleanse(secret.data(), secret.size());
    return {};
  }
  return secret;
}

}  // namespace zov::os
