// Dialogs is an interface; this unit anchors its vtable.
#include "platform/forms/Dialogs.h"
