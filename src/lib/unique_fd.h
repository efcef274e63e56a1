// The descriptor owner: on the platform floor, for the POSIX files there. Removal and the
// duplicate search still hold descriptors of their own until they open files through the floor.
#pragma once

#include "platform/posix/unique_fd.h"
