/*
 * Checks the base64 codec, then DataProtector, whose Protect turns a secret and a purpose into
 * "v1:" text and whose Unprotect gives the secret back, or "" on failure. The fixture hands each
 * protector test its own temporary folder, under which the protectors keep their key files. Many
 * checks build a second protector on the same folder, so the key has to come from storage and not
 * from the first object's memory. The last tests follow the key between file and keyring, steered
 * by environment variables.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zov/os/base64.h>
#include <zov/os/data_protector.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace zov::os {
namespace {

namespace fs = std::filesystem;

TEST(Base64, RoundTripsAndRejectsBadText) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
  // Inputs of one, two and three bytes cover each padding length. "f" is 0x66: its top six bits
  // give 25, 'Z', and the other two, filled up with zeros, give 32, 'g', then "==" completes the
  // group of four.
  const Case cases[] = {
      {"empty", "", ""},
      {"one byte", "f", "Zg=="},
      {"two bytes", "fo", "Zm8="},
      {"three bytes", "foo", "Zm9v"},
      {"binary", std::string("\x00\xff\x01\x02", 4), "AP8BAg=="},
      {"chinese", "行情", "6KGM5oOF"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(EncodeBase64(row.bytes), row.text);
    EXPECT_EQ(DecodeBase64(row.text), row.bytes);
  }
  // In turn: a group of three characters, a lone digit that holds only six bits, a foreign
  // character, spare bits that are not zero ('h' is 100001, and its low four bits belong to no
  // byte), padding in front, and a space. Accepting "Zh==" would give the byte "f" a second
  // spelling beside "Zg==".
  for (const char* bad : {"Zg=", "Z===", "Zm9v!A==", "Zh==", "=Zm9", "Zm 9v"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(DecodeBase64(bad).has_value());
  }
}

class DataProtectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id separates test runs at the same time, the test name separates tests within
    // one run.
    root_ = fs::temp_directory_path() / ("zov_protect_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an aborted run would bring its old key along. The folder is not created
    // here: the protectors must make what they need.
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(DataProtectorTest, ProtectsAndUnprotects) {
  DataProtector protector((root_ / "alice").string());
  // Control bytes, multi-byte characters and a length far beyond one cipher block must all
  // survive.
  const std::string secrets[] = {"p", "pass\x01word\x02", "密码123", std::string(3000, 'x')};
  for (const auto& secret : secrets) {
    SCOPED_TRACE(secret.substr(0, 16));
    auto text = protector.Protect(secret, "2");
    ASSERT_TRUE(text.ok()) << text.message();
    EXPECT_EQ(text->rfind("v1:", 0), 0u);
    // A secret as short as "p" can turn up in the encoded text by chance, so only longer ones are
    // searched for.
    if (secret.size() > 4) {
      EXPECT_EQ(text->find(secret), std::string::npos);
    }
    EXPECT_EQ(text->find_first_of(std::string("\x01\x02", 2)), std::string::npos);
    EXPECT_EQ(protector.Unprotect(*text, "2"), secret);
    // A second protector reads the same key file.
    EXPECT_EQ(DataProtector((root_ / "alice").string()).Unprotect(*text, "2"), secret);
  }
  EXPECT_NE(*protector.Protect("same", "2"), *protector.Protect("same", "2")) << "fresh nonce per value";
  // An empty secret stays empty, without even the "v1:" prefix.
  EXPECT_EQ(*protector.Protect("", "2"), "");

  struct stat info {};
  ASSERT_EQ(::stat(protector.key_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(DataProtectorTest, AnyFailureReadsAsEmpty) {
  DataProtector alice((root_ / "alice").string());
  DataProtector bob((root_ / "bob").string());
  std::string text = *alice.Protect("secret", "2");
  std::string flipped = text;
  // Index 10 lies past the three characters of "v1:". The new character is another valid base64
  // digit, so the text still decodes and the damage has to be noticed in the decoded bytes.
  flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
  // Gives bob a key of his own. Without it his row below would fail for want of a key, not because
  // the key is the wrong one.
  auto bob_text = bob.Protect("other", "2");
  ASSERT_TRUE(bob_text.ok());

  struct Case {
    const char* name;
    DataProtector* reader;
    std::string text;
    std::string purpose;
  };
  const Case cases[] = {
      {"another purpose (key)", &alice, text, "5"},
      {"another user's key", &bob, text, "2"},
      {"damaged", &alice, flipped, "2"},
      {"not base64", &alice, "v1:@@@@", "2"},
      {"no prefix", &alice, text.substr(3), "2"},
      {"clear text", &alice, "secret", "2"},
      {"truncated", &alice, text.substr(0, 20), "2"},
      {"empty", &alice, "", "2"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // A failure gives the same "" as an empty secret, so a caller cannot tell the two apart by the
    // result.
    EXPECT_EQ(row.reader->Unprotect(row.text, row.purpose), "");
  }
}

TEST_F(DataProtectorTest, RefusesUnsafeOrMissingKeys) {
  std::string text;
  {
    DataProtector writer((root_ / "k").string());
    text = *writer.Protect("secret");
    // Opens the key file to reading by group and others, while the key inside stays valid.
    ASSERT_EQ(::chmod(writer.key_path().c_str(), 0644), 0);
  }
  // A new object has to load the key from disk, and so meets the changed mode.
  DataProtector loose((root_ / "k").string());
  EXPECT_EQ(loose.Unprotect(text), "");
  // Protect must fail too, rather than go on with that key or quietly make another.
  EXPECT_FALSE(loose.Protect("x").ok());

  DataProtector fresh((root_ / "none").string());
  EXPECT_EQ(fresh.Unprotect(text), "");
  EXPECT_FALSE(fs::exists(fresh.key_path())) << "reading never creates a key";
}

// The keyring is used only where a session bus is named; CI has none.
class ScopedNoSessionBus {
 public:
  ScopedNoSessionBus() {
    // Copied into a string before the variable is removed, as the pointer from getenv need not
    // outlive the change.
    if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS")) saved_ = bus;
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  ~ScopedNoSessionBus() {
    if (saved_) ::setenv("DBUS_SESSION_BUS_ADDRESS", saved_->c_str(), 1);
  }

 private:
  // Empty when the variable was not set, so the destructor then leaves it unset instead of setting
  // it to "".
  std::optional<std::string> saved_;
};

TEST_F(DataProtectorTest, WithoutASecretServiceTheKeyLivesInAFileOfItsOwnFolder) {
  ScopedNoSessionBus no_bus;
  // An earlier version kept the key beside the secrets.
  std::string text;
  {
    DataProtector old((root_ / "config").string());
    text = *old.Protect("secret", "p");
  }
  // The third argument names the folder where an earlier key may lie; the first is where the key
  // belongs now.
  DataProtector protector((root_ / "keys").string(), KeyStore::kKeyringAuto, (root_ / "config").string());
  // Only the original key can read this text, so success shows the key was carried over and not
  // made anew.
  EXPECT_EQ(protector.Unprotect(text, "p"), "secret");
  EXPECT_EQ(protector.key_source(), "file");
  EXPECT_FALSE(fs::exists(root_ / "config" / DataProtector::kKeyFileName)) << "the old key file moved";
  struct stat info {};
  ASSERT_EQ(::stat(protector.key_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((root_ / "keys").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // No earlier folder is given here, so the first Protect has to create the key itself.
  DataProtector fresh((root_ / "fresh").string(), KeyStore::kKeyringAuto);
  ASSERT_TRUE(fresh.Protect("x").ok());
  EXPECT_EQ(fresh.key_source(), "file");
  EXPECT_TRUE(fs::exists(fresh.key_path()));
}

// Run by the "os_keyring_tests" entry beside a private keyring daemon
// (tests/with_private_keyring.sh); skipped without one.
TEST_F(DataProtectorTest, WithASecretServiceTheKeyMovesIntoTheKeyring) {
  if (!std::getenv("QUORVEL_PRIVATE_KEYRING")) GTEST_SKIP() << "no private keyring daemon";
  std::string text;
  {
    // Without a KeyStore argument the key stays in a file, even though a keyring is running.
    DataProtector file_only((root_ / "keys").string());
    text = *file_only.Protect("secret", "p");
  }
  ASSERT_TRUE(fs::exists(root_ / "keys" / DataProtector::kKeyFileName));
  {
    DataProtector protector((root_ / "keys").string(), KeyStore::kKeyringAuto);
    // The first use moves the file's key into the keyring.
    EXPECT_EQ(protector.Unprotect(text, "p"), "secret");
    EXPECT_EQ(protector.key_source(), "keyring");
  }
  EXPECT_FALSE(fs::exists(root_ / "keys" / DataProtector::kKeyFileName)) << "the file copy is gone";
  // The file is gone by now, so this object can get the key only from the keyring.
  DataProtector again((root_ / "keys").string(), KeyStore::kKeyringAuto);
  EXPECT_EQ(again.Unprotect(text, "p"), "secret");
  EXPECT_EQ(again.key_source(), "keyring");

  DataProtector fresh((root_ / "fresh").string(), KeyStore::kKeyringAuto);
  const std::string fresh_text = *fresh.Protect("z", "q");
  EXPECT_EQ(fresh.key_source(), "keyring");
  EXPECT_FALSE(fs::exists(fresh.key_path()));
  EXPECT_EQ(DataProtector((root_ / "fresh").string(), KeyStore::kKeyringAuto).Unprotect(fresh_text, "q"),
            "z");
}

}  // namespace
}  // namespace zov::os
