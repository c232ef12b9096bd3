/*
 * Keeps the visited places in one table with a cursor, pos_. Recording makes room with
 * prepareSlot, writes at the cursor, leaves it one past the newest unit and drops whatever lay
 * ahead. Back and forward move the cursor instead and rest it on the unit they return, which the
 * free functions then open. Along the way the tool bar's two buttons are switched to match, and a
 * unit the caret already stands on may be stepped over.
 */
#include "navcache.h"

#include "actionManager.h"
#include "scintilla.h"
#include "toolkit/iup.h"
#include "toolkit/scintillaCodes.h"
#include "toolkit/scintillaElement.h"
#include "tools.h"
#include "upcalls.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

std::unique_ptr<CNavCache> navigationCache;

namespace {

void setButton(const char* name, bool active)
{
    // A name without a registered handle is skipped, so the history also works while the button
    // does not exist.
    if (iup::Ihandle* b = iup::GetHandle(name))
        iup::SetAttribute(b, "ACTIVE", active ? "YES" : "NO");
}
void setBack(bool active)
{
    setButton("toolbar_BackNav", active);
}
void setForward(bool active)
{
    setButton("toolbar_ForwardNav", active);
}

void openUnit(const CNavCache::CacheUnit& u)
{
    if (!u.empty()) openFile(u.fullPath, u.lineNumber);
}

} // namespace

CNavCache::CNavCache() : units_(capacity)
{
    setBack(false);
    setForward(false);
    // The commands capture nothing and look up navigationCache when they run, so they hold no
    // pointer to this object and do nothing once it is reset.
    upcall::setWindowCommand("CNavCache.back", [](iup::Ihandle*) {
        navigateBack();
        return iup::DEFAULT;
    });
    upcall::setWindowCommand("CNavCache.forward", [](iup::Ihandle*) {
        navigateForward();
        return iup::DEFAULT;
    });
    upcall::setWindowCommand("CNavCache.clear", [](iup::Ihandle*) {
        if (navigationCache) navigationCache->clear();
        return iup::DEFAULT;
    });
}

CNavCache::~CNavCache() = default;

const CNavCache::CacheUnit& CNavCache::at(int i) const
{
    // Callers may probe pos_ + 1, or pos_ itself when it has reached 2000, without a range test of
    // their own.
    return i >= 0 && i < capacity ? units_[i] : blank_;
}

void CNavCache::set(int i, const CacheUnit& u)
{
    if (i < 0 || i >= capacity) return;
    units_[i] = u;
    // Writing a blank raises end_ too, so end_ is an upper bound and entries() still has to filter
    // out empty slots.
    end_ = std::max(end_, i + 1);
}

std::optional<CNavCache::CacheUnit> CNavCache::current()
{
    CScintilla* doc = getActiveDocument();
    iup::Ihandle* sci = doc ? doc->getIupScintilla() : nullptr;
    // A document without its control has no caret: recording it would leave
    // an empty slot in the middle of the history.
    if (!sci) return std::nullopt;
    const auto pos = iup::ScintillaSendMessage(sci, Sci::SCI_GETCURRENTPOS);
    const auto line =
        iup::ScintillaSendMessage(sci, Sci::SCI_LINEFROMPOSITION, static_cast<std::uintptr_t>(pos));
    return CacheUnit{doc->getFullPath(), static_cast<int>(line) + 1};
}

void CNavCache::prepareSlot()
{
    int p = pos_;
    // After Back or Forward the cursor rests on a filled slot; stepping past it keeps that unit.
    if (!at(p).empty()) pos_ = ++p;
    if (p < capacity - 1) {
        set(p + 1, blank_);
        return;
    }
    // The table is full: keep the newest units at its front.
    const int n = p - capacity / 2;
    // With p = 2000, n is 1000: the rotation brings slots 1000 to 1999 to the front, and the fill
    // blanks the older half now behind them. The cursor lands on slot 1000, with room for the two
    // units add may write.
    std::rotate(units_.begin(), units_.begin() + capacity / 2, units_.end());
    std::fill(units_.begin() + n, units_.end(), blank_);
    pos_ = n;
    end_ = n;
}

