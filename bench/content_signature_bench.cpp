// What signed content adds to a first start: the check of one list's signature (the client's own
// steps: its key setting parsed, then the Ed25519 check), for lists of the sizes a game publishes,
// with one key and with the two keys of a key change (the list signed by the second, so both are
// tried). A first start checks up to five lists; the budget is 1 ms per list.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "hotupdate/ContentSignature.h"
#include "hotupdate/JsonResTool.h"

namespace {

using sprout::ContentSignature;
using sprout::JsonResTool;

// A compressed file list of `records` entries, as the publisher writes it.
std::vector<uint8_t> FileList(size_t records) {
  std::mt19937 random(7);
  JsonResTool::Json nodes = JsonResTool::Json::array();
  for (size_t i = 0; i < records; ++i) {
    std::string md5(32, '0');
    for (char& digit : md5) digit = "0123456789ABCDEF"[random() % 16];
    nodes.push_back({{"name", "ab/ui-panel-" + std::to_string(i)}, {"fName", "ui-panel-" + std::to_string(i)},
                     {"md5", md5}, {"size", std::to_string(random() % 4000) + ".125"}, {"level", "0"}, {"weight", "0"}});
  }
  return JsonResTool::EncodeDocument(JsonResTool::Json{{"length", records}, {"node", nodes}});
}

void SignatureCheckPerList(benchmark::State& state) {
  const auto current = ContentSignature::GenerateKeyPair();
  const auto previous = ContentSignature::GenerateKeyPair();
  const std::vector<uint8_t> list = FileList(size_t(state.range(0)));
  const std::string signature = ContentSignature::Sign(current.privateKeyPem, list);
  const std::string setting = state.range(1) == 2 ? previous.publicKey + "," + current.publicKey : current.publicKey;
  for (auto _ : state) {
    std::string error;
    const auto keys = ContentSignature::ParsePublicKeys(setting, error);
    const bool trusted = ContentSignature::Verify(list, signature, *keys);
    if (!trusted) state.SkipWithError("a signed list did not verify");
    benchmark::DoNotOptimize(trusted);
  }
  state.SetLabel(std::to_string(list.size()) + " list bytes, " + std::to_string(state.range(1)) +
                 " key(s); budget 1 ms per list");
}
BENCHMARK(SignatureCheckPerList)
    ->ArgNames({"records", "keys"})
    ->ArgsProduct({{20, 2000, 20000}, {1, 2}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
