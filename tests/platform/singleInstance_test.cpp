/*
 * Tests that a second start hands its arguments to the instance already running, over a local
 * socket. Second starts are this same binary run again: a static initialiser sees an environment
 * variable, does the hand-over and exits before any test runs. In the first instance, messages
 * wait until release() is called and no hold applies, and are then delivered through this thread's
 * event loop. Other tests put hung, dead or misbehaving peers, a held lock or an unsuitable folder
 * in the way and check the outcome.
 */
#include "platform/singleInstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>

#include <atomic>
#include <fcntl.h>
#include <thread>

#include "platform/process.h"
#include "support/tempDir.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::SingleInstance;

namespace {

// Both processes must use the same key, since the socket's path is made from it. It is defined
// above secondStart, whose initialiser needs it: statics in one file are initialised in order.
const std::string key = "kestruneD - D Programming Language IDE";

// Each test gets its own runtime folder, so no socket is shared with a
// running IDE or another test.
struct RuntimeDir
{
    // A test declares this first, so that it is destroyed last, after the application and the
    // instances that use the folder.
    TempDir tmp;
    fs::path path = tmp.path;
    std::string old;
    RuntimeDir()
    {
        // Copied because the setenv below may invalidate the pointer. An empty text afterwards
        // stands for a variable that was not set.
        if (const char* o = std::getenv("XDG_RUNTIME_DIR")) old = o;
        fs::permissions(path, fs::perms::owner_all); // a runtime folder is the user's alone
        ::setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
    }
    ~RuntimeDir()
    {
        if (old.empty())
            ::unsetenv("XDG_RUNTIME_DIR");
        else
            ::setenv("XDG_RUNTIME_DIR", old.c_str(), 1);
    }
};

// QCoreApplication keeps a reference to argc and uses argv while it lives, so both must outlast
// it.
int argc = 1;
char arg0[] = "platform_test";
char* argv[] = {arg0, nullptr};

// Runs this thread's event loop until the condition holds or the time is up. It does not say
// which, so callers check the condition again. With a condition that stays false it simply runs
// the loop for the given time.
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
    const char* env = std::getenv("KST_SECOND_START");
    if (!env) return 0;
    // "argv": the path is this process's first argument.
    std::string arg = env;
    // main has not run yet, so the arguments are taken from /proc. They are separated by zero
    // bytes: the first is the program, the second the path wanted here.
    if (arg == "argv") {
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        std::string self;
        std::getline(in, self, '\0');
        std::getline(in, arg, '\0');
    }
    QCoreApplication app(argc, argv);
    SingleInstance second(key);
    // The current folder is the base that turns a relative path into an absolute one before it is
    // sent.
    auto outcome = second.start({"kestrune", arg}, fs::current_path().string());
    // Exits before main, so the second process runs no tests. Zero means handed over; any other
    // outcome gives 7.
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
    // The receiver is set, but release() has not been called, so messages are held back.
    first.setReceiver([&](const std::vector<std::string>& a) { received.push_back(a); });

    QProcess second;
    // The second start runs in this folder, so "sub/x.d" must arrive as a path below it, not below
    // the first instance's "/".
    second.setWorkingDirectory(runtime.path.c_str());
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("KST_SECOND_START", "sub/x.d");
    second.setProcessEnvironment(env);
    second.start(QString::fromStdString(fs::read_symlink("/proc/self/exe").string()), {});
    // Waits in slices of 10 ms so that the first instance's events are still handled while the
    // second process runs.
    spinUntil([&] { return second.waitForFinished(10); }, 15000);
    ASSERT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardOutput().toStdString();

    // Held until start-up reaches the main loop.
    spinUntil([] { return false; }, 300);
    EXPECT_TRUE(received.empty());
    first.release();
    spinUntil([&] { return !received.empty(); });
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
    // bind creates the file, and closing the descriptor does not remove it. Connecting to it is
    // then refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    ASSERT_TRUE(fs::exists(path));

    SingleInstance next(key);
    EXPECT_EQ(next.start({"kestrune"}, "/"), SingleInstance::Outcome::First);
    EXPECT_TRUE(next.listening());
}

