// asset_table_gen --input <front-end folder> --source <out.cpp> --manifest <asset-manifest.json>
//                 --depfile <out.d> --function <ns::name>
// Turns the front-end build output into the program's embedded asset table.

#include <fmt/format.h>
#include <fmt/std.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "asset_manifest.h"
#include "app_context/content_security_policy.h"
#include "depfile.h"
#include "embedded_front_end.h"
#include "front_end_folder.h"
#include "framework/page_response.h"
#include "replace_file.h"
#include "table_source.h"

namespace {

using namespace velloran::asset_table_gen;
using velloran::framework::kStyleNoncePlaceholder;

int fail(std::string_view message) {
  fmt::print(stderr, "asset_table_gen: {}\n", message);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  static constexpr std::string_view kOptions[] = {"--input", "--source", "--manifest", "--depfile", "--function"};
  if ((argc - 1) % 2 != 0) {
    return fail("options come as pairs of name and value");
  }
  std::map<std::string, std::string, std::less<>> options;
  for (int i = 1; i < argc; i += 2) {
    if (std::ranges::find(kOptions, std::string_view(argv[i])) == std::end(kOptions)) {
      return fail(fmt::format("unknown option {}", argv[i]));
    }
    options[argv[i]] = argv[i + 1];
  }
  for (const auto option : kOptions) {
    if (!options.contains(option)) {
      return fail(fmt::format("{} is required", option));
    }
  }
  const std::filesystem::path source = options["--source"];

  const auto folder = read_front_end_folder(options["--input"]);
  if (!folder) {
    return fail(folder.error());
  }
  const auto front_end = embed_front_end(*folder, kStyleNoncePlaceholder);
  if (!front_end) {
    return fail(front_end.error());
  }
  const auto manifest = asset_manifest_text(*front_end, kStyleNoncePlaceholder, [](const auto& hashes) {
    const std::vector<std::string_view> views(hashes.begin(), hashes.end());
    return velloran::framework::content_security_policy(velloran::app_context::kContentSecurityPolicy, views,
                                                        kStyleNoncePlaceholder);
  });
  auto inputs = folder->folders;
  for (const auto& file : folder->files) {
    inputs.push_back(file.path);
  }
  if (!replace_file("asset_table_gen", options["--manifest"], manifest) ||
      !replace_file("asset_table_gen", source, table_source_text(*front_end, options["--function"])) ||
      !replace_file("asset_table_gen", options["--depfile"], depfile_text(source, inputs))) {
    return 1;
  }
  return 0;
}
