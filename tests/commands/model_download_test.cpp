#include "commands/model_download.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/download_progress.h"
#include "content_fixture.h"
#include "https_server.h"
#include "log_capture.h"
#include "notifications.h"
#include "os/sim/sim_toast_notifier.h"
#include "support/log.h"

namespace velloran::commands {
namespace {

using fixtures::HttpsResponse;
using fixtures::HttpsServer;
using framework::Answer;
using framework::Emission;
using framework::Json;
using namespace std::chrono_literals;

constexpr std::uint64_t kMiB = 1024 * 1024;

class ModelDownloadTest : public ContentFixture {
 protected:
  ModelDownloadTest() { services_->download_ca_file = server_->ca_file(); }

  // A fresh server for the next case, so its requests are the case's own.
  void restart_server() {
    server_ = std::make_unique<HttpsServer>();
    services_->download_ca_file = server_->ca_file();
  }

  // The catalogue's address is the one given, so a catalogue model is fetched from there too.
  Answer download(const std::string& model_id, const std::string& filename, const std::string& url) {
    services_->model_catalogue_url = url;
    return call("download_model", {{"modelId", model_id}, {"url", url}, {"filename", filename}});
  }

  // The download events from the index on, in order.
  std::vector<Emission> download_events(std::size_t from = 0) const {
    std::vector<Emission> found;
    const auto all = app_->emissions();
    for (std::size_t i = from; i < all.size(); ++i)
      if (all[i].event.starts_with("model-download-")) found.push_back(all[i]);
    return found;
  }

  static std::vector<Json> progress_of(const std::vector<Emission>& events) {
    std::vector<Json> found;
    for (const auto& e : events)
      if (e.event == "model-download-progress") found.push_back(e.payload);
    return found;
  }

  static std::vector<std::string> outcomes(const std::vector<Emission>& events) {
    std::vector<std::string> found;
    for (const auto& e : events)
      if (e.event != "model-download-progress") found.push_back(e.event);
    return found;
  }

  ModelDownloadContext context() {
    return ModelDownloadContext{places_, services_->model_downloads,
                                {&clock_, services_->download_ca_file, services_->download_stall_limit, services_->download_low_speed,
                                 services_->model_catalogue_url, services_->other_model_size_limit}};
  }

  std::filesystem::path target(std::string_view name) const { return models_dir() / name; }

