/*
 * Runs a Unix-socket server that keeps one peer connected at a time, behind a small C interface.
 * tandem_api_call decodes the arguments and picks a function by number to start, send or stop,
 * while messages and connection events come back through a sink's callback. Arguments, socket
 * messages and sink items all carry a four-byte little-endian length in front. Each server has one
 * thread that accepts, reads and finishes writes; callers may also write directly under the
 * server's _mutex. Function 1 has to be called before the others.
 */
#include "tandem_api.h"
#include "tandem_api_hash.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

// A test build may pretend to be another version of the library.
#ifdef TANDEM_API_HASH_OVERRIDE
static constexpr uint32_t kContentHash = TANDEM_API_HASH_OVERRIDE;
#else
static constexpr uint32_t kContentHash = TANDEM_API_CONTENT_HASH;
#endif

namespace {

// Applies to a message's payload in both directions, without its four length bytes.
constexpr uint32_t kMaxMessage = 64u * 1024 * 1024;
constexpr size_t kReadChunk = 64 * 1024;

// The type byte of a sink item, so the receiver depends on these values. SinkKind is passed beside
// the bytes instead and tells an item from an error that ends the start attempt.
enum FrameType : uint8_t { kReady = 0, kConnected = 1, kDisconnected = 2, kData = 3, kError = 4 };
enum SinkKind : int32_t { kItem = 0, kSinkError = 1 };

// Lowest byte first whatever the machine's own order: 258 is written as 2, 1, 0, 0.
void putLength(std::string &out, uint32_t n)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char((n >> (8 * i)) & 0xff));
}

// The bytes are read as unsigned, since a plain char above 127 could be sign-extended and spoil
// the higher bits. 2, 1, 0, 0 gives 2 + 256 = 258.
uint32_t readLength(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24;
}

std::string byteList(std::string_view bytes)
{
    std::string out;
    out.reserve(4 + bytes.size());
    putLength(out, uint32_t(bytes.size()));
    out.append(bytes);
    return out;
}

// Has to be called before anything else can change errno.
std::string systemError(const std::string &what)
{
    return what + ": " + std::strerror(errno);
}

// Walks the argument bytes as a row of length-prefixed lists. _pos never passes _size, so the
// subtractions below cannot wrap round, and a failed read leaves _pos where it was. Null data or a
// length of zero or less reads as no arguments.
class ArgReader {
public:
    ArgReader(const uint8_t *data, int32_t length)
        : _data(reinterpret_cast<const char *>(data)), _size(data && length > 0 ? size_t(length) : 0) {}

    std::optional<std::string> byteList()
    {
        const auto view = byteListView();
        if (!view)
            return std::nullopt;
        return std::string(*view);
    }

    // The same without a copy; valid while the call's arguments are.
    std::optional<std::string_view> byteListView()
    {
        if (_size - _pos < 4)
            return std::nullopt;
        const auto length = int32_t(readLength(_data + _pos));
        // The length is compared with what is left after its own four bytes, rather than added to
        // _pos, so a huge value cannot overflow. With 9 bytes left a length of 5 just fits and 6
        // is refused.
        if (length < 0 || _size - _pos - 4 < size_t(length))
            return std::nullopt;
        const std::string_view out(_data + _pos + 4, size_t(length));
        _pos += 4 + size_t(length);
        return out;
    }

    // Callers check this after the last read so that surplus bytes count as malformed.
    [[nodiscard]] bool atEnd() const { return _pos == _size; }

private:
    const char *_data;
    size_t _size;
    size_t _pos = 0;
};

// Sinks live in one table so that dropping one is final: the callback runs
// under the table's lock, and after the drop the entry is gone.
struct Sink {
    tandem_api_sink_fn fn;
    void *context;
};

// Held while a callback runs and not recursive, so a callback must not create or drop a sink. A
// slow callback also holds up the other sinks.
std::mutex sinkMutex;
std::map<int64_t, Sink> sinks;
// Handles only count up and are not reused, so a late item for a dropped sink finds no entry
// instead of reaching a newer sink.
int64_t nextSink = 1;

// The payload is wrapped before the lock is taken. The bytes belong to this call, so the callback
// has to copy what it wants to keep.
void postToSink(int64_t handle, SinkKind kind, std::string_view payload)
{
    const std::string item = byteList(payload);
    std::lock_guard lock(sinkMutex);
    const auto it = sinks.find(handle);
    if (it == sinks.end())
        return;
    it->second.fn(it->second.context, kind, reinterpret_cast<const uint8_t *>(item.data()), int32_t(item.size()));
}

