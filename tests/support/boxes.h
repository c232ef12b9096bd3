// Records every box the toolkit would show and answers it with one button.
#pragma once

#include "toolkit/iup.h"

#include <string>
#include <vector>

struct Boxes
{
    std::vector<iup::PopupRequest> shown;
    int button = 1;
    iup::ScopedResponder responder{[this](const iup::PopupRequest& r) {
        shown.push_back(r);
        iup::PopupAnswer a;
        a.button = button;
        return a;
    }};
    bool showed(const std::string& text) const
    {
        for (const auto& r : shown)
            if (r.text.find(text) != std::string::npos) return true;
        return false;
    }
};
