/*
 * Loads a library with dlopen() and hands out its symbols, keeping the reason for a failure in
 * error_. One object owns the handle; a move empties the source, so it is closed once.
 */
#include "platform/sharedLibrary.h"

#include <dlfcn.h>
#include <utility>

namespace platform {

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_))
{
}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept
{
    if (this != &other) {
        // Releases the library held so far, whose handle would otherwise be lost.
        close();
        handle_ = std::exchange(other.handle_, nullptr);
        error_ = std::move(other.error_);
    }
    return *this;
}

bool SharedLibrary::open(const std::string& path)
{
    close();
    error_.clear();
    if (path.empty()) {
        error_ = "empty library path";
        return false;
    }
    // RTLD_NOW makes unresolved functions fail here and not at their first call.
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* e = ::dlerror();
        error_ = e ? e : "cannot load " + path;
    }
    return handle_ != nullptr;
}

void* SharedLibrary::symbol(const std::string& name)
{
    if (!handle_) {
        error_ = "no library loaded";
        return nullptr;
    }
    ::dlerror();
    void* address = ::dlsym(handle_, name.c_str());
    // A symbol's value may itself be null, so dlerror(), cleared beforehand, decides whether the
    // lookup failed.
    if (const char* e = ::dlerror()) {
        error_ = e;
        return nullptr;
    }
    if (!address) error_ = "symbol " + name + " is null";
    return address;
}

void SharedLibrary::close()
{
    if (handle_) ::dlclose(handle_);
    handle_ = nullptr;
}

} // namespace platform
