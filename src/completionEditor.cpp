/*
 * Drives completion lists and call tips in the editors, from the text-change and key callbacks
 * that installCompletionCallbacks wraps around a control. A change is examined on the GUI thread,
 * then either answered on the spot through buildCompleteText or packed into a CShowListThread that
 * runs on one shared background thread. The GUI timer collects finished requests and shows them if
 * the editor still stands as it did when they were asked for; if a list's editor has moved on, it
 * asks again. The pending requests, the suppression flag and the edit counter are thread-local GUI
 * state, while the result caches are shared under a lock. The same lookups also serve
 * go-to-definition and the show-type tip. initCompletionEngine sets up the tree store, object
 * module and keywords that the lookups use.
 */
#include "completionEditor.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include <QScreen>
#include <QWidget>
#include <Qsci/qsciscintillabase.h>

#include "actionManager.h"
#include "global.h"
#include "parseTreeStore.h"
#include "navcache.h"
#include "onOff.h"
#include "platform/expect.h"
#include "platform/guarded.h"
#include "platform/workers.h"
#include "scintilla.h"
#include "toolkit/iup.h"
#include "toolkit/scintillaCodes.h"
#include "toolkit/scintillaElement.h"
#include "tools.h"

namespace fs = std::filesystem;

// Entries have the form "line;tip", with the latest call at the back. An entry is pushed when a
// tip is found and popped when the caret leaves the call, so updateCallTip can reuse a tip it
// already has; a line break empties the stack.
std::vector<std::string> callTipStack;

namespace {

std::intptr_t send(iup::Ihandle* sci, unsigned int message, std::uintptr_t w = 0,
                   std::intptr_t l = 0)
{
    return iup::ScintillaSendMessage(sci, message, w, l);
}

// Process-wide result caches of the list and call-tip workers, reached under their lock.
// The key also names the document's module, so one word on one line number of another
// document is not answered from this one's lists.
struct ResultCaches
{
    // Lower-cased dotted word to finished result. An empty result is stored too, so a word that
    // yielded nothing is not analysed again while the key holds.
    std::map<std::string, std::string> memberList, callTip;
    // The request stored last. Both maps are valid for this line and module only; run() empties
    // them as soon as either differs.
    struct
    {
        std::vector<std::string> parts;
        int32_t line = 0;
        std::string module;
    } key;
};
platform::Guarded<ResultCaches> resultCaches;

std::atomic<std::uint64_t> requestsRun{0}; // any thread

// The one thread that runs the list and call-tip computations, one after another. Started
// when work comes and kept while more keeps coming, so typing makes no thread per key; it
// ends after a pause, or once released and idle (the program's exit joins it).
// Process-wide; any thread may post, the state is shared with the running thread.
class CompletionWorker
{
public:
    // Queues the job and starts a thread if none is running. The running flag is changed under the
    // same lock that guards the queue, so a job cannot slip in between the thread's last look at
    // the queue and its end.
    void post(std::function<void()> job)
    {
        std::lock_guard guard(state_->lock);
        state_->jobs.push_back(std::move(job));
        state_->released = false;
        if (!state_->running) {
            state_->running = true;
            // The thread holds its own reference to the state, so the state outlives this object
            // if the thread is still finishing when the object goes.
            platform::startWorker([state = state_] { loop(*state); });
        }
        state_->wake.notify_one();
    }
    // Queued jobs still run: the loop ends only when it finds the queue empty. A later post()
    // takes the release back.
    void release()
    {
        std::lock_guard guard(state_->lock);
        state_->released = true;
        state_->wake.notify_all();
    }

private:
    struct State
    {
        std::mutex lock;
        std::condition_variable wake;
        std::deque<std::function<void()>> jobs;
        bool running = false, released = false;
    };
    static void loop(State& state)
    {
        constexpr auto pause = std::chrono::seconds(2);
        std::unique_lock guard(state.lock);
        for (;;) {
            // Returns for a job, a release or after two quiet seconds. The last two look the same
            // below: an empty queue ends the thread.
            state.wake.wait_for(guard, pause,
                                [&] { return !state.jobs.empty() || state.released; });
            if (state.jobs.empty()) {
                state.running = false;
                return;
            }
            auto job = std::move(state.jobs.front());
            state.jobs.pop_front();
            // The job runs without the lock, so the GUI thread can post meanwhile instead of
            // waiting for a whole computation.
            guard.unlock();
            job();
            guard.lock();
        }
    }
    std::shared_ptr<State> state_ = std::make_shared<State>();
};
CompletionWorker completionWorker;

// GUI-thread state (thread_local: a worker never sees the GUI thread's).
thread_local std::shared_ptr<AutoComplete::CShowListThread> listWorker, tipWorker;
// tipContext is "openPosition;name" of a call found to have no tip, which keeps updateCallTip from
// looking it up at every key. typeText is the text of the last show-type tip, emptied by the next
// text change.
thread_local std::string tipContext, typeText;
// Set by updateCallTip and by the keys for Tab, undo and redo; cleared at the next key press.
// While it is set, further text changes close the list rather than open one.
thread_local bool suppressed = false;
thread_local iup::Ihandle* timer = nullptr;
// Counts the changes the ACTION callback let through. Deleting a character and typing another in
// its place leaves caret and length as they were, and only this number shows that the text
// differs.
thread_local std::uint64_t userEdits = 0;
// Set while the text-change trigger runs: the state the editor will hold once the change
// is in.
thread_local std::optional<EditorState> changeInProgress;

EditorState currentEditorState(iup::Ihandle* sci)
{
    // Edit count, caret and length together tell whether a finished request still fits its editor.
    // The timer compares them with the request's asked state.
    return {userEdits, static_cast<int32_t>(send(sci, Sci::SCI_GETCURRENTPOS)),
            static_cast<int32_t>(send(sci, Sci::SCI_GETLENGTH))};
}

void startTimer()
{
    // Does nothing before setCompletionTimer has supplied a timer; a timer already running is left
    // alone.
    if (timer && iup::GetAttribute(timer, "RUN") != "YES") iup::SetAttribute(timer, "RUN", "YES");
}

std::string lineEntry(int32_t line, const std::string& tip)
{
    return std::to_string(line) + ";" + tip;
}

// The text after the first ";" of a call-tip stack entry.
std::string entryTip(const std::string& entry)
{
    const auto semi = entry.find(';');
    return semi == std::string::npos ? std::string() : entry.substr(semi + 1);
}

void setCallTipColours(iup::Ihandle* sci)
{
    const ColorSettings& c = settings.colorSettings;
    send(sci, Sci::SCI_CALLTIPSETBACK, convertIupColor(c.calltipBack));
    send(sci, Sci::SCI_CALLTIPSETFORE, convertIupColor(c.calltipFore));
}

void showCallTip(iup::Ihandle* sci, int32_t position, const std::string& tip)
{
    send(sci, Sci::SCI_CALLTIPSHOW, static_cast<std::uintptr_t>(position),
         reinterpret_cast<std::intptr_t>(tip.c_str()));
}

// Highlights parameter n of the shown tip; a parameter the tip does not have clears the
// highlight (and cancels the tip when asked).
bool highlightParameter(iup::Ihandle* sci, const std::string& tip, int32_t n, bool cancelOnMiss)
{
    // A negative end is how the range reports that the tip has no such parameter. The return value
    // tells the caller whether something is highlighted now.
    const ParamRange range = getParamHighlightRange(tip, n);
    if (range.end < 0) {
        send(sci, Sci::SCI_CALLTIPSETHLT, 0, -1);
        if (cancelOnMiss) send(sci, Sci::SCI_CALLTIPCANCEL);
        return false;
    }
    send(sci, Sci::SCI_CALLTIPSETHLT, static_cast<std::uintptr_t>(range.start), range.end);
    return true;
}

// The editor places the list at the caret in the size its entries ask for, which may run
// past the screen: it is cut to the screen, on the side of the caret line with more room,
// and moved in from the edges.
void fitListToScreen(iup::Ihandle* sci)
{
    QsciScintillaBase* editor = iup::scintillaWidget(sci);
    if (!editor || !editor->screen()) return;
    const QRect area = editor->screen()->availableGeometry();
    const auto caret = send(sci, Sci::SCI_GETCURRENTPOS);
    const QPoint at = editor->viewport()->mapToGlobal(
        QPoint(static_cast<int>(send(sci, Sci::SCI_POINTXFROMPOSITION, 0, caret)),
               static_cast<int>(send(sci, Sci::SCI_POINTYFROMPOSITION, 0, caret))));
    const int lineHeight = static_cast<int>(
        send(sci, Sci::SCI_TEXTHEIGHT,
             static_cast<std::uintptr_t>(send(sci, Sci::SCI_LINEFROMPOSITION, caret))));
    // QRect's bottom() is the last row inside the rectangle, hence the + 1. With a screen of rows
    // 0 to 1039 and a 20 pixel line at 900, above is 900 and below is 1040 - 920 = 120.
    const int above = at.y() - area.top(), below = area.bottom() + 1 - (at.y() + lineHeight);
    for (QWidget* list : editor->findChildren<QWidget*>()) {
        if (!list->isWindow() || !list->isVisible() || !list->inherits("QListWidget")) continue;
        // Fitted with its frame, set without.
        const QRect inner = list->geometry(), outer = list->frameGeometry();
        QRect g = outer;
        // A list that fits with its frame keeps the place the editor chose; only one that sticks
        // out is moved.
        if (area.contains(g)) continue;
        g.setWidth(std::min(g.width(), area.width()));
        if (g.right() > area.right()) g.moveRight(area.right());
        if (g.left() < area.left()) g.moveLeft(area.left());
        // The one pixel of slack still counts a list that touches the caret line's last row as
        // standing below it.
        const bool wasBelow = g.top() >= at.y() + lineHeight - 1;
        // Below wins if the whole list fits there, or if it stood there and below has at least as
        // much room. With 120 rows below and 900 above, a list 300 high goes above at full height
        // and ends at row 899, just over the caret line.
        if (below >= g.height() || (wasBelow && below >= above)) {
            g.setHeight(std::min(g.height(), std::max(below, 1)));
            g.moveTop(std::max(at.y() + lineHeight, area.top()));
        } else {
            g.setHeight(std::min(g.height(), std::max(above, 1)));
            g.moveBottom(at.y() - 1);
        }
        if (g.bottom() > area.bottom()) g.moveBottom(area.bottom());
        if (g.top() < area.top()) g.moveTop(area.top());
        list->setGeometry(g.adjusted(inner.left() - outer.left(), inner.top() - outer.top(),
                                     inner.right() - outer.right(),
                                     inner.bottom() - outer.bottom()));
    }
}

void showList(iup::Ihandle* sci, int entered, const std::string& list)
{
    // entered is the number of characters of the chosen word already in the text; a negative value
    // goes to the control as -1. Callers inside a text change pass one less than the word's
    // length, because the typed character is not in the text yet.
    if (entered < 0)
        send(sci, Sci::SCI_AUTOCSHOW, static_cast<std::uintptr_t>(-1),
             reinterpret_cast<std::intptr_t>(list.c_str()));
    else
        iup::SetAttributeId(sci, "AUTOCSHOW", entered, list);
    fitListToScreen(sci);
}

bool listOpen(iup::Ihandle* sci)
{
    return send(sci, Sci::SCI_AUTOCACTIVE) != 0;
}

void closeList(iup::Ihandle* sci)
{
    if (listOpen(sci)) send(sci, Sci::SCI_AUTOCCANCEL);
}

bool tipShown(iup::Ihandle* sci)
{
    return send(sci, Sci::SCI_CALLTIPACTIVE) != 0;
}

iup::Ihandle* currentControl()
{
    CScintilla* doc = getActiveDocument();
    return doc ? doc->getIupScintilla() : nullptr;
}

} // namespace

