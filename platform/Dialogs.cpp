// Dialogs is an interface; this unit anchors its vtable.
#include "platform/Dialogs.h"
