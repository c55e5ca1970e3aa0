// SetTextWithEllipsis over 10 000 different texts of 200 characters in a two-line label, with the
// glyph advances cached per font and size after the first pass. Prints microseconds per call.
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/Node.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "ui/UIManager.h"

using namespace sprout;
using namespace sprout::engine;

namespace {

// Generates random word texts from a fixed seed, so each run measures the same strings, then sends
// them all through one label in repeated passes. Words are added until a text reaches the wanted
// length, and the surplus is cut, possibly inside a word.
std::vector<std::string> MakeTexts(size_t count, size_t length) {
  static const char* words[] = {"gold", "sword", "dragon", "level", "quest", "reward", "castle", "forest", "potion", "shield", "arena", "guild"};
  std::mt19937 random(7);
  std::vector<std::string> texts;
  texts.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    std::string s;
    while (s.size() < length) {
      if (!s.empty()) s += ' ';
      s += words[random() % std::size(words)];
    }
    s.resize(length);
    texts.push_back(std::move(s));
  }
  return texts;
}

}  // namespace

int main() {
  Node* node = Node::Create("Label");
  node->AddComponent<RectTransform>()->SetSizeDelta({300, 60});
  auto* text = node->AddComponent<Text>();
  text->fontSize = 22;
  auto texts = MakeTexts(10000, 200);

  size_t shortened = 0;
  auto pass = [&] {
    auto t0 = std::chrono::steady_clock::now();
    for (const auto& value : texts) {
      UIManager::SetTextWithEllipsis(text, value);
      // Counts texts the label holds in fewer bytes than were passed in. The sum runs over all six
      // passes, so it can reach 60,000 for 10,000 texts.
      shortened += text->GetText().size() < value.size();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  double cold = pass();  // fills the advance cache
  double best = 1e9;
  // Taking the fastest of five passes filters out interruptions by other work on the machine.
  for (int round = 0; round < 5; ++round) best = std::min(best, pass());
  std::printf("SetTextWithEllipsis, 10000 texts x 200 chars: first pass %.2f us/call, best warm pass %.2f us/call (%zu shortened)\n",
              cold / texts.size() * 1e6, best / texts.size() * 1e6, shortened);
  node->Destroy();
  return 0;
}
