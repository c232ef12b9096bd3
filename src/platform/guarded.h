// Data shared between threads, kept together with the lock that guards it.
//
// Guarded<T>: the data is reached only while its lock is held, through with(f), which
// runs f on it, or lock(), a view that holds the lock for as long as it lives. Never
// keep a reference to the data past either.
// Slot<T>: a shared pointer, null allowed, replaced whole; readers take a copy.
// Snapshot<T>: an immutable value published whole; readers take a shared_ptr and read
// it without the lock, writers replace it, and update(f) is a read-modify-write that
// no other writer can interleave with.
// DoneFlag: a flag set once by one thread and waited for by others.
//
// Header only: every library, the engine too, may use it without linking platform.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace platform {

template <class T, class Mutex = std::mutex> class Guarded
{
public:
    template <class... A> explicit Guarded(A&&... args) : data_(std::forward<A>(args)...) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // By value: no reference to the data leaves the lock.
    template <class F> auto with(F&& f)
    {
        std::lock_guard guard(mutex_);
        return std::invoke(std::forward<F>(f), data_);
    }
    template <class F> auto with(F&& f) const
    {
        std::lock_guard guard(mutex_);
        return std::invoke(std::forward<F>(f), std::as_const(data_));
    }

    template <class D> class View
    {
    public:
        D& operator*() const { return *data_; }
        D* operator->() const { return data_; }

    private:
        friend class Guarded;
        View(Mutex& mutex, D& data) : lock_(mutex), data_(&data) {}
        std::unique_lock<Mutex> lock_;
        D* data_;
    };
    View<T> lock() { return View<T>(mutex_, data_); }
    View<const T> lock() const { return View<const T>(mutex_, data_); }

private:
    mutable Mutex mutex_;
    T data_;
};

template <class T> class Slot
{
public:
    explicit Slot(std::shared_ptr<T> value = nullptr) : current_(std::move(value)) {}
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    std::shared_ptr<T> get() const
    {
        std::lock_guard guard(mutex_);
        return current_;
    }
    // The value that was there is freed outside the lock.
    void set(std::shared_ptr<T> value)
    {
        std::shared_ptr<T> old;
        std::lock_guard guard(mutex_);
        old = std::exchange(current_, std::move(value));
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<T> current_;
};

template <class T> class Snapshot
{
public:
    template <class... A>
    explicit Snapshot(A&&... args) : current_(std::make_shared<const T>(std::forward<A>(args)...))
    {
    }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    std::shared_ptr<const T> get() const { return current_.get(); }
    void set(std::shared_ptr<const T> value)
    {
        std::lock_guard writing(writeMutex_);
        current_.set(std::move(value));
    }
    // f changes a copy of the current value, which is published when f returns (not
    // when it throws). Whatever f returns is handed back.
    template <class F> auto update(F&& f)
    {
        std::lock_guard writing(writeMutex_);
        auto next = std::make_shared<T>(*get());
        if constexpr (std::is_void_v<std::invoke_result_t<F, T&>>) {
            std::invoke(std::forward<F>(f), *next);
            current_.set(std::move(next));
        } else {
            auto result = std::invoke(std::forward<F>(f), *next);
            current_.set(std::move(next));
            return result;
        }
    }

private:
    std::mutex writeMutex_; // one writer at a time
    Slot<const T> current_;
};

class DoneFlag
{
public:
    void set()
    {
        {
            std::lock_guard guard(mutex_);
            done_ = true;
        }
        changed_.notify_all();
    }
    bool isSet() const
    {
        std::lock_guard guard(mutex_);
        return done_;
    }
    void wait() const
    {
        std::unique_lock guard(mutex_);
        changed_.wait(guard, [this] { return done_; });
    }
    // False when the time ran out first.
    template <class Rep, class Period>
    bool waitFor(std::chrono::duration<Rep, Period> timeout) const
    {
        std::unique_lock guard(mutex_);
        return changed_.wait_for(guard, timeout, [this] { return done_; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool done_ = false;
};

} // namespace platform
