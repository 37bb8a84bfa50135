#pragma once
// What the generator does to a page shell: every inline style element gets the style-nonce
// placeholder as its nonce (the framework puts a fresh nonce there per response), and the text
// of every inline script is taken out for hashing.

#include <string>
#include <string_view>
#include <vector>

#include "support/expected.h"

namespace velloran::asset_table_gen {

struct MarkedShell {
  std::string html;
  std::vector<std::string> inline_scripts;  // the exact text between the tags, in document order
};

// Refuses a shell that holds the placeholder anywhere but as the nonce of a style element.
Expected<MarkedShell, std::string> mark_page_shell(std::string_view html, std::string_view nonce_placeholder);

}  // namespace velloran::asset_table_gen
