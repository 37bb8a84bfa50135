#include "logging/redaction.h"

#include <gtest/gtest.h>

using namespace velloran::logging;

namespace {

struct LineCase {
  const char* input;
  const char* output;  // nullptr: unchanged
};

const LineCase kLines[] = {
    // Dictated text.
    {"[2026-12-14][03:00:00][core::coordinator][INFO] Transcription processed successfully: \"hello there\" (result: Pasted)",
     "[2026-12-14][03:00:00][core::coordinator][INFO] Transcription processed successfully: "
     "\"[REDACTED_TRANSCRIPTION_TEXT]\" (result: Pasted)"},
    {"Transcription processed successfully: \"\" (result: true)",
     "Transcription processed successfully: \"[REDACTED_TRANSCRIPTION_TEXT]\" (result: true)"},
    {"Transcription processed successfully: \"no closing", nullptr},
    {"Transcription complete (legacy): said this", "Transcription complete (legacy): [REDACTED_TRANSCRIPTION_TEXT]"},
    {"Processing transcription result: said this", "Processing transcription result: [REDACTED_TRANSCRIPTION_TEXT]"},
    {"Transcription text: said this", "Transcription text: [REDACTED_TRANSCRIPTION_TEXT]"},
    {"Transcription text: ", nullptr},
    {"x Transcription text: a Transcription text: b", "x Transcription text: [REDACTED_TRANSCRIPTION_TEXT]"},
    // The character count stays; anything else after the prefix goes.
    {"Transcription completed: 42 chars", nullptr},
    {"Transcription completed:  +42\tchars ", nullptr},
    {"Transcription completed: 18446744073709551615 chars", nullptr},
    {"Transcription completed: 00000000000000000000042 chars", nullptr},
    {"Transcription completed: 18446744073709551616 chars", "Transcription completed: [REDACTED_TRANSCRIPTION_TEXT]"},
    {"Transcription completed: -5 chars", "Transcription completed: [REDACTED_TRANSCRIPTION_TEXT]"},
    {"Transcription completed: 42 chars total", "Transcription completed: [REDACTED_TRANSCRIPTION_TEXT]"},
    {"Transcription completed: 42 Chars", "Transcription completed: [REDACTED_TRANSCRIPTION_TEXT]"},
    {"Transcription completed: + chars", "Transcription completed: [REDACTED_TRANSCRIPTION_TEXT]"},
    {"Transcription completed: Dear team, 42 chars", "Transcription completed: [REDACTED_TRANSCRIPTION_TEXT]"},
    {"Transcription completed: ", nullptr},
    // Captured context.
    {"Context captured: window='Inbox - Mail', process='mail.exe'",
     "Context captured: window='[REDACTED_CONTEXT]', process='[REDACTED_CONTEXT]'"},
    {"[CONTEXT] Captured: window='Doc', process='word.exe' more",
     "[CONTEXT] Captured: window='[REDACTED_CONTEXT]', process='[REDACTED_CONTEXT]' more"},
    {"other', process='secret.exe'", "other', process='[REDACTED_CONTEXT]'"},
    {"Context captured: window='no process part'", nullptr},
    // Device names.
    {"Found microphone: Headset (default: false)", "Found microphone: [REDACTED_DEVICE] (default: false)"},
    {"Found microphone: Headset", nullptr},
    {"Found output device: Speakers (default: true)", "Found output device: [REDACTED_DEVICE] (default: true)"},
    {"AudioService: Selected microphone 'Mic' was not found. Falling back to default input device.",
     "AudioService: Selected microphone '[REDACTED_DEVICE]' was not found. Falling back to default input device."},
    {"update_setting called: key=selected_microphone, value=\"USB Mic\"",
     "update_setting called: key=selected_microphone, value=\"[REDACTED_DEVICE]\""},
    {"update_setting called: key=selected_microphone, value=\"Kitchen\\\" AirPods Pro\"",
     "update_setting called: key=selected_microphone, value=\"[REDACTED_DEVICE]\""},
    {"update_setting called: key=selected_output_device, value=\"Alice Bedroom Speaker\"",
     "update_setting called: key=selected_output_device, value=\"[REDACTED_DEVICE]\""},
    {"update_setting called: key=selected_output_device, value=\"Alice\\\" Bedroom\xE2\x80\xA6",
     "update_setting called: key=selected_output_device, value=\"[REDACTED_DEVICE]"},
    {"update_setting called: key=selected_microphone, value=null", nullptr},
    {"Secondary instance invocation received (argv_count=2, cwd=/srv/alice/clients/acme-merger-2027)",
     "Secondary instance invocation received (argv_count=2, cwd=[REDACTED_CONTEXT])"},
    {"update_setting called: key=selected_language, value=\"de\"", nullptr},
    {"[SETTINGS] Setting output device to: Some(\"Speakers\")",
     "[SETTINGS] Setting output device to: Some(\"[REDACTED_DEVICE]\")"},
    {"[SETTINGS] Setting clamshell microphone to: Some(\"Lid\")",
     "[SETTINGS] Setting clamshell microphone to: Some(\"[REDACTED_DEVICE]\")"},
    {"AudioService: Using selected microphone 'Rode NT' now", "AudioService: Using selected microphone '[REDACTED_DEVICE]' now"},
    {"AudioService: Using default microphone 'Built-in'", "AudioService: Using default microphone '[REDACTED_DEVICE]'"},
    {"[SETTINGS] Setting microphone to: Yeti", "[SETTINGS] Setting microphone to: [REDACTED_DEVICE]"},
    {"[SETTINGS] Setting microphone to: ", nullptr},
    // Only the first occurrence of a between rule's prefix counts.
    {"Found microphone: A; Found microphone: B (default: true)", "Found microphone: [REDACTED_DEVICE] (default: true)"},
    // Our own message with a name that holds the prefix and an apostrophe: the whole name goes.
    {"AudioService: Using default microphone 'x AudioService: Using default microphone 'y'",
     "AudioService: Using default microphone '[REDACTED_DEVICE]'"},
    // A delimiter inside a value of our own messages does not end the match early.
    {"Transcription processed successfully: \"a\" (result: b\" (result: true)",
     "Transcription processed successfully: \"[REDACTED_TRANSCRIPTION_TEXT]\" (result: true)"},
    {"Context captured: window='a', process='b', process='c'",
     "Context captured: window='[REDACTED_CONTEXT]', process='[REDACTED_CONTEXT]'"},
    {"Found microphone: a (default: b) (default: false)", "Found microphone: [REDACTED_DEVICE] (default: false)"},
    {"AudioService: Using selected microphone 'it's mine'", "AudioService: Using selected microphone '[REDACTED_DEVICE]'"},
    // Kept values stay, private ones go; a process name cut by the log bound loses its closing text.
    {"Adding transcription record with context: 12 chars, 3400 ms, process: Some(\"a\\\")b\")",
     "Adding transcription record with context: 12 chars, 3400 ms, process: Some(\"[REDACTED_CONTEXT]\")"},
    {"Adding transcription record with context: 12 chars, 3400 ms, process: Some(\"a\\\")b\xE2\x80\xA6",
     "Adding transcription record with context: 12 chars, 3400 ms, process: Some(\"[REDACTED_CONTEXT]"},
    {"Adding transcription record with context: 12 chars, 3400 ms, process: None", nullptr},
    {"AudioService: selected microphone changed from None to Some(\"a to b\") (recording_active=false, "
     "restart_stream=false)",
     "AudioService: selected microphone changed from [REDACTED_DEVICE] to [REDACTED_DEVICE] (recording_active=false, "
     "restart_stream=false)"},
    {"Failed to start AudioService: Audio error: Selected microphone 'a' is not available' is not available",
     "Failed to start AudioService: Audio error: Selected microphone '[REDACTED_DEVICE]' is not available"},
    {"[VOCABULARY] Added word: 'Kubernetes'", "[VOCABULARY] Added word: '[REDACTED_TRANSCRIPTION_TEXT]'"},
    {"[CONTEXT] Successfully extracted URL: https://mail.example/inbox?id=7",
     "[CONTEXT] Successfully extracted URL: [REDACTED_CONTEXT]"},
    // User folders.
    {"C:\\Users\\user1\\AppData\\Roaming\\x.txt", "C:\\Users\\[REDACTED_USER]\\AppData\\Roaming\\x.txt"},
    {"C:\\Users\\user1\\a and /Users/user2/notes", "C:\\Users\\[REDACTED_USER]\\a and /Users/[REDACTED_USER]/notes"},
    {"path C:\\Users\\user1", "path C:\\Users\\[REDACTED_USER]"},
    {"C:\\Users\\user1 and more words", "C:\\Users\\[REDACTED_USER]"},
    {"/Users//x and /Users/b/y", "/Users/[REDACTED_USER]/x and /Users/[REDACTED_USER]/y"},
    {"c:\\users\\me\\x", nullptr},
    {"/home/anna/.local/share/velloran/logs/app.log", "/home/[REDACTED_USER]/.local/share/velloran/logs/app.log"},
    {"/home/anna", "/home/[REDACTED_USER]"},
    // Queries of web addresses.
    {"https://host/page?b=1#top)", "https://host/page?REDACTED_QUERY)"},
    {"see https://host/page and http://x/y", nullptr},
    {"a https://h/p?q=1 b http://h/p?r=2\"c", "a https://h/p?REDACTED_QUERY b http://h/p?REDACTED_QUERY\"c"},
    {"https://h/p?q=1,more,text", "https://h/p?REDACTED_QUERY"},
    {"'https://h/p?q=1' rest", "'https://h/p?REDACTED_QUERY' rest"},
    {"https://h/\xC3\xA4?q=\xC3\xBC\xE2\x80\x83tail", "https://h/\xC3\xA4?REDACTED_QUERY\xE2\x80\x83tail"},
    {"https://h/p?q=1\xC2\xA0tail", "https://h/p?REDACTED_QUERY\xC2\xA0tail"},
    {"HTTPS://host/p?q=1", nullptr},
    {"https://", nullptr},
    // Everything else passes.
    {"Transcription Text: x", nullptr},
    {"Service AudioService updated configuration", nullptr},
    {"", nullptr},
};

}  // namespace

