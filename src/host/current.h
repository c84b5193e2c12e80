// The state of one run that a layer's free functions work on, reached through one pointer that
// a scope installs: while a scope lives its state is the current one, and the state current
// before comes back when it ends. The run's owner (the session, or a test) holds the scopes.
#pragma once

namespace penwick {

// Using a layer with no state installed is a fault of the caller: reported, then abort.
[[noreturn]] void NoCurrentState(const char* what);

template <typename State>
class CurrentScope {
 public:
  explicit CurrentScope(State& state) : previous_(current_) { current_ = &state; }
  ~CurrentScope() { current_ = previous_; }
  CurrentScope(const CurrentScope&) = delete;
  CurrentScope& operator=(const CurrentScope&) = delete;

  // Whether a scope is installed.
  static bool Installed() { return current_ != nullptr; }
  // The state of the innermost scope; what names it in the report when there is none.
  static State& Get(const char* what) {
    if (current_ == nullptr) NoCurrentState(what);
    return *current_;
  }

 private:
  static inline State* current_ = nullptr;
  State* previous_;
};

}  // namespace penwick
