// Just enough of the PE format to check what a Windows exe needs to load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillon::testing {

struct pe_section {
    std::string name;  // at most 8 characters: a stripped image keeps no longer ones
    std::uint32_t raw_offset = 0;
    std::uint32_t raw_size = 0;
    std::uint32_t characteristics = 0;  // IMAGE_SCN_...
};

struct pe_summary {
    std::uint16_t machine = 0;
    std::uint32_t time_stamp = 0;
    std::uint16_t characteristics = 0;      // IMAGE_FILE_...
    bool pe32_plus = false;
    std::uint16_t dll_characteristics = 0;  // IMAGE_DLLCHARACTERISTICS_...
    std::uint32_t checksum = 0;
    std::size_t checksum_offset = 0;         // in the file
    std::uint32_t certificates_offset = 0;  // the Authenticode signature's table, at the file's end
    std::uint32_t certificates_size = 0;
    std::uint32_t relocations_size = 0;     // of the base relocation table
    std::uint32_t delay_imports_rva = 0;    // of the delay-load import table
    std::uint32_t delay_imports_size = 0;
    std::uint16_t subsystem = 0;
    std::uint16_t subsystem_major = 0;
    std::uint16_t subsystem_minor = 0;
    std::uint16_t os_major = 0;
    std::uint16_t os_minor = 0;
    std::vector<pe_section> sections;
    std::vector<std::string> imported_dlls;                   // as written in the image
    std::vector<std::pair<std::string, std::string>> imports;  // DLL, function name
};

// Empty when the bytes are not a PE image this reader understands.
std::optional<pe_summary> read_pe(const std::vector<unsigned char>& image);

// The image's checksum as Windows computes it: its 16-bit words added with
// their carries, the checksum itself left out, plus its length.
std::uint32_t pe_checksum(const std::vector<unsigned char>& image, std::size_t checksum_offset);

}  // namespace quillon::testing
