#include <platform/module.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

namespace platform {

namespace {

// The private-module folder, relative to the executable's folder and under the prefix the
// libraries were built for; both from the build's one setting.
#ifndef TESSAVO_MODULE_FROM_BINDIR
#define TESSAVO_MODULE_FROM_BINDIR "../lib/tessavo"
#endif
#ifndef TESSAVO_MODULE_INSTALLDIR
#define TESSAVO_MODULE_INSTALLDIR "/usr/local/lib/tessavo"
#endif

const char* chosen(const ModuleWanted& wanted) {
    if (!wanted.variable) return nullptr;
    const char* v = std::getenv(wanted.variable);
    return v && *v ? v : nullptr;
}

}  // namespace

std::vector<std::string> moduleplaces(const ModuleWanted& wanted) {
    if (const char* file = chosen(wanted)) return {file};
    std::vector<std::string> places;
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.has_parent_path()) {
        const std::filesystem::path folder = exe.parent_path();
        places.push_back((folder / wanted.file).string());
        places.push_back((folder / TESSAVO_MODULE_FROM_BINDIR / wanted.file).lexically_normal().string());
    } else {
        places.push_back((std::filesystem::path(".") / wanted.file).string());
    }
    const std::string installed = (std::filesystem::path(TESSAVO_MODULE_INSTALLDIR) / wanted.file).string();
    bool seen = false;
    for (const auto& p : places) seen = seen || p == installed;
    if (!seen) places.push_back(installed);
    return places;
}

void* loadmodule(const ModuleWanted& wanted, const char* symbol) {
    static std::mutex lock;
    static std::map<std::string, void*, std::less<>> loaded;  // file -> handle
    const std::lock_guard<std::mutex> hold(lock);
    const std::string what(wanted.what);
    auto known = loaded.find(wanted.file);
    std::string path;
    if (known == loaded.end()) {
        const std::vector<std::string> places = moduleplaces(wanted);
        std::string tried;
        for (const auto& p : places) {
            std::error_code ec;
            if (std::filesystem::exists(p, ec)) {
                path = p;
                break;
            }
            tried += (tried.empty() ? "" : ", ") + p;
        }
        if (path.empty()) {
            if (chosen(wanted))
                throw ModuleError("the " + what + " " + places.front() + " named by " + wanted.variable + " does not exist");
            throw ModuleError("the " + what + " " + std::string(wanted.file) + " is in none of " + tried +
                              (wanted.variable ? " (" + std::string(wanted.variable) + " names it elsewhere)" : ""));
        }
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            throw ModuleError("cannot load the " + what + " " + path + " (" + (why ? why : "unknown reason") + ")");
        }
        known = loaded.emplace(std::string(wanted.file), handle).first;
    }
    void* address = dlsym(known->second, symbol);
    if (!address) throw ModuleError((path.empty() ? std::string(wanted.file) : path) + " is not a " + what);
    return address;
}

}  // namespace platform