  std::unique_ptr<HttpsServer> server_ = std::make_unique<HttpsServer>();
};

// A generated body of `length` bytes, with or without its length, dropped after `cut_after`.
HttpsResponse body(std::uint64_t length, bool announce_length = true, std::optional<std::uint64_t> cut_after = {}) {
  HttpsResponse response = HttpsResponse::generated(length);
  response.announce_length = announce_length;
  response.cut_after = cut_after;
  return response;
}

// The same, starting as a model file does.
HttpsResponse model_body(std::uint64_t length, bool announce_length = true, std::optional<std::uint64_t> cut_after = {}) {
  HttpsResponse response = body(length, announce_length, cut_after);
  response.generated_prefix = std::string(kModelFileMagic);
  return response;
}

TEST_F(ModelDownloadTest, ScriptedServersEndInOneOutcomeAndLeaveOnlyACompleteFile) {
  struct Case {
    const char* name;
    std::string model_id;
    std::string filename;
    // Scripted at "/file"; the download asks for "/file", or "/r" when it redirects there.
    std::optional<HttpsResponse> file;
    std::optional<std::string> redirect;
    bool completes;
    std::size_t requests;
    // Every progress event's total; none: not checked.
    std::optional<std::uint64_t> total;
    // The target's length when complete.
    std::uint64_t length;
  };
  const std::string small = "ggml-small-q5_1.bin";
  const auto port = std::to_string(server_->port());
  const std::vector<Case> cases = {
      // Without a length a dropped connection looks complete; the size shows it is not.
      {"small_without_length", "Small", small, model_body(3 * kMiB, false), {}, false, 3,
       199'229'440, 0},
      // More than a Small model can be is refused from the head on: nothing is written, and a
      // limit is not tried again.
      {"small_announcing_too_much", "Small", small, model_body(300'000'000, true, 2 * kMiB), {}, false, 1,
       {}, 0},
      {"small_announcing_less", "Small", small, model_body(150'000'000, true, 2 * kMiB), {}, false, 3,
       150'000'000, 0},
      {"not_found", "Small", small, std::nullopt, {}, false, 3, {}, 0},
      {"cut_with_length", "x", "custom.bin", body(500'000, true, 200'000), {}, false, 3, 500'000, 0},
      {"unknown_model_without_length", "x", "custom.bin", body(3 * kMiB + 17, false), {},
       true, 1, {}, 3 * kMiB + 17},
      {"empty_body", "x", "custom.bin", HttpsResponse::text(200, ""), {}, true, 1, {}, 0},
      {"https_redirect", "x", "custom.bin", HttpsResponse::generated(1000), "https", true, 2, 1000, 1000},
      {"http_redirect", "x", "custom.bin", HttpsResponse::generated(1000), "http", false, 3, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart_server();
    if (c.file) server_->respond("/file", *c.file);
    std::string url = server_->url(c.file ? "/file" : "/missing");
    if (c.redirect) {
      const std::string to = *c.redirect == "https" ? server_->url("/file")
                                                    : "http://127.0.0.1:" + std::to_string(server_->port()) + "/file";
      server_->respond("/r", HttpsResponse::redirect(to));
      url = server_->url("/r");
    }
    const auto from = app_->emissions().size();
    EXPECT_EQ(download(c.model_id, c.filename, url), Answer(Json(nullptr)));

    const auto events = download_events(from);
    const auto progress = progress_of(events);
    if (c.completes) {
      EXPECT_EQ(outcomes(events), std::vector<std::string>{"model-download-complete"});
      EXPECT_EQ(events.back().payload, Json(c.model_id));
      ASSERT_TRUE(std::filesystem::is_regular_file(target(c.filename)));
      EXPECT_EQ(std::filesystem::file_size(target(c.filename)), c.length);
      if (c.length != 0) {
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), (Json{{"model_id", c.model_id}, {"downloaded", c.length}, {"total", c.length},
                                         {"percentage", 100}}));
      } else {
        EXPECT_TRUE(progress.empty());
      }
    } else {
      EXPECT_EQ(outcomes(events), std::vector<std::string>{"model-download-error"});
      EXPECT_EQ(events.back().payload.at("model_id"), c.model_id);
      EXPECT_FALSE(events.back().payload.at("error").get<std::string>().empty());
      EXPECT_FALSE(std::filesystem::exists(target(c.filename)));
    }
    EXPECT_FALSE(std::filesystem::exists(partial_download_path(target(c.filename))));
    EXPECT_EQ(server_->requests().size(), c.requests);
    if (c.total) {
      ASSERT_FALSE(progress.empty());
      for (const auto& p : progress) ASSERT_EQ(p.at("total"), *c.total) << p.dump();
    }
    std::filesystem::remove(target(c.filename));
  }
}

TEST_F(ModelDownloadTest, AnUnknownTotalShowsNoPercentageUntilTheEnd) {
  server_->respond("/file", body(100'000, false));
  ASSERT_EQ(download("x", "custom.bin", server_->url("/file")), Answer(Json(nullptr)));
  const auto progress = progress_of(download_events());
  ASSERT_GE(progress.size(), 2u);
  for (std::size_t i = 0; i + 1 < progress.size(); ++i) {
    EXPECT_EQ(progress[i].at("total"), 0);
    EXPECT_EQ(progress[i].at("percentage"), 0);
  }
  EXPECT_EQ(progress.back().at("total"), 100'000);
  EXPECT_EQ(progress.back().at("percentage"), 100);
}

TEST_F(ModelDownloadTest, ThreeFailedAttemptsWaitTwiceAndReportOnce) {
  fixtures::ScopedLogCapture capture(log::Level::Warn);
  const auto start = clock_.steady_now();
  ASSERT_EQ(download("Small", "ggml-small-q5_1.bin", server_->url("/missing")), Answer(Json(nullptr)));
  EXPECT_EQ(clock_.steady_now() - start, 3600ms);
  EXPECT_EQ(server_->requests().size(), 3u);
  const auto warnings = capture->messages(log::Level::Warn, "commands::content_commands");
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], "Model Small download attempt 1/3 failed: http status 404. Retrying in 1200 ms");
  EXPECT_EQ(warnings[1], "Model Small download attempt 2/3 failed: http status 404. Retrying in 2400 ms");
  const auto events = download_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload, (Json{{"model_id", "Small"}, {"error", "http status 404"}}));
}

// A server that goes quiet mid-body must not hold an attempt for the whole request timeout.
TEST_F(ModelDownloadTest, AServerThatStopsSendingEndsEachAttemptAndTheRetriesFollow) {
  services_->download_stall_limit = 1s;
  HttpsResponse quiet = model_body(3 * kMiB);
  quiet.stall_after = kMiB + 5;
  server_->respond("/file", quiet);
  fixtures::ScopedLogCapture capture(log::Level::Warn);
  ASSERT_EQ(download("Small", "ggml-small-q5_1.bin", server_->url("/file")), Answer(Json(nullptr)));

  EXPECT_EQ(server_->requests().size(), 3u);
  EXPECT_EQ(capture->messages(log::Level::Warn, "commands::content_commands").size(), 2u);
  const auto events = download_events();
  EXPECT_EQ(outcomes(events), std::vector<std::string>{"model-download-error"});
  EXPECT_FALSE(progress_of(events).empty()) << "the body never began";
  EXPECT_FALSE(std::filesystem::exists(target("ggml-small-q5_1.bin")));
  EXPECT_FALSE(std::filesystem::exists(partial_download_path(target("ggml-small-q5_1.bin"))));
}

// SHA-256 over the blocks that `next` hands out until it gives an empty one.
std::string sha256(const std::function<std::string()>& next) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr);
  for (std::string block = next(); !block.empty(); block = next())
    EVP_DigestUpdate(digest.get(), block.data(), block.size());
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(digest.get(), out, &length);
  return std::string(reinterpret_cast<char*>(out), length);
}