EditorState requestedEditorState(iup::Ihandle* editor)
{
    // During a text change the control still holds the old text, so a request made then is stamped
    // with the state to come. Stamped with the present state, it would look outdated to the timer
    // as soon as the change went in.
    return changeInProgress ? *changeInProgress : currentEditorState(editor);
}

int32_t EditorCaretText::length() const
{
    return static_cast<int32_t>(send(control_, Sci::SCI_GETLENGTH));
}
int EditorCaretText::charAt(int32_t position) const
{
    // Positions outside the text read as 0, so callers may look one step past either end.
    if (position < 0 || position >= length()) return 0;
    // The mask turns a byte that comes back as a negative char into its value: -61 becomes 195.
    // showImportModuleList relies on this when it compares with 0x80.
    return static_cast<int>(send(control_, Sci::SCI_GETCHARAT, position)) & 0xFF;
}
int EditorCaretText::styleAt(int32_t position) const
{
    return static_cast<int>(send(control_, Sci::SCI_GETSTYLEAT, position));
}
int32_t EditorCaretText::lineFromPosition(int32_t position) const
{
    return static_cast<int32_t>(send(control_, Sci::SCI_LINEFROMPOSITION, position));
}
int32_t EditorCaretText::positionFromLine(int32_t line) const
{
    return static_cast<int32_t>(send(control_, Sci::SCI_POSITIONFROMLINE, line));
}
int32_t EditorCaretText::caretPosition() const
{
    return static_cast<int32_t>(send(control_, Sci::SCI_GETCURRENTPOS));
}
bool EditorCaretText::isCurrentDocument() const
{
    return control_ && currentControl() == control_ && documentOfControl(control_);
}
bool EditorCaretText::listActive() const
{
    return listOpen(control_);
}
void EditorCaretText::cancelList()
{
    closeList(control_);
}
CASTtree EditorCaretText::documentTree() const
{
    CScintilla* doc = documentOfControl(control_);
    // The tree comes from the cache by the document's path; a control whose document is gone
    // yields none.
    return doc ? cachedParseTree(doc->getFullPath()) : nullptr;
}

// ---- the workers -----------------------------------------------------------------------

