// Dialogs is an interface; this unit anchors its vtable.
#include "forms/Dialogs.h"