std::string sha256_of_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return sha256([&] {
    std::string block(kMiB, '\0');
    file.read(block.data(), static_cast<std::streamsize>(block.size()));
    block.resize(static_cast<std::size_t>(file.gcount()));
    return block;
  });
}

std::string sha256_of_generated(std::uint64_t total) {
  std::uint64_t offset = 0;
  return sha256([&] {
    const std::uint64_t length = std::min(kMiB, total - offset);
    std::string block = HttpsServer::generated_bytes(offset, length);
    if (offset == 0) block.replace(0, kModelFileMagic.size(), kModelFileMagic);
    offset += length;
    return block;
  });
}

TEST_F(ModelDownloadTest, ASmallModelOfTheMinimumSizeArrivesIntact) {
  constexpr std::uint64_t kLength = 150 * kMiB;
  server_->respond("/file", model_body(kLength));
  ASSERT_EQ(download("Small", "ggml-small-q5_1.bin", server_->url("/file")), Answer(Json(nullptr)));
  const auto events = download_events();
  EXPECT_EQ(outcomes(events), std::vector<std::string>{"model-download-complete"});
  EXPECT_EQ(progress_of(events).back(),
            (Json{{"model_id", "Small"}, {"downloaded", kLength}, {"total", kLength}, {"percentage", 100}}));
  const auto file = target("ggml-small-q5_1.bin");
  EXPECT_FALSE(std::filesystem::exists(partial_download_path(file)));
  ASSERT_EQ(std::filesystem::file_size(file), kLength);
  EXPECT_TRUE(sha256_of_file(file) == sha256_of_generated(kLength));
  // Now it counts as present.
  EXPECT_EQ(call("get_available_models")->at(0).at("downloaded"), true);
}