namespace AutoComplete {

// Built on the GUI thread. The lookup settings, the trigger length and the thread settings are
// copied here, so run() works with the values that held when the request was made even if the user
// changes them meanwhile.
CShowListThread::CShowListThread(CNode scope, CASTtree tree, int32_t position, int32_t line,
                                 bool memberMode, bool callTipMode,
                                 std::vector<std::string> wordParts, std::string typedText,
                                 int32_t paramIndex, std::string functionName)
    : paramIndex(paramIndex), typedText(std::move(typedText)),
      functionName(std::move(functionName)), position(position), line(line), memberMode(memberMode),
      callTipMode(callTipMode), wordParts(std::move(wordParts)), scope_(scope),
      tree_(std::move(tree)), lookup_(lookupSettings()), parsertrigger_(settings.parsertrigger),
      enablekeywordcomplete_(settings.enablekeywordcomplete),
      settingsBlock_(std::make_shared<ThreadSettingsBlock>(takeThreadSettingsBlock()))
{
    // A module node keeps its file in type, as moduleFileOf also uses it, so the cache key tells
    // documents apart. Without a tree the key stays as it was.
    if (tree_) moduleKey_ = tree_->type;
    lookup_.enablekeywordcomplete = enablekeywordcomplete_;
}

void CShowListThread::start()
{
    {
        // Marked before posting, so that a join() right after start() waits for the job instead of
        // taking the request for one that never began.
        std::lock_guard guard(doneLock_);
        started_ = true;
    }
    // The job owns a reference to the request, so the GUI may drop listWorker while it computes.
    // This requires the object to be held by a shared_ptr, as the callers here do with
    // make_shared.
    completionWorker.post([self = shared_from_this()] {
        try {
            self->run();
        } catch (...) {
            self->result_.clear(); // a failed computation shows nothing
        }
        std::lock_guard guard(self->doneLock_);
        // result_ is written without the lock while running; setting done_ under the lock
        // publishes it. getResult() reads under the same lock and gives an empty string until
        // then.
        self->done_ = true;
        self->doneSignal_.notify_all();
    });
}

// False before start() as well as after the end, so it answers only whether a result is still to
// come.
bool CShowListThread::isRunning() const
{
    std::lock_guard guard(doneLock_);
    return started_ && !done_;
}

void CShowListThread::join()
{
    std::unique_lock guard(doneLock_);
    if (!started_) return;
    doneSignal_.wait(guard, [this] { return done_; });
}

void CShowListThread::run()
{
    ++requestsRun;
    // The job runs on a thread that earlier requests used too, so this request's own settings are
    // installed before the first lookup.
    installThreadSettingsBlock(*std::static_pointer_cast<ThreadSettingsBlock>(settingsBlock_));
    installLookupSettings(lookup_);
    LookupPins pins;
    currentListRequest() = {tree_.get(), line};
    // buildListText's output is added to the result whenever completeList() is not empty, so
    // entries left by an earlier request must go first.
    completeList().clear();
    result_.clear();
    // The parser route needs a scope and a positive trigger; otherwise the typed word is at most
    // matched against the keywords.
    if (scope_ && parsertrigger_ > 0) {
        const std::string word = lowerAscii(joinDottedWord(wordParts, wordParts.size()));
        bool hit = false;
        {
            // The lock covers the cache lookup alone. The analysis below runs without it, so
            // clearCompletionCaches does not have to wait for a long one.
            const auto caches = resultCaches.lock();
            const auto& cacheKey = caches->key;
            // A result depends on the line and module it was computed for, so moving to another
            // line or document drops everything stored.
            if (line != cacheKey.line || moduleKey_ != cacheKey.module) {
                caches->memberList.clear();
                caches->callTip.clear();
            } else if (!cacheKey.parts.empty() && !wordParts.empty() &&
                       lowerAscii(cacheKey.parts[0]) == lowerAscii(wordParts[0])) {
                // hit is kept apart from the result because a stored result may be empty, and that
                // still answers the request.
                auto lookup = [&](const std::map<std::string, std::string>& cache,
                                  const std::string& key) {
                    const auto it = cache.find(key);
                    if (it == cache.end()) return;
                    result_ = it->second;
                    hit = true;
                };
                // Member and call-tip requests look under the whole word. A plain request with the
                // parts a, b and c looks under "a.b", where a member request for a, b would have
                // stored its list; the list then serves while the last part is being typed.
                if (memberMode)
                    lookup(caches->memberList, word);
                else if (callTipMode)
                    lookup(caches->callTip, word);
                else if (wordParts.size() >= 2)
                    lookup(caches->memberList,
                           lowerAscii(joinDottedWord(wordParts, wordParts.size() - 1)));
            }
        }
        if (!hit) {
            CNode start = scope_;
            result_ = analyseWordChain(start, wordParts, line, memberMode, callTipMode, true);
            if (!completeList().empty()) result_ += buildListText();
            // Only member and call-tip results are kept; the list for a plain word is computed
            // anew each time.
            if (memberMode || callTipMode) {
                resultCaches.with([&](ResultCaches& caches) {
                    (memberMode ? caches.memberList : caches.callTip)[word] = result_;
                    caches.key = {wordParts, line, moduleKey_};
                });
            }
        }
    } else if (isOn(enablekeywordcomplete_) && !wordParts.empty() && !wordParts[0].empty()) {
        result_ = getKeywordList(wordParts[0], true);
    }
}

std::string CShowListThread::getResult() const
{
    std::lock_guard guard(doneLock_);
    return done_ ? result_ : std::string();
}

} // namespace AutoComplete

// Counts the background requests that began to run, including those answered from the caches.
// Lookups through buildCompleteText are not counted.
std::uint64_t completionRequestCount()
{
    return requestsRun.load();
}

std::shared_ptr<AutoComplete::CShowListThread>& showListThread()
{
    return listWorker;
}
std::shared_ptr<AutoComplete::CShowListThread>& callTipThread()
{
    return tipWorker;
}
std::string& callTipContext()
{
    return tipContext;
}
bool& completionSuppressed()
{
    return suppressed;
}
std::string& showTypeText()
{
    return typeText;
}
void setCompletionTimer(iup::Ihandle* t)
{
    timer = t;
    // Taking the timer away also lets the background thread end once idle, without sitting out its
    // pause.
    if (!t) releaseCompletionWorker();
}

void releaseCompletionWorker()
{
    completionWorker.release();
}

// Waits for the calling thread's two pending requests. They stay in place afterwards, so the timer
// can still show their results.
void joinCompletionWorkers()
{
    if (listWorker) listWorker->join();
    if (tipWorker) tipWorker->join();
}

void clearCompletionCaches()
{
    resultCaches.with([](ResultCaches& caches) {
        caches.callTip.clear();
        caches.key.line = 0;
        caches.key.parts.clear();
    });
}

// The same computation as run(), done in the caller's thread with the current settings and without
// the result caches. An empty string means there is nothing to show.
std::string buildCompleteText(iup::Ihandle* editor, int32_t position, std::string typedText)
{
    EditorCaretText text(editor);
    CompletionContext context = getCompletionContext(text, typedText, position);
    if (context.line == 0) return {};
    LookupPins pins;
    currentListRequest() = {context.tree.get(), context.line};
    if (context.scope) {
        CNode start = context.scope;
        std::string result = analyseWordChain(start, context.parts, context.line,
                                              context.memberMode, context.callTipMode, true);
        if (!completeList().empty()) result += buildListText();
        return result;
    }
    if (isOn(settings.enablekeywordcomplete) && !context.parts.empty() && !context.parts[0].empty())
        return getKeywordList(context.parts[0], true);
    return {};
}

