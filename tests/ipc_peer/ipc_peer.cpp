// A tiny core for the IPC tests: connects to the socket given first and runs
// the steps that follow, in order.
//   uid:N       drop to uid N before connecting (first step only)
//   send:TEXT   send TEXT as one framed message
//   echo:N      answer each of the next N messages with {"length": <header>, "text": <payload>}
//   oversize    send a length header just over 64 MiB
//   hold        wait until stdin closes
//   wait-close  wait until the server closes the connection
// Exit codes: 0 done, 2 cannot connect (reason on stderr), 3 protocol error.
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool writeAll(int fd, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

bool readAll(int fd, char *out, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = recv(fd, out + done, size - done, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

std::string header(uint32_t length)
{
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[size_t(i)] = char((length >> (8 * i)) & 0xff);
    return out;
}

bool sendMessage(int fd, const std::string &text)
{
    return writeAll(fd, header(uint32_t(text.size())) + text);
}

bool echo(int fd)
{
    unsigned char head[4];
    if (!readAll(fd, reinterpret_cast<char *>(head), 4))
        return false;
    const uint32_t length = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 | uint32_t(head[3]) << 24;
    std::string payload(length, '\0');
    if (!readAll(fd, payload.data(), length))
        return false;
    const nlohmann::json reply = {{"length", length}, {"text", payload}};
    return sendMessage(fd, reply.dump());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: ipc_test_peer SOCKET [STEP...]\n");
        return 3;
    }
    int first = 2;
    if (argc > 2 && std::strncmp(argv[2], "uid:", 4) == 0) {
        const auto uid = uid_t(std::stoul(argv[2] + 4));
        if (setgid(uid) != 0 || setuid(uid) != 0) {
            std::perror("setuid");
            return 3;
        }
        first = 3;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, argv[1], sizeof addr.sun_path - 1);
    if (connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
        std::fprintf(stderr, "connect: %s\n", std::strerror(errno));
        return 2;
    }
    for (int i = first; i < argc; ++i) {
        const std::string step = argv[i];
        bool ok = true;
        if (step.rfind("send:", 0) == 0) {
            ok = sendMessage(fd, step.substr(5));
        } else if (step.rfind("echo:", 0) == 0) {
            for (int n = std::stoi(step.substr(5)); ok && n > 0; --n)
                ok = echo(fd);
        } else if (step == "oversize") {
            ok = writeAll(fd, header(64u * 1024 * 1024 + 1));
        } else if (step == "hold") {
            char c;
            while (read(STDIN_FILENO, &c, 1) > 0) {}
        } else if (step == "wait-close") {
            char c;
            while (recv(fd, &c, 1, 0) > 0) {}
        } else {
            std::fprintf(stderr, "unknown step %s\n", step.c_str());
            return 3;
        }
        if (!ok) {
            std::fprintf(stderr, "step %s failed\n", step.c_str());
            return 3;
        }
    }
    close(fd);
    return 0;
}
