#pragma once
// The result of every fallible function: a std::expected the compiler will not let a caller
// drop. An alias cannot carry [[nodiscard]], so this is a thin class over it; it converts to
// and from std::expected, so code written against either keeps compiling. It lives at the
// bottom of the tree (no project includes) so that every layer can use it.

#include <expected>
#include <type_traits>
#include <utility>

namespace velloran {

template <typename T, typename E>
class Expected;

namespace expected_detail {
template <typename U>
inline constexpr bool result_like = false;
template <typename T, typename E>
inline constexpr bool result_like<std::expected<T, E>> = true;
template <typename T, typename E>
inline constexpr bool result_like<Expected<T, E>> = true;
template <typename E>
inline constexpr bool result_like<std::unexpected<E>> = true;
template <typename U>
concept plain_value = !result_like<std::remove_cvref_t<U>>;
}  // namespace expected_detail

template <typename T, typename E>
class [[nodiscard]] Expected : public std::expected<T, E> {
 public:
  using Base = std::expected<T, E>;
  using Base::Base;
  using Base::operator=;

  Expected() = default;
  // Inherited constructors leave out the base's own copy and move.
  Expected(const Base& other) : Base(other) {}
  Expected(Base&& other) noexcept(std::is_nothrow_move_constructible_v<Base>) : Base(std::move(other)) {}

  // The comparisons are all our own: through the base, each would also be a candidate with the
  // other side taken as a plain value, and the pick could compare values alone.
  friend constexpr bool operator==(const Expected& x, const Expected& y) { return equal(x, y); }
  friend constexpr bool operator==(const Expected& x, const Base& y) { return equal(x, y); }
  template <typename G>
  friend constexpr bool operator==(const Expected& x, const std::unexpected<G>& failure) {
    return !x.has_value() && bool(x.error() == failure.error());
  }
  template <typename U>
    requires(!std::is_void_v<T> && expected_detail::plain_value<U>)
  friend constexpr bool operator==(const Expected& x, const U& value) {
    return x.has_value() && bool(*x == value);
  }

 private:
  static constexpr bool equal(const Base& x, const Base& y) { return x == y; }
};

// Hands a failure on to the caller unchanged: `if (!x) return forward_error(x);`.
// The error is copied from an lvalue and moved from an rvalue, as the caller chooses.
template <typename T, typename E>
[[nodiscard]] std::unexpected<E> forward_error(const std::expected<T, E>& failed) {
  return std::unexpected<E>(failed.error());
}
template <typename T, typename E>
[[nodiscard]] std::unexpected<E> forward_error(std::expected<T, E>&& failed) {
  return std::unexpected<E>(std::move(failed).error());
}

}  // namespace velloran
