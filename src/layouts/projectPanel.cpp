#include "layouts/projectPanel.h"

#include "global.h"
#include "project.h"
#include "toolkit/iup.h"
#include "tools.h"

#include <algorithm>
#include <filesystem>

CProjectTree::CProjectTree()
{
    tree_ = iup::Tree();
    iup::SetAttributes(tree_, "ADDROOT=YES,EXPAND=YES");
    iup::SetAttribute(tree_, "TITLE", caption("prj"));
    box_ = iup::Vbox({tree_});
    iup::SetAttribute(box_, "TABTITLE", caption("prj"));
}

bool CProjectTree::openProject(const std::string& folder, bool /*askToCreate*/)
{
    if (folder.empty()) return false;
    std::string dir = normalizeSlashPath(folder);
    if (projectTable.count(dir)) {
        iup::Message(caption("alarm").c_str(), (dir + "\n" + caption("opened")).c_str());
        return true;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(dir + "/D.kestrune", ec)) {
        iup::MessageError(iup::GetHandle("KESTRUNE_MAIN_DIALOG"),
                          ("\"" + dir + "\"\n" + caption(".kestrunelost")).c_str());
        return false;
    }
    PROJECT project;
    project.dir = dir;
    project.name = std::filesystem::path(dir).filename().string();
    projectTable[dir] = project;
    // Projects are the nodes at depth 1, each knowing its folder.
    iup::SetAttribute(tree_, "ADDBRANCH0", project.name);
    iup::SetAttributeId(tree_, "USERDATA", iup::GetInt(tree_, "LASTADDNODE"), dir);

    auto& recent = settings.recentProjects;
    std::string entry = dir + " : " + project.name;
    recent.erase(std::remove(recent.begin(), recent.end(), entry), recent.end());
    recent.push_back(entry);
    if (recent.size() > 8) recent.erase(recent.begin(), recent.end() - 8);
    return true;
}