TEST_F(ModelDownloadTest, ExistingTargetsLargeEnoughAreKept) {
  place_model_file(target("ggml-small-q5_1.bin"), 160'000'000);
  place_model_file(target("custom.bin"), 10);
  for (const auto& [id, name] : {std::pair{"Small", "ggml-small-q5_1.bin"}, std::pair{"x", "custom.bin"}}) {
    const auto from = app_->emissions().size();
    ASSERT_EQ(download(id, name, server_->url("/file")), Answer(Json(nullptr)));
    const auto events = download_events(from);
    ASSERT_EQ(events.size(), 1u) << id;
    EXPECT_EQ(events[0].event, "model-download-complete");
    EXPECT_EQ(events[0].payload, Json(id));
  }
  EXPECT_TRUE(server_->requests().empty());
  EXPECT_EQ(std::filesystem::file_size(target("ggml-small-q5_1.bin")), 160'000'000u);
}

// Files in the models folder whose names begin with the prefix.
std::vector<std::filesystem::path> files_named(const std::filesystem::path& folder, std::string_view prefix) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
  return found;
}

// A file the user put where the model goes, too short for it: no command takes it for the model,
// and the download sets it aside under a name the user is told instead of deleting it.
TEST_F(ModelDownloadTest, AFileTooShortForItsModelIsNoModelAndIsKeptAside) {
  auto toasts = std::make_shared<os::sim::SimToastNotifier>();
  notifications::set_toast_notifier(toasts);
  const auto file = target("ggml-small-q5_1.bin");
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << "the user's own bytes";
  EXPECT_EQ(call("get_available_models")->at(0).at("downloaded"), false);
  EXPECT_EQ(call("get_model_path", {{"modelId", "Small"}}), Answer(Json(file.string())));

  clock_.set_system_now(std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} + std::chrono::hours{13});
  ASSERT_EQ(download("Small", "ggml-small-q5_1.bin", server_->url("/missing")), Answer(Json(nullptr)));
  EXPECT_EQ(server_->requests().size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(file));
  const auto aside = files_named(models_dir(), "ggml-small-q5_1.bin.");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(aside[0].filename(), "ggml-small-q5_1.bin.too-small-20261217-130000");
  std::ifstream kept(aside[0], std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the user's own bytes");
  const auto shown = toasts->shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].message.find(aside[0].string()), std::string::npos) << shown[0].message;
  EXPECT_EQ(call("get_available_models")->at(0).at("downloaded"), false);

  // A second short file of the same second is kept beside the first, never over it.
  std::ofstream(file, std::ios::binary) << "again";
  ASSERT_EQ(download("Small", "ggml-small-q5_1.bin", server_->url("/missing")), Answer(Json(nullptr)));
  EXPECT_EQ(files_named(models_dir(), "ggml-small-q5_1.bin.").size(), 2u);
  notifications::set_toast_notifier(nullptr);
}

TEST_F(ModelDownloadTest, AStaleTemporaryFileGoesBeforeTheFirstRequest) {
  const auto part = partial_download_path(target("ggml-small-q5_1.bin"));
  place_model_file(part, 5000);
  server_->respond("/file", HttpsResponse::generated(1000));
  services_->model_catalogue_url = server_->url("/file");
  EXPECT_EQ(download_model(app_, "Small", server_->url("/file"), "ggml-small-q5_1.bin", context()), Answer(Json(nullptr)));
  EXPECT_FALSE(std::filesystem::exists(part));
  EXPECT_TRUE(server_->requests().empty());
  app_->run_tasks();
  // A body this short is no Small model: three attempts, and no temporary file left.
  EXPECT_EQ(server_->requests().size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(part));
}

TEST_F(ModelDownloadTest, ASecondCallForARunningDownloadChangesNothing) {
  server_->respond("/file", HttpsResponse::generated(1000));
  const auto part = partial_download_path(target("custom.bin"));
  fixtures::ScopedLogCapture capture(log::Level::Info);
  ASSERT_EQ(download_model(app_, "x", server_->url("/file"), "custom.bin", context()), Answer(Json(nullptr)));
  // What the running task would have written so far.
  place_model_file(part, 300);
  ASSERT_EQ(download_model(app_, "x", server_->url("/file"), "custom.bin", context()), Answer(Json(nullptr)));
  EXPECT_EQ(std::filesystem::file_size(part), 300u);
  EXPECT_TRUE(capture->contains(log::Level::Info, "[COMMANDS] Model x download already in progress"));

  EXPECT_EQ(app_->run_tasks(), 1u);
  EXPECT_EQ(server_->requests().size(), 1u);
  EXPECT_EQ(outcomes(download_events()), std::vector<std::string>{"model-download-complete"});

  // Once it is over the target can be asked for again.
  ASSERT_EQ(download_model(app_, "x", server_->url("/file"), "custom.bin", context()), Answer(Json(nullptr)));
  EXPECT_EQ(outcomes(download_events()),
            (std::vector<std::string>{"model-download-complete", "model-download-complete"}));
}

