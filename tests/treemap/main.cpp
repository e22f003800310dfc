// Treemap tests measure text: they run inside a GUI application on the offscreen platform.
#include "support/guiTestMain.h"

VOLUSCOPE_GUI_TEST_MAIN()