namespace {
// A list request for the character before the caret, as if it had just been typed:
// a "." or the end of a word long enough to trigger.
void askAgainAtCaret(iup::Ihandle* editor)
{
    if (!isOn(settings.enableparser) || settings.parsertrigger < 1) return;
    EditorCaretText text(editor);
    // The character before the caret is taken as the typed one, so the request's position is caret
    // - 1, just as it would be during the change that inserted it.
    const int32_t caret = text.caretPosition();
    if (caret < 1) return;
    const char c = static_cast<char>(text.charAt(caret - 1));
    const bool identifier = std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    if (c != '.' && !identifier) return;
    if (isCommentOrStringPos(text, caret - 1, true)) return;
    const std::string word = getWordBeforePos(text, caret - 1).word + c;
    // A dot asks for members at any length; a word must reach the trigger. With a trigger of 3,
    // "wr" asks for nothing and "wri" does.
    if (c != '.' && static_cast<int32_t>(word.size()) < settings.parsertrigger) return;
    callAutocomplete(editor, caret - 1, std::string(1, c), word, false);
}
} // namespace

// Runs at each tick of the completion timer: takes over finished requests, shows or drops their
// results and stops the timer once nothing is pending.
int completionTimer_ACTION_CB(iup::Ihandle* ih)
{
    bool listShown = false;
    iup::Ihandle* current = currentControl();
    if (listWorker && !listWorker->isRunning()) {
        // Moving the pointer out leaves listWorker empty. That is needed before askAgainAtCaret,
        // since callAutocomplete refuses a new request while one is set.
        const auto worker = std::move(listWorker);
        const std::string result = worker->getResult();
        // A result for an editor that is no longer current, or whose text or caret moved
        // on since it was asked for, is dropped.
        const bool here = current && current == worker->editor && !listOpen(current);
        if (here && currentEditorState(current) != worker->asked) {
            // The keys typed meanwhile were passed over while it computed: the text as
            // it stands now is asked for instead.
            askAgainAtCaret(current);
        } else if (here && !result.empty()) {
            EditorCaretText text(current);
            const auto parts = splitDottedWord(getWordBeforePos(text, text.caretPosition()).word);
            // By now the typed characters are in the text, so the full length of the last part
            // counts as entered: 3 for "foo.wri".
            const auto entered = static_cast<std::uintptr_t>(parts.back().size());
            if (tipShown(current)) send(current, Sci::SCI_CALLTIPCANCEL);
            send(current, Sci::SCI_AUTOCSHOW, entered,
                 reinterpret_cast<std::intptr_t>(result.c_str()));
            fitListToScreen(current);
            listShown = true;
        }
    }
    if (tipWorker && !tipWorker->isRunning()) {
        const auto worker = std::move(tipWorker);
        const std::string result = worker->getResult();
        if (!result.empty()) {
            // The same staleness check as for lists, but an outdated tip is simply dropped; the
            // next text change asks for it again through updateCallTip.
            if (current && current == worker->editor && !listOpen(current) &&
                currentEditorState(current) == worker->asked) {
                const ColorSettings& c = settings.colorSettings;
                setCallTipColours(current);
                send(current, Sci::SCI_CALLTIPSETFOREHLT, convertIupColor(c.calltipHLT));
                const auto caret = static_cast<int32_t>(send(current, Sci::SCI_GETCURRENTPOS));
                if (!listShown) showCallTip(current, caret, wrapCallTip(result, -1));
                callTipStack.push_back(lineEntry(
                    static_cast<int32_t>(send(current, Sci::SCI_LINEFROMPOSITION, caret)), result));
                if (!listShown) highlightParameter(current, result, worker->paramIndex, false);
                tipContext.clear();
            }
        } else {
            // Written in the same form as the context in updateCallTip, so the call that gave no
            // tip is recognised there and not asked for again.
            tipContext = std::to_string(worker->position) + ";" + worker->functionName;
        }
    }
    // listWorker may have been set again by askAgainAtCaret above, in which case the timer must
    // keep running.
    if (!listWorker && !(tipWorker && tipWorker->isRunning())) iup::SetAttribute(ih, "RUN", "NO");
    return iup::DEFAULT;
}

// Answers a request for the character typed at position. The synchronous route computes and shows
// at once; the other one starts a worker and leaves the showing to the timer. word matters to the
// synchronous route only, which takes the entered length from it.
void callAutocomplete(iup::Ihandle* editor, int32_t position, std::string typedText,
                      const std::string& word, bool synchronous)
{
    try {
        try {
            // A failure of the import walk is logged by itself, so completion goes on with the
            // modules that are there.
            finishGetIncludesThread();
        } catch (...) {
            platform::logCaught("the import walk");
        }
        if (!documentOfControl(editor)) return;
        if (synchronous) {
            const std::string text = buildCompleteText(editor, position, typedText);
            if (text.empty()) return;
            if (typedText != "(") {
                const auto parts = splitDottedWord(word);
                const std::string& last = parts.back();
                // One is taken off because the last character is still on its way into the text:
                // "wri" counts as 2 entered. An empty last part, as after a dot, gives -1.
                showList(editor, last.empty() ? -1 : static_cast<int>(last.size()) - 1, text);
            } else {
                closeList(editor);
                setCallTipColours(editor);
                showCallTip(editor, position, text);
                send(editor, Sci::SCI_CALLTIPSETFOREHLT,
                     convertIupColor(settings.colorSettings.calltipHLT));
                // Kept with its line, so the following keys in the same call find the tip on the
                // stack without another lookup.
                callTipStack.push_back(lineEntry(
                    static_cast<int32_t>(send(editor, Sci::SCI_LINEFROMPOSITION, position)), text));
                highlightParameter(editor, text, 1, false);
            }
            return;
        }
        // These characters end the word being completed, so a list still being computed has lost
        // its purpose. Call tips are requested by updateCallTip on this route.
        if (typedText == "\n" || typedText == "(" || typedText == ")" || typedText == ",") {
            listWorker.reset(); // abandoned: the worker ends on its own, unseen
            return;
        }
        // One list request at a time. Characters typed meanwhile are not lost: the timer sees that
        // the text has moved on and asks for the word as it then stands.
        if (listWorker) return;
        closeList(editor);
        if (tipWorker && tipWorker->isRunning()) {
            try {
                // The GUI waits here for the tip computation to end. Its result stays with
                // tipWorker until the next tick.
                tipWorker->join();
            } catch (...) {
                platform::logCaught("the call-tip worker");
            }
        }
        EditorCaretText text(editor);
        CompletionContext context = getCompletionContext(text, typedText, position);
        if (context.line == 0) return;
        auto worker = std::make_shared<AutoComplete::CShowListThread>(
            context.scope, context.tree, position, context.line, context.memberMode,
            context.callTipMode, context.parts, typedText, -1, std::string());
        worker->editor = editor;
        // Set before the worker is handed to the timer, which compares both fields with the editor
        // before showing anything.
        worker->asked = requestedEditorState(editor);
        listWorker = worker;
        worker->start();
        startTimer();
    } catch (...) {
        iup::Message("ERROR", "callAutocomplete Exceprtion!");
    }
}