TEST_F(ModelDownloadTest, RefusedNamesAndAddressesTouchNothing) {
  struct Case {
    std::string model_id;
    std::string filename;
    std::string url;  // empty: the server's
    std::string error;
  };
  const std::vector<Case> cases = {
      {"Small", "../ggml-small-q5_1.bin", "", "Invalid model filename: ../ggml-small-q5_1.bin"},
      {"x", "a/b.bin", "", "Invalid model filename: a/b.bin"},
      {"x", "/b.bin", "", "Invalid model filename: /b.bin"},
      {"x", "a\\b.bin", "", "Invalid model filename: a\\b.bin"},
      {"x", "", "", "Invalid model filename: "},
      {"x", ".", "", "Invalid model filename: ."},
      {"x", "..", "", "Invalid model filename: .."},
      {"x", "C:model.bin", "", "Invalid model filename: C:model.bin"},
      {"x", std::string("a\0b.bin", 7), "", "Invalid model filename: " + std::string("a\0b.bin", 7)},
      {"x", "a\nb.bin", "", "Invalid model filename: a\nb.bin"},
      {"Small", "ggml-large-v3-turbo-q5_0.bin", "", "Model filename ggml-large-v3-turbo-q5_0.bin does not belong to model Small"},
      {"Small", "small-q5_1.gguf", "", "Model filename small-q5_1.gguf does not belong to model Small"},
      {"Turbo", "custom.bin", "", "Model filename custom.bin does not belong to model Turbo"},
      {"x", "ggml-small-q5_1.bin", "", "Model filename ggml-small-q5_1.bin does not belong to model x"},
      {"small", "SMALL-Q5_1.GGUF", "", "Model filename SMALL-Q5_1.GGUF does not belong to model small"},
  };
  for (const auto& c : cases) {
    const std::string url = c.url.empty() ? server_->url("/file") : c.url;
    EXPECT_EQ(download(c.model_id, c.filename, url), Answer(std::unexpected(c.error))) << c.filename;
  }
  EXPECT_TRUE(server_->requests().empty());
  EXPECT_FALSE(std::filesystem::exists(models_dir()));
  EXPECT_TRUE(download_events().empty());
}

TEST_F(ModelDownloadTest, AnAddressThatIsNotHttpsFailsTheDownloadNotTheCommand) {
  for (const std::string url : {"http://127.0.0.1/custom.bin", "file:///etc/passwd"}) {
    const auto from = app_->emissions().size();
    EXPECT_EQ(download("x", "custom.bin", url), Answer(Json(nullptr))) << url;
    const auto events = download_events(from);
    ASSERT_EQ(events.size(), 1u) << url;
    EXPECT_EQ(events[0].event, "model-download-error");
    EXPECT_EQ(events[0].payload,
              (Json{{"model_id", "x"}, {"error", "Model download URL must use https: " + url}}));
  }
  EXPECT_TRUE(server_->requests().empty());
  EXPECT_FALSE(std::filesystem::exists(models_dir()));
}

