/*
 * Reads and writes byte streams in memory and in files, and replaces output files whole. Stream
 * builds little-endian integers on readsome and writesome, raising when they fall short. An
 * OutputFile collects data in a temporary beside its target; commit then syncs, closes and renames
 * it over the target, and writefiles does this for several, undoing the renames if a later step
 * fails. Each temporary holds a slot in a program-wide table, from which a signal handler removes
 * what is left before the signal ends the program.
 */
#include <platform/error.h>
#include <platform/stream.h>
#include <platform/text.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// ---------- exact reads and writes ----------

void Stream::readexact(void* buffer, std::size_t n) {
    auto* p = static_cast<std::uint8_t*>(buffer);
    while (n > 0) {
        // readsome may return fewer bytes than asked, so the loop goes on until n is met; only 0
        // means the end. Bytes read before a failure stay consumed.
        std::size_t got = isclosed() ? 0 : readsome(p, n);
        if (got == 0) throw RuntimeError(kReadError);
        p += got;
        n -= got;
    }
}

int Stream::readbyte() {
    std::uint8_t b;
    readexact(&b, 1);
    return b;
}

int Stream::readshort() {
    std::uint8_t b[2];
    readexact(b, 2);
    // Low byte first and unsigned: 34 12 gives 0x1234, and FF FF gives 65535, not -1.
    return b[0] | (b[1] << 8);
}

std::int32_t Stream::readint() {
    std::uint8_t b[4];
    readexact(b, 4);
    // Put together unsigned, since a high byte of 128 or more would shift into the sign bit. FE FF
    // FF FF gives -2.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                                     (static_cast<std::uint32_t>(b[2]) << 16) |
                                     (static_cast<std::uint32_t>(b[3]) << 24));
}

void Stream::writeexact(const void* buffer, std::size_t n) {
    // Writing nothing succeeds even on a closed stream.
    if (n == 0) return;
    if (isclosed() || !writesome(buffer, n)) throw RuntimeError(kWriteError);
}

void Stream::writebyte(int value) {
    // Keeps the low eight bits: 256 writes 0 and -1 writes 255.
    std::uint8_t b = static_cast<std::uint8_t>(value);
    writeexact(&b, 1);
}

