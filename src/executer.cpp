#include "executer.h"

// No compile, build or run action can be started yet: the menus that would
// start them do not exist, so each reports that nothing was started.
namespace ExecuterAction {

bool compile(const std::string&, const std::string&, const std::string&, const std::string&, bool)
{
    return false;
}

bool build(const std::string&, const std::string&, const std::string&, const std::string&)
{
    return false;
}

bool rebuild(const std::string&, const std::string&, const std::string&)
{
    return false;
}

bool quickRun(const std::string&, const std::string&, const std::string&)
{
    return false;
}

bool run(const std::string&, bool)
{
    return false;
}

} // namespace ExecuterAction