// Only bytes that are a Small model of a believable size become the Small model; a body past the
// accepted size is stopped while it arrives. Outside the catalogue nothing says how large a model
// is, so a limit does, announced or not, and leaves nothing behind.
TEST_F(ModelDownloadTest, OnlyAModelFileOfAnAcceptedSizeBecomesTheModel) {
  const auto* small = catalogue_entry("Small");
  const std::uint64_t largest = small->largest_accepted_length();
  constexpr std::uint64_t kOtherLimit = 100'000;
  services_->other_model_size_limit = kOtherLimit;
  struct Case {
    const char* name;
    std::string model_id;
    HttpsResponse response;
    bool completes;
    std::string error;
    // A limit gives the same answer every time: one attempt.
    std::size_t requests;
  };
  const std::vector<Case> cases = {
      {"not_a_model_file", "Small", body(small->minimum_size), false, "Model download is not a Small model file", 3},
      {"too_large_announced", "Small", model_body(largest + 1), false,
       fmt::format("Model download announces {} bytes, more than the {} bytes accepted for a Small model", largest + 1,
                   largest), 1},
      {"too_large_unannounced", "Small", model_body(largest + 10 * kMiB, false), false,
       fmt::format("Model download exceeded the {} bytes accepted for a Small model", largest), 1},
      {"a_model_file", "Small", model_body(small->minimum_size), true, "", 1},
      {"other_announced_over", "x", body(kOtherLimit + 1), false,
       "Model download announces 100001 bytes, more than the 100000 bytes accepted for model x", 1},
      {"other_unannounced_over", "x", body(10 * kMiB, false), false,
       "Model download exceeded the 100000 bytes accepted for model x", 1},
      {"other_at_the_limit", "x", body(kOtherLimit, false), true, "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool other = c.model_id != "Small";
    const std::string name = other ? "custom.bin" : "ggml-small-q5_1.bin";
    const auto file = target(name);
    restart_server();
    server_->respond("/file", c.response);
    const auto from = app_->emissions().size();
    ASSERT_EQ(download(c.model_id, name, server_->url("/file")), Answer(Json(nullptr)));
    const auto events = download_events(from);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(std::filesystem::exists(file), c.completes);
    EXPECT_FALSE(std::filesystem::exists(partial_download_path(file)));
    EXPECT_EQ(server_->requests().size(), c.requests);
    for (const auto& progress : progress_of(events))
      EXPECT_LE(progress.at("downloaded").get<std::uint64_t>(), other ? kOtherLimit : largest);
    if (c.completes) {
      EXPECT_EQ(events.back().event, "model-download-complete");
    } else {
      EXPECT_EQ(events.back().payload, (Json{{"model_id", c.model_id}, {"error", c.error}}));
    }
    std::filesystem::remove(file);
  }
}

// The page's address decides nothing for a catalogue model: the catalogue's own is used.
TEST_F(ModelDownloadTest, ACatalogueModelComesFromTheCataloguesAddressWhateverThePageSays) {
  server_->respond("/page", model_body(3 * kMiB));
  services_->model_catalogue_url = server_->url("/catalogue");
  for (const std::string& page_url : {server_->url("/page"), std::string("http://127.0.0.1/ggml-small-q5_1.bin"),
                                      std::string("not an address")}) {
    SCOPED_TRACE(page_url);
    const auto requested = server_->requests().size();
    const auto from = app_->emissions().size();
    ASSERT_EQ(call("download_model", {{"modelId", "Small"}, {"url", page_url}, {"filename", "ggml-small-q5_1.bin"}}),
              Answer(Json(nullptr)));
    const auto requests = server_->requests();
    ASSERT_EQ(requests.size(), requested + 3);
    for (std::size_t i = requested; i < requests.size(); ++i) EXPECT_EQ(requests[i].target, "/catalogue");
    const auto events = download_events(from);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().payload, (Json{{"model_id", "Small"}, {"error", "http status 404"}}));
  }
}

