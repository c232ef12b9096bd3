#include "platform/singleInstance.h"

#include "platform/paths.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <future>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr char magic[4] = {'K', 'S', 'T', '1'};
constexpr std::size_t headerBytes = 8; // magic, then the payload length (big endian)
constexpr char ack = 'A';

std::uint64_t fnv1a(const std::string& text)
{
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// The uid of the process at the other end of a connected local socket.
bool peerUid(qintptr fd, uid_t& uid)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    if (fd < 0 || ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    uid = cred.uid;
    return true;
}

bool peerIsUs(qintptr fd)
{
    uid_t uid = 0;
    return peerUid(fd, uid) && uid == ::getuid();
}

// Needed length of a message whose first bytes are given: 0 while the header
// is incomplete, -1 when it is not ours or too large.
long long messageLength(const QByteArray& bytes)
{
    if (bytes.size() < static_cast<qsizetype>(headerBytes)) {
        for (qsizetype i = 0; i < bytes.size() && i < 4; ++i)
            if (bytes[i] != magic[i]) return -1;
        return 0;
    }
    if (!bytes.startsWith(QByteArray(magic, 4))) return -1;
    std::uint32_t n = 0;
    for (int i = 4; i < 8; ++i)
        n = n << 8 | static_cast<unsigned char>(bytes[i]);
    if (n > SingleInstance::maxMessageBytes - headerBytes) return -1;
    return static_cast<long long>(headerBytes + n);
}

} // namespace

namespace {

// A real folder (no link) of this user that nobody else may enter or change.
bool isPrivateFolder(const std::string& folder, std::string& problem)
{
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0) {
        problem = folder + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        problem = folder + " is not a folder";
        return false;
    }
    if (st.st_uid != ::getuid()) {
        problem = folder + " belongs to another user";
        return false;
    }
    if (st.st_mode & 077) {
        problem = folder + " is open to other users";
        return false;
    }
    return true;
}

} // namespace

bool singleInstanceFolder(std::string& folder, std::string& problem)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(runtime.toStdString(), problem)) {
        folder = runtime.toStdString();
        return true;
    }
    folder = QDir::tempPath().toStdString() + "/kestrune-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        problem = folder + ": " + std::strerror(errno);
        return false;
    }
    return isPrivateFolder(folder, problem);
}

std::string singleInstanceSocketPath(const std::string& key)
{
    std::string folder, problem;
    if (!singleInstanceFolder(folder, problem)) return {};
    char name[64];
    std::snprintf(name, sizeof name, "kestruneD-%016llx-%u",
                  static_cast<unsigned long long>(fnv1a(key)), static_cast<unsigned>(::getuid()));
    return folder + "/" + name;
}

