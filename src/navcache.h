// The back and forward history of caret positions.
#pragma once

#include <string>
#include <vector>

class CNavCache
{
public:
    struct CacheUnit
    {
        std::string fullPath;
        int line = 0;
    };

    virtual ~CNavCache() = default;
    // Records a position before a jump; true when the jump may go on.
    virtual bool add(const std::string& fullPath, int line);

    const std::vector<CacheUnit>& entries() const { return entries_; }

private:
    std::vector<CacheUnit> entries_;
};
