#include "kvlib/KvStatus.h"

// The header's constants and the table must never drift apart.
#define X(name, value, text) static_assert(name == value##u, #name);
#include "KvStatusTable.inc"
#undef X

const char* KvErrorString(KvStatus code, int kind)
{
    switch (code) {
#define X(name, value, text) \
    case value##u:           \
        return kind == 0 ? #name : text;
#include "KvStatusTable.inc"
#undef X
    default:
        return kind == 0 ? "UNKNOWN_ERROR" : "Unknown Error";
    }
}