// Hands one sink item (length, type byte, payload) to the sink.
void postItem(int64_t sink, const char *item, size_t size)
{
    std::lock_guard lock(sinkMutex);
    const auto it = sinks.find(sink);
    if (it == sinks.end())
        return;
    it->second.fn(it->second.context, kItem, reinterpret_cast<const uint8_t *>(item), int32_t(size));
}

void postFrame(int64_t sink, FrameType type, std::string_view payload = {})
{
    // The sink item in one piece: length, type byte, payload.
    std::string item;
    item.reserve(5 + payload.size());
    // The length counts the type byte too: an empty payload gives length 1 and an item of 5 bytes.
    putLength(item, uint32_t(1 + payload.size()));
    item.push_back(char(type));
    item.append(payload);
    postItem(sink, item.data(), item.size());
}

// The bytes read from the core: unread ones lie between begin and end, with
// at least one byte before them, so that a message's 4-byte length and the
// byte before it can be overwritten by the sink item's length and type byte
// and the message handed on where it lies, without a copy.
class ReadBuffer {
public:
    [[nodiscard]] char *begin() { return _data.get() + _begin; }
    [[nodiscard]] size_t size() const { return _end - _begin; }
    [[nodiscard]] char *tail() { return _data.get() + _end; }
    // A buffer without storage has capacity 0 and end 1, so the plain difference would wrap to a
    // huge number.
    [[nodiscard]] size_t room() const { return _capacity > _end ? _capacity - _end : 0; }

    // Once everything is read the buffer starts over at 1, which gives the whole room back without
    // moving a byte. Otherwise the byte before begin belongs to a message already handed on.
    void consume(size_t n)
    {
        _begin += n;
        if (_begin == _end)
            _begin = _end = 1;
    }
    void filled(size_t n) { _end += n; }

    // Room for at least `wanted` more bytes after what is unread.
    void reserve(size_t wanted)
    {
        if (room() >= wanted)
            return;
        const size_t unread = size();
        // Moves the unread bytes to the front when that alone makes enough room; the ranges may
        // overlap, hence memmove. Otherwise the storage at least doubles: a first reserve of 65536
        // allocates 65537, the extra one being the spare byte at index 0.
        if (_capacity >= 1 + unread + wanted && _begin > 1) {
            std::memmove(_data.get() + 1, begin(), unread);
        } else {
            const size_t capacity = std::max(2 * _capacity, 1 + unread + wanted);
            auto data = std::make_unique<char[]>(capacity);
            if (unread > 0)
                std::memcpy(data.get() + 1, begin(), unread);
            _data = std::move(data);
            _capacity = capacity;
        }
        _begin = 1;
        _end = 1 + unread;
    }

    void clear()
    {
        _data.reset();
        _capacity = 0;
        _begin = _end = 1;
    }

private:
    std::unique_ptr<char[]> _data;
    size_t _capacity = 0;
    size_t _begin = 1;
    size_t _end = 1;
};

// Owns the listening socket, the peer's socket and the thread that serves them. _clientFd belongs
// to that thread; senders on other threads use its copy _sendFd, which changes only under _mutex.
class Server {
public:
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Binds and listens; the serving thread starts with launch().
    static std::unique_ptr<Server> open(const std::string &path, int64_t sink, std::string &error)
    {
        // On a failure below, the destructor of this half-built server closes what was opened and
        // removes the socket file if it was bound.
        std::unique_ptr<Server> server(new Server(path, sink));
        if (!server->bindSocket(error))
            return nullptr;
        server->_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (server->_wakeFd < 0) {
            error = systemError("eventfd");
            return nullptr;
        }
        return server;
    }

    // The flag is set before the wake-up so that the thread sees it once poll returns, and the
    // thread is joined before the descriptors it uses are closed. Messages still queued are not
    // written, and no kDisconnected item is posted from here.
    ~Server()
    {
        if (_thread.joinable()) {
            _stopping = true;
            wake();
            _thread.join();
        }
        if (_clientFd >= 0)
            ::close(_clientFd);
        if (_wakeFd >= 0)
            ::close(_wakeFd);
        if (_listenFd >= 0) {
            ::close(_listenFd);
            removeOwnSocket();
        }
    }