TEST(SingleInstance, ALiveSocketThatCannotTakeUsIsKeptAndAnythingElseIsSaid)
{
    RuntimeDir runtime;
    QCoreApplication app(argc, argv);
    const std::string path = platform::singleInstanceSocketPath(key);
    // An owner out of descriptors: it listens but accepts nothing, and its queue is full.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // A backlog of 0 keeps the queue as short as the system allows.
    ASSERT_EQ(::listen(fd, 0), 0);
    std::vector<int> queued;
    for (int i = 0; i < 64; ++i) {
        const int c = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        // Stored before connecting, so that the socket whose connect fails is closed below as
        // well.
        queued.push_back(c);
        // Nobody accepts, so the queue fills up. A non-blocking connect then fails at once instead
        // of waiting.
        if (::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) break;
    }
    struct stat before;
    ::stat(path.c_str(), &before);
    {
        SingleInstance next(key);
        // A full queue is not a dead owner: the start neither takes over nor claims a hand-over.
        EXPECT_EQ(next.start({"kestrune", "x.d"}, "/"), SingleInstance::Outcome::NotAcknowledged);
        EXPECT_FALSE(next.listening());
    }
    struct stat after;
    ASSERT_EQ(::stat(path.c_str(), &after), 0) << "the live socket was removed";
    // The same inode shows that the socket was left alone, not removed and made again under the
    // same name.
    EXPECT_EQ(after.st_ino, before.st_ino);
    for (int c : queued)
        ::close(c);
    ::close(fd);
    fs::remove(path);

    // A folder, or a file, where the socket belongs: kept, and the reason given.
    for (const char* what : {"a folder", "not a socket"}) {
        if (std::string(what) == "a folder")
            fs::create_directory(path);
        else
            std::ofstream(path) << "mine";
        ::testing::internal::CaptureStderr();
        SingleInstance next(key);
        // The instance still starts, but without listening, so later starts cannot reach it.
        EXPECT_EQ(next.start({"kestrune"}, "/"), SingleInstance::Outcome::First);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(next.listening());
        EXPECT_NE(said.find(path + " is " + what + "; this instance runs on its own"),
                  std::string::npos)
            << said;
        EXPECT_TRUE(fs::exists(path));
        fs::remove(path);
    }
}

TEST(SingleInstance, HandOversWaitWhileAModalBoxIsOpen)
{
    RuntimeDir runtime;
    QCoreApplication app(argc, argv);
    SingleInstance first(key);
    ASSERT_EQ(first.start({"kestrune"}, "/"), SingleInstance::Outcome::First);
    std::vector<std::string> received;
    bool boxOpen = true;
    first.setReceiver([&](const std::vector<std::string>& a) { received.push_back(a.at(1)); });
    // Asked after release() as well: while it answers true, messages are kept back.
    first.setHoldWhile([&] { return boxOpen; });
    first.release();
    ::setenv("KST_SECOND_START", "argv", 1);
    // This call blocks the thread until the second process ends, so the answer to that process
    // cannot depend on this thread's event loop.
    const auto r = platform::runProcess({fs::read_symlink("/proc/self/exe").string(), "/f/a.d"});
    ::unsetenv("KST_SECOND_START");
    EXPECT_EQ(r.exitStatus, 0) << "answered while held";
    spinUntil([] { return false; }, 300);
    EXPECT_TRUE(received.empty());
    boxOpen = false;
    spinUntil([&] { return !received.empty(); });
    EXPECT_EQ(received, std::vector<std::string>{"/f/a.d"});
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

    // The argument alone has the maximum size, so the message around it goes over the limit.
    std::string oversized =
        platform::encodeHandOver({"kestrune", std::string(SingleInstance::maxMessageBytes, 'a')});
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    // The lengths 9 and 6 keep the zero bytes, at which a bare literal would be cut. The last case
    // sends the start of a message and then nothing more, so only the time limit can end it.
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
        // The wait has to outlast the time limit, or the silent peer would still be connected.
        spinUntil([&] { return peer.state() == QLocalSocket::UnconnectedState; },
                  SingleInstance::peerTimeoutMs + 2000);
        EXPECT_EQ(peer.state(), QLocalSocket::UnconnectedState) << c.name;
        // A bad peer is cut off without a byte in return, so it cannot take the end for an
        // acknowledgement.
        EXPECT_TRUE(peer.readAll().isEmpty()) << c.name;
    }
    EXPECT_EQ(calls, 0);

    // A good message still gets through after all that.
    QLocalSocket good;
    good.connectToServer(QString::fromStdString(first.socketPath()));
    ASSERT_TRUE(good.waitForConnected(1000));
    // Blanks and quotes in a path must pass through unchanged.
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
    // The connection succeeds, but that alone does not count: without an acknowledgement the start
    // must report the failure, and within a bounded time.
    EXPECT_EQ(second.start({"kestrune", "x.d"}, "/"), SingleInstance::Outcome::NotAcknowledged);
    EXPECT_LT(t.elapsed(), SingleInstance::peerTimeoutMs + 2000);
    EXPECT_FALSE(second.listening());
}