// ---- completion triggers ---------------------------------------------------------------

std::string showImportModuleList(iup::Ihandle* editor, int32_t position, std::string& typedText)
{
    // Lists the folders and modules that could continue an import. typedText goes in as the typed
    // character and comes out as the last part of the module name, whose length the caller needs
    // to place the list.
    if (typedText.empty()) return {};
    // An open list narrows by itself as letters come; only a dot, which leads into another folder,
    // has it built anew.
    if (typedText != "." && listOpen(editor)) return {};
    completeList().clear();
    closeList(editor);
    EditorCaretText text(editor);
    std::string word;
    // Reads backwards from the typed character to a blank, line end or semicolon; bytes beyond
    // ASCII are skipped. The typed character is added afterwards, as it may not be in the text
    // yet.
    for (int32_t i = position - 1; i >= 0; --i) {
        const int c = text.charAt(i);
        if (c >= 0x80) continue;
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ';') break;
        word.insert(word.begin(), static_cast<char>(c));
    }
    word += typedText;
    std::vector<std::string> parts = splitDottedWord(word);
    typedText = parts.back();
    const std::string prefix = lowerAscii(typedText);

    // The document's own folder comes first, then the import paths.
    std::vector<std::string> folders;
    if (CScintilla* doc = documentOfControl(editor))
        folders.push_back(folderOfPath(doc->getFullPath()));
    for (const std::string& path : lookupSettings().importPaths)
        folders.push_back(path);
    std::vector<std::string> entries;
    for (std::string folder : folders) {
        // All parts but the last are folders. For "std.alg" each search folder gets "/std" added,
        // and the entries there are matched against "alg" regardless of case.
        for (size_t i = 0; i + 1 < parts.size(); ++i)
            folder += "/" + parts[i];
        std::error_code error;
        if (!fs::is_directory(folder, error)) continue;
        for (const auto& item : fs::directory_iterator(folder, error)) {
            std::string name = item.path().filename().string();
            const std::string lowered = lowerAscii(name);
            // The number after "?" picks the entry's image: 37 for a folder, 35 for a .d file and
            // 36 for a .di file. A file algebra.d thus becomes "algebra?35"; other files are
            // passed over.
            int image = 37;
            if (item.is_directory(error)) {
                image = 37;
            } else if (lowered.ends_with(".d")) {
                name.resize(name.size() - 2);
                image = 35;
            } else if (lowered.ends_with(".di")) {
                name.resize(name.size() - 3);
                image = 36;
            } else {
                continue;
            }
            if (!prefix.empty() && !lowerAscii(name).starts_with(prefix)) continue;
            entries.push_back(name + "?" + std::to_string(image));
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const std::string& a, const std::string& b) {
                         return listOrderKey(a) < listOrderKey(b);
                     });
    std::string list, previous;
    for (const std::string& entry : entries) {
        // A module found in more than one search folder gives equal entries, which the sort brings
        // together; repeats that follow one another are dropped.
        if (entry.empty() || entry == previous) continue;
        list += entry + "^";
        previous = entry;
    }
    if (!list.empty()) list.pop_back();
    return list;
}

namespace {

// The call-tip stack entry's tip names the called function (a constructor tip names "this").
bool entryNamesCall(const std::string& tip, const std::string& name)
{
    // In "int add(int a, int b)" the name lies between the last blank before the parenthesis, at
    // 3, and the parenthesis at 7, which gives "add". In "Point::this(int x)" there is no such
    // blank, so the name starts at 0, and both "Point" and "this" match it.
    const auto paren = tip.find('(');
    if (paren == std::string::npos) return false;
    const auto blank = tip.rfind(' ', paren);
    const std::string tipName = tip.substr(blank == std::string::npos ? 0 : blank + 1,
                                           paren - (blank == std::string::npos ? 0 : blank + 1));
    const auto ctor = tipName.find("::this");
    if (ctor == std::string::npos) return tipName == name;
    if (name == "this") return true;
    return ctor > 0 && tipName.substr(0, ctor) == name;
}

bool entryOnLine(const std::string& entry, int32_t line)
{
    const auto semi = entry.find(';');
    return semi != std::string::npos && entry.substr(0, semi) == std::to_string(line);
}

} // namespace

// Brings the call tip in line with the call around position after text was typed there. Returns
// true when a parameter is highlighted; a tip left to the background returns false and is shown by
// the timer.
bool updateCallTip(iup::Ihandle* editor, int32_t position, const std::string& text)
{
    if (suppressed) return false;
    // Holds until the next key press, so further changes that the same key causes are turned away
    // at the top.
    suppressed = true;
    if (listOpen(editor)) {
        // With a list open, only the characters that open, continue or close a call are of
        // interest; they close the list first.
        if (text != "(" && text != ")" && text != ",") return false;
        closeList(editor);
    } else if (tipShown(editor) && text == ")") {
        send(editor, Sci::SCI_CALLTIPCANCEL);
    }
    if (text == "\n" || text == "\r\n" || text == "\r") {
        if (tipShown(editor)) send(editor, Sci::SCI_CALLTIPCANCEL);
        tipContext.clear();
        callTipStack.clear();
        return false;
    }
    EditorCaretText caret(editor);
    const int32_t line = caret.lineFromPosition(position);
    const int32_t lineStart = caret.positionFromLine(line);
    // The change is not in the control yet, so the line is put together from its start up to
    // position plus the typed text. After a comma typed behind "add(1", the search sees "add(1,".
    std::string lineText;
    for (int32_t i = lineStart; i < position; ++i)
        lineText += static_cast<char>(caret.charAt(i));
    lineText += text;
    const CallContext call = findCallContextInText(caret, lineStart, lineText);
    // Parameter 0 means that no call is open here. Its tip has served, so the entry goes and the
    // tip closes.
    if (call.paramNumber == 0) {
        if (!callTipStack.empty()) callTipStack.pop_back();
        if (tipShown(editor)) send(editor, Sci::SCI_CALLTIPCANCEL);
        return false;
    }
    const std::string context = std::to_string(call.openPosition) + ";" + call.name;
    // This very call was already found to have no tip.
    if (context == tipContext) return false;

    std::string tip;
    bool reused = false;
    // The line is compared as well as the name, so an entry from a call of the same name on
    // another line is not reused.
    if (!callTipStack.empty() && entryOnLine(callTipStack.back(), line)) {
        const std::string top = entryTip(callTipStack.back());
        if (top.find('(') != std::string::npos && entryNamesCall(top, call.name)) {
            tip = top;
            reused = true;
        }
    }
    if (!reused) {
        if (!isOn(settings.completeatbackthread)) {
            // Asks as if the opening parenthesis had just been typed, wherever in the argument
            // list the caret stands.
            tip = buildCompleteText(editor, call.openPosition, "(");
            if (!tip.empty()) {
                callTipStack.push_back(lineEntry(line, tip));
            } else {
                // Remembered in this mode too, so the call is not looked up at every key.
                tipContext = context;
                // No tip for this call: the one beneath on the stack, if there is one, is brought
                // back in its place.
                if (callTipStack.size() >= 2) {
                    callTipStack.pop_back();
                    tip = entryTip(callTipStack.back());
                    reused = !tip.empty();
                } else {
                    callTipStack.clear();
                }
                if (tip.empty()) return false;
            }
        } else {
            // One tip request at a time, and none while a list is being computed; a later change
            // in the same call tries again.
            if (!listOpen(editor) && !call.name.empty() && !tipWorker) {
                if (tipShown(editor)) send(editor, Sci::SCI_CALLTIPCANCEL);
                if (!listWorker) {
                    EditorCaretText source(editor);
                    CompletionContext c = getCompletionContext(source, "(", call.openPosition);
                    if (c.line != 0) {
                        // The parameter number travels with the request for the timer to
                        // highlight, and the name for tipContext in case the result is empty.
                        auto worker = std::make_shared<AutoComplete::CShowListThread>(
                            c.scope, c.tree, call.openPosition, c.line, c.memberMode, c.callTipMode,
                            c.parts, "(", call.paramNumber, call.name);
                        worker->editor = editor;
                        worker->asked = requestedEditorState(editor);
                        tipWorker = worker;
                        worker->start();
                        startTimer();
                    }
                }
            }
            return false;
        }
    }
    if (!listOpen(editor) && !tipShown(editor)) {
        setCallTipColours(editor);
        showCallTip(editor, position, tip);
        send(editor, Sci::SCI_CALLTIPSETFOREHLT,
             convertIupColor(settings.colorSettings.calltipHLT));
        if (reused) callTipStack.push_back(lineEntry(line, tip));
    }
    // A parameter the tip does not have cancels the tip here, unlike in updateCallTipHighlight,
    // where moving the caret merely clears the highlight.
    if (tipShown(editor)) return highlightParameter(editor, tip, call.paramNumber, true);
    return false;
}

