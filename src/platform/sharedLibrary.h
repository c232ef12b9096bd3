// A shared library held open for as long as its owner lives.
#pragma once

#include <string>

namespace platform {

class SharedLibrary
{
public:
    SharedLibrary() = default;
    explicit SharedLibrary(const std::string& path) { open(path); }
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    SharedLibrary(SharedLibrary&& other) noexcept;
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;
    ~SharedLibrary() { close(); }

    // Loads the library; an empty path loads nothing. A library already held
    // is released first. Returns whether it is loaded.
    bool open(const std::string& path);
    // The address of an exported symbol, or null (error() says why).
    void* symbol(const std::string& name);
    void close();

    bool isOpen() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }

private:
    void* handle_ = nullptr;
    std::string error_;
};

} // namespace platform