    void launch() { _thread = std::thread([this] { run(); }); }

    // Writes straight to the socket from the caller's thread when nothing is
    // queued before it, so a short message costs no hop to the serving thread;
    // whatever the socket does not take at once is left to that thread.
    bool send(std::string_view message, std::string &error)
    {
        {
            std::lock_guard lock(_mutex);
            if (!_connected) {
                error = "No core is connected";
                return false;
            }
            char header[4];
            for (int i = 0; i < 4; ++i)
                header[i] = char((message.size() >> (8 * i)) & 0xff);
            size_t sent = 0;
            // Writing directly is allowed only when nothing waits, or this message would overtake
            // or cut into an earlier one.
            if (_writing.empty() && _outgoing.empty()) {
                iovec parts[2] = {{header, 4}, {const_cast<char *>(message.data()), message.size()}};
                msghdr msg {};
                msg.msg_iov = parts;
                msg.msg_iovlen = 2;
                ssize_t n;
                do {
                    n = ::sendmsg(_sendFd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
                } while (n < 0 && errno == EINTR);
                if (n > 0)
                    sent = size_t(n);
                // The four header bytes count as well: a 10-byte message is out when 14 bytes were
                // taken. An empty message is just its header.
                if (sent == 4 + message.size())
                    return true;
                // Any other failure is met again, and handled, by the serving thread.
            }
            std::string framed;
            framed.reserve(4 + message.size());
            framed.append(header, 4);
            framed.append(message);
            // The rest of a partly sent message has to go out before anything else, so it becomes
            // _writing. If 6 of 14 bytes were taken, _written starts at 6, past the header and two
            // payload bytes. _writing was empty, as a direct write is tried only then.
            if (sent > 0) {
                _writing = std::move(framed);
                _written = sent;
            } else {
                _outgoing.push_back(std::move(framed));
            }
        }
        // The thread may be asleep in a poll that does not watch for writing, so it has to be
        // woken to see the new data.
        wake();
        return true;
    }

private:
    Server(std::string path, int64_t sink) : _path(std::move(path)), _sink(sink) {}

    // Only a socket of ours that nobody listens on any more may be replaced;
    // anything else at the path is left alone.
    bool clearStalePath(std::string &error)
    {
        struct stat st {};
        // lstat does not follow links, so a symbolic link counts as something that is not a
        // socket, even when it points to one.
        if (lstat(_path.c_str(), &st) != 0) {
            if (errno == ENOENT)
                return true;
            error = systemError("Cannot inspect " + _path);
            return false;
        }
        if (!S_ISSOCK(st.st_mode)) {
            error = _path + " exists and is not a socket";
            return false;
        }
        if (st.st_uid != geteuid()) {
            error = _path + " belongs to another user";
            return false;
        }
        const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (probe < 0) {
            error = systemError("socket");
            return false;
        }
        const sockaddr_un addr = address();
        const int rc = connect(probe, reinterpret_cast<const sockaddr *>(&addr), sizeof addr);
        // Kept at once, as close may change errno.
        const int connectErrno = errno;
        ::close(probe);
        // Only a refused connection shows that nobody listens. Other outcomes, such as EAGAIN from
        // a full queue of waiting connections, count as in use and leave the file alone.
        if (rc == 0 || connectErrno != ECONNREFUSED) {
            error = _path + " is in use by a running server";
            return false;
        }
        if (unlink(_path.c_str()) != 0 && errno != ENOENT) {
            error = systemError("Cannot remove the stale socket " + _path);
            return false;
        }
        return true;
    }

    bool bindSocket(std::string &error)
    {
        // The path has to be shorter than sun_path so that a zero byte still ends it. A zero
        // inside would make the calls that take a C string see a shorter path than the one checked
        // here.
        if (_path.empty() || _path.size() >= sizeof(sockaddr_un::sun_path) || _path.find('\0') != std::string::npos) {
            error = "Invalid socket path: " + _path;
            return false;
        }
        if (!clearStalePath(error))
            return false;
        _listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (_listenFd < 0) {
            error = systemError("socket");
            return false;
        }
        const sockaddr_un addr = address();
        if (bind(_listenFd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
            error = systemError("Cannot bind " + _path);
            ::close(_listenFd);
            _listenFd = -1;
            return false;
        }
        struct stat st {};
        // Owner-only before anyone can connect: connections wait for listen().
        if (chmod(_path.c_str(), S_IRUSR | S_IWUSR) != 0 || lstat(_path.c_str(), &st) != 0) {
            error = systemError("Cannot secure " + _path);
            // Unlinked by hand because _device and _inode are not known yet, and without them
            // removeOwnSocket cannot recognise the file. A failure of listen comes after they are
            // set and is left to the destructor.
            unlink(_path.c_str());
            ::close(_listenFd);
            _listenFd = -1;
            return false;
        }
        _device = st.st_dev;
        _inode = st.st_ino;
        if (listen(_listenFd, 4) != 0) {
            error = systemError("Cannot listen on " + _path);
            return false;
        }
        return true;
    }

    // Another process may have put its own socket at this path meanwhile; device and inode tell
    // whether the file is still the one bound here.
    void removeOwnSocket() const
    {
        struct stat st {};
        if (lstat(_path.c_str(), &st) == 0 && st.st_dev == _device && st.st_ino == _inode)
            unlink(_path.c_str());
    }

    [[nodiscard]] sockaddr_un address() const
    {
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, _path.data(), _path.size());
        return addr;
    }

    // An eventfd is a counter, so several wake-ups before the thread runs merge into one. The
    // write can be ignored when it fails for a full counter, since the descriptor is readable then
    // anyway.
    void wake() const
    {
        const uint64_t one = 1;
        [[maybe_unused]] const auto n = write(_wakeFd, &one, sizeof one);
    }

    // The serving thread's loop. The lock is let go before poll, so senders are not held up while
    // the thread sleeps; one that queues a message in between calls wake, which ends the poll.
    void run()
    {
        while (!_stopping) {
            bool wantWrite = false;
            if (_clientFd >= 0) {
                std::lock_guard lock(_mutex);
                wantWrite = !_writing.empty() || !_outgoing.empty();
            }
            pollfd fds[3] = {{_wakeFd, POLLIN, 0}, {_listenFd, POLLIN, 0}, {_clientFd, 0, 0}};
            nfds_t count = 2;
            if (_clientFd >= 0) {
                // Writability is asked for only while data waits. A socket with room is nearly
                // always writable, so asking for it all the time would make poll return at once
                // and the loop spin.
                fds[2].events = short(POLLIN | (wantWrite ? POLLOUT : 0));
                count = 3;
            }
            if (poll(fds, count, -1) < 0) {
                if (errno == EINTR)
                    continue;
                postFrame(_sink, kError, systemError("poll"));
                return;
            }
            if (fds[0].revents & POLLIN) {
                // One read sets the counter back to zero; left unread, it would make the next poll
                // return immediately.
                uint64_t value = 0;
                [[maybe_unused]] const auto n = read(_wakeFd, &value, sizeof value);
            }
            if (_stopping)
                return;
            if (fds[1].revents & POLLIN)
                acceptPeers();
            // count tells whether the client was part of this poll. One accepted just now has no
            // revents yet and waits for the next round. _clientFd is tested again before writing
            // because readClient may have dropped the peer.
            if (count == 3 && _clientFd >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)))
                readClient();
            if (count == 3 && _clientFd >= 0)
                writeClient();
        }
    }

    void acceptPeers()
    {
        for (;;) {
            const int fd = accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
                    postFrame(_sink, kError, systemError("accept"));
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return;
            }
            ucred cred {};
            socklen_t length = sizeof cred;
            // The kernel supplies the peer's user id, so it does not rest on anything the peer
            // sends.
            if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || cred.uid != geteuid()) {
                ::close(fd);
                postFrame(_sink, kError, "Refused a connection from uid " + std::to_string(cred.uid) +
                                             ": only the owner of the socket may connect");
                continue;
            }
            if (_clientFd >= 0) {
                ::close(fd);
                postFrame(_sink, kError, "Refused a second connection: a core is already connected");
                continue;
            }
            _clientFd = fd;
            {
                // From here on other threads may send, even before the sink has seen kConnected.
                std::lock_guard lock(_mutex);
                _connected = true;
                _sendFd = fd;
            }
            postFrame(_sink, kConnected);
        }
    }

    // Reads until the socket is empty. A result of 0 means the peer closed its end, and like any
    // error not handled here it ends the connection; an incomplete message in the buffer is
    // discarded.
    void readClient()
    {
        for (;;) {
            // Straight into the buffer, with room for the whole of a long
            // message once its length is known.
            size_t wanted = kReadChunk;
            if (_reading.size() >= 4) {
                // For a 1 MiB message of which 65536 bytes are in, whole is 1048580 and wanted
                // 983044, so the buffer grows once instead of chunk by chunk.
                const size_t whole = 4 + size_t(std::min(readLength(_reading.begin()), kMaxMessage));
                if (whole > _reading.size())
                    wanted = std::max(wanted, whole - _reading.size());
            }
            _reading.reserve(wanted);
            const size_t asked = _reading.room();
            const ssize_t n = recv(_clientFd, _reading.tail(), asked, 0);
            if (n > 0) {
                _reading.filled(size_t(n));
                // After false the descriptor is closed and the buffer cleared, so the loop must
                // not go on.
                if (!deliverMessages())
                    return;
                // A short read emptied the socket; poll says when more comes.
                if (size_t(n) < asked)
                    return;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            dropClient();
            return;
        }
    }

    // Posts every complete message in the read buffer; false when the peer
    // broke the framing and was dropped.
    bool deliverMessages()
    {
        while (_reading.size() >= 4) {
            char *message = _reading.begin();
            const uint32_t length = readLength(message);
            if (length > kMaxMessage) {
                postFrame(_sink, kError, "The core sent a message of " + std::to_string(length) +
                                             " bytes, over the 64 MiB limit; closing the connection");
                dropClient();
                return false;
            }
            if (_reading.size() - 4 < length)
                break;
            // The sink item where the message lies: its length and type byte
            // take the place of the message's length and the byte before it,
            // which was delivered already (or is the buffer's spare byte).
            char *item = message - 1;
            // A 5-byte message takes 9 bytes in the buffer. Its item starts one byte earlier, has
            // length 6 and takes 10 bytes, so the payload stays where it is. length was read
            // beforehand because these writes destroy it.
            const uint32_t itemLength = 1 + length;
            for (int i = 0; i < 4; ++i)
                item[i] = char((itemLength >> (8 * i)) & 0xff);
            item[4] = char(kData);
            postItem(_sink, item, 5 + size_t(length));
            // Only after the callback has returned, since the item lies in this buffer; the
            // callback has to copy what it wants to keep.
            _reading.consume(4 + size_t(length));
        }
        return true;
    }

    // Under the lock, as senders may write directly; the socket never blocks.
    void writeClient()
    {
        std::unique_lock lock(_mutex);
        for (;;) {
            if (_writing.empty()) {
                if (_outgoing.empty())
                    return;
                _writing = std::move(_outgoing.front());
                _outgoing.pop_front();
                _written = 0;
            }
            const ssize_t n = ::send(_clientFd, _writing.data() + _written, _writing.size() - _written, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    // dropClient takes _mutex itself, and the mutex is not recursive.
                    lock.unlock();
                    dropClient();
                }
                return;
            }
            _written += size_t(n);
            if (_written == _writing.size())
                _writing.clear();
        }
    }

    // Called from the serving thread without _mutex held. Queued messages are thrown away, so a
    // peer that connects later does not receive what was meant for this one. The item is posted
    // after the lock is released, so no callback runs under _mutex.
    void dropClient()
    {
        {
            // Senders stop using the descriptor before it is closed.
            std::lock_guard lock(_mutex);
            _connected = false;
            _sendFd = -1;
            _writing.clear();
            _outgoing.clear();
        }
        ::close(_clientFd);
        _clientFd = -1;
        _reading.clear();
        postFrame(_sink, kDisconnected);
    }

    const std::string _path;
    const int64_t _sink;
    int _listenFd = -1;
    int _wakeFd = -1;
    int _clientFd = -1;
    dev_t _device = 0;
    ino_t _inode = 0;
    std::atomic<bool> _stopping = false;
    std::thread _thread;

    // Touched by the serving thread only.
    ReadBuffer _reading;

    std::mutex _mutex;
    bool _connected = false;
    int _sendFd = -1;
    // The message being written and how much of it is out, then the queue.
    std::string _writing;
    size_t _written = 0;
    std::deque<std::string> _outgoing;
};

