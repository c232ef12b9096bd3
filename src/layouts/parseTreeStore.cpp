// The parse-tree cache of outlinePanel.h, kept with the documents that fill and read it.
#include "layouts/outlinePanel.h"

platform::Guarded<ParseTreeMap> parseTreeCache;
