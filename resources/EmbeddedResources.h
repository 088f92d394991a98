// The program's own resources, compiled in at build time: "FONT", the glyph
// sheet, and "MAINICON", the application icon, each a packed device-independent
// bitmap. The program entry installs the table with SetResourceTable.
#pragma once

#include "Resources.h"

// The table lives for the whole run of the program.
TResourceTable EmbeddedResources();
