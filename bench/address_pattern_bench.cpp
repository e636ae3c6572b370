// Cost of a pattern lookup of many descendant steps ("#..." repeated, then
// a name that is nowhere) on a 19-node tree, beside the floor: one plain
// walk over every node. A lookup of s steps visits each node at most once
// per step, so its time grows linearly with s (items_per_second counts node
// steps, to compare with the walk's nodes per second).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "utilities/Addressable.h"
#include "utilities/DottedAddress.h"

namespace {

constexpr int NODES = 19;

// A binary tree of NODES nodes below an unnamed top node, with its items.
struct Tree {
    Addressable topItem;
    DottedAddress* top = new DottedAddress(&topItem, "");
    std::vector<std::unique_ptr<Addressable>> items;

    Tree() {
        std::vector<DottedAddress*> nodes{top};
        for (int i = 1; i <= NODES - 1; ++i) {
            items.emplace_back(new Addressable("n" + std::to_string(i)));
            nodes.push_back(items.back()->getAddress());
            nodes[(i - 1) / 2]->addChild(nodes.back());
        }
    }
    ~Tree() {
        delete top;
        items.clear();
    }
};

int walk(const DottedAddress* node) {
    int count = 1;
    for (int i = 0; i < node->getNumChildren(); ++i)
        count += walk(node->getChild(i));
    return count;
}

void BM_PlainWalk(benchmark::State& state) {
    Tree tree;
    for (auto _ : state)
        benchmark::DoNotOptimize(walk(tree.top));
    state.SetItemsProcessed(state.iterations() * NODES);
}
BENCHMARK(BM_PlainWalk);

void BM_DescendantPattern(benchmark::State& state) {
    Tree tree;
    std::string address;
    for (int i = 0; i < state.range(0); ++i)
        address += "#...";
    address += "zz";
    for (auto _ : state)
        benchmark::DoNotOptimize(tree.top->find(address));
    state.SetItemsProcessed(state.iterations() * NODES * state.range(0));
    state.counters["steps"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_DescendantPattern)->Arg(1)->Arg(5)->Arg(10)->Arg(40);

// A plain exact lookup of a node four levels down, for scale.
void BM_ExactLookup(benchmark::State& state) {
    Tree tree;
    const std::string address = ".n1.n3.n7.n15";
    for (auto _ : state)
        benchmark::DoNotOptimize(tree.top->find(address));
}
BENCHMARK(BM_ExactLookup);

}  // namespace