void Stream::writeshort(int value) {
    std::uint8_t b[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    writeexact(b, 2);
}

void Stream::writeint(std::int32_t value) {
    auto v = static_cast<std::uint32_t>(value);
    std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                         static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    writeexact(b, 4);
}

void Stream::writestring(std::u16string_view s) {
    std::string bytes;
    bytes.reserve(s.size());
    // One byte per UTF-16 unit, the high byte dropped: 0x20AC is written as AC. No length or
    // terminator is added.
    for (char16_t c : s) bytes.push_back(static_cast<char>(c & 0xFF));
    writeexact(bytes.data(), bytes.size());
}

// ---------- memory stream ----------

std::size_t MemoryStream::readsome(void* buffer, std::size_t n) {
    if (closed_) return 0;
    std::span<const std::uint8_t> src = isview_ ? view_ : std::span<const std::uint8_t>(bytes_);
    if (pos_ >= src.size()) return 0;
    // Near the end this gives what is left; the call after that returns 0.
    std::size_t k = std::min(n, src.size() - pos_);
    std::memcpy(buffer, src.data() + pos_, k);
    pos_ += k;
    return k;
}

bool MemoryStream::writesome(const void* buffer, std::size_t n) {
    if (closed_ || isview_) return false;
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    // Writes at pos_ over what is there and grows only past the end: 4 bytes at position 8 of 10
    // make the size 12.
    if (pos_ + n > bytes_.size()) bytes_.resize(pos_ + n);
    std::memcpy(bytes_.data() + pos_, p, n);
    pos_ += n;
    return true;
}

// The stream borrows the bytes, so their storage must outlive it. Writes to a view are refused.
std::shared_ptr<MemoryStream> MemoryStream::view(std::span<const std::uint8_t> bytes) {
    auto s = std::make_shared<MemoryStream>();
    s->view_ = bytes;
    s->isview_ = true;
    return s;
}

// ---------- file stream ----------

namespace {

class FileStream : public Stream {
public:
    // Takes ownership of f, which close() or the destructor closes.
    explicit FileStream(std::FILE* f) : f_(f) {}
    ~FileStream() override { close(); }
    std::size_t readsome(void* buffer, std::size_t n) override {
        return f_ ? std::fread(buffer, 1, n, f_) : 0;
    }
    bool writesome(const void* buffer, std::size_t n) override {
        // A short count is a failure. Data may still sit in the C library's buffer, so a late
        // error can first show in flush().
        return f_ && std::fwrite(buffer, 1, n, f_) == n;
    }
    void flush() override {
        if (!f_ || std::fflush(f_) != 0) throw RuntimeError(kWriteError);
    }
    void close() override {
        if (f_) {
            std::fclose(f_);
            f_ = nullptr;
        }
    }
    bool isclosed() const override { return f_ == nullptr; }

private:
    std::FILE* f_;
};

std::map<std::string, std::span<const std::uint8_t>, std::less<>>& resources() {
    // Built on first use, so a registration made during static initialisation finds the map ready.
    // std::less<> lets find take a string_view without building a string.
    static std::map<std::string, std::span<const std::uint8_t>, std::less<>> r;
    return r;
}

constexpr std::string_view kIncbin = "incbin::";

}  // namespace

void registerresource(std::string_view name, std::span<const std::uint8_t> bytes) {
    // A name registered again replaces the earlier entry. Only the span is kept, so the bytes must
    // stay alive.
    resources()[std::string(name)] = bytes;
}

bool hasresource(std::string_view name) { return resources().find(name) != resources().end(); }

StreamPtr openread(std::string_view url) {
    // A prefixed name is looked up only among the resources and never falls back to a file.
    if (url.substr(0, kIncbin.size()) == kIncbin) {
        auto it = resources().find(url.substr(kIncbin.size()));
        if (it == resources().end()) return nullptr;
        return MemoryStream::view(it->second);
    }
    std::string path(url);
    if (path.empty()) return nullptr;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    return std::make_shared<FileStream>(f);
}

StreamPtr openwrite(std::string_view url) {
    if (url.substr(0, kIncbin.size()) == kIncbin) return nullptr;
    std::string path(url);
    if (path.empty()) return nullptr;
    // Empties an existing file at once and writes in place, unlike OutputFile.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return nullptr;
    return std::make_shared<FileStream>(f);
}

// ---------- temporary paths ----------

namespace {

// Live temporary paths, readable from a signal handler: a slot's path is written before its
// sequence number makes it live, and the handler reads only lock-free atomics and the paths.
constexpr int kSlots = 64;
constexpr std::size_t kSlotPath = 4096;
char slotpaths[kSlots][kSlotPath];
std::atomic<unsigned> slotorder[kSlots];  // 0: free; otherwise the order the path was taken in
// Raised before use, so the first slot taken gets 1 and 0 keeps meaning free.
std::atomic<unsigned> slotsequence{0};
std::mutex slotmutex;
bool handlersinstalled = false;

void removepath(const char* path) {
    // unlink on a directory fails with one of these two errors; rmdir then removes it only if it
    // is empty.
    if (::unlink(path) != 0 && (errno == EISDIR || errno == EPERM)) ::rmdir(path);
}

// Removes every live path, newest first, with async-signal-safe calls only.
void removeall() {
    // Each pass picks the highest order: with orders 5, 0 and 7, slot 2 goes first, then slot 0,
    // and the next pass finds nothing and returns.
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
        // The handler can interrupt code that is about to read errno, so its value is put back.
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
        // Only this file's handler gives way to the default action; an ignored signal or another
        // handler is left as it is. SIGHUP keeps its handler.
        if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == onterminatingsignal) ::signal(sig, SIG_DFL);
    }
}

namespace {

int takeslot(const std::string& path) {
    // The path and its terminator must fit a slot, so 4095 bytes is the longest accepted.
    if (path.size() >= kSlotPath) throw RuntimeError("cannot write " + printable(path, 200) + ": " + std::strerror(ENAMETOOLONG));
    std::lock_guard<std::mutex> lock(slotmutex);
    // Handlers go in with the first slot, under the lock, so a program that makes no temporary
    // keeps its signal actions unchanged.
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
    // Order 0 frees the slot, and -1 makes a second call on the same variable do nothing.
    if (slot >= 0) slotorder[slot].store(0);
    slot = -1;
}

}  // namespace

// Only records the path for removal; creating something there is left to the caller. When no slot
// can be had this raises and no object exists.
TemporaryPath::TemporaryPath(const std::string& path) : path_(path), slot_(takeslot(path)) {}

TemporaryPath::~TemporaryPath() {
    if (slot_ < 0) return;
    const int saved = errno;
    // Removed before the slot is freed, so a signal between the two still finds the path recorded.
    removepath(path_.c_str());
    errno = saved;
    freeslot(slot_);
}

// Gives up the duty to remove: whatever is at the path stays, and the destructor returns early.
void TemporaryPath::release() { freeslot(slot_); }

// ---------- output files ----------

