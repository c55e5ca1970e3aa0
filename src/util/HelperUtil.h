#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/Logger.h"
#include "engine/Log.h"
#include "engine/Math.h"
#include "engine/tween/Tween.h"
#include "lua/Callback.h"
#include "lua/Function.h"
#include "util/TextConversion.h"

namespace sprout::engine {
class Animator;
class Component;
class Camera;
class Node;
class RectTransform;
class Shader;
class ParticleSystem;
class Sprite;
}  // namespace sprout::engine


namespace sprout {

enum class StringSplitOptions { None, RemoveEmptyEntries };

// Small recurring jobs for the framework and the scripts. Stateless: the only state it touches is
// the stored device identifier and the files it is told to write.
class HelperUtil {
 public:
  using FloatSetter = lua::Callback<void(float)>;
  using Completion = lua::Callback<void()>;

  // Hashing and encoding. A missing text (and, for the last two, a refused argument) gives none.
  static std::optional<std::string> GetMd5Str32(const std::optional<std::string>& text);
  static std::optional<std::string> Sha256Encode(const std::optional<std::string>& str);
  static std::optional<std::string> PBKDF2(const std::optional<std::string>& password,
                                           const std::optional<std::string>& saltValue, int iterations, int length);
  // Base64 text to the UTF-8 text it carries; throws std::invalid_argument on malformed Base64.
  static std::string OnGetLinks(const std::string& info);

  // Time and identity.
  static std::string GetTimeStamp();
  static int64_t GetMilliSecond();
  static int64_t GetTimeTicks();
  static std::string GetIP();
  // Stored once under "DeviceUniqueIdentifier" and reused after the platform's value changes.
  static std::string DeviceUniqueIdentifier();

  // Scene tree. `children` always comes back as a new list.
  static bool FindChildrenByName(const std::optional<std::string>& childs, engine::Node* parent, bool isGrandson,
                                 std::vector<engine::Node*>& children);
  static void FindAllChilds(engine::Node* parent, std::map<std::string, engine::Node*>& list);
  // Stores each found child's component of the script type `component` (or nil) in `tb` under
  // "m" + the child's name. Always true.
  static bool RegisterAllChildrenComponent(const std::optional<std::string>& childs, engine::Node* parent,
                                           const std::string& component, bool isGrandson, const lua::Table& tb);
  static bool RegisterChildrenComponent(const std::optional<std::string>& childs, engine::Node* parent,
                                        const std::string& component, const lua::Table& tb);
  // The node's component whose registered script class (or a base of it) is named `typeName`.
  static engine::Component* FindComponentByTypeName(const engine::Node& node, const std::string& typeName);
  // Clicks on a box around the model run `action`; the camera gets what delivers them.
  static void OnAddModelClick(engine::Node* model, engine::Node* camera, engine::Vector3 center, engine::Vector3 size,
                              Completion action);

  // Screen points (UI pixels) onto a rectangle's plane, seen by the camera of its canvas (none
  // for a screen-space canvas) or by `cam`; (0, 0) when the view runs along the plane.
  static engine::Vector3 ScreenPointToWorldPoint(engine::RectTransform* rect, engine::Vector2 screenPoint);
  static engine::Vector2 ScreenPointToLocalPoint(engine::RectTransform* rect, engine::Vector2 screenPoint);
  static engine::Vector2 GetScreenPointToLocalPointInRectangle(engine::RectTransform* rect, engine::Vector2 screenPoint,
                                                               engine::Camera* cam);

  // Parsing: never throws; failures are logged and give defaults.
  template <typename T>
  static T Parse(const std::optional<std::string>& strValue);
  template <typename T>
  static std::vector<T> ParseList(const std::optional<std::string>& strValue) {
    return ParseList<T>(strValue, std::string_view("|"));
  }
  template <typename T>
  static std::vector<T> ParseList(const std::optional<std::string>& strValue, std::string_view separator);
  template <typename T>
  static std::vector<T> ParseList(const std::optional<std::string>& strValue, StringSplitOptions options,
                                  const std::vector<std::string>& separator);
  static engine::Vector3 ParseVector3(const std::optional<std::string>& strValue, char separator);
  static engine::Vector2 ParseVector2(const std::optional<std::string>& strValue, char separator);

