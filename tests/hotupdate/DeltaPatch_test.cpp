// Patches must interoperate with the zstd tool both ways and every bad patch must end in an error
// with no output left behind.
#include "hotupdate/DeltaPatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "TestSupport.h"

namespace sprout {
namespace {

using testing::Quoted;
using testing::ReadText;
using testing::Shell;
using testing::TempFolder;
using testing::WriteText;

std::string RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = char(rng());
  return bytes;
}

// A base of incompressible bytes with a few spots changed, so only a working reference prefix
// gives a small patch.
struct Pair {
  std::string base = RandomBytes(3 << 20, 7);
  std::string target = [this] {
    std::string t = base;
    for (size_t at : {size_t(1000), size_t(1 << 20), size_t(3 << 20) - 500}) t.replace(at, 300, RandomBytes(300, at));
    t += "appended tail";
    return t;
  }();
};

class DeltaPatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteText(dir / "base", pair.base);
    WriteText(dir / "target", pair.target);
  }
  void applyTo(const std::string& patchFile, uint64_t size, unsigned windowLog = 27) {
    DeltaPatch::apply(dir / "base", patchFile, dir / "out", size, windowLog);
  }
  TempFolder dir;
  Pair pair;
};

TEST_F(DeltaPatchTest, OwnPatchIsSmallAndDecodesWithTheTool) {
  const std::string patch = DeltaPatch::make(pair.base, pair.target);
  EXPECT_LT(patch.size(), pair.target.size() / 100);
  WriteText(dir / "p.zst", patch);
  ASSERT_EQ(0, Shell("zstd -q -d --patch-from=" + Quoted(dir / "base") + " " + Quoted(dir / "p.zst") + " -o " +
                     Quoted(dir / "tool-out")));
  EXPECT_TRUE(ReadText(dir / "tool-out") == pair.target);

  applyTo(dir / "p.zst", pair.target.size());
  EXPECT_TRUE(ReadText(dir / "out") == pair.target);
}

TEST_F(DeltaPatchTest, ToolPatchAppliesHere) {
  ASSERT_EQ(0, Shell("zstd -q -19 --patch-from=" + Quoted(dir / "base") + " " + Quoted(dir / "target") + " -o " +
                     Quoted(dir / "tool.zst")));
  applyTo(dir / "tool.zst", pair.target.size());
  EXPECT_TRUE(ReadText(dir / "out") == pair.target);
}

TEST_F(DeltaPatchTest, EmptyBaseAndEmptyTargetWork) {
  WriteText(dir / "empty", "");
  WriteText(dir / "p.zst", DeltaPatch::make("", "fresh file"));
  DeltaPatch::apply(dir / "empty", dir / "p.zst", dir / "out", 10, 27);
  EXPECT_EQ("fresh file", ReadText(dir / "out"));

  WriteText(dir / "p.zst", DeltaPatch::make(pair.base, ""));
  applyTo(dir / "p.zst", 0);
  EXPECT_EQ("", ReadText(dir / "out"));
}

// Each bad patch is refused and leaves no output file.
TEST_F(DeltaPatchTest, BadPatchesAreRefusedWithoutOutput) {
  const std::string patch = DeltaPatch::make(pair.base, pair.target);
  // The frame stores no checksum of the base, so a wrong base shows as a failed content checksum.
  std::string wrongBase = pair.base;
  wrongBase[1 << 20 | 4096] ^= 1;
  WriteText(dir / "wrong-base", wrongBase);

  struct Case {
    const char* name;
    std::string patch;
    std::string base;
    uint64_t size;
    unsigned windowLog;
  } cases[] = {
      {"truncated", patch.substr(0, patch.size() / 2), "base", pair.target.size(), 27},
      {"cut before checksum", patch.substr(0, patch.size() - 2), "base", pair.target.size(), 27},
      {"garbage", std::string(4096, '\x5a'), "base", pair.target.size(), 27},
      {"empty", "", "base", pair.target.size(), 27},
      {"trailing bytes", patch + "x", "base", pair.target.size(), 27},
      {"longer than listed", patch, "base", pair.target.size() - 1, 27},
      {"shorter than listed", patch, "base", pair.target.size() + 1, 27},
      {"window above limit", patch, "base", pair.target.size(), 20},
      {"wrong base", patch, "wrong-base", pair.target.size(), 27},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteText(dir / "bad.zst", c.patch);
    EXPECT_THROW(DeltaPatch::apply(dir / c.base, dir / "bad.zst", dir / "out", c.size, c.windowLog), DeltaPatchError);
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
  }
}

// A tool-made frame without a content size in its header (streamed input) still stops at the
// listed size instead of writing the whole bomb.
TEST_F(DeltaPatchTest, BombWithoutDeclaredSizeStopsAtListedSize) {
  ASSERT_EQ(0, Shell("head -c 50000000 /dev/zero | zstd -q -o " + Quoted(dir / "bomb.zst")));
  WriteText(dir / "empty", "");
  try {
    DeltaPatch::apply(dir / "empty", dir / "bomb.zst", dir / "out", 1000, 27);
    ADD_FAILURE() << "bomb accepted";
  } catch (const DeltaPatchError& e) {
    EXPECT_NE(std::string(e.what()).find("exceeds 1000"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

TEST(DeltaPatchWindow, CoversBaseAndTarget) {
  EXPECT_EQ(10u, DeltaPatch::windowLogFor(0, 0));
  EXPECT_EQ(20u, DeltaPatch::windowLogFor(1 << 19, 1 << 19));
  EXPECT_EQ(21u, DeltaPatch::windowLogFor(1 << 19, (1 << 19) + 1));
}

}  // namespace
}  // namespace sprout
