#include "platform/singleInstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>

#include <filesystem>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::SingleInstance;

namespace {

const std::string key = "kestruneD - D Programming Language IDE";

// Each test gets its own runtime folder, so no socket is shared with a
// running IDE or another test.
struct RuntimeDir
{
    fs::path path;
    std::string old;
    RuntimeDir()
    {
        if (const char* o = std::getenv("XDG_RUNTIME_DIR")) old = o;
        char tmpl[] = "/tmp/kst-run-XXXXXX";
        path = ::mkdtemp(tmpl);
        ::setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
    }
    ~RuntimeDir()
    {
        if (old.empty())
            ::unsetenv("XDG_RUNTIME_DIR");
        else
            ::setenv("XDG_RUNTIME_DIR", old.c_str(), 1);
        fs::remove_all(path);
    }
};

int argc = 1;
char arg0[] = "platform_test";
char* argv[] = {arg0, nullptr};

void spinUntil(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

// The second start: this binary run again by the tests below, before any
// test runs, when the environment asks for it.
const int secondStart = [] {
    const char* args = std::getenv("KST_SECOND_START");
    if (!args) return 0;
    QCoreApplication app(argc, argv);
    SingleInstance second(key);
    auto outcome = second.start({"kestrune", args}, fs::current_path().string());
    std::exit(outcome == SingleInstance::Outcome::HandedOver ? 0 : 7);
}();

TEST(SingleInstance, SecondStartHandsItsAbsolutePathToTheFirst)
{
    RuntimeDir runtime;
    QCoreApplication app(argc, argv);
    SingleInstance first(key);
    ASSERT_EQ(first.start({"kestrune"}, "/"), SingleInstance::Outcome::First);
    EXPECT_EQ(fs::status(first.socketPath()).permissions() & fs::perms::others_all,
              fs::perms::none);
    std::vector<std::vector<std::string>> received;
    first.setReceiver([&](const std::vector<std::string>& a) { received.push_back(a); });

    QProcess second;
    second.setWorkingDirectory(runtime.path.c_str());
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("KST_SECOND_START", "sub/x.d");
    second.setProcessEnvironment(env);
    second.start(QString::fromStdString(fs::read_symlink("/proc/self/exe").string()), {});
    spinUntil([&] { return second.waitForFinished(10); }, 15000);
    ASSERT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardOutput().toStdString();

    // Held until start-up reaches the main loop.
    EXPECT_TRUE(received.empty());
    first.release();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0],
              (std::vector<std::string>{"kestrune", (runtime.path / "sub/x.d").string()}));
}

TEST(SingleInstance, StaleSocketOfACrashedInstanceIsRecovered)
{
    RuntimeDir runtime;
    QCoreApplication app(argc, argv);
    std::string path = platform::singleInstanceSocketPath(key);
    // A bound socket whose owner is gone: the file stays, nobody listens.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    ASSERT_TRUE(fs::exists(path));

    SingleInstance next(key);
    EXPECT_EQ(next.start({"kestrune"}, "/"), SingleInstance::Outcome::First);
    EXPECT_TRUE(next.listening());
}

TEST(SingleInstance, BadPeersAreDroppedWithoutAnAnswer)
{
    RuntimeDir runtime;
    QCoreApplication app(argc, argv);
    SingleInstance first(key);
    ASSERT_EQ(first.start({"kestrune"}, "/"), SingleInstance::Outcome::First);
    int calls = 0;
    first.setReceiver([&](const std::vector<std::string>&) { ++calls; });
    first.release();

    std::string oversized =
        platform::encodeHandOver({"kestrune", std::string(SingleInstance::maxMessageBytes, 'a')});
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"not our magic", "GET / HTTP/1.0\r\n\r\n"},
        {"oversized", oversized},
        {"payload not terminated", std::string("KST1\0\0\0\1x", 9)},
        {"silent until the time limit", std::string("KST1\0\0", 6)},
    };
    for (const auto& c : cases) {
        QLocalSocket peer;
        peer.connectToServer(QString::fromStdString(first.socketPath()));
        ASSERT_TRUE(peer.waitForConnected(1000)) << c.name;
        peer.write(c.bytes.data(), static_cast<qint64>(c.bytes.size()));
        peer.flush();
        spinUntil([&] { return peer.state() == QLocalSocket::UnconnectedState; },
                  SingleInstance::peerTimeoutMs + 2000);
        EXPECT_EQ(peer.state(), QLocalSocket::UnconnectedState) << c.name;
        EXPECT_TRUE(peer.readAll().isEmpty()) << c.name;
    }
    EXPECT_EQ(calls, 0);

    // A good message still gets through after all that.
    QLocalSocket good;
    good.connectToServer(QString::fromStdString(first.socketPath()));
    ASSERT_TRUE(good.waitForConnected(1000));
    std::string bytes = platform::encodeHandOver({"kestrune", "/a b/\"q\".d"});
    good.write(bytes.data(), static_cast<qint64>(bytes.size()));
    spinUntil([&] { return calls == 1; });
    EXPECT_EQ(calls, 1);
}

TEST(SingleInstance, AnInstanceThatNeverAnswersIsNotTakenForAHandOver)
{
    RuntimeDir runtime;
    QCoreApplication app(argc, argv);
    // Listens, but nobody reads or acknowledges.
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(QString::fromStdString(platform::singleInstanceSocketPath(key))));
    SingleInstance second(key);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(second.start({"kestrune", "x.d"}, "/"), SingleInstance::Outcome::NotAcknowledged);
    EXPECT_LT(t.elapsed(), SingleInstance::peerTimeoutMs + 2000);
    EXPECT_FALSE(second.listening());
}

TEST(SingleInstance, MessageFormatRoundTrips)
{
    std::vector<std::string> back;
    std::vector<std::string> args{"kestrune", "", "/p/with \"quotes\"", "ü"};
    ASSERT_TRUE(platform::decodeHandOver(platform::encodeHandOver(args), back));
    EXPECT_EQ(back, args);
    EXPECT_FALSE(platform::decodeHandOver("KST1", back));
    EXPECT_FALSE(platform::decodeHandOver(platform::encodeHandOver(args) + "x", back));
}