bool updateCallTipHighlight(iup::Ihandle* editor, int32_t position)
{
    EditorCaretText caret(editor);
    const CallContext call = findCallContextAtCaret(caret, position);
    if (!tipShown(editor) || callTipStack.empty()) return false;
    return highlightParameter(editor, entryTip(callTipStack.back()), call.paramNumber, false);
}

// Decides what a text change asks for, in the order import list, call tip and member or word list,
// and keywords alone when the parser is off. It runs before the control applies the change, so
// each word is what stands before position plus the inserted text.
int completionTextChange(iup::Ihandle* editor, int insert, int position, int length,
                         const char* inserted)
{
    typeText.clear();
    try {
        // The pending request will turn out outdated at the timer, which then asks for the text as
        // it stands, so nothing needs doing for this key.
        if (listWorker) return iup::DEFAULT;
        if (suppressed) {
            closeList(editor);
            return iup::DEFAULT;
        }
        const bool includes = isOn(settings.enableincludecomplete);
        const bool keywords = isOn(settings.enablekeywordcomplete);
        const int32_t trigger = settings.parsertrigger;
        if (!includes && !keywords && trigger < 1) return iup::DEFAULT;
        EditorCaretText caret(editor);
        // Both the position and the one before it must lie in a comment or string, so a change at
        // the edge of one still completes.
        if (isCommentOrStringPos(caret, position, true) &&
            isCommentOrStringPos(caret, std::max(position - 1, 0), true))
            return iup::DEFAULT;
        // Typing comes in short pieces; three bytes or more is treated as pasted text and opens
        // nothing.
        if (length >= 3) return iup::DEFAULT;
        // Empty for a deletion, so the word checks below then look at what stands before position
        // alone.
        const std::string text = insert && inserted ? std::string(inserted) : std::string();

        if (includes && isImportStatement(caret, position)) {
            std::string prefix = text;
            const std::string list = showImportModuleList(editor, position, prefix);
            // An import line without matching modules falls through to the other kinds of
            // completion.
            if (!list.empty()) {
                showList(editor, prefix.empty() ? -1 : static_cast<int>(prefix.size()) - 1, list);
                return iup::DEFAULT;
            }
        }
        const bool stopper =
            text == "\t" || text == "\n" || text == "\r" || text == " " || text == ")";
        if (isOn(settings.enableparser) && trigger >= 1) {
            // Comes before the check for blanks and line ends, because a closing parenthesis or a
            // line break must still reach the call tip.
            updateCallTip(editor, position, text);
            if (insert && stopper) {
                closeList(editor);
                return iup::DEFAULT;
            }
            const std::string word = getWordBeforePos(caret, position).word + text;
            // The dot and the opening parenthesis ask whatever the length of the word. Other
            // characters need trigger many, and an open list already follows the typing.
            if (text != "." && text != "(" &&
                (static_cast<int32_t>(word.size()) < trigger || listOpen(editor)))
                return iup::DEFAULT;
            callAutocomplete(editor, position, text, word, !isOn(settings.completeatbackthread));
            return iup::DEFAULT;
        }
        if (keywords) {
            if (stopper) {
                closeList(editor);
                return iup::DEFAULT;
            }
            const std::string word = getWordBeforePos(caret, position).word + text;
            // Without a parser trigger, a keyword list needs at least two characters.
            const int32_t least = trigger >= 1 ? trigger : 2;
            if (static_cast<int32_t>(word.size()) < least || listOpen(editor)) return iup::DEFAULT;
            const std::string list = getKeywordList(word, true);
            if (!list.empty()) showList(editor, static_cast<int>(word.size()) - 1, list);
        }
    } catch (const std::exception& e) {
        iup::Message("callAutocomplete() Error", e.what());
    }
    return iup::DEFAULT;
}

// Completion asked for by key: the character before the caret is treated as if it had just been
// typed, though it is already in the text. That is why showList gets full lengths here and not one
// less.
void completionShortcut(iup::Ihandle* editor)
{
    EditorCaretText caret(editor);
    const int32_t at = caret.caretPosition() - 1;
    if (at < 0) return;
    const std::string c(1, static_cast<char>(caret.charAt(at)));
    if (isOn(settings.enableincludecomplete) && isImportStatement(caret, at)) {
        std::string prefix = c;
        const std::string list = showImportModuleList(editor, at, prefix);
        if (!list.empty()) showList(editor, static_cast<int>(prefix.size()), list);
        return;
    }
    std::string word = getWordBeforePos(caret, at + 1).word;
    // For a parenthesis the word wanted is the name before it, which is what a call tip needs.
    if (c == "(") word = getWordBeforePos(caret, at).word;
    if (isOn(settings.enableparser) && !word.empty()) {
        // The added blank makes up for the one character that callAutocomplete takes off the
        // entered length.
        callAutocomplete(editor, at, c, word + " ", !isOn(settings.completeatbackthread));
    } else if (isOn(settings.enablekeywordcomplete) && !word.empty() && !listOpen(editor)) {
        const std::string list = getKeywordList(word, true);
        if (!list.empty()) showList(editor, static_cast<int>(word.size()), list);
    }
}

