#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zov/os/base64.h>
#include <zov/os/data_protector.h>

#include <filesystem>

namespace zov::os {
namespace {

namespace fs = std::filesystem;

TEST(Base64, RoundTripsAndRejectsBadText) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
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
  for (const char* bad : {"Zg=", "Z===", "Zm9v!A==", "Zh==", "=Zm9", "Zm 9v"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(DecodeBase64(bad).has_value());
  }
}

class DataProtectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("zov_protect_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(DataProtectorTest, ProtectsAndUnprotects) {
  DataProtector protector((root_ / "alice").string());
  const std::string secrets[] = {"p", "pass\x01word\x02", "密码123", std::string(3000, 'x')};
  for (const auto& secret : secrets) {
    SCOPED_TRACE(secret.substr(0, 16));
    auto text = protector.Protect(secret, "2");
    ASSERT_TRUE(text.ok()) << text.message();
    EXPECT_EQ(text->rfind("v1:", 0), 0u);
    if (secret.size() > 4) {
      EXPECT_EQ(text->find(secret), std::string::npos);
    }
    EXPECT_EQ(text->find_first_of(std::string("\x01\x02", 2)), std::string::npos);
    EXPECT_EQ(protector.Unprotect(*text, "2"), secret);
    // A second protector reads the same key file.
    EXPECT_EQ(DataProtector((root_ / "alice").string()).Unprotect(*text, "2"), secret);
  }
  EXPECT_NE(*protector.Protect("same", "2"), *protector.Protect("same", "2")) << "fresh nonce per value";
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
  flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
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
    EXPECT_EQ(row.reader->Unprotect(row.text, row.purpose), "");
  }
}

TEST_F(DataProtectorTest, RefusesUnsafeOrMissingKeys) {
  std::string text;
  {
    DataProtector writer((root_ / "k").string());
    text = *writer.Protect("secret");
    ASSERT_EQ(::chmod(writer.key_path().c_str(), 0644), 0);
  }
  DataProtector loose((root_ / "k").string());
  EXPECT_EQ(loose.Unprotect(text), "");
  EXPECT_FALSE(loose.Protect("x").ok());

  DataProtector fresh((root_ / "none").string());
  EXPECT_EQ(fresh.Unprotect(text), "");
  EXPECT_FALSE(fs::exists(fresh.key_path())) << "reading never creates a key";
}

}  // namespace
}  // namespace zov::os
