#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

#include "engine/jobs/TempJobAllocator.h"

namespace sprout::engine {

// Asks for an array whose every entry the caller writes before anything reads it.
struct Unfilled {};

// A zero-filled array of plain values for one frame's job, taken from the frame's short-lived
// allocator and given back when it goes out of scope.
template <typename T>
class TempJobArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "job arrays hold plain values");

 public:
  TempJobArray() = default;
  explicit TempJobArray(size_t length)
      : data_(static_cast<T*>(TempJobAllocator::Instance().Allocate(length * sizeof(T), alignof(T)))), length_(length) {}
  TempJobArray(size_t length, Unfilled)
      : data_(static_cast<T*>(TempJobAllocator::Instance().Allocate(length * sizeof(T), alignof(T), false))),
        length_(length) {}
  TempJobArray(TempJobArray&& other) noexcept : data_(other.data_), length_(other.length_) {
    other.data_ = nullptr;
    other.length_ = 0;
  }
  TempJobArray& operator=(TempJobArray&& other) noexcept {
    if (this != &other) {
      Dispose();
      std::swap(data_, other.data_);
      std::swap(length_, other.length_);
    }
    return *this;
  }
  ~TempJobArray() { Dispose(); }

  void Dispose() {
    if (data_) TempJobAllocator::Instance().Free(data_);
    data_ = nullptr;
    length_ = 0;
  }
  bool IsCreated() const { return data_ != nullptr; }
  size_t Length() const { return length_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }

 private:
  T* data_ = nullptr;
  size_t length_ = 0;
};

}  // namespace sprout::engine
