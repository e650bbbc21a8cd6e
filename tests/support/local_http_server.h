#pragma once

#include <httplib.h>

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace marigold::test {

// A cpp-httplib server on 127.0.0.1 and a free port, running on its own thread.
class LocalHttpServer {
public:
    LocalHttpServer() = default;
    ~LocalHttpServer() { stop(); }
    LocalHttpServer(const LocalHttpServer &) = delete;
    LocalHttpServer &operator=(const LocalHttpServer &) = delete;

    httplib::Server &server() { return _server; }

    void start()
    {
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        while (!_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    void stop()
    {
        released = true;
        if (_thread.joinable()) {
            _server.stop();
            _thread.join();
        }
    }

    [[nodiscard]] int port() const { return _port; }
    [[nodiscard]] QString url(const QString &path = QStringLiteral("/")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(_port).arg(path);
    }

    // A reply that never ends: a blank every 20 ms until the client goes away
    // (counted in `aborted`) or the server stops.
    void hang(httplib::Response &res)
    {
        res.set_chunked_content_provider("application/json", [this](size_t, httplib::DataSink &sink) {
            while (!released) {
                if (!sink.is_writable() || !sink.write(" ", 1)) {
                    ++aborted;
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            return false;
        });
    }

    std::atomic<int> aborted = 0;
    std::atomic<bool> released = false;

private:
    httplib::Server _server;
    std::thread _thread;
    int _port = 0;
};

} // namespace marigold::test
