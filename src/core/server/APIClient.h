#pragma once
// The paired-client record lives with the API shapes and lookups that read it.
#include "api/APIClient.h"
