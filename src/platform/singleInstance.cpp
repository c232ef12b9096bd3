#include "platform/singleInstance.h"

#include "platform/paths.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <cstdint>
#include <deque>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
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

std::string singleInstanceSocketPath(const std::string& key)
{
    char name[64];
    std::snprintf(name, sizeof name, "kestruneD-%016llx-%u",
                  static_cast<unsigned long long>(fnv1a(key)), static_cast<unsigned>(::getuid()));
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QDir(dir).exists()) dir = QDir::tempPath();
    return (dir + "/" + name).toStdString();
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

struct SingleInstance::Impl
{
    std::string key;
    std::string path;
    std::unique_ptr<QLocalServer> server;
    std::function<void(const std::vector<std::string>&)> receiver;
    std::deque<std::vector<std::string>> held;
    bool released = false;

    void accept();
    void deliver(std::vector<std::string> args);
};

void SingleInstance::Impl::deliver(std::vector<std::string> args)
{
    if (!released || !receiver) {
        held.push_back(std::move(args));
        return;
    }
    receiver(args);
}

void SingleInstance::Impl::accept()
{
    while (QLocalSocket* raw = server->nextPendingConnection()) {
        QPointer<QLocalSocket> conn(raw);
        QObject::connect(raw, &QLocalSocket::disconnected, raw, &QObject::deleteLater);
        if (!peerIsUs(raw->socketDescriptor())) {
            raw->abort();
            continue;
        }
        auto buffer = std::make_shared<QByteArray>();
        // A peer that does not finish in time is dropped.
        QTimer::singleShot(peerTimeoutMs, raw, [conn] {
            if (conn) conn->abort();
        });
        QObject::connect(raw, &QLocalSocket::readyRead, raw, [this, conn, buffer] {
            if (!conn) return;
            buffer->append(conn->readAll());
            long long need = messageLength(*buffer);
            if (need < 0 || buffer->size() > static_cast<qsizetype>(maxMessageBytes)) {
                conn->abort();
                return;
            }
            if (need == 0 || buffer->size() < need) return;
            std::vector<std::string> args;
            if (buffer->size() != need || !decodeHandOver(buffer->toStdString(), args)) {
                conn->abort();
                return;
            }
            buffer->clear();
            conn->write(&ack, 1);
            conn->flush();
            conn->disconnectFromServer();
            deliver(std::move(args));
        });
    }
}

SingleInstance::SingleInstance(const std::string& key) : d(std::make_unique<Impl>())
{
    d->key = key;
    d->path = singleInstanceSocketPath(key);
}

SingleInstance::~SingleInstance()
{
    if (d->server) d->server->close();
}

std::string SingleInstance::socketPath() const
{
    return d->path;
}

bool SingleInstance::listening() const
{
    return d->server && d->server->isListening();
}

namespace {

// Held while a start looks for a running instance and takes its place.
class StartLock
{
public:
    explicit StartLock(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600))
    {
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~StartLock()
    {
        if (fd_ >= 0) ::close(fd_); // closing releases the lock
    }
    StartLock(const StartLock&) = delete;
    StartLock& operator=(const StartLock&) = delete;

private:
    int fd_;
};

enum class Hand { NoPeer, Done, NoAck };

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
    QString path = QString::fromStdString(d->path);
    // Two starts at the same moment: without the lock the later one could
    // remove the socket the earlier one has just made and both would run.
    StartLock lock(d->path + ".lock");

    for (int attempt = 0; attempt < 2; ++attempt) {
        switch (handOver(path, absolute)) {
        case Hand::Done:
            return Outcome::HandedOver;
        case Hand::NoAck:
            return Outcome::NotAcknowledged;
        case Hand::NoPeer:
            break;
        }
        // Nobody answers: whatever socket file is there was left by a crash.
        auto server = std::make_unique<QLocalServer>();
        server->setSocketOptions(QLocalServer::UserAccessOption);
        QLocalServer::removeServer(path);
        if (server->listen(path)) {
            d->server = std::move(server);
            QObject::connect(d->server.get(), &QLocalServer::newConnection,
                             [impl = d.get()] { impl->accept(); });
            return Outcome::First;
        }
        // Another instance started at the same moment: hand over to it.
    }
    return Outcome::First; // runs on its own; no hand-over channel
}

void SingleInstance::setReceiver(std::function<void(const std::vector<std::string>&)> receiver)
{
    d->receiver = std::move(receiver);
}

void SingleInstance::release()
{
    d->released = true;
    while (!d->held.empty() && d->receiver) {
        auto args = std::move(d->held.front());
        d->held.pop_front();
        d->receiver(args);
    }
}

} // namespace platform