  // Effect timing in seconds, never negative; 0 for a missing component or node.
  static float TryGetMaxLifeTime(engine::ParticleSystem* ps);
  static float TryGetAnimtorMaxTime(engine::Animator* ani);
  // The longest of every particle system and animator in the node's subtree, inactive ones too.
  static float TryGetEffectDuration(engine::Node* effect);

  // A sprite over the whole of a texture decoded from PNG or JPEG bytes, pivot in the middle; none
  // (and an error line) for bytes that are no image or a size larger than the image.
  static std::shared_ptr<engine::Sprite> CreateTexture(const std::vector<uint8_t>& bytes, int width, int height);
  // The same over a new white texture.
  static std::shared_ptr<engine::Sprite> CreateWhiteTexture(int width, int height);
  // The shader the engine knows under `path` (a shader name), or null with a warning.
  static std::shared_ptr<engine::Shader> LoadShader(const std::string& path);

  // Float tweens over scaled time from startValue to endValue; a missing setter or completion is
  // skipped. StopTween kills without completing and ignores a missing handle.
  static void TweenTo(FloatSetter setter, float startValue, float endValue, float duration, Completion completeFun);
  static engine::TweenHandle OnTweenTo(FloatSetter setter, float startValue, float endValue, float duration);
  static engine::TweenHandle TweenTo2(FloatSetter setter, float startValue, float endValue, float duration,
                                      Completion completeFun);
  static void StopTween(const engine::TweenHandle& t);

  // Files: absolute paths, no folders created; failures throw std::system_error.
  static void OnDeleteFile(const std::string& path);
  static void OnDeleteFolder(const std::string& path);
  static void OnSaveByteFile(const std::string& path, const std::vector<uint8_t>& buffer);
  static std::optional<std::vector<uint8_t>> OnReadByteFile(const std::string& path);
  static void OnSaveJsonFile(const std::string& path, const std::string& jsonData, bool isZip);
  static std::optional<std::string> OnReadJsonFile(const std::string& path, bool isZip);

  // Device and application.
  static void CopyWord(const std::string& str);
  static void OnMobileShake();
  static void OnColseGame();
  // Only the editor has an asset database to refresh.
  static void EditorRefresh() {}

 private:
  template <typename T>
  static std::vector<T> ConvertPieces(const std::vector<std::string>& pieces);
  // Exactly `count` float pieces, else none.
  static std::optional<std::vector<float>> ParseFloats(const std::optional<std::string>& strValue, char separator,
                                                       size_t count);
};

template <typename T>
T HelperUtil::Parse(const std::optional<std::string>& strValue) {
  try {
    if (!strValue) throw std::invalid_argument("missing text");
    if constexpr (std::is_same_v<T, bool>) {
      std::string upper = *strValue;
      for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
      return !(*strValue == "0" || upper == "FALSE");
    } else {
      return text::Convert<T>(*strValue);
    }
  } catch (const std::exception&) {
    Logger::LogWarning("type = " + std::string(text::TypeName<T>::value) + " value = " + strValue.value_or(""));
    return T{};
  }
}

template <typename T>
std::vector<T> HelperUtil::ConvertPieces(const std::vector<std::string>& pieces) {
  std::vector<T> values;
  values.reserve(pieces.size());
  for (const auto& piece : pieces) {
    try {
      values.push_back(text::Convert<T>(piece));
    } catch (const std::exception& e) {
      engine::LogError(e.what());
    }
  }
  return values;
}

template <typename T>
std::vector<T> HelperUtil::ParseList(const std::optional<std::string>& strValue, std::string_view separator) {
  if (!strValue || strValue->empty()) return {};
  return ConvertPieces<T>(text::SplitOnChars(text::Trim(*strValue), separator, true));
}

template <typename T>
std::vector<T> HelperUtil::ParseList(const std::optional<std::string>& strValue, StringSplitOptions options,
                                     const std::vector<std::string>& separator) {
  if (!strValue || strValue->empty()) return {};
  return ConvertPieces<T>(
      text::SplitOnStrings(text::Trim(*strValue), separator, options == StringSplitOptions::RemoveEmptyEntries));
}

}  // namespace sprout
