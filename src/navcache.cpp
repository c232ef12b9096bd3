#include "navcache.h"

bool CNavCache::add(const std::string& fullPath, int line)
{
    entries_.push_back({fullPath, line});
    return true;
}
