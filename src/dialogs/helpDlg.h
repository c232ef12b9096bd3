// The compiler options help dialog.
#pragma once

#include "dialogs/baseDlg.h"

class CCompilerHelpDialog : public CBaseDialog
{
public:
    using CBaseDialog::CBaseDialog;
    // A read-only text holding settings/compilerOptionsD.txt, or "Error".
    virtual void createLayout();
};
