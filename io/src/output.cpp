// Output files written atomically, all-or-nothing groups of them, and temporary paths
// removed on every exit path, signals included.
#include <io/error.h>
#include <io/output.h>
#include <io/text.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace io {

namespace {
// Resources carried in the executable are read-only: never an output.
constexpr std::string_view kIncbin = "incbin::";
}  // namespace

// ---------- temporary paths ----------

namespace {

// Live temporary paths, readable from a signal handler: a slot's path is written before its
// sequence number makes it live, and the handler reads only lock-free atomics and the paths.
constexpr int kSlots = 64;
constexpr std::size_t kSlotPath = 4096;
char slotpaths[kSlots][kSlotPath];
std::atomic<unsigned> slotorder[kSlots];  // 0: free; otherwise the order the path was taken in
std::atomic<unsigned> slotsequence{0};
std::mutex slotmutex;
bool handlersinstalled = false;

void removepath(const char* path) {
    if (::unlink(path) != 0 && (errno == EISDIR || errno == EPERM)) ::rmdir(path);
}

// Removes every live path, newest first, with async-signal-safe calls only.
void removeall() {
    for (;;) {
        int newest = -1;
        unsigned order = 0;
        for (int i = 0; i < kSlots; ++i) {
            const unsigned o = slotorder[i].load();
            if (o > order) {
                order = o;
                newest = i;
            }
        }
        if (newest < 0) return;
        const int saved = errno;
        removepath(slotpaths[newest]);
        errno = saved;
        slotorder[newest].store(0);
    }
}

extern "C" void onterminatingsignal(int sig) {
    removeall();
    // Installed with SA_RESETHAND | SA_NODEFER: the default action now ends the program.
    ::raise(sig);
}

void installhandlers() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0) continue;
        // A signal the caller ignores (nohup) stays ignored; someone else's handler stays theirs.
        if (old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO)) continue;
        struct sigaction sa {};
        sa.sa_handler = onterminatingsignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND | SA_NODEFER;
        ::sigaction(sig, &sa, nullptr);
    }
}

}  // namespace

void releaseinterrupts() {
    for (int sig : {SIGINT, SIGTERM}) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0) continue;
        if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == onterminatingsignal) ::signal(sig, SIG_DFL);
    }
}

namespace {

int takeslot(const std::string& path) {
    if (path.size() >= kSlotPath) throw RuntimeError("cannot write " + printable(path, 200) + ": " + std::strerror(ENAMETOOLONG));
    std::lock_guard<std::mutex> lock(slotmutex);
    if (!handlersinstalled) {
        installhandlers();
        handlersinstalled = true;
    }
    for (int i = 0; i < kSlots; ++i) {
        if (slotorder[i].load() != 0) continue;
        std::memcpy(slotpaths[i], path.c_str(), path.size() + 1);
        slotorder[i].store(++slotsequence);
        return i;
    }
    throw RuntimeError("cannot write " + printable(path, 200) + ": too many temporary files at once");
}

void freeslot(int& slot) {
    if (slot >= 0) slotorder[slot].store(0);
    slot = -1;
}

}  // namespace

TemporaryPath::TemporaryPath(const std::string& path) : path_(path), slot_(takeslot(path)) {}

TemporaryPath::~TemporaryPath() {
    if (slot_ < 0) return;
    const int saved = errno;
    removepath(path_.c_str());
    errno = saved;
    freeslot(slot_);
}

void TemporaryPath::release() { freeslot(slot_); }

// ---------- output files ----------

namespace {

constexpr std::size_t kOutputBuffer = 1 << 16;

std::string folderof(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    return path.substr(0, slash + 1);
}

// The name a temporary file takes beside `target`: hidden, and short enough for any folder.
std::string temppattern(const std::string& target) {
    const std::string folder = folderof(target);
    std::string base = target.substr(folder.size());
    if (base.size() > 200) base.resize(200);
    return folder + "." + base + ".XXXXXX";
}

bool writeall(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

mode_t newfilemode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

void OutputFile::fail(int error) const {
    throw RuntimeError("cannot write " + printable(path_, 200) + ": " + std::strerror(error));
}

OutputFile::OutputFile(const std::string& path) : path_(path), target_(path) {
    if (path.empty()) throw RuntimeError("cannot write an output with an empty name");
    if (path.rfind(std::string(kIncbin), 0) == 0) fail(EROFS);
    // Follow symbolic links to the file finally named, so the links stay links.
    struct stat st {};
    bool exists = false;
    for (int hops = 0;; ++hops) {
        if (::lstat(target_.c_str(), &st) != 0) {
            if (errno != ENOENT) fail(errno);
            break;
        }
        if (!S_ISLNK(st.st_mode)) {
            exists = true;
            break;
        }
        if (hops == 40) fail(ELOOP);
        std::vector<char> link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
        const ssize_t n = ::readlink(target_.c_str(), link.data(), link.size());
        if (n < 0) fail(errno);
        if (static_cast<std::size_t>(n) >= link.size()) fail(ENAMETOOLONG);
        std::string next(link.data(), static_cast<std::size_t>(n));
        if (next.empty()) fail(ENOENT);
        target_ = next[0] == '/' ? next : folderof(target_) + next;
    }
    if (exists && S_ISDIR(st.st_mode)) fail(EISDIR);
    if (exists && !S_ISREG(st.st_mode)) {
        // A device, FIFO or socket: written in place, as shell redirection does.
        direct_ = true;
        fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) fail(errno);
        return;
    }
    existed_ = exists;
    std::string pattern = temppattern(target_);
    slot_ = takeslot(pattern);  // reserves a slot before the file exists
    // No signal may come between creating the file and recording its name.
    sigset_t all, old;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &old);
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    const int e = errno;
    if (fd_ >= 0) std::memcpy(slotpaths[slot_], pattern.c_str(), pattern.size() + 1);  // same length
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    if (fd_ < 0) {
        freeslot(slot_);
        fail(e);
    }
    temp_ = pattern;
    const mode_t mode = exists ? (st.st_mode & 07777) : newfilemode();
    if (::fchmod(fd_, mode) != 0) fail(errno);
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
    if (slot_ >= 0) {
        const int saved = errno;
        ::unlink(temp_.c_str());
        errno = saved;
        freeslot(slot_);
    }
}

