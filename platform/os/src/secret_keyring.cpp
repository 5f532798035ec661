#include "secret_keyring.h"

#include <errno.h>

#include <cstdlib>

#ifdef ZOV_HAVE_LIBSECRET
#include <libsecret/secret.h>
#endif

namespace zov::os::keyring {

#ifdef ZOV_HAVE_LIBSECRET
namespace {

const SecretSchema* Schema() {
  static const SecretSchema schema = {
      "org.quorvel.DataProtector",
      SECRET_SCHEMA_NONE,
      {{"key_path", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SecretSchemaAttributeType(0)}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &schema;
}

Status Failure(GError* error, const char* what) {
  std::string text = std::string(what) + ": " + (error && error->message ? error->message : "unknown error");
  if (error) g_error_free(error);
  return Status::Fail(EIO, text);
}

}  // namespace

bool Usable() {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return bus != nullptr && *bus != '\0';
}

Result<std::optional<std::string>> Lookup(const std::string& name) {
  if (!Usable()) return Result<std::optional<std::string>>::Fail(ENOTSUP, "no session bus");
  GError* error = nullptr;
  gchar* value = secret_password_lookup_sync(Schema(), nullptr, &error, "key_path", name.c_str(), nullptr);
  if (error) return Failure(error, "keyring lookup failed").error();
  if (!value) return std::optional<std::string>();
  std::string out(value);
  secret_password_free(value);
  return std::optional<std::string>(std::move(out));
}

Status Store(const std::string& name, const std::string& value) {
  if (!Usable()) return Status::Fail(ENOTSUP, "no session bus");
  GError* error = nullptr;
  const gboolean ok =
      secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, "Quorvel data protection key",
                                 value.c_str(), nullptr, &error, "key_path", name.c_str(), nullptr);
  if (!ok || error) return Failure(error, "keyring store failed");
  return Status::Ok();
}

Status Clear(const std::string& name) {
  if (!Usable()) return Status::Fail(ENOTSUP, "no session bus");
  GError* error = nullptr;
  secret_password_clear_sync(Schema(), nullptr, &error, "key_path", name.c_str(), nullptr);
  if (error) return Failure(error, "keyring clear failed");
  return Status::Ok();
}

#else

bool Usable() {
  return false;
}
Result<std::optional<std::string>> Lookup(const std::string&) {
  return Result<std::optional<std::string>>::Fail(ENOTSUP, "built without libsecret");
}
Status Store(const std::string&, const std::string&) {
  return Status::Fail(ENOTSUP, "built without libsecret");
}
Status Clear(const std::string&) {
  return Status::Fail(ENOTSUP, "built without libsecret");
}

#endif

}  // namespace zov::os::keyring
