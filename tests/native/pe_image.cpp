#include "pe_image.h"

#include <cstring>

namespace quillon::testing {
namespace {

class reader {
public:
    explicit reader(const std::vector<unsigned char>& bytes) : bytes_(bytes) {}

    bool has(std::size_t offset, std::size_t size) const {
        return offset <= bytes_.size() && size <= bytes_.size() - offset;
    }
    std::uint32_t u32(std::size_t offset) const { return read<std::uint32_t>(offset); }
    std::uint16_t u16(std::size_t offset) const { return read<std::uint16_t>(offset); }
    std::string text(std::size_t offset) const {
        std::string out;
        while (has(offset, 1) && bytes_[offset] != 0) out.push_back(static_cast<char>(bytes_[offset++]));
        return out;
    }

private:
    template <typename T>
    T read(std::size_t offset) const {
        T value{};
        if (has(offset, sizeof(T))) std::memcpy(&value, bytes_.data() + offset, sizeof(T));
        return value;  // little-endian host, as the format
    }
    const std::vector<unsigned char>& bytes_;
};

struct section {
    std::uint32_t virtual_address, virtual_size, raw_offset, raw_size;
};

std::optional<std::size_t> file_offset(const std::vector<section>& sections, std::uint32_t rva) {
    for (const section& s : sections) {
        const std::uint32_t size = std::max(s.virtual_size, s.raw_size);
        if (rva >= s.virtual_address && rva < s.virtual_address + size) {
            return std::size_t{s.raw_offset} + (rva - s.virtual_address);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<pe_summary> read_pe(const std::vector<unsigned char>& image) {
    const reader in(image);
    if (!in.has(0, 64) || in.u16(0) != 0x5A4D) return std::nullopt;  // "MZ"
    const std::size_t pe = in.u32(0x3C);
    if (!in.has(pe, 24) || in.u32(pe) != 0x00004550) return std::nullopt;  // "PE\0\0"

    pe_summary summary;
    summary.machine = in.u16(pe + 4);
    const std::uint16_t section_count = in.u16(pe + 6);
    summary.time_stamp = in.u32(pe + 8);
    summary.characteristics = in.u16(pe + 22);
    const std::uint16_t optional_size = in.u16(pe + 20);
    const std::size_t optional = pe + 24;
    summary.pe32_plus = in.u16(optional) == 0x20B;
    summary.os_major = in.u16(optional + 40);
    summary.os_minor = in.u16(optional + 42);
    summary.subsystem_major = in.u16(optional + 48);
    summary.subsystem_minor = in.u16(optional + 50);
    summary.subsystem = in.u16(optional + 68);
    summary.dll_characteristics = in.u16(optional + 70);
    summary.checksum_offset = optional + 64;
    summary.checksum = in.u32(summary.checksum_offset);
    const std::size_t directories = optional + (summary.pe32_plus ? 112 : 96);
    const std::uint32_t import_rva = in.u32(directories + 1 * 8);
    summary.certificates_offset = in.u32(directories + 4 * 8);  // a file offset, not an RVA
    summary.certificates_size = in.u32(directories + 4 * 8 + 4);
    summary.relocations_size = in.u32(directories + 5 * 8 + 4);
    summary.delay_imports_rva = in.u32(directories + 13 * 8);
    summary.delay_imports_size = in.u32(directories + 13 * 8 + 4);

    std::vector<section> sections;
    const std::size_t table = optional + optional_size;
    for (std::size_t i = 0; i < section_count; ++i) {
        const std::size_t s = table + i * 40;
        if (!in.has(s, 40)) return std::nullopt;
        sections.push_back({in.u32(s + 12), in.u32(s + 8), in.u32(s + 20), in.u32(s + 16)});
        std::string name = in.text(s).substr(0, 8);
        summary.sections.push_back({std::move(name), in.u32(s + 20), in.u32(s + 16), in.u32(s + 36)});
    }

    const std::size_t thunk_size = summary.pe32_plus ? 8 : 4;
    auto descriptor = file_offset(sections, import_rva);
    for (; descriptor && in.has(*descriptor, 20) && in.u32(*descriptor + 12) != 0; *descriptor += 20) {
        const auto name = file_offset(sections, in.u32(*descriptor + 12));
        if (!name) return std::nullopt;
        const std::string dll = in.text(*name);
        summary.imported_dlls.push_back(dll);
        std::uint32_t lookup = in.u32(*descriptor);
        if (lookup == 0) lookup = in.u32(*descriptor + 16);
        for (auto thunk = file_offset(sections, lookup); thunk; *thunk += thunk_size) {
            const std::uint64_t entry = summary.pe32_plus
                ? (std::uint64_t{in.u32(*thunk + 4)} << 32 | in.u32(*thunk)) : in.u32(*thunk);
            if (entry == 0) break;
            const std::uint64_t by_ordinal = summary.pe32_plus ? 1ull << 63 : 1ull << 31;
            if (entry & by_ordinal) {
                summary.imports.emplace_back(dll, "#" + std::to_string(entry & 0xFFFF));
                continue;
            }
            const auto hint = file_offset(sections, static_cast<std::uint32_t>(entry));
            if (!hint) return std::nullopt;
            summary.imports.emplace_back(dll, in.text(*hint + 2));
        }
    }
    return summary;
}

std::uint32_t pe_checksum(const std::vector<unsigned char>& image, std::size_t checksum_offset) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < image.size(); i += 2) {
        if (i == checksum_offset || i == checksum_offset + 2) continue;
        const std::uint32_t high = i + 1 < image.size() ? image[i + 1] : 0;
        sum += image[i] | high << 8;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint32_t>(sum + image.size());
}

}  // namespace quillon::testing