// What a page sends is bounded before it is logged, sent back in events or used.
TEST_F(ModelDownloadTest, OversizedValuesAreRefusedBeforeAnythingHappens) {
  const std::string huge(1 << 20, 'a');
  struct Case {
    const char* name;
    std::string model_id;
    std::string filename;
    std::string url;  // empty: the server's
    std::string error;
  };
  const std::vector<Case> cases = {
      {"id", huge, "custom.bin", "", "Model id is too long: 1048576 bytes, at most 64"},
      {"catalogue_like_id", "Small" + huge, "custom.bin", "", "Model id is too long: 1048581 bytes, at most 64"},
      {"address", "x", "custom.bin", "https://127.0.0.1/" + huge,
       "Model download URL is too long: 1048594 bytes, at most 8192"},
      {"file_name", "x", huge, "", "Invalid model filename: " + huge.substr(0, 1000) + "\u2026"},
      {"long_file_name", "x", std::string(256, 'b'), "", "Invalid model filename: " + std::string(256, 'b')},
  };
  fixtures::ScopedLogCapture capture(log::Level::Trace);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string url = c.url.empty() ? server_->url("/file") : c.url;
    EXPECT_EQ(call("download_model", {{"modelId", c.model_id}, {"url", url}, {"filename", c.filename}}),
              Answer(std::unexpected(c.error)));
  }
  EXPECT_TRUE(server_->requests().empty());
  EXPECT_FALSE(std::filesystem::exists(models_dir()));
  EXPECT_TRUE(download_events().empty());
  for (const auto& record : capture->records()) EXPECT_LT(record.message.size(), 4000u) << record.message.substr(0, 200);
}

// A byte now and then never trips the stall limit; the floor on the rate ends each attempt.
TEST_F(ModelDownloadTest, ATrickleEndsEachAttemptAtTheRateFloor) {
  services_->download_low_speed = net::LowSpeedLimit{1000, 1s};
  HttpsResponse trickle = body(60);
  trickle.chunk_size = 1;
  trickle.pause = 100ms;
  server_->respond("/file", trickle);
  ASSERT_EQ(download("x", "custom.bin", server_->url("/file")), Answer(Json(nullptr)));
  EXPECT_EQ(server_->requests().size(), 3u);
  const auto events = download_events();
  ASSERT_EQ(outcomes(events), std::vector<std::string>{"model-download-error"});
  EXPECT_EQ(events.back().payload.at("error").get<std::string>().rfind("less than 1000 bytes per second", 0), 0u)
      << events.back().payload.dump();
  EXPECT_FALSE(std::filesystem::exists(target("custom.bin")));
  EXPECT_FALSE(std::filesystem::exists(partial_download_path(target("custom.bin"))));
}

TEST(DownloadProgressTest, TotalsFollowTheModelAndTheAnnouncedLength) {
  const auto* small = catalogue_entry("Small");
  const auto* turbo = catalogue_entry("Turbo");
  struct Case {
    const ModelCatalogueEntry* model;
    std::uint64_t announced;
    std::uint64_t total;
  };
  const Case cases[] = {
      {small, 0, 199'229'440},           {small, 300'000'000, 199'229'440}, {small, 150'000'000, 150'000'000},
      {small, 219'152'384, 219'152'384}, {small, 219'152'385, 199'229'440}, {turbo, 0, 601'882'624},
      {turbo, 662'070'886, 662'070'886}, {turbo, 662'070'887, 601'882'624}, {nullptr, 0, 0},
      {nullptr, 5, 5},
  };
  for (const auto& c : cases)
    EXPECT_EQ(progress_total(c.model, c.announced), c.total) << (c.model ? c.model->id : "other") << " " << c.announced;
}

TEST(DownloadProgressTest, PercentagesAreTruncatedAndCapped) {
  struct Case {
    DownloadProgress before;
    std::uint64_t chunk;
    DownloadProgress after;
  };
  const Case cases[] = {
      {{0, 100, 0}, 50, {50, 100, 50}},
      {{50, 100, 50}, 49, {99, 100, 99}},
      {{0, 3, 0}, 1, {1, 3, 33}},
      {{99, 100, 99}, 1, {100, 100, 100}},
      // More than the total: the total grows and the percentage stays at 100.
      {{90, 100, 90}, 20, {110, 110, 100}},
      // An unknown total stays unknown.
      {{0, 0, 0}, 20, {20, 0, 0}},
  };
  for (const auto& c : cases) {
    const auto after = advance_progress(c.before, c.chunk);
    EXPECT_EQ(after.downloaded, c.after.downloaded);
    EXPECT_EQ(after.total, c.after.total);
    EXPECT_EQ(after.percentage, c.after.percentage);
  }
  EXPECT_EQ(progress_percentage(5'000'000'000'000ull, 1), 100u);
  EXPECT_EQ(progress_percentage(5, 0), 0u);
}

}  // namespace
}  // namespace velloran::commands