void OutputFile::write(const void* data, std::size_t n) {
    if (fd_ < 0) fail(EBADF);
    const char* p = static_cast<const char*>(data);
    if (buffer_.size() + n > kOutputBuffer) flush();
    if (n >= kOutputBuffer) {
        if (!writeall(fd_, p, n)) fail(errno);
        return;
    }
    buffer_.insert(buffer_.end(), p, p + n);
}

void OutputFile::flush() {
    if (buffer_.empty()) return;
    if (fd_ < 0) fail(EBADF);
    if (!writeall(fd_, buffer_.data(), buffer_.size())) fail(errno);
    buffer_.clear();
}

void OutputFile::finishdata() {
    flush();
    if (!direct_ && ::fsync(fd_) != 0) fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail(errno);
}

void OutputFile::publish() {
    if (direct_) return;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) fail(errno);
    freeslot(slot_);
}

void OutputFile::commit() {
    finishdata();
    publish();
}

void writefileatomic(const std::string& path, std::span<const std::uint8_t> bytes) {
    OutputFile out(path);
    out.write(bytes.data(), bytes.size());
    out.commit();
}

void writefiles(const std::vector<std::pair<std::string, std::span<const std::uint8_t>>>& files) {
    std::vector<std::unique_ptr<OutputFile>> outs;
    for (const auto& [path, bytes] : files) {
        outs.push_back(std::make_unique<OutputFile>(path));
        if (!outs.back()->direct_) outs.back()->write(bytes.data(), bytes.size());
    }
    for (auto& o : outs)
        if (!o->direct_) o->finishdata();
    // Files first (each one's old contents kept under a second name until all are in place),
    // then the direct outputs, which cannot be taken back. SIGINT, SIGTERM and SIGHUP wait
    // until every file is in place or every placed one is put back: one arriving between two
    // renames would otherwise end the program with only some of the new files in place.
    sigset_t terminating, old;
    sigemptyset(&terminating);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&terminating, sig);
    ::sigprocmask(SIG_BLOCK, &terminating, &old);
    struct Restore {
        const sigset_t* old;
        ~Restore() { ::sigprocmask(SIG_SETMASK, old, nullptr); }
    } restore{&old};
    struct Placed {
        OutputFile* out;
        std::unique_ptr<TemporaryPath> backup;
    };
    std::vector<Placed> placed;
    try {
        for (auto& o : outs) {
            if (o->direct_) continue;
            std::unique_ptr<TemporaryPath> backup;
            if (o->existed_) {
                std::string name = temppattern(o->target_);
                const int fd = ::mkostemp(name.data(), O_CLOEXEC);
                if (fd >= 0) {
                    ::close(fd);
                    ::unlink(name.c_str());
                    backup = std::make_unique<TemporaryPath>(name);
                    if (::link(o->target_.c_str(), name.c_str()) != 0) backup.reset();
                }
            }
            o->publish();
            placed.push_back({o.get(), std::move(backup)});
        }
        // Writing a pipe may wait on its reader: signals may end the program there.
        ::sigprocmask(SIG_SETMASK, &old, nullptr);
        for (std::size_t i = 0; i < outs.size(); ++i) {
            if (!outs[i]->direct_) continue;
            outs[i]->write(files[i].second.data(), files[i].second.size());
            outs[i]->finishdata();
        }
    } catch (...) {
        ::sigprocmask(SIG_BLOCK, &terminating, nullptr);
        for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
            if (it->backup) {
                // Restored, or (should even that fail) the old contents stay under the backup name.
                ::rename(it->backup->path().c_str(), it->out->target_.c_str());
                it->backup->release();
            } else {
                ::unlink(it->out->target_.c_str());
            }
        }
        throw;
    }
}

}  // namespace io
