#include "registry.h"

#include <algorithm>
#include <vector>

namespace tools {

namespace {
std::vector<std::pair<int, Setup>>& entries() {
    static std::vector<std::pair<int, Setup>> e;
    return e;
}
}  // namespace

Registrar::Registrar(int order, Setup setup) { entries().emplace_back(order, setup); }

void setupall(CLI::App& app) {
    auto e = entries();
    std::stable_sort(e.begin(), e.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [order, setup] : e) setup(app);
}

int& exitcode() {
    static int code = 0;
    return code;
}

}  // namespace tools
