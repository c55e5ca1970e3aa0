/*
 * Turns the JSON text of a skeleton into a SkeletonData whose names are resolved to indices, or
 * into null with a reason. Parse reads bones, slots, attachments and animations in that order,
 * because each section is checked against the ones read before it. The readers throw a Refusal at
 * the first bad value, and Parse turns that into the error text, so a caller gets a complete
 * skeleton or none. Bones come out with parents before children and keys sorted by time, which the
 * code that poses and samples them depends on.
 */
#include "engine/skeleton/SkeletonData.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

namespace sprout::engine {

namespace {

using Json = nlohmann::json;

// Every refusal is one of these, caught once at the top with its text.
struct Refusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An absent key yields a shared static null, so the returned reference stays valid after the call.
// A key that is present but null counts as the wrong type. Asking for number_float accepts every
// JSON number, since a plain 1 is parsed as an integer.
const Json& Member(const Json& object, const char* key, Json::value_t type, const std::string& where) {
  static const Json missing;
  auto it = object.find(key);
  if (it == object.end()) return missing;
  bool ok = type == Json::value_t::number_float ? it->is_number() : it->type() == type;
  if (!ok) throw Refusal(where + ": \"" + key + "\" has the wrong type");
  return *it;
}

// The range is tested after narrowing to float: 1e39 is a finite double but too large for a float,
// so it is refused.
float Number(const Json& object, const char* key, float fallback, const std::string& where) {
  const Json& v = Member(object, key, Json::value_t::number_float, where);
  if (v.is_null()) return fallback;
  double value = v.get<double>();
  if (!std::isfinite(float(value))) throw Refusal(where + ": \"" + key + "\" is out of range");
  return float(value);
}

// `required` refuses only an absent key; a present empty string passes.
std::string Text(const Json& object, const char* key, const std::string& where, bool required = false) {
  const Json& v = Member(object, key, Json::value_t::string, where);
  if (v.is_null() && required) throw Refusal(where + ": \"" + key + "\" is missing");
  return v.is_null() ? std::string() : v.get<std::string>();
}

const Json& Object(const Json& object, const char* key, const std::string& where) {
  return Member(object, key, Json::value_t::object, where);
}

// An absent list comes back as null, whose size is 0 and whose loop runs zero times, so callers
// can treat optional sections as empty ones. Object gives the same result for maps.
const Json& Array(const Json& object, const char* key, const std::string& where) {
  return Member(object, key, Json::value_t::array, where);
}

// Has to run before members are read: find on a value that is not an object finds nothing, so a
// wrong type would otherwise pass as an object with everything left out.
void RequireObject(const Json& v, const std::string& where) {
  if (!v.is_object()) throw Refusal(where + " is not an object");
}

// Bones in an order where each parent comes first; a parent that is not there or a cycle is refused.
std::vector<BoneData> ReadBones(const Json& list) {
  // The parent stays a name until all bones are read, because the file may list a child before its
  // parent.
  struct Raw {
    BoneData bone;
    std::string parent;
  };
  if (list.size() > SkeletonData::kMaxBones)
    throw Refusal("the skeleton has " + std::to_string(list.size()) +
                  " bones, more than the limit of " +
                  std::to_string(SkeletonData::kMaxBones));
  std::vector<Raw> raw;
  std::map<std::string, size_t> byName;
  for (const Json& b : list) {
    RequireObject(b, "a bone");
    Raw r;
    r.bone.name = Text(b, "name", "a bone", true);
    std::string where = "bone \"" + r.bone.name + "\"";
    r.parent = Text(b, "parent", where);
    r.bone.x = Number(b, "x", 0, where);
    r.bone.y = Number(b, "y", 0, where);
    r.bone.rotation = Number(b, "rotation", 0, where);
    r.bone.scaleX = Number(b, "scaleX", 1, where);
    r.bone.scaleY = Number(b, "scaleY", 1, where);
    // raw.size() is the index this bone gets from the push_back below, so the name must be entered
    // first.
    if (!byName.emplace(r.bone.name, raw.size()).second) throw Refusal("two bones are named \"" + r.bone.name + "\"");
    raw.push_back(std::move(r));
  }
  std::vector<BoneData> ordered;
  // Each bone's index in `ordered`; -1 while unplaced, -2 while on the walk
  // being placed.
  std::vector<int> placed(raw.size(), -1);
  std::vector<size_t> walk;
  // A walk up to the first placed ancestor, then placed from the top down: a
  // long chain of parents takes no stack.
  for (size_t start = 0; start < raw.size(); ++start) {
    walk.clear();
    // Goes on while the bone has no index, which includes -2, so that the check below sees a bone
    // met twice. With C (parent B), B (parent A), A in the file, the walk from C collects C, B, A;
    // placing it backwards gives A 0, B 1 and C 2, and the later starts at B and A find nothing
    // left to do.
    for (size_t i = start; placed[i] < 0;) {
      // A finished walk overwrites each of its -2 marks with an index, so a -2 met here belongs to
      // the current walk. A bone that is its own parent is caught on the second round.
      if (placed[i] == -2)
        throw Refusal("the parents of bone \"" + raw[i].bone.name +
                      "\" form a cycle");
      placed[i] = -2;
      walk.push_back(i);
      if (raw[i].parent.empty())
        break;
      auto parent = byName.find(raw[i].parent);
      if (parent == byName.end())
        throw Refusal("bone \"" + raw[i].bone.name + "\" names a parent \"" +
                      raw[i].parent + "\" that is not there");
      i = parent->second;
    }
    // Runs from the topmost ancestor down, so a parent's entry in `placed` is already a real index
    // when its child reads it.
    for (auto i = walk.rbegin(); i != walk.rend(); ++i) {
      BoneData bone = raw[*i].bone;
      if (!raw[*i].parent.empty())
        bone.parent = placed[byName.at(raw[*i].parent)];
      placed[*i] = int(ordered.size());
      ordered.push_back(std::move(bone));
    }
  }
  return ordered;
}

// A key's "curve": "linear" (the default), "stepped", or four Bezier control values. Control x
// values outside [0, 1] would let time run backwards between keys, so they are refused.
void ReadCurve(const Json& k, Keyframe& key, const std::string& where) {
  // Without a "curve" the key keeps the curve it was constructed with.
  auto it = k.find("curve");
  if (it == k.end()) return;
  if (it->is_string()) {
    const std::string& name = it->get_ref<const std::string&>();
    if (name == "stepped") key.curve = Keyframe::Curve::Stepped;
    else if (name != "linear") throw Refusal(where + ": curve \"" + name + "\" is not linear, stepped or four numbers");
    return;
  }
  if (!it->is_array() || it->size() != 4) throw Refusal(where + ": \"curve\" is not linear, stepped or four numbers");
  float c[4];
  for (size_t i = 0; i < 4; ++i) {
    const Json& v = (*it)[i];
    if (!v.is_number() || !std::isfinite(v.get<float>()))
      throw Refusal(where + ": \"curve\" holds a value that is not a finite number");
    c[i] = v.get<float>();
  }
  // The four numbers are x1, y1, x2, y2. Only the x values are limited; the y values may leave [0,
  // 1], which lets a curve overshoot the next key's value.
  if (c[0] < 0 || c[0] > 1 || c[2] < 0 || c[2] > 1)
    throw Refusal(where + ": a curve's time controls must lie in [0, 1]");
  key.curve = Keyframe::Curve::Bezier;
  key.cx1 = c[0], key.cy1 = c[1], key.cx2 = c[2], key.cy2 = c[3];
}

// Counts the keys of every animation read so far against the limit.
void CountKeys(size_t &counted, size_t more) {
  // Callers count a list before reading it, so one that breaks the limit is refused before its
  // keys are built.
  counted += more;
  if (counted > SkeletonData::kMaxKeys)
    throw Refusal("the skeleton's animations have more than the limit of " +
                  std::to_string(SkeletonData::kMaxKeys) + " keys");
}

// `b` is null for timelines with a single value, whose second value then stays 0. `fallback`
// stands in for a value the key leaves out.
std::vector<Keyframe> ReadKeys(const Json &list, const char *a, const char *b,
                               float fallback, const std::string &where,
                               size_t &counted) {
  CountKeys(counted, list.size());
  std::vector<Keyframe> keys;
  for (const Json& k : list) {
    RequireObject(k, where + " key");
    Keyframe key{Number(k, "time", 0, where), Number(k, a, fallback, where), b ? Number(k, b, fallback, where) : 0};
    if (key.time < 0) throw Refusal(where + ": a key has a negative time");
    ReadCurve(k, key, where);
    keys.push_back(key);
  }
  // Sampling does a binary search by time, so the order is required. Being stable, the sort keeps
  // keys of equal time in file order: between other keys, such a pair makes a jump, running up to
  // the first and going on from the second.
  std::stable_sort(keys.begin(), keys.end(), [](const Keyframe& x, const Keyframe& y) { return x.time < y.time; });
  return keys;
}

// Needs the bones, slots and attachments of `data` to be filled already. `last` follows the latest
// time of any key or event, to serve as the default duration.
AnimationData ReadAnimation(const std::string &name, const Json &a,
                            const SkeletonData &data, size_t &counted) {
  RequireObject(a, "animation \"" + name + "\"");
  std::string where = "animation \"" + name + "\"";
  AnimationData anim;
  anim.name = name;
  float last = 0;
  for (auto& [boneName, timelines] : Object(a, "bones", where).items()) {
    int bone = data.FindBone(boneName);
    if (bone < 0) throw Refusal(where + " moves bone \"" + boneName + "\" that is not there");
    RequireObject(timelines, where + " bone \"" + boneName + "\"");
    std::string at = where + " bone \"" + boneName + "\"";
    struct Kind {
      const char* key;
      BoneTimeline::Kind kind;
      const char* a;
      const char* b;
      float fallback;
    };
    // Rotation and translation are added to the setup pose and scale is multiplied with it, so the
    // neutral fallbacks are 0 and 1. A scale key with only "x": 2 doubles x and leaves y at its
    // setup value.
    for (const Kind& k : {Kind{"rotate", BoneTimeline::Kind::Rotate, "angle", nullptr, 0},
                          Kind{"translate", BoneTimeline::Kind::Translate, "x", "y", 0},
                          Kind{"scale", BoneTimeline::Kind::Scale, "x", "y", 1}}) {
      const Json& keys = Array(timelines, k.key, at);
      if (keys.is_null()) continue;
      BoneTimeline t{k.kind, bone,
                     ReadKeys(keys, k.a, k.b, k.fallback, at, counted)};
      if (!t.keys.empty()) last = std::max(last, t.keys.back().time);
      anim.bones.push_back(std::move(t));
    }
  }
  for (auto& [slotName, timelines] : Object(a, "slots", where).items()) {
    int slot = data.FindSlot(slotName);
    if (slot < 0) throw Refusal(where + " changes slot \"" + slotName + "\" that is not there");
    RequireObject(timelines, where + " slot \"" + slotName + "\"");
    std::string at = where + " slot \"" + slotName + "\"";
    AttachmentTimeline t{slot, {}};
    const Json &keys = Array(timelines, "attachment", at);
    CountKeys(counted, keys.size());
    for (const Json &k : keys) {
      RequireObject(k, at + " key");
      // Both branches give a value, not a reference into `k`, and binding it to `shown` keeps it
      // alive. A missing name and an explicit null both become the empty name, which skips the
      // check against the slot's attachments.
      const Json& shown = k.contains("name") ? k.at("name") : Json();
      if (!shown.is_null() && !shown.is_string()) throw Refusal(at + ": \"name\" has the wrong type");
      std::string attachment = shown.is_null() ? std::string() : shown.get<std::string>();
      if (!attachment.empty() && !data.attachments[size_t(slot)].count(attachment))
        throw Refusal(at + " shows attachment \"" + attachment + "\" that the slot does not have");
      t.keys.push_back({Number(k, "time", 0, at), attachment});
    }
    // AnimationState::Apply takes the last key at or before its time, so of two keys at the same
    // time the later one in the file wins.
    std::stable_sort(t.keys.begin(), t.keys.end(), [](auto& x, auto& y) { return x.time < y.time; });
    if (!t.keys.empty()) last = std::max(last, t.keys.back().time);
    anim.attachments.push_back(std::move(t));
  }
  const Json &events = Array(a, "events", where);
  CountKeys(counted, events.size());
  for (const Json &e : events) {
    RequireObject(e, where + " event");
    anim.events.push_back({Number(e, "time", 0, where), Text(e, "name", where + " event", true), Text(e, "string", where)});
  }
  // Listeners are told of events in list order, so within one pass this sort makes them arrive by
  // time.
  std::stable_sort(anim.events.begin(), anim.events.end(), [](auto& x, auto& y) { return x.time < y.time; });
  if (!anim.events.empty()) last = std::max(last, anim.events.back().time);
  // Without a "duration" the animation lasts until its latest key or event: bone keys ending at
  // 1.5 and an event at 2 give 2. A given duration wins even when it is shorter, and a looping
  // track then wraps before reaching the later keys.
  anim.duration = Number(a, "duration", last, where);
  if (anim.duration < 0) throw Refusal(where + " has a negative duration");
  return anim;
}

}  // namespace

// `error` is written only when the result is null. The size limit is tested before parsing, so an
// oversized text costs no parsing work.
std::shared_ptr<const SkeletonData> SkeletonData::Parse(const std::string& json, std::string& error) {
  if (json.size() > kMaxTextBytes) {
    error = "the skeleton is " + std::to_string(json.size()) +
            " bytes, more than the limit of " + std::to_string(kMaxTextBytes);
    return nullptr;
  }
  Json root = Json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded()) {
    error = "the skeleton is not valid JSON";
    return nullptr;
  }
  try {
    RequireObject(root, "the skeleton");
    auto data = std::make_shared<SkeletonData>();
    data->bones = ReadBones(Array(root, "bones", "the skeleton"));
    if (data->bones.empty()) throw Refusal("the skeleton has no bones");
    const Json &slots = Array(root, "slots", "the skeleton");
    if (slots.size() > kMaxSlots)
      throw Refusal("the skeleton has " + std::to_string(slots.size()) +
                    " slots, more than the limit of " +
                    std::to_string(kMaxSlots));
    for (const Json &s : slots) {
      RequireObject(s, "a slot");
      SlotData slot;
      slot.name = Text(s, "name", "a slot", true);
      std::string where = "slot \"" + slot.name + "\"";
      std::string bone = Text(s, "bone", where, true);
      slot.bone = data->FindBone(bone);
      if (slot.bone < 0) throw Refusal(where + " names bone \"" + bone + "\" that is not there");
      slot.attachment = Text(s, "attachment", where);
      // Tested before the push_back, as the slot would otherwise find itself.
      if (data->FindSlot(slot.name) >= 0) throw Refusal("two slots are named \"" + slot.name + "\"");
      data->slots.push_back(std::move(slot));
    }
    // Runs parallel to `slots`, one map per slot, and must be sized before anything indexes it. A
    // slot the file gives no attachments keeps an empty map.
    data->attachments.resize(data->slots.size());
    for (auto& [slotName, list] : Object(root, "attachments", "the skeleton").items()) {
      int slot = data->FindSlot(slotName);
      if (slot < 0) throw Refusal("attachments name slot \"" + slotName + "\" that is not there");
      RequireObject(list, "the attachments of slot \"" + slotName + "\"");
      for (auto& [name, a] : list.items()) {
        std::string where = "attachment \"" + name + "\"";
        RequireObject(a, where);
        RegionAttachmentData region;
        region.name = name;
        region.region = Text(a, "region", where);
        // An attachment that names no region uses the region that shares its own name.
        if (region.region.empty()) region.region = name;
        region.x = Number(a, "x", 0, where);
        region.y = Number(a, "y", 0, where);
        region.rotation = Number(a, "rotation", 0, where);
        region.scaleX = Number(a, "scaleX", 1, where);
        region.scaleY = Number(a, "scaleY", 1, where);
        // Assigned only when the file gives a size, so that an absent one leaves the field's
        // initial value and not the fallback passed here.
        if (a.contains("width")) region.width = Number(a, "width", 0, where);
        if (a.contains("height")) region.height = Number(a, "height", 0, where);
        data->attachments[size_t(slot)].emplace(name, std::move(region));
      }
    }
    // Has to wait until every slot's attachments are read, as the slots themselves are read
    // earlier.
    for (const SlotData& slot : data->slots)
      if (!slot.attachment.empty() && !data->attachments[size_t(data->FindSlot(slot.name))].count(slot.attachment))
        throw Refusal("slot \"" + slot.name + "\" shows attachment \"" + slot.attachment + "\" that it does not have");
    // One count runs through all animations, so the key limit applies to their sum.
    size_t keys = 0;
    for (auto& [name, a] : Object(root, "animations", "the skeleton").items())
      data->animations.push_back(ReadAnimation(name, a, *data, keys));
    return data;
  } catch (const Refusal& refusal) {
    error = refusal.what();
  } catch (const nlohmann::json::exception& e) {
    error = std::string("the skeleton cannot be read: ") + e.what();
  }
  return nullptr;
}

// Gives the index in parent-first order, not the position in the file, or -1 when there is no such
// bone.
int SkeletonData::FindBone(const std::string& name) const {
  for (size_t i = 0; i < bones.size(); ++i)
    if (bones[i].name == name) return int(i);
  return -1;
}

int SkeletonData::FindSlot(const std::string& name) const {
  for (size_t i = 0; i < slots.size(); ++i)
    if (slots[i].name == name) return int(i);
  return -1;
}

// The pointer leads into `animations`, so it holds only while this object lives and that list is
// unchanged. AnimationState keeps such pointers in its tracks and shares ownership of the data.
const AnimationData* SkeletonData::FindAnimation(const std::string& name) const {
  for (const AnimationData& a : animations)
    if (a.name == name) return &a;
  return nullptr;
}

}  // namespace sprout::engine
