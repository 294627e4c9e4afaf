// DOS services on the host: finds over a directory listing (or one look-up for a
// name without wildcards), files through POSIX descriptors, the printer and console
// through the front end's devices.
#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/ascii.h"

namespace platform {

namespace {

using ascii::carriageReturn;

// DOS date and time words for a broken-down local time already within 1980-2107.
DosTimestamp packTimestamp(const std::tm& t) {
    return DosTimestamp{
        static_cast<std::uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2)),
        static_cast<std::uint16_t>(((t.tm_year + 1900 - 1980) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday)};
}

// File systems that may find a name in another case or spelling than its own: FAT and
// exFAT, SMB shares, NTFS and HFS+ (either mounted to ignore case), VirtualBox shares.
constexpr decltype(statfs::f_type) foldingFileSystems[] = {
    MSDOS_SUPER_MAGIC,      EXFAT_SUPER_MAGIC, SMB_SUPER_MAGIC,      CIFS_SUPER_MAGIC, SMB2_SUPER_MAGIC,
    0x7366746E /* ntfs3 */, 0x4244 /* hfs */,  0x482B /* hfsplus */, 0x786F4256 /* vboxsf */};

// Whether the open directory finds a name only by its exact bytes, as the listing's
// byte-for-byte comparison does. A case-folding directory would let "readme.txt" find
// README.TXT, which no listing of it ever matches.
bool looksUpExactly(int directory) {
    int flags = 0;
    if (::ioctl(directory, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) != 0) return false;
    struct statfs fileSystem {};
    if (::fstatfs(directory, &fileSystem) != 0) return false;
    return std::find(std::begin(foldingFileSystems), std::end(foldingFileSystems), fileSystem.f_type) ==
           std::end(foldingFileSystems);
}

// The transfer area's record for a file found under name, from its status now.
void fillRecord(FindRecord& record, std::string_view name, const struct stat& info) {
    const DosTimestamp stamp = dosTimestamp(info.st_mtime);
    record.attribute = name.front() == '.' ? hiddenAttribute : 0;
    record.time = stamp.time;
    record.date = stamp.date;
    record.size = static_cast<std::uint64_t>(info.st_size);
    std::memcpy(record.name, name.data(), name.size());
    record.name[name.size()] = '\0';
}

}  // namespace

DosTimestamp dosTimestamp(std::int64_t secondsSinceEpoch) {
    const auto moment = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm local{};
    if (localtime_r(&moment, &local) == nullptr) return packTimestamp(std::tm{0, 0, 0, 1, 0, 80, 0, 0, 0, 0, nullptr});
    const int year = local.tm_year + 1900;
    if (year < 1980) return packTimestamp(std::tm{0, 0, 0, 1, 0, 80, 0, 0, 0, 0, nullptr});
    if (year > 2107) return packTimestamp(std::tm{58, 59, 23, 31, 11, 207, 0, 0, 0, 0, nullptr});
    return packTimestamp(local);
}

bool wildcardMatches(std::string_view pattern, std::string_view name) {
    // Greedy match with one backtrack point per *: linear enough for file names.
    std::size_t p = 0, n = 0, starAt = std::string_view::npos, resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = n;
        } else if (starAt != std::string_view::npos) {
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

Dos::Dos(Printer& printerDevice, Console& consoleDevice, std::string_view commandLine,
         std::vector<std::string> fileSpecifications)
    : printer(printerDevice), console(consoleDevice), specifications(std::move(fileSpecifications)) {
    // The tail ends at its first carriage return, as DOS delivered it; one is added so
    // that every reader of the tail finds its end.
    tail.assign(commandLine.begin(), commandLine.end());
    tail.push_back(carriageReturn);
}

Dos::~Dos() {
    backgroundReads.settle();
    for (const int descriptor : openDescriptors) ::close(descriptor);
}

bool Dos::findFirst(const char* specification, std::uint8_t attributeMask) {
    matches.clear();
    nextMatch = 0;
    const std::string_view wanted(specification, strnlen(specification, maxPathLength + 1));
    if (wanted.empty() || wanted.size() > maxPathLength) return false;
    const std::size_t slash = wanted.rfind('/');
    const std::string_view directoryPart =
        slash == std::string_view::npos ? std::string_view{} : wanted.substr(0, slash + 1);
    const std::string_view pattern = slash == std::string_view::npos ? wanted : wanted.substr(slash + 1);
    if (pattern.empty()) return false;
    searchDirectory.assign(directoryPart);
    if (pattern.find_first_of("*?") == std::string_view::npos) {
        // The name is the last part of the path asked for, so it is zero-terminated as it stands.
        const LookUp direct = lookUp(pattern.data(), attributeMask);
        if (direct != LookUp::listingNeeded) return direct == LookUp::found;
    }

    DIR* directory = opendir(searchDirectory.empty() ? "." : searchDirectory.c_str());
    if (directory == nullptr) return false;
    while (const dirent* entry = readdir(directory)) {
        const std::string_view name(entry->d_name);
        if (name.size() > maxNameLength || !wildcardMatches(pattern, name)) continue;
        if (name.front() == '.' && (attributeMask & hiddenAttribute) == 0) continue;
        matches.emplace_back(name);
    }
    closedir(directory);
    std::sort(matches.begin(), matches.end());
    return deliverMatch();
}

// A name without wildcards can match only itself, so its one entry is looked up in
// place of reading the whole directory; the rules are the listing's: the directory
// must be readable, a dot file needs the hidden bit, the name must be one the listing
// could give, and what it names now must be a regular file or a link to one.
Dos::LookUp Dos::lookUp(const char* name, std::uint8_t attributeMask) {
    const std::string_view wanted(name);
    if (wanted.size() > maxNameLength) return LookUp::absent;
    if (wanted.front() == '.' && (attributeMask & hiddenAttribute) == 0) return LookUp::absent;
    const int directory =
        ::open(searchDirectory.empty() ? "." : searchDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return LookUp::absent;
    struct stat info {};
    LookUp result = LookUp::listingNeeded;
    if (looksUpExactly(directory))
        result = ::fstatat(directory, name, &info, 0) == 0 && S_ISREG(info.st_mode) ? LookUp::found : LookUp::absent;
    ::close(directory);
    if (result == LookUp::found && transferArea != nullptr) fillRecord(*transferArea, wanted, info);
    return result;
}

bool Dos::findNext() { return deliverMatch(); }

// Fills the transfer area with the next match that is a regular file (or a link to
// one) as it stands now; false when none is left.
bool Dos::deliverMatch() {
    while (nextMatch < matches.size()) {
        const std::string& name = matches[nextMatch++];
        const std::string path = searchDirectory + name;
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (transferArea != nullptr) fillRecord(*transferArea, name, info);
        return true;
    }
    return false;
}

FileHandle Dos::open(const char* path) {
    if (strnlen(path, maxPathLength + 1) > maxPathLength) return FileHandle{};
    // Opened without waiting, so a FIFO or device put in the file's place since the
    // find cannot block the open; anything but a regular file is refused.
    int descriptor;
    do descriptor = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) return FileHandle{};
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        return FileHandle{};
    }
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    openDescriptors.push_back(descriptor);
    return FileHandle{descriptor};
}

