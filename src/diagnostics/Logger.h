#pragma once

#include <sstream>
#include <optional>
#include <string>
#include <string_view>

namespace sprout {

// The framework's own log channel. Only LogError passes while useLog is off, which it always is.
class Logger {
 public:
  static bool SetDefaultLogState() { return false; }
  static inline bool useLog = SetDefaultLogState();

  // A missing value (the null object) writes nothing.
  static void Log(const std::optional<std::string>& value);
  static void LogWarning(const std::optional<std::string>& value);
  static void LogError(const std::optional<std::string>& value);

  // "{0}"-style placeholders, as the scripts and framework texts use them.
  template <typename... A>
  static void LogFormat(const std::optional<std::string>& format, const A&... args) {
    if (format && useLog) WriteInfo(FormatPositional(*format, {ToText(args)...}));
  }
  template <typename... A>
  static void LogWarningFormat(const std::optional<std::string>& format, const A&... args) {
    if (format && useLog) WriteWarning(FormatPositional(*format, {ToText(args)...}));
  }
  template <typename... A>
  static void LogErrorFormat(const std::optional<std::string>& format, const A&... args) {
    if (format && useLog) WriteError(FormatPositional(*format, {ToText(args)...}));
  }

  // Substitutes "{0}", "{1}", ... ; "{{" and "}}" stand for braces. Unknown indexes stay as written.
  static std::string FormatPositional(std::string_view format, std::initializer_list<std::string> args);

 private:
  static std::string ToText(const std::string& s) { return s; }
  static std::string ToText(const char* s) { return s ? s : ""; }
  static std::string ToText(std::string_view s) { return std::string(s); }
  template <typename T>
  static std::string ToText(const T& v) {
    std::ostringstream out;
    out << v;
    return out.str();
  }

  static void WriteInfo(const std::string& text);
  static void WriteWarning(const std::string& text);
  static void WriteError(const std::string& text);
};

}  // namespace sprout
