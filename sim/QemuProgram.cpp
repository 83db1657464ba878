// The flashed program run by qemu-system-arm on a machine with the chip's
// memory map (netduino2: flash at 0x08000000, SRAM at 0x20000000, USART1 at
// 0x40011000), its USART bridged over a Unix socket that we listen on.
#include "sim/ChipProgram.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; start() passes it on so that QEMU inherits our
// environment.
extern char **environ;

namespace {

const int kStartMs = 15000; // QEMU's start on a loaded machine

// Gives an empty string when the file cannot be opened, which start() takes as nothing to report.
// Reading stops once 4096 bytes or more are held, so a chatty log cannot swell the error message.
std::string readFile(const std::string &path)
{
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[1024];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < 4096)
        text.append(buffer, size_t(n));
    ::close(fd);
    // The text ends up inside parentheses in a one-line message, so trailing line ends go.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// True only if every byte was written and close() succeeded too, since some file systems report a
// write error only then. A write may take just part of the data, hence the running offset.
bool writeFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += size_t(n);
    }
    return ::close(fd) == 0;
}

// start() must succeed before input() and takeOutput() are of use. Each resource is kept in a
// field as soon as it exists and the defaults mean "not there", so the destructor can clean up
// after a start that failed halfway.
class QemuProgram final : public ChipProgram {
public:
    ~QemuProgram() override
    {
        if (pid > 0) {
            // SIGKILL needs no cooperation from QEMU, and waitpid then collects the process so
            // that no zombie stays behind.
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (connection >= 0)
            ::close(connection);
        if (listener >= 0)
            ::close(listener);
        for (const char *name : {"/uart.sock", "/flash.bin", "/qemu.log"})
            unlink((folder + name).c_str());
        // rmdir takes only an empty folder, so the files have to go first.
        if (!folder.empty())
            rmdir(folder.c_str());
    }

    bool start(const std::string &qemu, const std::vector<uint8_t> &flash, std::string &error)
    {
        // An empty TMPDIR counts as unset. mkdtemp replaces the X's in place, so the folder's name
        // is known only after the call.
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vm32sim-qemu-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            error = std::string("cannot make a folder for QEMU: ") + std::strerror(errno);
            return false;
        }
        folder = pattern;
        const std::string image = folder + "/flash.bin";
        const std::string socketPath = folder + "/uart.sock";
        const std::string log = folder + "/qemu.log";
        if (!writeFile(image, flash)) {
            error = "cannot write the flash image for QEMU";
            return false;
        }
        // The socket has to listen before QEMU is spawned: QEMU is the connecting side and tries
        // as it starts.
        if (!listen(socketPath, error))
            return false;

        const std::string chardev = "socket,id=uart,path=" + socketPath;
        const char *argv[] = {qemu.c_str(), "-M", "netduino2", "-display", "none", "-monitor", "none",
                              "-kernel", image.c_str(), "-chardev", chardev.c_str(), "-serial", "chardev:uart",
                              nullptr};
        // QEMU gets no input, and both its output streams go to the log, from which a failed start
        // is explained below.
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        // posix_spawn returns the error number instead of setting errno, and takes qemu as a path
        // without searching PATH.
        const int spawned = posix_spawn(&pid, qemu.c_str(), &files, nullptr, const_cast<char **>(argv), environ);
        posix_spawn_file_actions_destroy(&files);
        if (spawned != 0) {
            // The destructor kills any positive pid, so a failed spawn must not leave a value
            // here.
            pid = 0;
            error = std::string("cannot start qemu-system-arm: ") + std::strerror(spawned);
            return false;
        }
        if (!acceptQemu()) {
            const std::string said = readFile(log);
            error = "qemu-system-arm did not start" + (said.empty() ? std::string() : " (" + said + ")");
            return false;
        }
        return true;
    }

    void input(const uint8_t *data, size_t n) override
    {
        // New bytes go behind those still waiting, which keeps the order when the socket was full
        // earlier.
        toProgram.insert(toProgram.end(), data, data + n);
        flushInput();
    }

    void takeOutput(std::vector<uint8_t> &out) override
    {
        // Input the socket refused earlier gets another chance here; otherwise it would wait for
        // the next input().
        flushInput();
        if (connection < 0)
            return;
        uint8_t buffer[4096];
        for (;;) {
            const ssize_t n = ::read(connection, buffer, sizeof buffer);
            if (n > 0) {
                out.insert(out.end(), buffer, buffer + n);
                // A short read means the socket is drained. After a full buffer the loop reads
                // again, and EAGAIN ends it if exactly 4096 bytes were waiting.
                if (size_t(n) < sizeof buffer)
                    return;
                continue;
            }
            // Zero is the end of the stream and is tested first because errno means nothing then.
            // EAGAIN and EINTR leave the connection open for the next call.
            if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                ::close(connection);
                connection = -1;
                gone = true;
            }
            return;
        }
    }

    int outputFd() const override { return connection; }
    bool ended() const override { return gone; }

private:
    bool listen(const std::string &path, std::string &error)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The terminating zero has to fit as well, so a path as long as sun_path is already too
        // long.
        if (path.size() >= sizeof address.sun_path) {
            error = "the folder for QEMU's socket has too long a name";
            return false;
        }
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(listener, 1) != 0) {
            error = std::string("cannot listen for QEMU's UART: ") + std::strerror(errno);
            return false;
        }
        return true;
    }

    // Waits in slices of 50 ms so that a QEMU that exits at once is noticed quickly, not after the
    // whole of kStartMs.
    bool acceptQemu()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMs);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{listener, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                // flushInput() and takeOutput() count on a non-blocking socket: both go on until
                // the socket refuses.
                connection = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (connection >= 0)
                    return true;
            }
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                // waitpid has collected it, so the number may soon belong to another process,
                // which the destructor must not kill.
                pid = 0; // it exited: nothing left to stop
                return false;
            }
        }
        return false;
    }

    void flushInput()
    {
        while (connection >= 0 && !toProgram.empty()) {
            // MSG_NOSIGNAL turns a write to a QEMU that has gone into an error instead of a
            // SIGPIPE that would end this process. Only the bytes actually sent leave the queue.
            const ssize_t n = ::send(connection, toProgram.data(), toProgram.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return; // full: the rest goes with the next call
            toProgram.erase(toProgram.begin(), toProgram.begin() + n);
        }
    }

    std::string folder;
    pid_t pid = 0;
    int listener = -1;
    int connection = -1;
    bool gone = false;
    // Bytes taken by input() that the socket has not yet accepted.
    std::vector<uint8_t> toProgram;
};

} // namespace

std::unique_ptr<ChipProgram> startQemuProgram(const std::string &qemu, const std::vector<uint8_t> &flash,
                                              std::string &error)
{
    auto program = std::make_unique<QemuProgram>();
    // Dropping the object here also stops QEMU and removes its folder; error holds the reason.
    if (!program->start(qemu, flash, error))
        return nullptr;
    return program;
}