// Puts the chosen entry in place of the word, including the part of the identifier behind the
// caret. With "wri" before the caret at 103 and "te" after it, the range 100 to 105 becomes
// "writeln" and the caret lands at 107.
int completionSelection(iup::Ihandle* editor, int position, const char* chosen)
{
    if (!chosen) return iup::DEFAULT;
    std::string text = chosen;
    // What follows the last "::" is extra information for the list and does not belong in the
    // text.
    if (const auto cut = text.rfind("::"); cut != std::string::npos) text.resize(cut);
    text = trimBlanks(text);
    EditorCaretText caret(editor);
    const int32_t end =
        std::max(getIdentifierEndPos(caret, caret.caretPosition()), caret.caretPosition());
    // Cancelling inside the selection notification keeps the control from inserting the entry
    // itself, which would put it in twice.
    send(editor, Sci::SCI_AUTOCCANCEL);
    send(editor, Sci::SCI_SETTARGETRANGE, static_cast<std::uintptr_t>(position), end);
    send(editor, Sci::SCI_REPLACETARGET, text.size(),
         reinterpret_cast<std::intptr_t>(text.c_str()));
    send(editor, Sci::SCI_GOTOPOS, static_cast<std::uintptr_t>(position) + text.size());
    return iup::DEFAULT;
}

void completionKeyPress(iup::Ihandle* editor, int key)
{
    // A key press opens completion again for the change it is about to cause. This therefore has
    // to run before the key takes effect.
    suppressed = false;
    const int bare = key & ~iup::K_CTRL_BIT;
    // Tab, undo and redo change the text without the user typing a word, so the change that
    // follows must not open a list.
    if (key == iup::K_TAB ||
        ((key & iup::K_CTRL_BIT) && (bare == 'Z' || bare == 'z' || bare == 'Y' || bare == 'y')))
        suppressed = true;
    if (key == iup::K_CR) {
        callTipStack.clear();
        tipContext.clear();
    }
    // Keys that move the caret: the highlight follows once the control has moved it.
    if (key == iup::K_LEFT || key == iup::K_RIGHT || key == iup::K_HOME || key == iup::K_END ||
        key == iup::K_BS) {
        iup::PostToGui([editor] {
            // The call is deferred, and the document may have been closed in the meantime.
            if (!documentOfControl(editor)) return;
            updateCallTipHighlight(editor,
                                   static_cast<int32_t>(send(editor, Sci::SCI_GETCURRENTPOS)));
        });
    }
}

void completionFocus(iup::Ihandle*)
{
    // Rebuilt at every focus: a file opened alone gets the compiler's own import paths,
    // and a project opened or closed since is followed.
    try {
        activeFocusUnit = getFocusUnit({});
    } catch (const std::exception&) {
        // Without a focus unit, completion carries on with empty options and import paths.
        activeFocusUnit = {};
    }
    setVersionIdentifiers(versionIdentifiersFromOptions(activeFocusUnit.option));
    // These settings are copied by each new request, so one already running keeps the previous
    // ones.
    LookupSettings& s = lookupSettings();
    s.showallmember = settings.showallmember;
    s.enablekeywordcomplete = settings.enablekeywordcomplete;
    s.showtypewithparams = settings.showtypewithparams;
    s.importPaths = activeFocusUnit.incdir;
    // Coming back from another program: the modules it changed are read again.
    refreshChangedModules();
}

bool completionShortcutKey(iup::Ihandle* editor, int key)
{
    // Thus a shortcut whose key value is 0 can never fire.
    if (key == 0) return false;
    for (const ShortKey& shortcut : settings.shortKeyList) {
        if (shortcut.keyValue != key) continue;
        if (shortcut.name == "autocomplete") {
            completionShortcut(editor);
        } else if (shortcut.name == "showtype") {
            toDefinitionAndType(CaretLookup::ShowType);
        } else if (shortcut.name == "defintion") { // the settings' own spelling
            toDefinitionAndType(CaretLookup::Definition);
        } else if (shortcut.name == "procedure") {
            toDefinitionAndType(CaretLookup::Procedure);
        } else {
            // Shortcuts with other names are left for the rest of the program, and the search goes
            // on in case the same key is also bound to one of these.
            continue;
        }
        return true;
    }
    return false;
}

void installCompletionCallbacks(iup::Ihandle* editor)
{
    using ActionSig = int(iup::Ihandle*, int, int, int, const char*);
    using KeySig = int(iup::Ihandle*, int);
    using SelectSig = int(iup::Ihandle*, int, const char*);
    // A second pass would wrap the wrappers of the first, and every change would then be counted
    // and completed twice.
    if (iup::GetAttribute(editor, "_KESTRUNE_COMPLETION") == "YES") return; // once per control
    iup::SetAttribute(editor, "_KESTRUNE_COMPLETION", "YES");
    iup::Callback action = iup::GetCallback(editor, "ACTION");
    iup::SetCallback(editor, "ACTION",
                     [action](iup::Ihandle* ih, int insert, int pos, int length, const char* text) {
                         const int r = action.call<ActionSig>(ih, insert, pos, length, text);
                         // The earlier handler has refused the change, so the text stays as it is
                         // and nothing may be counted or completed.
                         if (r == iup::IGNORE) return r;
                         liveParseHold = false; // the next key release re-parses
                         ++userEdits;
                         EditorState after = currentEditorState(ih);
                         // The state once the change is in: one character inserted at 10 into 50
                         // gives caret 11 and length 51, three deleted at 10 give caret 10 and
                         // length 47. Requests started below are stamped with it through
                         // requestedEditorState.
                         after.caret = insert ? pos + length : pos;
                         after.length += insert ? length : -length;
                         changeInProgress = after;
                         completionTextChange(ih, insert, pos, length, text);
                         changeInProgress.reset();
                         return r;
                     });
    iup::Callback key = iup::GetCallback(editor, "K_ANY");
    iup::SetCallback(editor, "K_ANY", [key](iup::Ihandle* ih, int code) {
        // Comes before the earlier handler, so the suppression flag is already right for any text
        // change that the key sets off.
        completionKeyPress(ih, code);
        const int r = key.call<KeySig>(ih, code);
        if (r == iup::IGNORE || r == iup::CLOSE) return r;
        // A key used as a completion shortcut is swallowed, so it does not reach the text as well.
        return completionShortcutKey(ih, code) ? iup::IGNORE : r;
    });
    iup::Callback select = iup::GetCallback(editor, "AUTOCSELECTION_CB");
    iup::SetCallback(editor, "AUTOCSELECTION_CB",
                     [select](iup::Ihandle* ih, int pos, const char* text) {
                         // A selection handler that was there before takes over completely;
                         // completionSelection is only the default.
                         if (select) return select.call<SelectSig>(ih, pos, text);
                         return completionSelection(ih, pos, text);
                     });
}