namespace {

Dos::FileState stateFrom(const struct stat& info) {
    Dos::FileState state;
    if (!S_ISREG(info.st_mode)) return state;
    state.valid = true;
    state.size = static_cast<std::uint64_t>(info.st_size);
    state.stamp = dosTimestamp(info.st_mtime);
    state.changed = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    state.device = static_cast<std::uint64_t>(info.st_dev);
    state.inode = static_cast<std::uint64_t>(info.st_ino);
    return state;
}

}  // namespace

Dos::FileState Dos::stateOf(FileHandle handle) const {
    struct stat info {};
    if (!isOpen(handle) || ::fstat(handle.value, &info) != 0) return FileState{};
    return stateFrom(info);
}

Dos::FileState Dos::stateOf(const char* path) const {
    struct stat info {};
    if (strnlen(path, maxPathLength + 1) > maxPathLength || ::stat(path, &info) != 0) return FileState{};
    return stateFrom(info);
}

void Dos::close(FileHandle handle) {
    const auto found = std::find(openDescriptors.begin(), openDescriptors.end(), handle.value);
    if (found == openDescriptors.end()) return;
    // No read still running may use the descriptor, nor another file opened under it.
    backgroundReads.settle();
    ::close(*found);
    openDescriptors.erase(found);
}

bool Dos::moveFilePointer(FileHandle handle, std::uint64_t offset) {
    if (!isOpen(handle)) return false;
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
    filePointer = offset;
    return ::lseek(handle.value, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool Dos::readAllowed(std::uint64_t readEnd) {
    if (breakHandler == nullptr) return true;
    if (readEnd > offsetReached) offsetReached = readEnd;
    if (!breakTaken) breakTaken = breakHandler->breakRequested(offsetReached);
    return !breakTaken;
}

bool Dos::read(FileHandle handle, std::uint8_t* buffer, std::uint16_t count, std::uint16_t& delivered) {
    delivered = 0;
    if (!isOpen(handle)) return false;
    if (activity != nullptr) activity->progress();
    if (!readAllowed(filePointer + count)) return false;
    // A read from a pipe or a slow device may come in pieces; DOS delivered a whole
    // count unless the file ended.
    while (delivered < count) {
        const ssize_t got = ::read(handle.value, buffer + delivered, count - delivered);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            delivered = 0;
            return false;
        }
        if (got == 0) break;
        delivered = static_cast<std::uint16_t>(delivered + got);
    }
    filePointer += delivered;
    return true;
}

bool Dos::isOpen(FileHandle handle) const {
    return std::find(openDescriptors.begin(), openDescriptors.end(), handle.value) != openDescriptors.end();
}

bool Dos::readAt(FileHandle handle, std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count,
                 std::uint32_t& delivered) {
    delivered = 0;
    if (!isOpen(handle)) return false;
    if (activity != nullptr) activity->progress();
    if (!readAllowed(offset + count)) return false;
    return readFully(handle.value, offset, buffer, count, delivered);
}

void Dos::beginReadAt(unsigned slot, FileHandle handle, std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count,
                      const AfterRead* after) {
    if (breakHandler != nullptr && offset + count > offsetReached) offsetReached = offset + count;
    if (isOpen(handle)) backgroundReads.begin(slot, handle.value, offset, buffer, count, after);
    else backgroundReads.beginFailed(slot);
}

bool Dos::takeReadAt(unsigned slot, std::uint32_t& delivered) {
    if (activity != nullptr) activity->progress();
    // A read begun is always taken, so that its slot is free again whatever the handler says.
    const bool read = backgroundReads.take(slot, delivered);
    if (!readAllowed(offsetReached)) {
        delivered = 0;
        return false;
    }
    return read;
}

void Dos::settleReads() { backgroundReads.settle(); }

bool Dos::writePrinterByte(std::uint8_t byte) { return printer.sendByte(byte); }

void Dos::printString(const char* text) {
    const char* end = std::strchr(text, '$');
    console.print(end == nullptr ? std::string_view(text)
                                 : std::string_view(text, static_cast<std::size_t>(end - text)));
}

void Dos::terminate(std::uint8_t exitCode) { throw ProcessEnded{exitCode}; }

}  // namespace platform
