// Paths, web addresses and sound.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zov/os/sound_player.h>
#include <zov/os/url_opener.h>
#include <zov/os/user_paths.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace zov::os {
namespace {

// Path of the helper program, set by the build; its first argument selects what it does.
const std::string kChild = OS_TEST_CHILD;

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  // A null value removes the variable for the scope. The old value is saved first, since the next
  // call overwrites it.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  // Kept as a pointer, not copied: the name must outlive this object, as a string literal does.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(UserPaths, ExecutableAndXdgFolders) {
  EXPECT_EQ(std::filesystem::path(ExecutablePath()).filename(), "os_tests");
  EXPECT_EQ(ExecutableDir(), std::filesystem::path(ExecutablePath()).parent_path().string());

  // A fixed HOME makes the fallback folders predictable on every machine.
  ScopedEnv home("HOME", "/home/tester");
  struct Case {
    const char* name;
    // Null stands for an unset variable.
    const char* xdg_value;
    std::string expected;
  };
  const Case cases[] = {
      {"set", "/custom/config", "/custom/config"},
      {"unset", nullptr, "/home/tester/.config"},
      {"relative is ignored", "rel/config", "/home/tester/.config"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Lives for one pass of the loop, so each row starts from the outer value again.
    ScopedEnv xdg("XDG_CONFIG_HOME", row.xdg_value);
    EXPECT_EQ(UserConfigDir(), row.expected);
  }
  ScopedEnv data("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(UserDataDir(), "/home/tester/.local/share");
}

TEST(UrlOpener, OpensOnlyWebAddressesWithAnArgumentVector) {
  std::vector<std::vector<std::string>> launched;
  // Stands in for the real launcher: it records the argument vector and starts nothing, so the
  // test can see exactly what would be run.
  UrlOpener opener([&](const std::vector<std::string>& argv) {
    launched.push_back(argv);
    return Status::Ok();
  });
  struct Case {
    const char* url;
    bool opens;
  };
  const Case cases[] = {
      {"https://example.com/a?b=1&c=$(id)", true},
      {"HTTP://Example.com", true},
      {"http://127.0.0.1:8080/", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"--help", false},
      {"https://", false},
      {"https:///path", false},
      {"https://host/a b", false},
      {"https://host/\nx", false},
      {"ftp://host/", false},
      {"", false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.url);
    // Emptied for each row, so that a count of one means this address alone.
    launched.clear();
    Status status = opener.Open(row.url);
    EXPECT_EQ(status.ok(), row.opens) << status.message();
    if (row.opens) {
      ASSERT_EQ(launched.size(), 1u);
      // The address arrives unchanged and as a single argument, so "&" and "$(id)" in it stay
      // plain text.
      EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", row.url}));
    } else {
      EXPECT_TRUE(launched.empty());
    }
  }
}

TEST(LocalFileOpener, OpensExistingFilesByCanonicalPathOnly) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("opener_test_" + std::to_string(getpid()));
  fs::create_directories(root / "docs");
  // The name holds a space, a semicolon and "$(id)", which a shell would split or run.
  const fs::path file = root / "docs" / "a b;$(id).html";
  { std::ofstream(file) << "x"; }
  std::vector<std::vector<std::string>> launched;
  LocalFileOpener opener([&](const std::vector<std::string>& argv) {
    launched.push_back(argv);
    return Status::Ok();
  });
  // The detour through ".." is accepted, but the launcher must be given the resolved path.
  EXPECT_TRUE(opener.Open(root / "docs" / ".." / "docs" / file.filename()).ok());
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", fs::canonical(file).string()}));
  // A missing file, a folder and an empty path: only an existing file may be opened.
  for (const fs::path& refused : {root / "missing.html", root / "docs", fs::path()}) {
    SCOPED_TRACE(refused.string());
    EXPECT_FALSE(opener.Open(refused).ok());
  }
  // Still the one launch from before, so the refusals started nothing.
  EXPECT_EQ(launched.size(), 1u);

  // The missing entry and the folder are passed over; the third is returned in canonical form, not
  // as it was given.
  EXPECT_EQ(
      FirstExistingFile({root / "none", root / "docs", root / "docs" / ".." / "docs" / file.filename()}),
      fs::canonical(file));
  EXPECT_EQ(FirstExistingFile({root / "none"}), std::nullopt);
  fs::remove_all(root);
}

TEST(SoundPlayer, PlaysInTheBackgroundAndStops) {
  // The test program stands in for the player; it sleeps whatever it is given.
  SoundPlayer player({{"zov-no-such-player"}, {kChild, "sleep", "10000"}});
  // The first command does not exist, so the player has to fall through to the second.
  ASSERT_TRUE(player.available());
  EXPECT_FALSE(player.IsPlaying());
  ASSERT_TRUE(player.Play("/tmp/alert.wav"));
  EXPECT_TRUE(player.IsPlaying());
  ASSERT_TRUE(player.Play("/tmp/other.wav"));  // replaces the first
  EXPECT_TRUE(player.IsPlaying());
  player.Stop();
  EXPECT_FALSE(player.IsPlaying());

  SoundPlayer short_sound({{kChild, "exit", "0"}});
  ASSERT_TRUE(short_sound.Play("/tmp/alert.wav"));
  // The exit is noticed by polling, for at most 500 × 2 ms, about one second, so a hang fails the
  // test instead of blocking it.
  for (int tries = 0; tries < 500 && short_sound.IsPlaying(); ++tries) usleep(2000);
  EXPECT_FALSE(short_sound.IsPlaying());
}

TEST(SoundPlayer, WithoutAPlayerNothingHappens) {
  SoundPlayer player({{"zov-no-such-player"}});
  EXPECT_FALSE(player.available());
  EXPECT_FALSE(player.Play("/tmp/alert.wav"));
  EXPECT_FALSE(player.IsPlaying());
  // Stopping with nothing started must simply return.
  player.Stop();
}

}  // namespace
}  // namespace zov::os
