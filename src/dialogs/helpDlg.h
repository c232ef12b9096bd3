// The compiler options help: a non-modal window with the read-only text of
// settings/compilerOptionsD.txt (beside the program), read once when the
// layout is made. GUI thread only.
#pragma once

#include "dialogs/baseDlg.h"

#include <memory>
#include <string>

class CCompilerHelpDialog : public CBaseDialog
{
public:
    using CBaseDialog::CBaseDialog;
    ~CCompilerHelpDialog() override = default;

    // The text, or an empty one after the plain box "Error" told why the
    // file could not be read; later showings do not try again.
    virtual void createLayout();
    // Shows the window at x, y and returns at once (not modal); a second
    // showing moves the same window. The result is always empty.
    std::string show(int x, int y) override;

    // The file the layout reads.
    static std::string textPath();
};

// Created at start-up, lives until the end of main (GUI thread).
extern std::unique_ptr<CCompilerHelpDialog> compilerHelpDialog;
