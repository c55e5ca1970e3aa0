// What signed content adds to a first start. The raw check of one list's
// signature for lists of the sizes a game publishes; then the client's own
// checks of the five lists of a first start (two packaged lists, the hot-fix
// list, the server list, the bundle list: signature, statement, SHA-256 of the
// list, place and publish), with one key and with the two keys
// of a key change where the second signed (the worst case: the run starts by
// trying the old key). The budget is 1 ms per list.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "core/BuildSettings.h"
#include "core/ContentPublicKeys.h"
#include "core/ResourcesUtil.h"
#include "engine/Digest.h"
#include "hotupdate/ContentSignature.h"
#include "hotupdate/JsonResTool.h"
#include "hotupdate/ListStatement.h"
#include "hotupdate/PublishSequence.h"
#include "hotupdate/SignedList.h"

namespace {

using sprout::BuildSettings;
using sprout::ContentSignature;
using sprout::JsonResTool;
using sprout::ListRole;
using sprout::ListStatement;
using sprout::SignedList;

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
  const auto key = ContentSignature::GenerateKeyPair();
  const std::vector<uint8_t> list = FileList(size_t(state.range(0)));
  const std::string signature = ContentSignature::Sign(key.privateKeyPem, list);
  std::string error;
  const auto keys = *sprout::ParseContentPublicKeys(key.publicKey, error);
  for (auto _ : state) {
    if (!ContentSignature::Verify(list, signature, keys)) state.SkipWithError("a signed list did not verify");
  }
  state.SetLabel(std::to_string(list.size()) + " list bytes");
}
BENCHMARK(SignatureCheckPerList)->ArgName("records")->Arg(20)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

void FirstStartLists(benchmark::State& state) {
  const auto current = ContentSignature::GenerateKeyPair();
  const auto previous = ContentSignature::GenerateKeyPair();
  const std::vector<std::vector<uint8_t>> lists = {FileList(20), FileList(200), FileList(5),
                                                   FileList(size_t(state.range(0))), FileList(5)};
  const ListRole roles[] = {ListRole::PackagedList, ListRole::PackagedScriptList, ListRole::HotfixList,
                            ListRole::ServerList, ListRole::ZipBundleList};
  std::vector<std::string> signatures;
  for (size_t i = 0; i < lists.size(); ++i) {
    ListStatement statement;
    statement.role = roles[i];
    statement.version = "1.0.2";
    statement.sequence = 7;
    statement.sha256 = sprout::engine::DigestHex(sprout::engine::DigestKind::Sha256, lists[i]);
    signatures.push_back(statement.Signed(current.privateKeyPem));
  }
  sprout::ResourcesUtil::SERVER_RES_VERSION = "1.0.2";
  const bool rotation = state.range(1) == 2;
  // Two spellings of one setting: each iteration parses the keys afresh, as a new run does.
  const std::string settings[2] = {rotation ? previous.publicKey + "," + current.publicKey : current.publicKey,
                                   rotation ? previous.publicKey + ", " + current.publicKey : " " + current.publicKey};
  int run = 0;
  for (auto _ : state) {
    BuildSettings settingsOfRun;
    settingsOfRun.content_public_key = settings[run++ % 2];
    BuildSettings::Use(settingsOfRun);
    sprout::PublishSequence::Reset();
    for (size_t i = 0; i < lists.size(); ++i) {
      if (!SignedList::Trusted("list", roles[i], lists[i], signatures[i]))
        state.SkipWithError("a signed list was refused");
    }
  }
  BuildSettings::Use(BuildSettings{});
  // Seconds per list checked ("u" is microseconds).
  state.counters["per_list"] =
      benchmark::Counter(double(state.iterations() * lists.size()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetLabel(std::to_string(state.range(1)) + " key(s); budget 1 ms per list");
}
BENCHMARK(FirstStartLists)
    ->ArgNames({"server_records", "keys"})
    ->ArgsProduct({{2000, 20000}, {1, 2}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
