#include "logging/redacted_log_stream.h"

#include <gtest/gtest.h>

#include "logging/display_text.h"
#include "logging/redaction.h"
#include "logging_test_support.h"
#include "temp_dir.h"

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
  write_file(file, read_file(file) + "[2026-12-14][03:00:01][t][INFO] two\n");
  EXPECT_EQ(read_stream(**stream), "[2026-12-14][03:00:00][t][INFO] one\n");
}
