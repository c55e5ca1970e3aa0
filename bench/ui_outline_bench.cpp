// Rebuilding the mesh of a text of 1 000 glyphs with an outline against the same text without
// one. Prints both times and their ratio (the outline's cost; it aims at 5 or less, since the
// shader draws each glyph five times).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "engine/Node.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "ui/widgets/Outline.h"

using namespace sprout;
using namespace sprout::engine;

namespace {

std::string Glyphs(size_t count) {
  std::mt19937 random(11);
  std::string s;
  for (size_t i = 0; i < count; ++i) s += char('A' + random() % 26);
  return s;
}

double BestRebuild(Text& text, int rounds) {
  double best = 1e9;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    text.Rebuild();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main() {
  Node* node = Node::Create("Label");
  node->AddComponent<RectTransform>()->SetSizeDelta({1500, 1500});
  auto* text = node->AddComponent<Text>();
  text->fontSize = 24;
  text->SetText(Glyphs(1000));
  auto* outline = node->AddComponent<Outline>();
  outline->SetOutlineWidth(2);

  outline->SetEnabled(false);
  int quads = text->Mesh().VertexCount() / 4;
  double plain = BestRebuild(*text, 200);
  outline->SetEnabled(true);
  int triangles = text->Mesh().VertexCount() / 3;
  double outlined = BestRebuild(*text, 200);
  std::printf("text of %d glyphs (%d outlined triangles): rebuild %.1f us plain, %.1f us outlined, ratio %.2f\n", quads, triangles,
              plain * 1e6, outlined * 1e6, outlined / plain);
  node->Destroy();
  return 0;
}
