// What signed content costs a first start: the check of one list's signature, for lists of the
// sizes a game publishes, with one key and with the two keys of a key change (the list signed by
// the second, so both are tried). A first start checks up to five lists; the budget is 1 ms each.
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "hotupdate/ContentSignature.h"
#include "hotupdate/JsonResTool.h"

using sprout::ContentSignature;
using sprout::JsonResTool;

namespace {

double BestOf(int runs, const std::function<void()>& work) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// A compressed file list of `records` entries, as the publisher writes it.
std::vector<uint8_t> FileList(size_t records) {
  std::mt19937 random(7);
  JsonResTool::Json nodes = JsonResTool::Json::array();
  for (size_t i = 0; i < records; ++i) {
    char md5[33];
    for (int d = 0; d < 32; ++d) md5[d] = "0123456789ABCDEF"[random() % 16];
    md5[32] = 0;
    nodes.push_back({{"name", "ab/ui-panel-" + std::to_string(i)}, {"fName", "ui-panel-" + std::to_string(i)},
                     {"md5", md5}, {"size", std::to_string(random() % 4000) + ".125"}, {"level", "0"}, {"weight", "0"}});
  }
  return JsonResTool::EncodeDocument(JsonResTool::Json{{"length", records}, {"node", nodes}});
}

}  // namespace

int main() {
  const auto current = ContentSignature::GenerateKeyPair();
  const auto previous = ContentSignature::GenerateKeyPair();
  std::printf("%-28s %10s %14s %14s %8s\n", "list", "bytes", "1 key (us)", "2 keys (us)", "budget");
  double worst = 0;
  for (const size_t records : {20, 2000, 20000}) {
    const std::vector<uint8_t> list = FileList(records);
    const std::string signature = ContentSignature::Sign(current.privateKeyPem, list);
    double seconds[2];
    for (int keys = 0; keys < 2; ++keys) {
      const std::string setting = keys ? previous.publicKey + "," + current.publicKey : current.publicKey;
      bool trusted = false;
      seconds[keys] = BestOf(200, [&] {
        std::string error;
        // The client parses its setting once per run; counted here anyway.
        const auto parsed = ContentSignature::ParsePublicKeys(setting, error);
        trusted = ContentSignature::Verify(list, signature, *parsed);
      });
      if (!trusted) {
        std::fprintf(stderr, "content_signature_bench: a signed list did not verify\n");
        return 1;
      }
      worst = std::max(worst, seconds[keys]);
    }
    const std::string name = std::to_string(records) + "-record file list";
    std::printf("%-28s %10zu %14.1f %14.1f %8s\n", name.c_str(), list.size(), seconds[0] * 1e6, seconds[1] * 1e6,
                std::max(seconds[0], seconds[1]) < 1e-3 ? "ok" : "OVER");
  }
  std::printf("signature check per list: at most %.3f ms (budget 1 ms); five lists of a first start: %.3f ms\n",
              worst * 1e3, 5 * worst * 1e3);
  return worst < 1e-3 ? 0 : 1;
}
