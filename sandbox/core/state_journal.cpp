/*
 * Stores payloads on disk as checksummed frames and reads them back. Open loads the whole file,
 * checks each frame and hands its payload to the replay callback, but leaves no descriptor open.
 * Rewrite puts the caller's full set of payloads in place of the file and opens the descriptor
 * that Append needs, so the order is Open, Rewrite, Append. FrameWriter and FrameReader use the
 * same little-endian helpers as the frame heads, and a payload carries no type marks, so it must
 * be read in the sequence it was written.
 */
#include "sandbox/core/state_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace sandbox {
namespace {

constexpr std::string_view kHead = "quorvel-sandbox-records 1\n";
constexpr size_t kFrameHead = 16;  // length, its complement, checksum
constexpr uint32_t kMaxFrame = 256u << 20;

// Low byte first whatever the host's byte order: 258 in four bytes is 02 01 00 00.
void PutLe(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// Does no bounds check: the caller must know that `bytes` bytes exist from `at` on. The cast to
// unsigned char keeps a byte of 0x80 or more from sign-extending over the higher bytes.
uint64_t GetLe(std::string_view in, size_t at, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i)
    value |= static_cast<uint64_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  return value;
}

// FNV-1a: it finds damage, it is no seal against a writer who means it.
uint64_t Checksum(std::string_view text) {
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// A 5-byte payload gives 21 bytes: length 5, complement 0xFFFFFFFA, the checksum, then the
// payload.
std::string Frame(const std::string& payload) {
  std::string out;
  out.reserve(kFrameHead + payload.size());
  const auto size = static_cast<uint32_t>(payload.size());
  PutLe(out, size, 4);
  PutLe(out, ~size, 4);
  PutLe(out, Checksum(payload), 8);
  out += payload;
  return out;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // A signal that interrupts the call before any byte went out is no failure; a short write
    // simply goes round the loop again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

FrameWriter& FrameWriter::Int(int64_t value) {
  PutLe(text_, static_cast<uint64_t>(value), 8);
  return *this;
}

FrameWriter& FrameWriter::Double(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  PutLe(text_, bits, 8);
  return *this;
}

FrameWriter& FrameWriter::Bytes(std::string_view value) {
  PutLe(text_, value.size(), 4);
  text_.append(value);
  return *this;
}

bool FrameReader::Int(int64_t& value) {
  // at_ never passes the end of text_, so this unsigned subtraction cannot wrap.
  if (text_.size() - at_ < 8) return false;
  value = static_cast<int64_t>(GetLe(text_, at_, 8));
  at_ += 8;
  return true;
}

bool FrameReader::Int(int& value) {
  int64_t wide = 0;
  // A value out of range leaves `value` untouched, but the eight bytes are already consumed.
  if (!Int(wide) || wide < INT32_MIN || wide > INT32_MAX) return false;
  value = static_cast<int>(wide);
  return true;
}

bool FrameReader::Double(double& value) {
  if (text_.size() - at_ < 8) return false;
  const uint64_t bits = GetLe(text_, at_, 8);
  std::memcpy(&value, &bits, sizeof value);
  at_ += 8;
  return true;
}

bool FrameReader::Bytes(std::string& value) {
  if (text_.size() - at_ < 4) return false;
  const uint64_t size = GetLe(text_, at_, 4);
  // Compares against what is left after the length, so a damaged length cannot read past the end;
  // at_ then stays before the length.
  if (text_.size() - at_ - 4 < size) return false;
  value.assign(text_.substr(at_ + 4, size));
  at_ += 4 + size;
  return true;
}

StateJournal::~StateJournal() {
  if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<StateJournal> StateJournal::Open(const std::filesystem::path& file, const Replay& replay,
                                                 std::string* error) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<StateJournal> {
    if (error) *error = why;
    return nullptr;
  };
  std::unique_ptr<StateJournal> journal(new StateJournal(file));
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return journal;
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("cannot read " + file.string());
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string damaged = "the state file " + file.string() + " is damaged";
  const std::string aside = "; move it aside to start without what it kept";
  // A file cut inside its first write holds nothing yet.
  if (text.size() < kHead.size() && kHead.substr(0, text.size()) == text) return journal;
  if (text.compare(0, kHead.size(), kHead) != 0) return fail(damaged + " (not a records file)" + aside);
  size_t at = kHead.size();
  while (at < text.size()) {
    // A frame cut by a kill mid-write is the last thing in the file: dropped.
    if (text.size() - at < kFrameHead) break;
    const auto size = static_cast<uint32_t>(GetLe(text, at, 4));
    const auto check = static_cast<uint32_t>(GetLe(text, at + 4, 4));
    // The complement tells a damaged length from a cut frame: a head of zeros fails here, since ~0
    // is not 0.
    if (check != ~size || size > kMaxFrame)
      return fail(damaged + " at byte " + std::to_string(at) + " (a frame's length)" + aside);
    // The length is sound by now, so too few bytes mean a cut tail: 100 promised with 40 left ends
    // the loop without an error.
    if (text.size() - at - kFrameHead < size) break;
    const std::string_view payload(text.data() + at + kFrameHead, size);
    if (GetLe(text, at + 8, 8) != Checksum(payload))
      return fail(damaged + " at byte " + std::to_string(at) + " (a frame's checksum)" + aside);
    // The payload is a view into `text`, which dies with this call, so replay must copy what it
    // keeps.
    if (!replay(payload))
      return fail(damaged + " at byte " + std::to_string(at) + " (a frame's content)" + aside);
    at += kFrameHead + size;
  }
  // fd_ is still -1 and a cut tail is still in the file. Rewrite clears both, and until then
  // Append returns false.
  return journal;
}

bool StateJournal::Rewrite(const std::vector<std::string>& payloads, std::string* error) {
  std::string text(kHead);
  for (const auto& payload : payloads) text += Frame(payload);
  // The new file sits beside the old one, so the rename stays within one directory, and a failure
  // before it leaves the old records as they were.
  const std::filesystem::path temp = file_.string() + ".new";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || !WriteAll(fd, text)) {
    if (fd >= 0) ::close(fd);
    if (error) *error = "cannot write " + temp.string();
    return false;
  }
  ::close(fd);
  std::error_code ec;
  std::filesystem::rename(temp, file_, ec);
  if (ec) {
    if (error) *error = "cannot rename " + temp.string() + ": " + ec.message();
    return false;
  }
  // The old descriptor still refers to the replaced file, and frames appended through it would be
  // lost.
  if (fd_ >= 0) ::close(fd_);
  fd_ = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd_ < 0) {
    if (error) *error = "cannot append to " + file_.string();
    return false;
  }
  return true;
}

bool StateJournal::Append(const std::string& payload) {
  // One write per frame: a kill lands between frames or cuts the last one.
  if (fd_ < 0) return false;
  // The end is noted before writing: if 7 bytes of a 21-byte frame reach a 100-byte file, it is
  // cut back to 100.
  const off_t end = ::lseek(fd_, 0, SEEK_END);
  if (WriteAll(fd_, Frame(payload))) return true;
  // A part written (a full disk) would read as damage once a later frame follows it.
  if (end >= 0 && ::ftruncate(fd_, end) != 0) return false;
  return false;
}

}  // namespace sandbox