std::string encodeHandOver(const std::vector<std::string>& args)
{
    std::string payload;
    for (const auto& a : args) {
        payload += a;
        payload += '\0';
    }
    std::string out(magic, 4);
    auto n = static_cast<std::uint32_t>(payload.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((n >> shift) & 0xFF);
    return out + payload;
}

bool decodeHandOver(const std::string& bytes, std::vector<std::string>& args)
{
    args.clear();
    QByteArray raw = QByteArray::fromStdString(bytes);
    long long need = messageLength(raw);
    if (need <= 0 || static_cast<long long>(bytes.size()) != need) return false;
    std::string payload = bytes.substr(headerBytes);
    if (!payload.empty() && payload.back() != '\0') return false;
    std::size_t start = 0;
    while (start < payload.size()) {
        std::size_t end = payload.find('\0', start);
        args.push_back(payload.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

namespace {

using Args = std::vector<std::string>;

// Reads one hand-over from each peer of our own user, answers it at once and
// passes it on; runs the listening socket on its own thread.
class Listener : public QThread
{
public:
    Listener(QString path, std::function<void(Args)> received)
        : path_(std::move(path)), received_(std::move(received))
    {
    }
    ~Listener() override
    {
        quit();
        wait();
    }

    // Starts the thread; true once the socket listens.
    bool listen()
    {
        auto result = listening_.get_future();
        start();
        if (result.get()) return true;
        wait();
        return false;
    }

protected:
    void run() override
    {
        QLocalServer server;
        server.setSocketOptions(QLocalServer::UserAccessOption);
        // Nobody answered on it: whatever socket file is there was left by a crash.
        QLocalServer::removeServer(path_);
        const bool ok = server.listen(path_);
        listening_.set_value(ok);
        if (!ok) return;
        QObject::connect(&server, &QLocalServer::newConnection,
                         [this, &server] { accept(server); });
        exec();
        server.close();
    }

private:
    void accept(QLocalServer& server)
    {
        while (QLocalSocket* raw = server.nextPendingConnection()) {
            QPointer<QLocalSocket> conn(raw);
            QObject::connect(raw, &QLocalSocket::disconnected, raw, &QObject::deleteLater);
            if (!peerIsUs(raw->socketDescriptor())) {
                raw->abort();
                continue;
            }
            auto buffer = std::make_shared<QByteArray>();
            // A peer that does not finish in time is dropped.
            QTimer::singleShot(SingleInstance::peerTimeoutMs, raw, [conn] {
                if (conn) conn->abort();
            });
            QObject::connect(raw, &QLocalSocket::readyRead, raw, [this, conn, buffer] {
                if (!conn) return;
                buffer->append(conn->readAll());
                long long need = messageLength(*buffer);
                if (need < 0 ||
                    buffer->size() > static_cast<qsizetype>(SingleInstance::maxMessageBytes)) {
                    conn->abort();
                    return;
                }
                if (need == 0 || buffer->size() < need) return;
                Args args;
                if (buffer->size() != need || !decodeHandOver(buffer->toStdString(), args)) {
                    conn->abort();
                    return;
                }
                buffer->clear();
                conn->write(&ack, 1);
                conn->flush();
                conn->disconnectFromServer();
                received_(std::move(args));
            });
        }
    }

    QString path_;
    std::function<void(Args)> received_;
    std::promise<bool> listening_;
};

// Held while a start looks for a running instance and takes its place. The
// wait has a limit: a start that hangs must not stop every later one.
class StartLock
{
public:
    explicit StartLock(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600))
    {
        if (fd_ < 0) return;
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                held_ = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) return;
            if (waited.elapsed() >= SingleInstance::lockWaitMs) return;
            QThread::msleep(5);
        }
    }
    ~StartLock()
    {
        if (fd_ >= 0) ::close(fd_); // closing releases the lock
    }
    StartLock(const StartLock&) = delete;
    StartLock& operator=(const StartLock&) = delete;
    bool held() const { return held_; }

private:
    int fd_;
    bool held_ = false;
};

} // namespace

struct SingleInstance::Impl
{
    std::string key;
    std::string path;
    // On the GUI thread: the target of what the listener passes on, so that
    // nothing arrives once it is gone.
    std::unique_ptr<QObject> gui = std::make_unique<QObject>();
    std::unique_ptr<Listener> listener;
    std::function<void(const Args&)> receiver;
    std::function<bool()> busy;
    std::deque<Args> held;
    bool released = false;
    bool draining = false;
    bool retrying = false;

    void deliver(Args args)
    {
        held.push_back(std::move(args));
        drain();
    }
    void drain()
    {
        if (!released || !receiver || draining) return;
        if (busy && busy()) {
            // No signal tells when a box closes: look again shortly.
            if (!retrying) {
                retrying = true;
                QTimer::singleShot(50, gui.get(), [this] {
                    retrying = false;
                    drain();
                });
            }
            return;
        }
        draining = true;
        struct Reset
        {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{draining};
        while (!held.empty()) {
            Args args = std::move(held.front());
            held.pop_front();
            receiver(args);
        }
    }
};

SingleInstance::SingleInstance(const std::string& key) : d(std::make_unique<Impl>())
{
    d->key = key;
    d->path = singleInstanceSocketPath(key);
}

SingleInstance::~SingleInstance()
{
    d->listener.reset(); // stops the thread before the GUI side goes
}

std::string SingleInstance::socketPath() const
{
    return d->path;
}

bool SingleInstance::listening() const
{
    return d->listener && d->listener->isRunning();
}

namespace {

enum class Hand { NoPeer, Done, NoAck };

enum class Place { Free, Stale, Live, NotASocket };

// What is at the socket's path. Only a socket that refuses connections has
// no owner: a full queue or a slow accept means one is alive.
Place socketPlace(const std::string& path, std::string& what)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? Place::Free : Place::Live;
    if (!S_ISSOCK(st.st_mode)) {
        what = S_ISDIR(st.st_mode) ? "a folder" : "not a socket";
        return Place::NotASocket;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return Place::Live;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) {
        ::close(fd);
        return Place::Live;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int r = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    const int err = errno;
    ::close(fd);
    return r != 0 && err == ECONNREFUSED ? Place::Stale : Place::Live;
}

Hand handOver(const QString& path, const std::vector<std::string>& args)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(500)) return Hand::NoPeer;
    // Only an instance of our own user gets our command line.
    if (!peerIsUs(socket.socketDescriptor())) return Hand::NoPeer;
    std::string bytes = encodeHandOver(args);
    if (bytes.size() > SingleInstance::maxMessageBytes) return Hand::NoAck;
    socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
    if (!socket.waitForBytesWritten(SingleInstance::peerTimeoutMs)) return Hand::NoAck;
    QByteArray reply;
    while (reply.isEmpty() && socket.waitForReadyRead(SingleInstance::peerTimeoutMs))
        reply += socket.readAll();
    if (reply.isEmpty()) reply += socket.readAll();
    return reply.startsWith(ack) ? Hand::Done : Hand::NoAck;
}

} // namespace

