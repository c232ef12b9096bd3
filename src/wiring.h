// The one place where the modules above reach into the libraries below them: every entry of
// upcalls.h and every hook a lower library calls is set here (GUI thread, at start-up,
// before any window exists).
#pragma once

void wireUpcalls();
