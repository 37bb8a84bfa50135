#include "logging/redacted_log_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "logging/display_text.h"
#include "logging/redaction.h"
#include "logging_test_support.h"
#include "redacted_log_stream_access.h"
#include "temp_dir.h"
#include "whole_file_bytes.h"

using namespace velloran;
using namespace velloran::logging;
using namespace velloran::logging::testing;
namespace fs = std::filesystem;

namespace {

std::string read_stream(RedactedLogStream& stream) {
  std::string out;
  for (;;) {
    auto piece = stream.next();
    EXPECT_TRUE(piece) << piece.error();
    if (!piece || piece->empty()) return out;
    out += *piece;
  }
}

}  // namespace

TEST(RedactedLogStream, ReadInPiecesOfAnySizeItGivesWhatTheWholeTextRedactsTo) {
  const std::string texts[] = {
      "",
      "\n\n",
      "[2026-12-14][03:00:00][core::coordinator][DEBUG] Transcription text: meet me at noon\r\n"
      "[2026-12-14][03:00:01][audio][DEBUG] Found microphone: Headset (default: true)\n",
      // A record of an older version, spread over lines, is redacted whole.
      "leading line\n[2026-12-14][03:00:00][core::coordinator][DEBUG] Transcription text: first\nsecond\nthird\n"
      "[2026-12-14][03:00:01][logging][INFO] Logging to: /home/anna/x\xff\xfe",
      "[2026-12-14][03:00:00][t][INFO] caf\xc3\xa9 no line end",
  };
  for (const auto& text : texts) {
    fixtures::TempDir temp("stream");
    write_file(temp.path() / "app.log", text);
    const std::string whole = redact_log_text(lossy_utf8(text));
    for (const std::size_t piece : {1, 2, 7, 64 * 1024}) {
      SCOPED_TRACE(::testing::Message() << piece << " " << text.substr(0, 30));
      auto stream = RedactedLogStream::open(temp.path() / "app.log", piece);
      ASSERT_TRUE(stream) << stream.error();
      EXPECT_EQ(read_stream(**stream), whole);
    }
  }
}

TEST(RedactedLogStream, ALinkIsRefusedAndLinesAddedAfterOpeningWaitForTheNextArchive) {
  fixtures::TempDir temp("stream");
  const fs::path file = temp.path() / "app.log";
  write_file(file, "[2026-12-14][03:00:00][t][INFO] one\n");
  fs::create_symlink(file, temp.path() / "link.log");
  auto linked = RedactedLogStream::open(temp.path() / "link.log");
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error(), "Too many levels of symbolic links (os error 40)");

  auto stream = RedactedLogStream::open(file);
  ASSERT_TRUE(stream) << stream.error();
  write_file(file, fixtures::file_text(file) + "[2026-12-14][03:00:01][t][INFO] two\n");
  EXPECT_EQ(read_stream(**stream), "[2026-12-14][03:00:00][t][INFO] one\n");
}

namespace {

// Words without any rule's text, repeated to `size` bytes, with `secrets` set in at the given
// places (each at the first word's end from there).
std::string long_text(std::size_t size, const std::vector<std::pair<std::size_t, std::string>>& secrets,
                      std::string_view words = "lorem ipsum dolor ") {
  std::string text;
  std::size_t next = 0;
  while (text.size() < size) {
    if (next < secrets.size() && text.size() >= secrets[next].first) text += secrets[next++].second + " ";
    text += words;
  }
  return text;
}

}  // namespace

TEST(RedactedLogStream, ALongRecordIsRedactedInPiecesOfBoundedSize) {
  constexpr std::size_t kRead = 1024;
  constexpr std::size_t kPiece = 4096;
  const std::string record = "[2026-12-14][03:00:00][t][INFO] ";
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> hidden;  // must not reach the copy
  };
  const Case cases[] = {
      {"a line without a record start, secrets across the first cuts",
       long_text(300 * 1024, {{kPiece - 12, "Found microphone: Secret Headset (default: true)"},
                              {2 * kPiece - 20, "https://host/page?token=SECRET1"},
                              {3 * kPiece - 3, "/home/alice/notes"},
                              {40 * 1024, "Context captured: window='Inbox - Mail', process='mail.exe'"},
                              {100 * 1024, "https://host/other?token=SECRET2#top"},
                              {200 * 1024, "C:\\Users\\bob\\x.txt"}}) +
           "\nsecond line https://x.invalid/?q=SECRET3\n",
       {"Headset", "SECRET", "alice", "Inbox", "mail.exe", "bob"}},
      {"dictated text drops the rest of a long line",
       long_text(10 * 1024, {}) + "Transcription text: the private words " + long_text(100 * 1024, {}, "hush ") + "\n",
       {"private", "hush"}},
      {"a query without a blank to the end",
       "https://host/p?" + std::string(100 * 1024, 'a') + "\xC3\xA9" + std::string(10 * 1024, 'b'), {"aaa", "bbb"}},
      {"a record over many lines, then the next record",
       record + "Transcription text: first\r\n" + long_text(60 * 1024, {}) + "\r\n" + long_text(60 * 1024, {}) +
           "\r\n" + record + "Found microphone: Desk Mic (default: false)\r\n",
       {"first", "lorem", "Desk Mic", "\r"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::TempDir temp("stream");
    write_file(temp.path() / "app.log", c.text);
    auto stream = RedactedLogStream::open(temp.path() / "app.log", kRead, kPiece);
    ASSERT_TRUE(stream) << stream.error();
    const std::string copy = read_stream(**stream);
    EXPECT_EQ(copy, redact_log_text(lossy_utf8(c.text)));
    for (const auto& secret : c.hidden) EXPECT_EQ(copy.find(secret), std::string::npos) << secret;
    EXPECT_LE(fixtures::RedactedLogStreamAccess::peak_held_bytes(**stream), kRead + 3 * kPiece);
  }
}
