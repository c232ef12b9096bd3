// The back and forward history of jump positions, and the state of the tool
// bar's Back and Forward buttons. GUI thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

class CNavCache
{
public:
    struct CacheUnit
    {
        std::string fullPath;
        int lineNumber = -1; // 1-based; -1 marks an empty slot

        // Letter case counts: a path spelled otherwise is another place.
        bool operator==(const CacheUnit&) const = default;
        bool empty() const { return lineNumber == -1; }
    };

    static constexpr int capacity = 2000;

    // Every slot empty, both buttons inactive; installs the tool bar's
    // "CNavCache.back", "CNavCache.forward" and "CNavCache.clear" commands.
    CNavCache();
    virtual ~CNavCache();
    CNavCache(const CNavCache&) = delete;
    CNavCache& operator=(const CNavCache&) = delete;

    // Records the active document's caret line; false when there is none or
    // it is the place recorded last.
    virtual bool addCurrent();
    // Records the current place and the jump target before a jump; false
    // (nothing recorded) when the target is neither open nor on disk.
    virtual bool add(const std::string& fullPath, int line);
    // The unit to go to; empty when there is none.
    virtual CacheUnit back();
    virtual CacheUnit forward();
    virtual void clear();

    // The recorded units in table order (the ones ahead of pos included).
    std::vector<CacheUnit> entries() const;
    int position() const { return pos_; }

private:
    // Slots from capacity on read as empty and are never written.
    const CacheUnit& at(int i) const;
    void set(int i, const CacheUnit& u);
    void prepareSlot();
    void dropAhead();
    static std::optional<CacheUnit> current();

    int pos_ = 0;
    int end_ = 0; // one past the last slot that may hold a unit
    CacheUnit blank_;
    std::vector<CacheUnit> units_;
};

// Back or Forward through navigationCache, opening the place reached (a file
// gone from disk opens nothing; the history has moved all the same). For the
// tool bar, the editor's Alt+click and the backnav/forwardnav shortcuts.
void navigateBack();
void navigateForward();

// The navigation history of the main window (GUI thread), created at start-up.
extern std::unique_ptr<CNavCache> navigationCache;
