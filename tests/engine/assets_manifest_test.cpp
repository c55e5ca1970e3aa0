/*
 * Checks the order and completeness of the dependency lists that AssetBundleManifest works out
 * from a table of direct dependencies. Dependencies come before the bundles that need them, so
 * loading in list order works. The tables cover shared dependencies, cycles and a very long chain.
 */
#include <gtest/gtest.h>

#include "engine/assets/AssetBundleManifest.h"

namespace sprout::engine {
namespace {

using Names = std::vector<std::string>;

TEST(AssetBundleManifestTest, AllDependenciesComeEachOnceAfterTheirOwn) {
  AssetBundleManifest manifest("AssetBundleManifest", {
                                                          {"layer", {"panel", "font"}},
                                                          {"panel", {"atlas", "font"}},
                                                          {"atlas", {"shader"}},
                                                          {"font", {}},
                                                      });
  // panel leads to atlas and atlas to shader, so shader comes first; font is needed twice but
  // listed once.
  EXPECT_EQ(manifest.GetAllDependencies("layer"), (Names{"shader", "atlas", "font", "panel"}));
  EXPECT_EQ(manifest.GetDirectDependencies("layer"), (Names{"panel", "font"}));
  EXPECT_EQ(manifest.GetAllDependencies("font"), Names{});
  // A bundle the manifest does not name has no dependencies, and one named only as a dependency neither.
  EXPECT_EQ(manifest.GetAllDependencies("unknown"), Names{});
  EXPECT_EQ(manifest.GetAllDependencies("shader"), Names{});
  // Sorted by name and limited to the table's own keys, so shader is absent.
  EXPECT_EQ(manifest.GetAllAssetBundles(), (Names{"atlas", "font", "layer", "panel"}));
}

TEST(AssetBundleManifestTest, CyclesAreCutAndTheBundleNeverListsItself) {
  AssetBundleManifest manifest("m", {{"a", {"b"}}, {"b", {"c"}}, {"c", {"a", "b"}}});
  // From a the walk goes to b and c, where both links lead back and are dropped; c finishes first,
  // then b.
  EXPECT_EQ(manifest.GetAllDependencies("a"), (Names{"c", "b"}));
  EXPECT_EQ(manifest.GetAllDependencies("c"), (Names{"b", "a"}));
}

TEST(AssetBundleManifestTest, ALongChainDoesNotExhaustTheStack) {
  AssetBundleManifest::Table table;
  const int count = 20000;
  // b0 gets no row of its own and appears only as the dependency of b1.
  for (int i = 1; i < count; ++i) table["b" + std::to_string(i)] = {"b" + std::to_string(i - 1)};
  AssetBundleManifest manifest("m", std::move(table));
  Names all = manifest.GetAllDependencies("b" + std::to_string(count - 1));
  // The last bundle depends on all 19999 others, b0 to b19998.
  ASSERT_EQ(all.size(), size_t(count - 1));
  EXPECT_EQ(all.front(), "b0");
  EXPECT_EQ(all.back(), "b" + std::to_string(count - 2));
}

}  // namespace
}  // namespace sprout::engine
