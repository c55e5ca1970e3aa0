#include "engine/Object.h"

#include <array>
#include <memory>
#include <vector>

namespace sprout::engine {

namespace {

// Ids are handed out in order and never reused, so live objects sit in pages of consecutive ids:
// a lookup is two array reads. A page goes once none of its objects is left.
class Registry {
 public:
  void Add(uint64_t id, Object* object) {
    size_t page = size_t(id >> kPageBits);
    if (page >= pages_.size()) pages_.resize(page + 1);
    if (!pages_[page]) pages_[page] = std::make_unique<Page>();
    pages_[page]->slots[id & kPageMask] = object;
    ++pages_[page]->live;
    ++live_;
  }
  void Remove(uint64_t id) {
    size_t page = size_t(id >> kPageBits);
    if (page >= pages_.size() || !pages_[page]) return;
    pages_[page]->slots[id & kPageMask] = nullptr;
    --live_;
    if (--pages_[page]->live == 0) pages_[page].reset();
  }
  Object* Find(uint64_t id) const {
    size_t page = size_t(id >> kPageBits);
    if (page >= pages_.size() || !pages_[page]) return nullptr;
    return pages_[page]->slots[id & kPageMask];
  }
  size_t Live() const { return live_; }

 private:
  static constexpr int kPageBits = 12;
  static constexpr uint64_t kPageMask = (uint64_t(1) << kPageBits) - 1;
  struct Page {
    std::array<Object*, size_t(1) << kPageBits> slots{};
    size_t live = 0;
  };
  std::vector<std::unique_ptr<Page>> pages_;
  size_t live_ = 0;
};

// Main-thread only, like the scene itself.
Registry& Objects() {
  static Registry registry;
  return registry;
}

uint64_t nextId = 1;

}  // namespace

Object::Object() : id_(nextId++) { Objects().Add(id_, this); }

Object::~Object() { Objects().Remove(id_); }

Object* Object::FindById(uint64_t id) { return Objects().Find(id); }

size_t Object::LiveCount() { return Objects().Live(); }

}  // namespace sprout::engine