namespace {

constexpr std::size_t kOutputBuffer = 1 << 16;

std::string folderof(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    // The slash is kept so a name can be appended directly: "out/a.txt" gives "out/", and a bare
    // name gives "".
    return path.substr(0, slash + 1);
}

// The name a temporary file takes beside `target`: hidden, and short enough for any folder.
std::string temppattern(const std::string& target) {
    const std::string folder = folderof(target);
    std::string base = target.substr(folder.size());
    if (base.size() > 200) base.resize(200);
    // "out/a.txt" gives "out/.a.txt.XXXXXX". Staying in the target's folder matters because rename
    // cannot cross file systems.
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
            // A return of 0 does not set errno, yet the callers report errno, so one is supplied.
            errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

mode_t newfilemode() {
    // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives mode
    // 0644.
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
    // lstat looks at the link itself, so each one is followed by hand. A missing name ends the
    // walk without error and becomes the file to create, even at the end of a link.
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
        // Some links report size 0, hence the fallback of 255. readlink cuts a long target without
        // an error, so a result that fills the buffer is treated as too long.
        std::vector<char> link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
        const ssize_t n = ::readlink(target_.c_str(), link.data(), link.size());
        if (n < 0) fail(errno);
        if (static_cast<std::size_t>(n) >= link.size()) fail(ENAMETOOLONG);
        std::string next(link.data(), static_cast<std::size_t>(n));
        if (next.empty()) fail(ENOENT);
        // A relative link is resolved from the folder holding it: "out/a" pointing to "b/c" leads
        // to "out/b/c".
        target_ = next[0] == '/' ? next : folderof(target_) + next;
    }
    if (exists && S_ISDIR(st.st_mode)) fail(EISDIR);
    if (exists && !S_ISREG(st.st_mode)) {
        // A device, FIFO or socket: written in place, as shell redirection does.
        direct_ = true;
        // O_NOCTTY keeps a terminal opened here from becoming the controlling terminal.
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
    // Saved because the mask is restored before the error is reported.
    const int e = errno;
    if (fd_ >= 0) std::memcpy(slotpaths[slot_], pattern.c_str(), pattern.size() + 1);  // same length
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    if (fd_ < 0) {
        freeslot(slot_);
        fail(e);
    }
    temp_ = pattern;
    // mkostemp creates the file for its owner only. A replaced file passes on its permission bits;
    // a new one gets what the umask allows.
    const mode_t mode = exists ? (st.st_mode & 07777) : newfilemode();
    if (::fchmod(fd_, mode) != 0) fail(errno);
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
    // A slot still held means the file was never published, so the temporary goes and the target
    // stays as it was. publish() frees the slot, which turns this off.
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
    // Flushing first keeps the bytes in order, also for a large block that skips the buffer. With
    // 60000 bytes held, 10000 more would pass 65536, so the 60000 go out and the 10000 are
    // buffered.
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
    // Synced before the rename, so after a crash the target's name does not stand for data that
    // never reached the disk. Direct outputs are left out, as pipes and many devices refuse fsync.
    if (!direct_ && ::fsync(fd_) != 0) fail(errno);
    const int fd = fd_;
    // Cleared before the close, so the destructor does not close the descriptor again when close
    // reports an error.
    fd_ = -1;
    if (::close(fd) != 0) fail(errno);
}

void OutputFile::publish() {
    if (direct_) return;
    // rename swaps the new file in as one step, so finishdata() must come first. On failure the
    // slot is kept and the destructor removes the temporary.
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
    // outs keeps the order of files, which the direct writes below rely on to match by index.
    // Direct outputs are opened here but get no data yet.
    for (const auto& [path, bytes] : files) {
        outs.push_back(std::make_unique<OutputFile>(path));
        if (!outs.back()->direct_) outs.back()->write(bytes.data(), bytes.size());
    }
    // Every file is written, synced and closed before the first rename, so a full disk shows up
    // while all targets are still untouched.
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
        // Runs on every way out. placed is declared later and so destroyed first, which means that
        // after a failure its backups are dealt with while the signals are still blocked.
        ~Restore() { ::sigprocmask(SIG_SETMASK, old, nullptr); }
    } restore{&old};
    struct Placed {
        OutputFile* out;
        // Null when there was no old file to keep. After success its destructor removes the second
        // name.
        std::unique_ptr<TemporaryPath> backup;
    };
    std::vector<Placed> placed;
    try {
        for (auto& o : outs) {
            if (o->direct_) continue;
            std::unique_ptr<TemporaryPath> backup;
            if (o->existed_) {
                std::string name = temppattern(o->target_);
                // Used only to find a free name: link() refuses a name that exists, so the file is
                // removed again.
                const int fd = ::mkostemp(name.data(), O_CLOEXEC);
                if (fd >= 0) {
                    ::close(fd);
                    ::unlink(name.c_str());
                    backup = std::make_unique<TemporaryPath>(name);
                    // A second hard link keeps the old contents reachable once the rename takes
                    // the target's name from them.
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
        // Undone newest first, so a target listed twice passes back through its middle contents to
        // the original ones.
        for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
            if (it->backup) {
                // Restored, or (should even that fail) the old contents stay under the backup name.
                ::rename(it->backup->path().c_str(), it->out->target_.c_str());
                it->backup->release();
            } else {
                ::unlink(it->out->target_.c_str());
            }
        }
        // The caller still gets the first error. Data already sent to direct outputs stays sent.
        throw;
    }
}

}  // namespace platform
