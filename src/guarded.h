// Shared state behind its lock. A lock that an exception left held counts as poisoned: later callers
// get their short error text instead of data that may be half-changed.
#pragma once

#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "result.h"

template <typename T>
class Guarded {
 public:
  class Locked {
   public:
    Locked(Guarded& owner) : owner_(&owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
    Locked(Locked&&) noexcept = default;
    ~Locked() {
      if (owner_ && lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
    }
    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }

   private:
    Guarded* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  template <typename... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}

  // The contents under the lock, or `poisoned_text` when an earlier holder failed half-way.
  Result<Locked> lock(const char* poisoned_text) {
    Locked locked(*this);
    if (poisoned_) return fail(poisoned_text);
    return locked;
  }

  // Mark the contents unusable; used by tests and by holders that detect a broken invariant.
  void poison() {
    std::lock_guard guard(mutex_);
    poisoned_ = true;
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  T value_;
};
