/*
 * Answers native calls from two tables and hands out numbered handles that remember a class name.
 * The usual path is FindClass, then GetStatic on the class handle, then CallText on the object;
 * the last two resolve their handle through Target first. NativeHandle's destructor calls Release,
 * so handles_ holds the handles still open.
 */
#include "sdk/NativeClasses.h"

namespace sprout {

NativeClasses& NativeClasses::Instance() {
  static NativeClasses instance;
  return instance;
}

NativeClasses::NativeClasses() { DefineStaticObject(kPlayerClass, "currentActivity", kActivityClass); }

NativeHandle NativeClasses::FindClass(const std::string& className) {
  // A class exists here if either table has an entry for it. Removing the last method answer of a
  // class without static fields therefore makes the class itself unknown.
  for (auto& [key, objectClass] : staticObjects_)
    if (key.first == className) return NativeHandle(Open(className, true));
  for (auto& [key, text] : answers_)
    if (key.first == className) return NativeHandle(Open(className, true));
  throw NativeCallError("no native class \"" + className + "\"");
}

void NativeClasses::DefineStaticObject(const std::string& className, const std::string& field, const std::string& objectClass) {
  staticObjects_[{className, field}] = objectClass;
}

void NativeClasses::SetMethodAnswer(const std::string& objectClass, const std::string& method, const std::string& text) {
  answers_[{objectClass, method}] = text;
}

void NativeClasses::RemoveMethodAnswer(const std::string& objectClass, const std::string& method) {
  answers_.erase({objectClass, method});
}

int64_t NativeClasses::Open(std::string className, bool isClass) {
  // Ids start at 1 and are not reused, which leaves 0 to mark a moved-from handle that must not be
  // released.
  int64_t id = next_++;
  handles_[id] = {std::move(className), isClass};
  return id;
}

void NativeClasses::Release(int64_t handle) {
  // An unknown or already released id erases nothing and is not counted.
  if (handles_.erase(handle)) ++released_;
}

// The reference points into handles_ and ends with that handle's release; opening further handles
// does not disturb it, since map insertion keeps references valid.
const std::pair<std::string, bool>& NativeClasses::Target(int64_t handle) const {
  auto it = handles_.find(handle);
  if (it == handles_.end()) throw NativeCallError("native handle " + std::to_string(handle) + " is released");
  return it->second;
}

NativeHandle NativeClasses::GetStaticObject(int64_t classHandle, const std::string& field) {
  const std::string& className = Target(classHandle).first;
  auto it = staticObjects_.find({className, field});
  if (it == staticObjects_.end()) throw NativeCallError("no static field \"" + field + "\" on \"" + className + "\"");
  return NativeHandle(Open(it->second, false));
}

std::string NativeClasses::CallText(int64_t objectHandle, const std::string& method) {
  const std::string& objectClass = Target(objectHandle).first;
  auto it = answers_.find({objectClass, method});
  if (it == answers_.end()) throw NativeCallError("no method \"" + method + "\" on \"" + objectClass + "\"");
  return it->second;
}

}  // namespace sprout