TEST(SingleInstance, MessageFormatRoundTrips)
{
    std::vector<std::string> back;
    // Includes an empty argument and one outside ASCII, neither of which may be dropped or
    // changed.
    std::vector<std::string> args{"kestrune", "", "/p/with \"quotes\"", "ü"};
    ASSERT_TRUE(platform::decodeHandOver(platform::encodeHandOver(args), back));
    EXPECT_EQ(back, args);
    EXPECT_FALSE(platform::decodeHandOver("KST1", back));
    // One byte too many makes the message invalid; it is not ignored.
    EXPECT_FALSE(platform::decodeHandOver(platform::encodeHandOver(args) + "x", back));
}

TEST(SingleInstance, TwoHundredHandOversWhileTheWindowIsBusyAreAnsweredAndKept)
{
    RuntimeDir runtime;
    QCoreApplication app(argc, argv);
    SingleInstance first(key);
    ASSERT_EQ(first.start({"kestrune"}, "/"), SingleInstance::Outcome::First);
    std::vector<std::string> received;
    first.setReceiver([&](const std::vector<std::string>& a) { received.push_back(a.at(1)); });
    first.release();

    // Real starts, several at a time, while the GUI thread is kept busy for
    // longer than a start waits for its answer (as opening a file can be).
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    ::setenv("KST_SECOND_START", "argv", 1);
    // Each lane makes 20 starts, one after another: lane 3 takes 3, 13, up to 193. The environment
    // is changed only before the threads begin and after they have ended, because they all share
    // it.
    constexpr int starts = 200, lanes = 10;
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int lane = 0; lane < lanes; ++lane)
        threads.emplace_back([&, lane] {
            for (int i = lane; i < starts; i += lanes) {
                // Each start has its own path, so a message delivered twice can be told from two
                // different ones.
                auto r = platform::runProcess({self, "/f/" + std::to_string(i) + ".d"});
                if (r.exitStatus != 0) ++failed;
            }
        });
    // No events are handled on this thread during the sleep or the joins, yet the starts have to
    // get their answers.
    std::this_thread::sleep_for(std::chrono::milliseconds(SingleInstance::peerTimeoutMs + 1000));
    for (auto& t : threads)
        t.join();
    ::unsetenv("KST_SECOND_START");
    EXPECT_EQ(failed, 0);
    spinUntil([&] { return received.size() >= starts; });
    std::set<std::string> unique(received.begin(), received.end());
    // A lost message makes both numbers too small; one delivered twice makes only the second
    // smaller than the first.
    EXPECT_EQ(received.size(), static_cast<std::size_t>(starts));
    EXPECT_EQ(unique.size(), static_cast<std::size_t>(starts));
}

TEST(SingleInstance, AStartHeldUpByAnotherWaitsOnlyForAWhile)
{
    RuntimeDir runtime;
    QCoreApplication app(argc, argv);
    // A start that hangs while it holds the lock.
    const std::string lockPath = platform::singleInstanceSocketPath(key) + ".lock";
    // A flock belongs to the open file description, so it also blocks a second open of the file
    // within the same process.
    const int held = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    SingleInstance next(key);
    QElapsedTimer t;
    t.start();
    // When the wait for the lock runs out, the start goes on without it and still becomes the
    // first instance.
    EXPECT_EQ(next.start({"kestrune"}, "/"), SingleInstance::Outcome::First);
    EXPECT_LT(t.elapsed(), SingleInstance::lockWaitMs + 2000);
    EXPECT_TRUE(next.listening());
    ::close(held);
}