TEST(RedactLogLine, RulesAndMarkers) {
  for (const auto& c : kLines) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(redact_log_line(c.input), c.output ? c.output : c.input);
  }
}

TEST(RedactLogLine, RulesApplyInOrderToEachOthersResult) {
  // The user-folder rule sees the address, and the query rule the result of both.
  EXPECT_EQ(redact_log_line("Transcription text: https://a/b?c"), "Transcription text: [REDACTED_TRANSCRIPTION_TEXT]");
  EXPECT_EQ(redact_log_line("Found microphone: /Users/me/mic (default: /Users/me/x) https://h/Users/z/p?q"),
            "Found microphone: [REDACTED_DEVICE] (default: /Users/[REDACTED_USER]/x) "
            "https://h/Users/[REDACTED_USER]/p?REDACTED_QUERY");
}

TEST(RedactShapes, ReportNoChangeSeparately) {
  EXPECT_EQ(redact_between("a<b>c", "<", ">", "M"), "a<M>c");
  EXPECT_EQ(redact_between("a<>c", "<", ">", "M"), "a<M>c");
  EXPECT_EQ(redact_between("a>b<c", "<", ">", "M"), std::nullopt);
  EXPECT_EQ(redact_after_prefix("x: y", "x: "), "x: [REDACTED_TRANSCRIPTION_TEXT]");
  EXPECT_EQ(redact_after_prefix("x: ", "x: "), std::nullopt);
  EXPECT_EQ(redact_after_prefix("Transcription completed: 7 chars", "Transcription completed: "), std::nullopt);
  EXPECT_EQ(redact_user_paths("no prefix", "/Users/", '/'), "no prefix");
  // Only the first occurrence of a between rule's prefix counts.
  EXPECT_EQ(redact_between("AudioService: Using default microphone 'x AudioService: Using default microphone 'y'",
                           "AudioService: Using default microphone '", "'", kDeviceMarker),
            "AudioService: Using default microphone '[REDACTED_DEVICE]'y'");
}

