#include "logging/zip_writer.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <ctime>

#include "logging/display_text.h"

namespace velloran::logging {

namespace {

struct DosTime {
  zip_uint16_t time;
  zip_uint16_t date;
};

// libzip turns DOS fields into local time and back, so the UTC fields come out as written
// (except inside a local daylight-saving gap, where no such local time exists).
DosTime dos_time_utc(std::chrono::system_clock::time_point instant) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(instant);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  int year = tm.tm_year + 1900;
  if (year < 1980) return {0, (1 << 5) | 1};
  return {static_cast<zip_uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2)),
          static_cast<zip_uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday)};
}

constexpr std::string_view kFinished = "The archive is already finished";

}  // namespace

void ZipWriter::Closer::operator()(::zip* archive) const {
  if (zip_close(archive) != 0) zip_discard(archive);
}

ZipWriter::ZipWriter(::zip* archive) : archive_(archive) {}
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter::~ZipWriter() = default;

TextResult<ZipWriter> ZipWriter::create(const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "wbe");
  if (!file) return std::unexpected(os_error_text(errno));
  std::fclose(file);
  int code = 0;
  ::zip* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return std::unexpected(std::move(text));
  }
  return ZipWriter(archive);
}

std::string ZipWriter::archive_error() const { return zip_strerror(archive_.get()); }

// A libzip source over an EntryStream; libzip frees it once the archive is written.
struct ZipWriter::StreamSource {
  std::unique_ptr<EntryStream> stream;
  std::shared_ptr<std::string> failure;
  std::string_view pending;
  bool ended = false;
  zip_error_t error;

  static zip_int64_t callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* self = static_cast<StreamSource*>(state);
    switch (command) {
      case ZIP_SOURCE_OPEN:
      case ZIP_SOURCE_CLOSE:
        return 0;
      case ZIP_SOURCE_READ:
        return self->read(static_cast<char*>(data), length);
      case ZIP_SOURCE_STAT:
        zip_stat_init(static_cast<zip_stat_t*>(data));
        return sizeof(zip_stat_t);
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&self->error, data, length);
      case ZIP_SOURCE_FREE:
        zip_error_fini(&self->error);
        delete self;
        return 0;
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
      default:
        zip_error_set(&self->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

  zip_int64_t read(char* out, zip_uint64_t length) {
    zip_uint64_t written = 0;
    while (written < length) {
      if (pending.empty()) {
        if (ended) break;
        auto piece = stream->next();
        if (!piece) {
          *failure = piece.error();
          zip_error_set(&error, ZIP_ER_READ, EIO);
          return -1;
        }
        if (piece->empty()) {
          ended = true;
          break;
        }
        pending = *piece;
      }
      const auto n = std::min<zip_uint64_t>(length - written, pending.size());
      std::memcpy(out + written, pending.data(), n);
      pending.remove_prefix(n);
      written += n;
    }
    return static_cast<zip_int64_t>(written);
  }
};

TextResult<void> ZipWriter::add(std::string_view name, std::unique_ptr<EntryStream> content,
                                std::chrono::system_clock::time_point modified) {
  if (!archive_) return std::unexpected(std::string(kFinished));
  auto* state = new StreamSource{std::move(content), stream_failure_, {}, false, {}};
  zip_error_init(&state->error);
  zip_source_t* source = zip_source_function(archive_.get(), &StreamSource::callback, state);
  if (!source) {
    zip_error_fini(&state->error);
    delete state;
    return std::unexpected(archive_error());
  }
  return add_source(name, source, modified);
}

TextResult<void> ZipWriter::add(std::string_view name, std::string content, std::chrono::system_clock::time_point modified) {
  if (!archive_) return std::unexpected(std::string(kFinished));
  const std::string& stored = contents_.emplace_back(std::move(content));
  zip_source_t* source = zip_source_buffer(archive_.get(), stored.data(), stored.size(), 0);
  if (!source) return std::unexpected(archive_error());
  return add_source(name, source, modified);
}

TextResult<void> ZipWriter::add_source(std::string_view name, zip_source_t* source,
                                       std::chrono::system_clock::time_point modified) {
  ::zip* archive = archive_.get();
  zip_int64_t index = zip_file_add(archive, std::string(name).c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    return std::unexpected(archive_error());
  }
  auto entry = static_cast<zip_uint64_t>(index);
  DosTime time = dos_time_utc(modified);
  if (zip_set_file_compression(archive, entry, ZIP_CM_DEFLATE, kZipDeflateLevel) != 0 ||
      zip_file_set_external_attributes(archive, entry, 0, ZIP_OPSYS_UNIX, (S_IFREG | kZipEntryMode) << 16) != 0 ||
      zip_file_set_dostime(archive, entry, time.time, time.date, 0) != 0)
    return std::unexpected(archive_error());
  return {};
}

TextResult<void> ZipWriter::finish() {
  if (!archive_) return std::unexpected(std::string(kFinished));
  ::zip* archive = archive_.release();
  if (zip_close(archive) == 0) return {};
  std::string text = stream_failure_->empty() ? std::string(zip_strerror(archive)) : *stream_failure_;
  zip_discard(archive);
  return std::unexpected(std::move(text));
}

}  // namespace velloran::logging
