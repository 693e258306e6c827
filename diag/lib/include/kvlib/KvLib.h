#pragma once
// The interface library KvLib: flat functions that return a status code (KvStatus.h).

#include "kvlib/KvProtocol.h"
#include "kvlib/KvStatus.h"