// Recording starts a new branch: nothing may lie ahead of pos.
void CNavCache::dropAhead()
{
    for (int i = pos_; i < std::min(end_, capacity); ++i)
        units_[i] = blank_;
    end_ = std::min(pos_, capacity);
}

bool CNavCache::add(const std::string& fullPath, int line)
{
    std::error_code ec;
    // An open document counts even without a file on disk. With the error_code overload a failing
    // disk query reads as "not there" instead of throwing.
    if (!openDocuments.count(documentKey(fullPath)) && !std::filesystem::exists(fullPath, ec))
        return false;
    const CacheUnit target{fullPath, line};
    prepareSlot();
    setBack(true);
    setForward(false);
    // Jumping from A to B on an empty table fills slots 0 and 1 and leaves pos_ at 2. A jump from
    // B to C then finds B at pos_ - 1 and adds only C; had the caret moved to D first, D and C
    // would both be added.
    if (auto cur = current()) {
        if (pos_ == 0) {
            set(0, *cur);
            set(1, target);
            pos_ = 2;
        } else if (at(pos_ - 1) == *cur) {
            set(pos_++, target);
        } else {
            set(pos_, *cur);
            set(pos_ + 1, target);
            pos_ += 2;
        }
    } else {
        set(pos_++, target);
        setBack(false);
    }
    dropAhead();
    return true;
}

bool CNavCache::addCurrent()
{
    auto cur = current();
    if (!cur) return false;
    prepareSlot();
    if (pos_ > 0 && at(pos_ - 1) == *cur) return false;
    set(pos_++, *cur);
    setBack(true);
    setForward(false);
    dropAhead();
    return true;
}

CNavCache::CacheUnit CNavCache::back()
{
    if (pos_ <= 0) return blank_;
    // Only slot 0 lies behind, so the caret is not consulted. The general path below can lower
    // pos_ twice and therefore needs it to be at least 2.
    if (pos_ == 1) {
        if (!at(1).empty()) setForward(true);
        pos_ = 0;
        setBack(false);
        return at(0);
    }
    // Standing on the last recorded place, Back skips it.
    auto cur = current();
    if (cur && *cur == at(pos_ - 1)) --pos_;
    // pos_ is now the slot being left, and a unit there is what Forward can return to. With A and
    // B recorded, pos_ 2 and the caret on B, the skip gives 1, B enables Forward, and A is
    // returned from slot 0.
    if (!at(pos_).empty()) setForward(true);
    if (--pos_ == 0) setBack(false);
    return at(pos_);
}

CNavCache::CacheUnit CNavCache::forward()
{
    auto none = [this]() -> CacheUnit {
        setForward(false);
        setBack(true);
        return blank_;
    };
    if (pos_ > capacity - 2) return none();
    auto cur = current();
    // Stepping over the unit under the caret moves the cursor, so the bound is tested again: slot
    // pos_ + 1 must still lie in the table.
    if (cur && *cur == at(pos_ + 1) && ++pos_ > capacity - 2) return none();
    if (at(pos_ + 1).empty()) return none();
    // The move lands on pos_ + 1, so the button depends on the slot after that one.
    setForward(pos_ <= capacity - 3 && !at(pos_ + 2).empty());
    setBack(true);
    return at(++pos_);
}

void CNavCache::clear()
{
    pos_ = 0;
    end_ = 0;
    std::fill(units_.begin(), units_.end(), blank_);
    setBack(false);
    setForward(false);
}

std::vector<CNavCache::CacheUnit> CNavCache::entries() const
{
    std::vector<CacheUnit> out;
    for (int i = 0; i < std::min(end_, capacity); ++i)
        if (!units_[i].empty()) out.push_back(units_[i]);
    return out;
}

void navigateBack()
{
    if (navigationCache) openUnit(navigationCache->back());
}

void navigateForward()
{
    if (navigationCache) openUnit(navigationCache->forward());
}
