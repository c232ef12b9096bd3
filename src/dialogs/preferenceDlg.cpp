#include "dialogs/preferenceDlg.h"

std::unique_ptr<CPreferenceDialog> preferenceDialog;
