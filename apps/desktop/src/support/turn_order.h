#pragma once
// Places in a line, handed out on one thread without waiting and served one after the other
// on any threads, in the order they were taken. A place let go without its turn (its work never
// ran) passes the turn on all the same, so nothing behind it waits for ever.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

namespace velloran::support {

class TurnOrder {
  struct Line;

 public:
  class Turn {
   public:
    Turn(Turn&& other) noexcept;
    Turn& operator=(Turn&&) = delete;
    Turn(const Turn&) = delete;
    // Passes the turn on to the next place.
    ~Turn();
    // Waits until every place taken before this one has been let go.
    void wait() const;

   private:
    friend class TurnOrder;
    Turn(std::shared_ptr<Line> line, std::uint64_t place) : line_(std::move(line)), place_(place) {}
    std::shared_ptr<Line> line_;
    std::uint64_t place_;
  };

  // Never waits.
  Turn take();

 private:
  struct Line {
    std::mutex mutex;
    std::condition_variable served;
    std::uint64_t next = 0;
    std::uint64_t serving = 0;
    // Let go before their turn came; skipped when it does.
    std::set<std::uint64_t> left;
  };
  std::shared_ptr<Line> line_ = std::make_shared<Line>();
};

}  // namespace velloran::support