// Guards the two variables below and is held while a server is stopped, which waits for its
// thread. That thread may be inside a sink callback, so a callback must not call tandem_api_call:
// each would wait for the other.
std::mutex serverMutex;
bool initialised = false;
// Declared after the sink table, so at exit it is destroyed first and its thread is joined while
// the table still exists.
std::unique_ptr<Server> server;

struct Result {
    bool ok = true;
    std::string error;
};

Result fail(std::string text)
{
    return {false, std::move(text)};
}

// Takes the socket path and the sink handle as decimal text, and replaces a running server.
// Malformed arguments leave the old server running; a failure to open the new one leaves none.
Result restartIpcServer(ArgReader &args)
{
    const auto path = args.byteList();
    const auto sinkText = args.byteList();
    if (!path || !sinkText || !args.atEnd())
        return fail("restartIpcServer: malformed arguments");
    int64_t sink = 0;
    try {
        size_t used = 0;
        sink = std::stoll(*sinkText, &used);
        // stoll stops at the first character that is not a digit: "12x" gives 12 with used at 2 of
        // 3, and is refused. Empty text or a number out of range throws instead.
        if (used != sinkText->size())
            return fail("restartIpcServer: malformed sink handle");
    } catch (const std::exception &) {
        return fail("restartIpcServer: malformed sink handle");
    }
    std::lock_guard lock(serverMutex);
    // The old server goes first, since on the same path its listening socket would make
    // clearStalePath report the path as in use.
    server.reset();
    std::string error;
    auto next = Server::open(*path, sink, error);
    if (!next) {
        // The stream cannot produce anything: report it as the stream's error.
        postToSink(sink, kSinkError, error);
        return fail(error);
    }
    // Posted before the thread starts, so kReady comes before any kConnected.
    postFrame(sink, kReady);
    next->launch();
    server = std::move(next);
    return {};
}

