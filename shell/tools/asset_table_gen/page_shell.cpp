#include "page_shell.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <optional>

namespace velloran::asset_table_gen {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), lower);
  return out;
}

struct Attribute {
  std::string name;
  std::size_t begin;  // the attribute's name
  std::size_t end;    // past its value
};

struct StartTag {
  std::string name;
  std::size_t name_end;
  std::size_t end;  // past '>'
  std::vector<Attribute> attributes;

  const Attribute* attribute(std::string_view wanted) const {
    const auto found = std::ranges::find(attributes, wanted, &Attribute::name);
    return found == attributes.end() ? nullptr : &*found;
  }
};

// A start tag from its '<', attributes as the HTML tokenizer splits them.
std::optional<StartTag> read_start_tag(std::string_view html, std::size_t at) {
  StartTag tag;
  auto i = at + 1;
  while (i < html.size() && !is_space(html[i]) && html[i] != '/' && html[i] != '>') {
    ++i;
  }
  tag.name = lowered(html.substr(at + 1, i - at - 1));
  tag.name_end = i;
  while (i < html.size()) {
    while (i < html.size() && (is_space(html[i]) || html[i] == '/')) {
      ++i;
    }
    if (i >= html.size()) {
      break;
    }
    if (html[i] == '>') {
      tag.end = i + 1;
      return tag;
    }
    const auto name_begin = i;
    while (i < html.size() && !is_space(html[i]) && html[i] != '/' && html[i] != '>' && html[i] != '=') {
      ++i;
    }
    Attribute attribute{lowered(html.substr(name_begin, i - name_begin)), name_begin, i};
    auto j = i;
    while (j < html.size() && is_space(html[j])) {
      ++j;
    }
    if (j < html.size() && html[j] == '=') {
      ++j;
      while (j < html.size() && is_space(html[j])) {
        ++j;
      }
      if (j < html.size() && (html[j] == '"' || html[j] == '\'')) {
        const auto close = html.find(html[j], j + 1);
        if (close == std::string_view::npos) {
          return std::nullopt;
        }
        j = close + 1;
      } else {
        while (j < html.size() && !is_space(html[j]) && html[j] != '>') {
          ++j;
        }
      }
      i = j;
      attribute.end = i;
    }
    tag.attributes.push_back(std::move(attribute));
  }
  return std::nullopt;
}

}  // namespace

Expected<MarkedShell, std::string> mark_page_shell(std::string_view html, std::string_view nonce_placeholder) {
  const auto folded = lowered(html);
  MarkedShell shell;
  std::size_t styles = 0;
  std::size_t copied = 0;
  std::size_t at = 0;
  while (at < html.size()) {
    if (folded.compare(at, 4, "<!--") == 0) {
      const auto close = folded.find("-->", at + 4);
      if (close == std::string::npos) {
        return std::unexpected(std::string("unterminated comment"));
      }
      at = close + 3;
      continue;
    }
    if (html[at] != '<' || at + 1 >= html.size() || !is_letter(html[at + 1])) {
      ++at;
      continue;
    }
    const auto tag = read_start_tag(html, at);
    if (!tag) {
      return std::unexpected(fmt::format("unterminated tag at offset {}", at));
    }
    if (tag->name != "style" && tag->name != "script") {
      at = tag->end;
      continue;
    }
    // Style and script hold raw text up to their end tag.
    const auto close = folded.find("</" + tag->name, tag->end);
    if (close == std::string::npos) {
      return std::unexpected(fmt::format("<{}> at offset {} has no end tag", tag->name, at));
    }
    if (tag->name == "style") {
      ++styles;
      shell.html.append(html.substr(copied, tag->name_end - copied));
      shell.html.append(fmt::format(" nonce=\"{}\"", nonce_placeholder));
      copied = tag->name_end;
      // A nonce the page brought along is replaced, never kept beside ours.
      if (const auto* nonce = tag->attribute("nonce")) {
        auto blanks = nonce->begin;
        while (blanks > copied && is_space(html[blanks - 1])) {
          --blanks;
        }
        shell.html.append(html.substr(copied, blanks - copied));
        copied = nonce->end;
      }
    } else if (tag->attribute("src") == nullptr) {
      shell.inline_scripts.emplace_back(html.substr(tag->end, close - tag->end));
    }
    at = close;
  }
  shell.html.append(html.substr(copied));
  // The placeholder may stand only as our nonces (a shell may bring it there itself, as the page
  // build does for its own test server): the framework replaces it wherever it stands, which
  // would change an inline script after it was hashed.
  std::size_t placeholders = 0;
  for (auto found = shell.html.find(nonce_placeholder); found != std::string::npos;
       found = shell.html.find(nonce_placeholder, found + nonce_placeholder.size())) {
    ++placeholders;
  }
  if (placeholders != styles) {
    return std::unexpected(fmt::format("the page contains {} outside the nonce of a style", nonce_placeholder));
  }
  return shell;
}

}  // namespace velloran::asset_table_gen
