#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

namespace sprout {

// A call into a native class that failed: no such class, field or method, or the method threw.
class NativeCallError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class NativeHandle;

// The bridge to the phone's native classes: handles on classes and objects, static fields, method
// calls, handle release. A desktop build has no native side, so this stand-in answers from a table
// of classes, static object fields and method answers that tests and tools fill in.
class NativeClasses {
 public:
  // The engine's player class on a phone build, whose static "currentActivity" is the game's activity.
  static constexpr const char* kPlayerClass = "org.sprout.engine.Player";
  static constexpr const char* kActivityClass = "org.sprout.engine.GameActivity";

  static NativeClasses& Instance();

  // A handle on the class; NativeCallError when it does not exist.
  NativeHandle FindClass(const std::string& className);

  // The stand-in's table. A static field holds an object of `objectClass`; a method answers `text`.
  void DefineStaticObject(const std::string& className, const std::string& field, const std::string& objectClass);
  void SetMethodAnswer(const std::string& objectClass, const std::string& method, const std::string& text);
  void RemoveMethodAnswer(const std::string& objectClass, const std::string& method);

  // Handles given out and not yet released (leak checks).
  int OpenHandles() const { return int(handles_.size()); }
  int ReleasedHandles() const { return released_; }

 private:
  friend class NativeHandle;
  NativeClasses();

  int64_t Open(std::string className, bool isClass);
  void Release(int64_t handle);
  NativeHandle GetStaticObject(int64_t classHandle, const std::string& field);
  std::string CallText(int64_t objectHandle, const std::string& method);
  const std::pair<std::string, bool>& Target(int64_t handle) const;

  std::map<std::pair<std::string, std::string>, std::string> staticObjects_;  // (class, field) -> object's class
  std::map<std::pair<std::string, std::string>, std::string> answers_;        // (object's class, method) -> text
  std::map<int64_t, std::pair<std::string, bool>> handles_;                  // handle -> (class name, is a class)
  int64_t next_ = 1;
  int released_ = 0;
};

// One native class or object handle, released when it goes out of scope (also on failure).
class NativeHandle {
 public:
  NativeHandle(NativeHandle&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  NativeHandle& operator=(NativeHandle&&) = delete;
  ~NativeHandle() {
    if (id_) NativeClasses::Instance().Release(id_);
  }

  // The object in a static field of this class.
  NativeHandle GetStatic(const std::string& field) { return NativeClasses::Instance().GetStaticObject(id_, field); }
  // Calls a method of this object that takes nothing and returns text.
  std::string CallText(const std::string& method) { return NativeClasses::Instance().CallText(id_, method); }

 private:
  friend class NativeClasses;
  explicit NativeHandle(int64_t id) : id_(id) {}
  int64_t id_;
};

}  // namespace sprout