void initCompletionEngine(std::shared_ptr<const CASTnode> objectModule)
{
    setParseTreeStore(std::make_shared<MapParseTreeStore>(parseTreeCache));
    setObjectModuleTree(std::move(objectModule));
    setCompletionKeywords(keywordLists());
    setCompletionStateReset([] { clearCompletionCaches(); });
    // Comes last, since it reads the import paths and refreshes modules on top of the store
    // installed above.
    completionFocus(nullptr);
}

namespace {

std::string stripAmpersands(std::string text)
{
    while (!text.empty() && text.front() == '&')
        text.erase(0, 1);
    return text;
}

// The file of the module a node lies in.
std::string moduleFileOf(CNode node)
{
    CNode module = moduleOf(node);
    return module ? module->type : std::string();
}

void jumpTo(const std::string& path, int32_t line)
{
    std::error_code error;
    if (path.empty() || !fs::exists(path, error)) return; // a stale path stays silent
    // If the navigation history declines the place, the file is not opened either.
    if (navigationCache && !navigationCache->add(path, line)) return;
    openFile(path, line);
}

} // namespace

// Resolves the dotted word at the caret part by part. Then, depending on mode, it jumps to the
// declaration, jumps to its type, or shows the type in a tip. A part that cannot be resolved ends
// the request silently.
void toDefinitionAndType(CaretLookup mode)
{
    try {
        if (!isOn(settings.enableparser)) return;
        // Pending computations are finished first, so this lookup does not run beside one of them.
        joinCompletionWorkers();
        CScintilla* doc = getActiveDocument();
        if (!doc) return;
        iup::Ihandle* sci = doc->getIupScintilla();
        EditorCaretText editor(sci);
        const int32_t caret = editor.caretPosition();
        if (caret < 1) return;
        const std::string word = reverseWord(getWordAroundPos(editor, caret));
        if (word.empty()) return;
        const std::vector<std::string> parts = splitDottedWord(word);
        // The control counts lines from 0, the parse tree from 1.
        const int32_t line = editor.lineFromPosition(caret) + 1;
        const CASTtree tree = cachedParseTree(doc->getFullPath());
        if (!tree) return;
        LookupPins pins;
        currentListRequest() = {tree.get(), line};
        CNode scope = scopeNodeAtLine(tree.get(), line, -1);
        if (!scope) return;

        if (mode != CaretLookup::ShowType) {
            // On the module name in an import, both jumps open the module's file. If no file can
            // be found for it, the word is looked up like any other.
            const std::string module = getImportedModuleAtPos(editor, caret);
            if (!module.empty()) {
                const std::string file = resolveModulePath(module, getPackageRoot(scope, true));
                if (!file.empty()) {
                    if (!navigationCache || navigationCache->add(file, 1)) openFile(file, -1);
                    return;
                }
            }
        }

        CNode current = scope, d = nullptr, t = nullptr;
        bool modulePath = false;
        // Records the latest match: d is the declaration, t its type, and current the node whose
        // members the next part is searched in. A variable of a class type leads on into the
        // class; one of a basic type has no type node and stays at its own declaration.
        auto found = [&](CNode node) {
            d = node;
            if (d->kind & typedKinds) {
                if (isBasicTypeName(getTypeWithoutParams(d->type, true))) {
                    t = nullptr;
                    current = d;
                } else {
                    t = getTypeNode(d, line);
                    current = t;
                }
            } else if (d->kind == D_ENUMMEMBER) {
                // The type of an enum member is the enum around it.
                t = d->father;
                current = d;
            } else {
                current = d;
            }
        };
        for (size_t i = 0; i < parts.size(); ++i) {
            const std::string& part = parts[i];
            if (i == 0) {
                const std::string name = stripAmpersands(getBareTypeName(part));
                // Looked for from near to far: the enclosing scopes, then the object module, then
                // the imports.
                CNode node = findNodeInScopeChain(scope, name, listKinds);
                if (!node) {
                    const auto object = searchObjectModule(part, symbolKinds, true, true);
                    if (!object.empty()) node = object.front();
                }
                if (!node) node = searchInScopeChain(scope, line, ImportSearch::Exact, parts, 0);
                if (node) {
                    found(node);
                } else {
                    if (collectPrefixInScopeChain(scope, part, line, D_IMPORT).empty() &&
                        searchIncludedModules(scope, part, false, D_MODULE).empty())
                        return;
                    // The part names no symbol but begins a module name. In std.stdio.writeln,
                    // "std" leads here, "std.stdio" is then found as a module in the next round,
                    // and "writeln" is searched among its members.
                    modulePath = true;
                    current = scope;
                }
                continue;
            }
            if (!current) continue;
            if (modulePath) {
                const std::string path = joinDottedWord(parts, i + 1);
                if (CNode module = findNodeInScopeChain(current, path, D_MODULE)) {
                    d = module;
                    current = module;
                    modulePath = false;
                    continue;
                }
                // Still no whole module: the path may go on as long as some import, direct or
                // reached through others, starts with it.
                if (collectPrefixInScopeChain(scope, path, line, D_IMPORT).empty()) {
                    bool visited = false;
                    for (const CASTtree& module : walkImports(scope, {}, true, false))
                        if (module && (module->kind & D_MODULE) &&
                            lowerAscii(module->name).starts_with(lowerAscii(path)))
                            visited = true;
                    if (!visited) return;
                }
                current = scope;
                continue;
            }
            CNode match = nullptr;
            const std::string bare = getBareTypeName(part);
            for (CNode member : getMembersWithBases(current))
                if ((member->kind & listKinds) && getBareTypeName(member->name) == bare) {
                    // The first member with this bare name is taken, so with overloads the jump
                    // goes to the first one listed.
                    match = member;
                    break;
                }
            if (!match) return;
            found(match);
        }

        if (mode != CaretLookup::ShowType) {
            // Procedure leads to the type and not to the declaration. A basic type has no node, so
            // nothing happens for it.
            CNode target = mode == CaretLookup::Definition ? d : t;
            if (!target) return;
            jumpTo(moduleFileOf(target), target->lineNumber);
            return;
        }
        const ShowTypeResult shown = getShowTypeResult(d, t);
        if (shown.text.empty()) return;
        typeText = shown.text;
        // The tip about to be shown belongs to no call. With entries left on the stack,
        // updateCallTipHighlight would mark a parameter range in it when the caret moves.
        callTipStack.clear();
        const ColorSettings& c = settings.colorSettings;
        send(sci, Sci::SCI_CALLTIPSETFORE, convertIupColor(c.showtypeFore));
        send(sci, Sci::SCI_CALLTIPSETBACK, convertIupColor(c.showtypeBack));
        showCallTip(sci, caret, shown.text);
        // From the start position to the end of the text; a negative start means there is nothing
        // to mark.
        if (shown.highlightStart >= 0) {
            send(sci, Sci::SCI_CALLTIPSETHLT, static_cast<std::uintptr_t>(shown.highlightStart),
                 static_cast<std::intptr_t>(shown.text.size()));
            send(sci, Sci::SCI_CALLTIPSETFOREHLT, convertIupColor(c.showtypeHLT));
        } else {
            send(sci, Sci::SCI_CALLTIPSETHLT, 0, -1);
        }
    } catch (...) {
        // Lookups that fail end the request without a box.
        platform::logCaught("show type");
    }
}
