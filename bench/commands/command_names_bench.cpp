// Recognising a command name: the length-bucketed word comparison against a hash-map lookup,
// over the fifty names and a few near misses. Target: recognition faster than the map.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "commands/command_names.h"

namespace {

using velloran::commands::CommandId;

std::vector<std::string> probe_names() {
  std::vector<std::string> names(velloran::commands::kCommandNames.begin(), velloran::commands::kCommandNames.end());
  for (std::string miss : {"get_historx", "GET_HISTORY", "get", "open_exported_diagnostics_foldex",
                           "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"})
    names.push_back(miss);
  return names;
}

void Recognise(benchmark::State& state) {
  const auto names = probe_names();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(velloran::commands::recognise_command(names[i]));
    if (++i == names.size()) i = 0;
  }
}
BENCHMARK(Recognise);

void HashMapLookup(benchmark::State& state) {
  const auto names = probe_names();
  std::unordered_map<std::string, CommandId> map;
  for (std::size_t id = 0; id < velloran::commands::kCommandCount; ++id)
    map.emplace(std::string(velloran::commands::kCommandNames[id]), static_cast<CommandId>(id));
  std::size_t i = 0;
  for (auto _ : state) {
    auto found = map.find(names[i]);
    benchmark::DoNotOptimize(found);
    if (++i == names.size()) i = 0;
  }
}
BENCHMARK(HashMapLookup);

}  // namespace
