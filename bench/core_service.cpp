// Round trips of getIsInit through the core service, the IPC library's socket
// and the stand-in core, beside the bare floor in the same run: the same
// request text framed over a unix stream socket to another process, which
// answers with a reply of the same shape, read back into a value. Prints both
// medians, their spread and their ratio.
//
// The two are measured in alternating blocks, so that a change in the
// machine's load during the run weighs on both alike.
#include "common/app_path.h"
#include "core/core_service.h"
#include "core/tandem_lib.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace marigold;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 10000;
constexpr int kWarmUp = 200;
constexpr int kBlock = 200; // kRounds and kWarmUp are multiples of it

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool readAll(int fd, char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::read(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// One frame: 4-byte little-endian length, then the bytes.
bool sendFrame(int fd, const std::string &payload)
{
    const auto length = uint32_t(payload.size());
    const char header[4] = {char(length & 0xff), char((length >> 8) & 0xff), char((length >> 16) & 0xff),
                            char((length >> 24) & 0xff)};
    return writeAll(fd, header, 4) && writeAll(fd, payload.data(), payload.size());
}

bool readFrame(int fd, std::string &payload)
{
    unsigned char header[4];
    if (!readAll(fd, reinterpret_cast<char *>(header), 4))
        return false;
    const uint32_t length = uint32_t(header[0]) | uint32_t(header[1]) << 8 | uint32_t(header[2]) << 16
                            | uint32_t(header[3]) << 24;
    payload.resize(length);
    return readAll(fd, payload.data(), length);
}

double percentileMicros(std::vector<double> samples, double p)
{
    std::sort(samples.begin(), samples.end());
    return samples[std::size_t(p * double(samples.size() - 1))];
}

// The request getIsInit sends and a reply of the shape the core gives, read
// and answered by another process at the other end of a unix socket pair.
// Made before anything starts a thread: the peer is forked.
class BareExchange {
public:
    BareExchange()
    {
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, _fds) != 0) {
            _fds[0] = _fds[1] = -1;
            return;
        }
        _peer = fork();
        if (_peer == 0) {
            ::close(_fds[0]);
            const std::string answer = R"({"id":"getIsInit#1797504415720236lgyissch","method":"getIsInit","data":true,"code":0})";
            std::string frame;
            while (readFrame(_fds[1], frame) && sendFrame(_fds[1], answer)) {}
            _exit(0);
        }
        ::close(_fds[1]);
        _fds[1] = -1;
    }

    ~BareExchange()
    {
        if (_fds[0] >= 0)
            ::close(_fds[0]);
        if (_peer > 0)
            waitpid(_peer, nullptr, 0);
    }

    // Adds the times of `rounds` round trips unless `warmUp`; false on failure.
    bool run(int rounds, bool warmUp, std::vector<double> &samples)
    {
        const std::string request = R"({"method":"getIsInit","data":null,"id":"getIsInit#1797504415720236lgyissch"})";
        std::string reply;
        for (int i = 0; i < rounds; ++i) {
            const auto begin = Clock::now();
            if (_fds[0] < 0 || !sendFrame(_fds[0], request) || !readFrame(_fds[0], reply))
                return false;
            const bool value = nlohmann::json::parse(reply).at("data").get<bool>();
            const std::chrono::duration<double, std::micro> took = Clock::now() - begin;
            if (!value)
                return false;
            if (!warmUp)
                samples.push_back(took.count());
        }
        return true;
    }

private:
    int _fds[2] = {-1, -1};
    pid_t _peer = -1;
};

QCoro::Task<void> roundTrips(CoreService &service, int rounds, bool warmUp, std::vector<double> &samples, int &failures)
{
    for (int i = 0; i < rounds; ++i) {
        const auto begin = Clock::now();
        const bool ok = co_await service.isInit();
        const std::chrono::duration<double, std::micro> took = Clock::now() - begin;
        if (!ok)
            ++failures;
        if (!warmUp)
            samples.push_back(took.count());
    }
}

template<typename T>
QCoro::Task<void> markDone(QCoro::Task<T> task, bool *done, QEventLoop *loop)
{
    co_await std::move(task);
    *done = true;
    loop->quit();
}

QCoro::Task<void> startCore(CoreService *service, QString *error)
{
    *error = co_await service->start();
}

template<typename T>
bool runUntilDone(QCoro::Task<T> task, std::chrono::seconds limit)
{
    QEventLoop loop;
    bool done = false;
    markDone<T>(std::move(task), &done, &loop);
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    if (!done)
        loop.exec();
    return done;
}

} // namespace

int main(int argc, char **argv)
{
    BareExchange bare;
    QCoreApplication app(argc, argv);

    if (!runUntilDone(TandemLib::instance().init(), std::chrono::seconds(10))) {
        std::fprintf(stderr, "the IPC library did not initialise\n");
        return 1;
    }
    CoreService::Options options;
    options.socketPath = QStringLiteral("/tmp/marigold-bench-%1.sock").arg(QCoreApplication::applicationPid());
    QFile::remove(options.socketPath);
    CoreService service(options);
    QString startError;
    const bool started = runUntilDone(startCore(&service, &startError), std::chrono::seconds(20));
    if (!started || !startError.isEmpty()) {
        std::fprintf(stderr, "the core did not start: %s\n", qPrintable(startError));
        return 1;
    }
    const InitParams params{QDir::tempPath(), 12};
    runUntilDone(service.init(params), std::chrono::seconds(10));

    std::vector<double> echo;
    std::vector<double> core;
    echo.reserve(kRounds);
    core.reserve(kRounds);
    int failures = 0;
    for (int done = 0; done < kWarmUp + kRounds; done += kBlock) {
        const bool warmUp = done < kWarmUp;
        if (!bare.run(kBlock, warmUp, echo)) {
            std::fprintf(stderr, "the bare exchange failed\n");
            return 1;
        }
        if (!runUntilDone(roundTrips(service, kBlock, warmUp, core, failures), std::chrono::seconds(60)) || failures > 0) {
            std::fprintf(stderr, "round trips failed (%d without a reply)\n", failures);
            return 1;
        }
    }
    runUntilDone(service.destroy(), std::chrono::seconds(10));

    const double echoMedian = percentileMicros(echo, 0.5);
    const double coreMedian = percentileMicros(core, 0.5);
    std::printf("bare framed exchange over a unix socket: median %.1f us, 10-90%% %.1f-%.1f us (%zu round trips)\n",
                echoMedian, percentileMicros(echo, 0.1), percentileMicros(echo, 0.9), echo.size());
    std::printf("getIsInit through the core service:      median %.1f us, 10-90%% %.1f-%.1f us (%zu round trips)\n",
                coreMedian, percentileMicros(core, 0.1), percentileMicros(core, 0.9), core.size());
    std::printf("core round trip / bare exchange: %.2f (goal: at most 2.0)\n", coreMedian / echoMedian);
    return 0;
}
