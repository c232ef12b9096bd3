// One running instance per user and window title: a later start hands its
// command line to the running one over a local socket in a folder that only
// the user can enter. The running instance answers every hand-over on a
// thread of its own, at once, and queues it for the GUI thread, so a start
// never waits for files being opened.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class SingleInstance
{
public:
    enum class Outcome {
        First,           // no instance ran; this one now listens
        HandedOver,      // a running instance took the arguments
        NotAcknowledged, // an instance answered but did not confirm in time
    };

    // Limits of one hand-over message, and how long a peer may take.
    static constexpr std::size_t maxMessageBytes = 64 * 1024;
    static constexpr int peerTimeoutMs = 3000;
    // The longest a start waits for another start to finish its own; the
    // other may take a whole hand-over that is never answered.
    static constexpr int lockWaitMs = 2 * peerTimeoutMs + 1000;

    // The key names the instance (the main window's title).
    explicit SingleInstance(const std::string& key);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Hands args (argv[0] first) to a running instance, the others made
    // absolute in cwd; when none runs, starts listening. A socket left by a
    // crashed instance (nobody listens on it) is removed; one whose owner
    // listens but does not answer is kept (NotAcknowledged). Without a
    // private folder, or with something other than a socket at the socket's
    // path, this instance runs on its own (First, not listening) and says
    // why on stderr. Needs the toolkit's
    // application object; call on the GUI thread.
    Outcome start(const std::vector<std::string>& args, const std::string& cwd);

    // Argument lists that arrive are held until release(), then passed to
    // the receiver in arrival order on the GUI thread, one at a time: lists
    // that arrive while the receiver runs (also inside a box it shows) wait
    // until it has returned.
    void setReceiver(std::function<void(const std::vector<std::string>&)> receiver);
    void release();
    // While busy() is true (a modal box is open) lists are held as well, and
    // passed on once it turns false.
    void setHoldWhile(std::function<bool()> busy);

    std::string socketPath() const;
    bool listening() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The folder for the socket and its lock: $XDG_RUNTIME_DIR when it is set
// and private, else "kestrune-" and the user id in the temporary folder,
// made with user-only permissions. A folder that is not a real folder owned
// by this user and closed to everyone else is refused: false, with the
// reason in problem.
bool singleInstanceFolder(std::string& folder, std::string& problem);
// The socket path for a key in that folder (empty without one); the name
// carries a hash of the key and the user id.
std::string singleInstanceSocketPath(const std::string& key);

// The bytes of one hand-over message, and the reverse; decoding gives false
// for anything malformed or larger than the cap.
std::string encodeHandOver(const std::vector<std::string>& args);
bool decodeHandOver(const std::string& bytes, std::vector<std::string>& args);

} // namespace platform