SingleInstance::Outcome SingleInstance::start(const std::vector<std::string>& args,
                                              const std::string& cwd)
{
    std::vector<std::string> absolute;
    for (std::size_t i = 0; i < args.size(); ++i)
        absolute.push_back(i == 0 ? args[i] : absolutePath(args[i], cwd));
    std::string folder, problem;
    if (!singleInstanceFolder(folder, problem) || d->path.empty()) {
        std::fprintf(stderr, "kestrune: %s; this instance runs on its own.\n", problem.c_str());
        return Outcome::First;
    }
    QString path = QString::fromStdString(d->path);
    // Two starts at the same moment: without the lock the later one could
    // remove the socket the earlier one has just made and both would run.
    StartLock lock(d->path + ".lock");
    if (!lock.held())
        std::fprintf(stderr, "kestrune: another start holds %s.lock; going on without it.\n",
                     d->path.c_str());

    for (int attempt = 0; attempt < 2; ++attempt) {
        switch (handOver(path, absolute)) {
        case Hand::Done:
            return Outcome::HandedOver;
        case Hand::NoAck:
            return Outcome::NotAcknowledged;
        case Hand::NoPeer:
            break;
        }
        std::string what;
        switch (socketPlace(d->path, what)) {
        case Place::Live:
            // Its owner runs but cannot take us now (out of descriptors, say):
            // taking its place would make two instances.
            return Outcome::NotAcknowledged;
        case Place::NotASocket:
            std::fprintf(stderr, "kestrune: %s is %s; this instance runs on its own.\n",
                         d->path.c_str(), what.c_str());
            return Outcome::First;
        case Place::Free:
        case Place::Stale:
            break;
        }
        auto listener =
            std::make_unique<Listener>(path, [gui = d->gui.get(), impl = d.get()](Args a) {
                QMetaObject::invokeMethod(
                    gui, [impl, a = std::move(a)]() mutable { impl->deliver(std::move(a)); },
                    Qt::QueuedConnection);
            });
        if (listener->listen()) {
            d->listener = std::move(listener);
            return Outcome::First;
        }
        // Another instance started at the same moment: hand over to it.
    }
    std::fprintf(stderr, "kestrune: cannot listen on %s; this instance runs on its own.\n",
                 d->path.c_str());
    return Outcome::First; // runs on its own; no hand-over channel
}

void SingleInstance::setReceiver(std::function<void(const std::vector<std::string>&)> receiver)
{
    d->receiver = std::move(receiver);
}

void SingleInstance::setHoldWhile(std::function<bool()> busy)
{
    d->busy = std::move(busy);
}

void SingleInstance::release()
{
    d->released = true;
    d->drain();
}

} // namespace platform