// A record that an older version wrote over several lines is redacted whole; lines that follow
// no record stay lines of their own.
TEST(RedactLogText, AValueOverSeveralLinesIsReplacedWhole) {
  const std::string text =
      "[2026-12-14][03:00:00][core::coordinator][INFO] Transcription text: Dear Anna,\n"
      "the merger closes Friday.\r\n"
      "\n"
      "Regards\n"
      "[2026-12-14][03:00:01][core::coordinator][INFO] Context captured: window='Budget\n"
      "2027 draft', process='calc'\n"
      "[2026-12-14][03:00:02][core::coordinator][INFO] done\n";
  EXPECT_EQ(redact_log_text(text),
            "[2026-12-14][03:00:00][core::coordinator][INFO] Transcription text: [REDACTED_TRANSCRIPTION_TEXT]\n"
            "[2026-12-14][03:00:01][core::coordinator][INFO] Context captured: window='[REDACTED_CONTEXT]', "
            "process='[REDACTED_CONTEXT]'\n"
            "[2026-12-14][03:00:02][core::coordinator][INFO] done\n");
}

TEST(RedactLogText, LineEndings) {
  struct Case {
    const char* input;
    const char* output;
  };
  const Case cases[] = {
      {"", ""},
      {"a\r\nb\r\n", "a\nb\n"},
      {"a\nb", "a\nb"},
      {"\n", "\n"},
      {"\n\n", "\n\n"},
      {"a\rb\n", "a\rb\n"},
      {"a\r\r\n", "a\r\n"},
      {"Transcription text: hi\r\nok", "Transcription text: [REDACTED_TRANSCRIPTION_TEXT]\nok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(redact_log_text(c.input), c.output);
  }
}
