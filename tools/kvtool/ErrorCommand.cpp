// kvtool error CODE: the name and the text of a library status code.

#include "Args.h"
#include "Commands.h"
#include "kvlib/KvLib.h"

#include <cstdio>

namespace kvtool {

int ErrorCommand(int argc, char** argv)
{
    std::uint64_t code = 0;
    if (argc != 1 || !ParseUnsigned(argv[0], 0xFFFFFFFFu, &code)) {
        std::fprintf(stderr, "usage: kvtool error CODE   (CODE in decimal, or hexadecimal with 0x)\n");
        return 2;
    }
    KvStatus status = static_cast<KvStatus>(code);
    std::printf("%s\t%s\n", KvErrorString(status, 0), KvErrorString(status, 1));
    return 0;
}

}  // namespace kvtool