TEST(SingleInstance, WithoutARuntimeFolderOnlyAPrivateFolderOfOurOwnIsUsed)
{
    RuntimeDir runtime;
    ::unsetenv("XDG_RUNTIME_DIR");
    // A shared temporary folder, as /tmp is.
    const TempDir shared;
    const fs::path& tmp = shared.path;
    // Open to all users, but with the sticky bit only the owner of an entry can remove it, apart
    // from root and the folder's owner.
    fs::permissions(tmp, fs::perms::all | fs::perms::sticky_bit);
    const char* oldTmp = std::getenv("TMPDIR");
    const std::string savedTmp = oldTmp ? oldTmp : "";
    ::setenv("TMPDIR", tmp.c_str(), 1);
    QCoreApplication app(argc, argv);
    // The folder's name holds the user id, so users sharing the temporary folder get different
    // ones.
    const fs::path mine = tmp / ("kestrune-" + std::to_string(::getuid()));

    // As the shared folder was used before: another user's lock there, held.
    QProcess holder;
    // Only root can start a process as another user. It holds a lock directly in the shared
    // folder, and the start below must not be delayed by it or fail because of it.
    if (::getuid() == 0) {
        const std::string name = fs::path(platform::singleInstanceSocketPath(key)).filename();
        holder.start("setpriv",
                     {"--reuid=65534", "--regid=65534", "--clear-groups", "flock",
                      QString::fromStdString((tmp / name).string() + ".lock"), "sleep", "30"});
        ASSERT_TRUE(holder.waitForStarted());
        spinUntil([&] { return fs::exists(tmp / (name + ".lock")); });
        ASSERT_TRUE(fs::exists(tmp / (name + ".lock")));
    }
    // Cleared so that the start has to create the folder itself, with the mode checked below.
    fs::remove_all(mine);
    {
        SingleInstance first(key);
        EXPECT_EQ(first.start({"kestrune"}, "/"), SingleInstance::Outcome::First);
        EXPECT_TRUE(first.listening());
        EXPECT_EQ(fs::path(first.socketPath()).parent_path(), mine);
        struct stat st;
        // lstat does not follow links, so owner and mode are those of the entry itself.
        ASSERT_EQ(::lstat(mine.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(st.st_uid, ::getuid());
    }

    // A folder of that name that is not private is not used: no hand-over, no wait.
    struct Case
    {
        const char* name;
        std::function<void()> make;
    };
    // Each entry puts something under the expected name that fails in one respect: its mode, being
    // a link, or its owner.
    const Case cases[] = {
        {"open to others",
         [&] {
             fs::create_directory(mine);
             fs::permissions(mine, fs::perms::all);
         }},
        {"a link to a private folder",
         [&] {
             fs::create_directory(tmp / "elsewhere");
             fs::permissions(tmp / "elsewhere", fs::perms::owner_all);
             fs::create_directory_symlink(tmp / "elsewhere", mine);
         }},
        {"another user's",
         [&] {
             fs::create_directory(mine);
             fs::permissions(mine, fs::perms::owner_all);
             if (::getuid() == 0) {
                 ASSERT_EQ(::chown(mine.c_str(), 65534, 65534), 0);
             }
         }},
    };
    for (const auto& c : cases) {
        // Giving the folder to another user needs root; otherwise this case would be a folder of
        // one's own, which is accepted.
        if (std::string(c.name) == "another user's" && ::getuid() != 0) continue;
        fs::remove_all(mine);
        fs::remove_all(tmp / "elsewhere");
        c.make();
        SingleInstance start(key);
        QElapsedTimer t;
        t.start();
        // The start still counts as the first instance, but without a socket, so there is nothing
        // to wait for.
        EXPECT_EQ(start.start({"kestrune", "x.d"}, "/"), SingleInstance::Outcome::First) << c.name;
        EXPECT_FALSE(start.listening()) << c.name;
        EXPECT_LT(t.elapsed(), 1000) << c.name;
    }
    // The holder would otherwise sleep on for up to 30 s with the lock file open in the temporary
    // folder.
    if (holder.state() != QProcess::NotRunning) {
        holder.kill();
        holder.waitForFinished();
    }
    if (savedTmp.empty())
        ::unsetenv("TMPDIR");
    else
        ::setenv("TMPDIR", savedTmp.c_str(), 1);
}
