#include "output/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "output/input_registry.h"

namespace output {

std::optional<std::string> readInputFile(const std::filesystem::path& path, uint64_t maxBytes,
                                         const char* kind, std::vector<uint8_t>& bytes) {
    const std::string name = path.string();
    // Not blocking: a FIFO opens at once and is then refused by its type.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return name + ": there is no such file";
        return name + ": cannot be read: " + std::strerror(errno);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return name + ": cannot be read: " + std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return name + ": is a folder, not a file";
    if (S_ISFIFO(st.st_mode)) return name + ": is a FIFO, not a file";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return name + ": is a device, not a file";
    if (S_ISSOCK(st.st_mode)) return name + ": is a socket, not a file";
    if (!S_ISREG(st.st_mode)) return name + ": is not a regular file";
    noteInput(path, st.st_dev, st.st_ino);  // no output of this run may replace it
    const uint64_t size = uint64_t(st.st_size);
    if (size > maxBytes) {
        return name + ": is " + std::to_string(size) + " bytes; " + kind + " is at most " +
               std::to_string(maxBytes);
    }
    bytes.resize(size_t(size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return name + ": cannot be read: " + std::strerror(errno);
        if (n == 0) return name + ": cannot be read: it grew shorter while it was read";
        done += size_t(n);
    }
    return std::nullopt;
}

}  // namespace output
