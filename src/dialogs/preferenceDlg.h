// The preferences dialog, created on first use.
#pragma once

#include <memory>

class CPreferenceDialog
{
public:
    virtual ~CPreferenceDialog() = default;
};

// GUI thread; null until the preferences command first creates it.
extern std::unique_ptr<CPreferenceDialog> preferenceDialog;
