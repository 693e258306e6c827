// Fuzz target of the firmware file checks. An input of a file's size is checked as it
// is; any other input is read as a kind, a version and one change to a valid file, which
// must then be refused.

#include "kvlib/KvFirmwareFile.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

const kvfw::FirmwareKind kKinds[] = {kvfw::FirmwareKind::InterfaceMain, kvfw::FirmwareKind::InterfaceSecond,
                                     kvfw::FirmwareKind::IoExtension, kvfw::FirmwareKind::RfDataLink};

const std::vector<std::uint8_t>& ValidFile(kvfw::FirmwareKind kind, std::uint32_t version)
{
    static std::map<std::pair<int, std::uint32_t>, std::vector<std::uint8_t>> cache;
    auto key = std::make_pair(static_cast<int>(kind), version);
    auto it = cache.find(key);
    if (it == cache.end()) {
        if (cache.size() > 64)
            cache.clear();
        it = cache.emplace(key, kvfw::BuildFile(kind, version, version)).first;
    }
    return it->second;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (auto kind : kKinds) {
        kvfw::FileInfo info;
        if (kvfw::CheckFile(data, size, kind, &info) == KVLIB_ERR_SUCCESS &&
            (info.kind != kind || size != kvfw::FileSize(kind)))
            std::abort();
    }
    if (size < 9)
        return 0;
    const auto kind = kKinds[data[0] % 4];
    const std::uint32_t version = kvwire::GetU32(data + 1) & 0xFFFF;  // few distinct files
    auto file = ValidFile(kind, version);
    if (kvfw::CheckFile(file.data(), file.size(), kind, nullptr) != KVLIB_ERR_SUCCESS)
        std::abort();
    const std::size_t at = kvwire::GetU32(data + 5) % file.size();
    const std::uint8_t change = size > 9 ? data[9] : 0x01;
    if (change == 0)
        return 0;
    file[at] ^= change;
    if (kvfw::CheckFile(file.data(), file.size(), kind, nullptr) != KVLIB_FIRMWARE_UPDATE_FILE_WRONG_0)
        std::abort();
    return 0;
}