// Success means the message was written or queued, not that the peer has received it. The view
// points into the caller's arguments, which is enough because send copies what the socket does not
// take before it returns.
Result sendIpcMessage(ArgReader &args)
{
    const auto message = args.byteListView();
    if (!message || !args.atEnd())
        return fail("sendIpcMessage: malformed arguments");
    if (message->size() > kMaxMessage)
        return fail("sendIpcMessage: the message is over the 64 MiB limit");
    std::lock_guard lock(serverMutex);
    if (!server)
        return fail("The IPC server is not running");
    std::string error;
    if (!server->send(*message, error))
        return fail(error);
    return {};
}

// Succeeds as well when no server is running.
Result stopIpcServer(ArgReader &args)
{
    if (!args.atEnd())
        return fail("stopIpcServer: malformed arguments");
    std::lock_guard lock(serverMutex);
    server.reset();
    return {};
}

Result dispatch(int32_t function, ArgReader &args)
{
    if (function == 1) {
        std::lock_guard lock(serverMutex);
        initialised = true;
        return {};
    }
    {
        // The lock ends with this block because the functions below take serverMutex themselves.
        std::lock_guard lock(serverMutex);
        if (!initialised)
            return fail("initApp has not been called");
    }
    switch (function) {
    case 4:
        return restartIpcServer(args);
    case 5:
        return sendIpcMessage(args);
    case 6:
        return stopIpcServer(args);
    default:
        return fail("Unknown function " + std::to_string(function));
    }
}

} // namespace

extern "C" {

uint32_t tandem_api_content_hash(void)
{
    return kContentHash;
}

int64_t tandem_api_sink_new(tandem_api_sink_fn fn, void *context)
{
    std::lock_guard lock(sinkMutex);
    const int64_t handle = nextSink++;
    sinks.emplace(handle, Sink{fn, context});
    return handle;
}

// Waits for a callback that is running, so once this returns the sink's function is not called
// again and its context may be released. An unknown handle is ignored.
void tandem_api_sink_drop(int64_t handle)
{
    std::lock_guard lock(sinkMutex);
    sinks.erase(handle);
}

// done is called at most once, on the calling thread and before this returns. On success it gets 0
// and no bytes; on failure 1 and a length-prefixed text that lasts only during the call. A null
// done discards the outcome.
void tandem_api_call(int32_t function, const uint8_t *args, int32_t length, tandem_api_result_fn done, void *context)
{
    ArgReader reader(args, length);
    const Result result = dispatch(function, reader);
    if (!done)
        return;
    if (result.ok) {
        done(context, 0, nullptr, 0);
        return;
    }
    const std::string error = byteList(result.error);
    done(context, 1, reinterpret_cast<const uint8_t *>(error.data()), int32_t(error.size()));
}

} // extern "C"
