// Build tool: packs every file under a folder into one archive of gzip-compressed
// entries, and writes an assembler file that places the archive in the binary.
//
//   embed_assets <dist-folder> <archive-out> <asm-out>
//
// Archive layout, all integers little-endian u32:
//   "TWA1" count { name_len name gz_len gz_bytes }*
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Compresses in one call: the buffer is sized from deflateBound with 64 bytes to spare, so a
// single deflate with Z_FINISH should reach Z_STREAM_END; any other result throws.
static std::vector<unsigned char> gzip(const std::vector<unsigned char>& in) {
    z_stream zs{};
    // Adding 16 to the 15-bit window makes zlib write a gzip header and trailer instead of its own
    // wrapper.
    if (deflateInit2(&zs, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
    std::vector<unsigned char> out(deflateBound(&zs, in.size()) + 64);
    zs.next_in = const_cast<unsigned char*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&zs, Z_FINISH);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(zs.total_out);
    return out;
}

// Splitting by shifts keeps the byte order the same on any host: 0x01020304 is written as 04 03 02
// 01.
static void put_u32(std::ofstream& out, std::uint32_t v) {
    unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    out.write(reinterpret_cast<const char*>(b), 4);
}

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: embed_assets <folder> <archive-out> <asm-out>\n";
        return 2;
    }
    fs::path root = argv[1];
    std::vector<fs::path> files;
    // A root that is not a directory leaves the list empty; the archive is then 8 bytes, the magic
    // and a zero count.
    if (fs::is_directory(root)) {
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file()) files.push_back(e.path());
    }
    // Directory iteration has no specified order; sorting gives the same tree the same archive
    // order.
    std::sort(files.begin(), files.end());

    std::ofstream archive(argv[2], std::ios::binary);
    archive.write("TWA1", 4);
    put_u32(archive, static_cast<std::uint32_t>(files.size()));
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto gz = gzip(data);
        // With root dist, the file dist/js/app.js is stored as /js/app.js.
        std::string name = "/" + fs::relative(f, root).generic_string();
        put_u32(archive, static_cast<std::uint32_t>(name.size()));
        archive.write(name.data(), static_cast<std::streamsize>(name.size()));
        put_u32(archive, static_cast<std::uint32_t>(gz.size()));
        archive.write(reinterpret_cast<const char*>(gz.data()), static_cast<std::streamsize>(gz.size()));
    }
    // Closing flushes the archive, and a failed write or close stays in the stream state that
    // decides the exit code.
    archive.close();

    std::ofstream s(argv[3]);
    // The absolute path lets the assembler run from another folder. The end label comes before the
    // extra zero byte, so end minus begin is exactly the archive size.
    s << "    .section .rodata\n"
         "    .global tidewire_assets_begin\n"
         "    .global tidewire_assets_end\n"
         "    .balign 16\n"
         "tidewire_assets_begin:\n"
         "    .incbin \""
      << fs::absolute(argv[2]).string()
      << "\"\n"
         "tidewire_assets_end:\n"
         "    .byte 0\n"
         "    .section .note.GNU-stack,\"\",@progbits\n";
    return archive ? 0 : 1;
}
