// Fuzz target of the Intel HEX reader: whatever the file holds, the reader stays inside
// its buffers, and a good result describes the image it built.

#include "kvlib/KvHex.h"
#include "kvlib/KvProtocol.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static kvhex::HexImage image;  // reused, as a caller reading many files does
    const kvhex::HexResult r = kvhex::ReadIntelHex(data, size, &image);
    (void)kvhex::HexErrorText(r);
    if (image.image.size() != kvhex::kImageSize)
        std::abort();
    if (!r.ok())
        return 0;
    if (image.dataBytes == 0 || image.lowest > image.highest || image.highest >= kvhex::kFirmwareAreaStart)
        std::abort();
    if (image.crc != kvwire::Crc16(image.program(), image.size(), 0xFFFF))
        std::abort();
    (void)kvhex::HexSummaryText(image);
    kvhex::MemoryLayout layout{kvwire::kFlash1Start, kvwire::kFlash1End, kvwire::kFlash2Start,
                               kvwire::kFlash2End,  kvwire::kRamStart,   kvwire::kRamEnd};
    (void)kvhex::BlockErrorText(kvhex::ChooseBlock(image, layout));
    return 0;
}
