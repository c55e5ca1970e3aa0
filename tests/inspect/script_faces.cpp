#include "ui/UiFaces.h"

// Every Lua manager this folder's tests open shows these faces.
static const bool kFacesAdded = (sprout::testing::AddUiFaces(), true);
