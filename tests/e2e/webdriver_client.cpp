#include "webdriver_client.h"

#include <curl/curl.h>

namespace velloran::e2e {

namespace {

size_t collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

template <typename T>
Expected<T, std::string> as(Expected<Json, std::string> value) {
  if (!value) return forward_error(value);
  try {
    return value->get<T>();
  } catch (const Json::exception&) {
    return std::unexpected(std::string("unexpected answer: ") + value->dump());
  }
}

Expected<void, std::string> done(const Expected<Json, std::string>& value) {
  if (!value) return forward_error(value);
  return {};
}

}  // namespace

struct WebDriverClient::Handle {
  CURL* curl = curl_easy_init();
  ~Handle() { curl_easy_cleanup(curl); }
};

WebDriverClient::WebDriverClient(int port)
    : base_("http://127.0.0.1:" + std::to_string(port)), handle_(std::make_unique<Handle>()) {}

WebDriverClient::~WebDriverClient() = default;

Expected<Json, std::string> WebDriverClient::send(std::string_view method, const std::string& path,
                                                       const std::optional<Json>& body) {
  CURL* curl = handle_->curl;
  if (!curl) return std::unexpected(std::string("no transfer handle"));
  curl_easy_reset(curl);
  std::string url = base_ + path;
  std::string method_text(method);
  std::string request = body ? body->dump() : std::string();
  std::string answer;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method_text.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
  // Starting a session starts the program: that may take a while on a busy machine.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 180L);
  if (body) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.size()));
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  CURLcode code = curl_easy_perform(curl);
  curl_slist_free_all(headers);
  if (code != CURLE_OK) return std::unexpected(method_text + " " + path + ": " + curl_easy_strerror(code));

  Json parsed = Json::parse(answer, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("value"))
    return std::unexpected(method_text + " " + path + ": not a WebDriver answer: " + answer);
  Json value = parsed["value"];
  if (value.is_object() && value.contains("error"))
    return std::unexpected(value["error"].get<std::string>() + ": " + value.value("message", std::string()));
  return value;
}

std::string WebDriverClient::session_path(std::string_view rest) const {
  return "/session/" + session_id_ + std::string(rest);
}

bool WebDriverClient::ready() {
  auto status = send("GET", "/status");
  return status && status->value("ready", false);
}

Expected<Json, std::string> WebDriverClient::new_session(const Json& capabilities) {
  auto created = send("POST", "/session", capabilities);
  if (!created) return forward_error(created);
  if (!created->contains("sessionId")) return std::unexpected("no session id in " + created->dump());
  session_id_ = (*created)["sessionId"].get<std::string>();
  return created->value("capabilities", Json::object());
}

Expected<void, std::string> WebDriverClient::delete_session() {
  if (session_id_.empty()) return {};
  auto deleted = send("DELETE", session_path(""));
  session_id_.clear();
  return done(deleted);
}

Expected<std::vector<std::string>, std::string> WebDriverClient::window_handles() {
  return as<std::vector<std::string>>(send("GET", session_path("/window/handles")));
}

Expected<std::string, std::string> WebDriverClient::current_window() {
  return as<std::string>(send("GET", session_path("/window")));
}

Expected<void, std::string> WebDriverClient::switch_to_window(const std::string& handle) {
  return done(send("POST", session_path("/window"), Json{{"handle", handle}}));
}

Expected<std::string, std::string> WebDriverClient::new_window() {
  auto created = send("POST", session_path("/window/new"), Json{{"type", "window"}});
  if (!created) return forward_error(created);
  if (!created->contains("handle")) return std::unexpected("no handle in " + created->dump());
  return (*created)["handle"].get<std::string>();
}

Expected<std::string, std::string> WebDriverClient::title() {
  return as<std::string>(send("GET", session_path("/title")));
}

Expected<WindowRect, std::string> WebDriverClient::window_rect() {
  auto rect = send("GET", session_path("/window/rect"));
  if (!rect) return forward_error(rect);
  try {
    return WindowRect{(*rect).at("x").get<int>(), (*rect).at("y").get<int>(), (*rect).at("width").get<int>(),
                      (*rect).at("height").get<int>()};
  } catch (const Json::exception&) {
    return std::unexpected("not a window rect: " + rect->dump());
  }
}

Expected<std::string, std::string> WebDriverClient::current_url() {
  return as<std::string>(send("GET", session_path("/url")));
}

Expected<std::string, std::string> WebDriverClient::page_source() {
  return as<std::string>(send("GET", session_path("/source")));
}

Expected<Json, std::string> WebDriverClient::execute_script(std::string_view body, Json arguments) {
  return send("POST", session_path("/execute/sync"), Json{{"script", body}, {"args", std::move(arguments)}});
}

Expected<Json, std::string> WebDriverClient::execute_async_script(std::string_view body, Json arguments) {
  return send("POST", session_path("/execute/async"), Json{{"script", body}, {"args", std::move(arguments)}});
}

namespace {

constexpr const char* kElementKey = "element-6066-11e4-a52e-4f735466cecf";

Expected<std::string, std::string> element_id(const Json& reference) {
  if (!reference.is_object() || !reference.contains(kElementKey))
    return std::unexpected("not an element: " + reference.dump());
  return reference[kElementKey].get<std::string>();
}

}  // namespace

Json WebDriverClient::element_reference(const std::string& element) { return Json{{kElementKey, element}}; }

Expected<void, std::string> WebDriverClient::set_implicit_wait(std::chrono::milliseconds wait) {
  return done(send("POST", session_path("/timeouts"), Json{{"implicit", wait.count()}}));
}

Expected<std::string, std::string> WebDriverClient::find_element(const std::string& css) {
  auto found = send("POST", session_path("/element"), Json{{"using", "css selector"}, {"value", css}});
  if (!found) return std::unexpected(css + ": " + found.error());
  return element_id(*found);
}

Expected<std::vector<std::string>, std::string> WebDriverClient::find_elements(const std::string& css) {
  auto found = send("POST", session_path("/elements"), Json{{"using", "css selector"}, {"value", css}});
  if (!found) return std::unexpected(css + ": " + found.error());
  std::vector<std::string> elements;
  for (const auto& reference : *found) {
    auto id = element_id(reference);
    if (!id) return forward_error(id);
    elements.push_back(*id);
  }
  return elements;
}

Expected<void, std::string> WebDriverClient::click(const std::string& element) {
  return done(send("POST", session_path("/element/" + element + "/click"), Json::object()));
}

Expected<void, std::string> WebDriverClient::send_keys(const std::string& element, std::string_view text) {
  return done(send("POST", session_path("/element/" + element + "/value"), Json{{"text", text}}));
}

Expected<void, std::string> WebDriverClient::clear(const std::string& element) {
  return done(send("POST", session_path("/element/" + element + "/clear"), Json::object()));
}

Expected<std::string, std::string> WebDriverClient::text(const std::string& element) {
  return as<std::string>(send("GET", session_path("/element/" + element + "/text")));
}

}  // namespace velloran::e2e
