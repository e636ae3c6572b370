#include "utilities/NetcdfHeaderCheck.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/NetcdfFixtures.h"
#include "tests/support/TempFolder.h"

namespace {

struct Folder : TempFolder {
    Folder() : TempFolder("netcdf_header_") {}
};

const char* cdl = R"(netcdf t {
dimensions: time = UNLIMITED ; row = 2 ; column = 3 ;
variables:
  double time(time) ; time:units = "seconds" ;
  byte images(time, row, column) ;
  float other(row) ; other:scale = 1.5f, 2.5f ;
:title = "header check" ;
data: time = 1, 2 ; other = 4, 5 ;
}
)";

}  // namespace

TEST(NetcdfHeaderCheck, FilesOfEveryFormatNcgenWritesPass) {
    Folder folder;
    const std::string source = (folder.path / "t.cdl").string();
    std::ofstream(source) << cdl;
    for (const char* kind : {"nc3", "nc6", "nc5", "nc4"}) {
        const std::string out = (folder.path / (std::string(kind) + ".nc")).string();
        const std::string command = "ncgen -k " + std::string(kind) + " -o '" + out + "' '" + source + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << kind;
        EXPECT_TRUE(netcdfFileHeaderPlausible(out)) << kind;
        // Cut short inside the header, the classic forms are refused.
        std::ifstream in(out, std::ios::binary);
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
        if (std::string(kind) != "nc4") {
            EXPECT_FALSE(netcdfHeaderPlausible(bytes.data(), 40, 40)) << kind;
        }
    }
    EXPECT_FALSE(netcdfFileHeaderPlausible((folder.path / "missing.nc").string()));
}

TEST(NetcdfHeaderCheck, CountsThatCannotFitInTheFileAreRefused) {
    auto header = [](std::initializer_list<unsigned> words) {
        std::vector<unsigned char> bytes = {'C', 'D', 'F', 1};
        for (unsigned w : words)
            for (int shift = 24; shift >= 0; shift -= 8)
                bytes.push_back(static_cast<unsigned char>(w >> shift));
        return bytes;
    };
    // records, no dimensions, no attributes, one variable "a" of 2^30 dims.
    auto manyDims = header({0, 0, 0, 0, 0, 0x0B, 1, 1, 0x61000000, 0x40000000});
    EXPECT_FALSE(netcdfHeaderPlausible(manyDims.data(), manyDims.size(), manyDims.size()));
    // A dimension list of 2^31 entries.
    auto manyDimensions = header({0, 0x0A, 0x80000000});
    EXPECT_FALSE(netcdfHeaderPlausible(manyDimensions.data(), manyDimensions.size(),
                                       manyDimensions.size()));
    // A global attribute of 2^30 doubles.
    auto bigAttribute = header({0, 0, 0, 0x0C, 1, 1, 0x61000000, 6, 0x40000000});
    EXPECT_FALSE(netcdfHeaderPlausible(bigAttribute.data(), bigAttribute.size(),
                                       bigAttribute.size()));
    // Not a classic header: left to the library.
    const unsigned char other[] = "\x89HDF\r\n";
    EXPECT_TRUE(netcdfHeaderPlausible(other, sizeof other, sizeof other));
}

TEST(NetcdfHeaderCheck, AHeaderLongerThanTheFirstReadIsWalkedToItsEnd) {
    Folder folder;
    // records 0, no dimensions, one global text attribute "a" of 200000
    // characters, no variables: a valid header of about 200 kB.
    const unsigned words[] = {0, 0, 0, 0x0C, 1, 1, 0x61000000, 2, 200000};
    std::string bytes = "CDF\x01";
    for (unsigned w : words)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<char>(w >> shift));
    bytes += std::string(200000, 'x');
    bytes += std::string(8, '\0');
    const std::string path = (folder.path / "long.nc").string();
    std::ofstream(path, std::ios::binary) << bytes;
    EXPECT_TRUE(netcdfFileHeaderPlausible(path));
    // Cut inside the attribute, the file can no longer hold it.
    const std::string cut = (folder.path / "cut.nc").string();
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, 150000);
    EXPECT_FALSE(netcdfFileHeaderPlausible(cut));
}

// Whatever the library could open is left to it; only files it would
// refuse by their bytes are kept from it.
TEST(NetcdfHeaderCheck, SignatureTellsWhatTheLibraryMayOpen) {
    Folder folder;
    const std::string source = (folder.path / "t.cdl").string();
    std::ofstream(source) << cdl;
    const auto write = [&](const std::string& name, const std::string& bytes) {
        const std::string path = (folder.path / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    };
    for (const char* kind : {"nc3", "nc6", "nc5", "nc4"}) {
        const std::string out = (folder.path / (std::string(kind) + ".nc")).string();
        const std::string command = "ncgen -k " + std::string(kind) + " -o '" + out + "' '" + source + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << kind;
        EXPECT_TRUE(netcdfSignaturePossible(out)) << kind;
        if (std::string(kind) == "nc4") {
            // HDF5 behind a user block of text that looks like XML.
            std::ifstream in(out, std::ios::binary);
            const std::string hdf5((std::istreambuf_iterator<char>(in)), {});
            const std::string blocked = write("blocked.nc", "<TQ>" + std::string(508, ' ') + hdf5);
            EXPECT_TRUE(netcdfSignaturePossible(blocked));
            const std::string command = "ncdump -h '" + blocked + "' > /dev/null";
            EXPECT_EQ(std::system(command.c_str()), 0) << "the library opens it";
        }
    }
    const std::string scene = "<TQ><Object type=\"Beacon\"/>" + std::string(5000, ' ') + "</TQ>\n";
    EXPECT_FALSE(netcdfSignaturePossible(write("scene.tqx", scene)));
    EXPECT_FALSE(netcdfSignaturePossible(write("short.tqx", "CD")));
    EXPECT_FALSE(netcdfSignaturePossible(write("empty.tqx", "")));
    // Not readable here: the library decides.
    EXPECT_TRUE(netcdfSignaturePossible((folder.path / "missing.nc").string()));
    EXPECT_TRUE(netcdfSignaturePossible(folder.path.string()));
    EXPECT_TRUE(netcdfSignaturePossible("https://example.org/scene.nc"));
}

// Files as netCDF4-python writes them in every format, with fixed and
// growing variables (one growing variable, whose records follow each
// other unpadded, and several), and a netCDF-4 file behind a user block:
// whole they pass; cut anywhere in their data they are refused, naming
// the file, its size and the size the header needs; cut in the padding
// after the last value they lose nothing and pass.
TEST(NetcdfHeaderCheck, AFileCutShortOfItsDataIsRefusedNamingItsSizes) {
    Folder folder;
    std::string printed;
    ASSERT_TRUE(netcdf_fixtures::runNetcdf4Python(folder.path, R"(
import os
out = sys.argv[1]
forms = ('NETCDF3_CLASSIC', 'NETCDF3_64BIT_OFFSET', 'NETCDF3_64BIT_DATA', 'NETCDF4')
for form in forms:
    for layout in ('fixed', 'one', 'several'):
        data = netCDF4.Dataset(os.path.join(out, form + '-' + layout + '.nc'), 'w', format=form)
        data.createDimension('n', None if layout != 'fixed' else 5)
        data.createDimension('m', 3)
        first = data.createVariable('first', 'f8', ('m',))
        first[:] = [1, 2, 3]
        grows = data.createVariable('grows', 'i2', ('n', 'm'))
        grows[0:5] = np.arange(15).reshape(5, 3)
        if layout == 'several':
            data.createVariable('also', 'i1', ('n',))[0:5] = [1, 2, 3, 4, 5]
        data.close()
)",
                                                 {folder.path.string()}, printed))
        << printed;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path)) {
        if (entry.path().extension() != ".nc")
            continue;
        ++files;
        const std::string path = entry.path().string();
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::string problem;
        EXPECT_TRUE(netcdfFileHeaderPlausible(path, &problem)) << path << ": " << problem;
        const bool hdf5 = path.find("NETCDF4") != std::string::npos;
        // The last value's end: one record of "grows" (3 shorts, 6 bytes,
        // padded to 8 when several grow) or of "also" (1 byte, padded to
        // 4) lies before the end of the file.
        const std::size_t padding = hdf5 ? 0 : path.find("several") != std::string::npos ? 3
                                          : path.find("fixed") != std::string::npos ? 2 : 0;
        for (std::size_t cut : {std::size_t(1), std::size_t(8), bytes.size() / 2}) {
            const std::string shorter = path + "." + std::to_string(cut);
            std::ofstream(shorter, std::ios::binary) << bytes.substr(0, bytes.size() - cut);
            problem.clear();
            const bool plausible = netcdfFileHeaderPlausible(shorter, &problem);
            if (cut <= padding) {
                EXPECT_TRUE(plausible) << shorter << ": " << problem;
                continue;
            }
            EXPECT_FALSE(plausible) << shorter;
            // Cut inside the header, a classic file is refused as one too
            // short for what its header lists.
            const std::string sized = "the netCDF file " + shorter + " is " + std::to_string(bytes.size() - cut) +
                                      " bytes long";
            if (!hdf5 && problem == sized + ", too short for what its header lists: it is damaged or was cut short")
                continue;
            const std::string said = sized + ", but its header places data up to " +
                                     std::to_string(bytes.size() - padding) + " bytes: it was cut short";
            EXPECT_EQ(problem, said);
        }
        if (hdf5) {
            // Behind a user block HDF5 finds it 512 bytes on: it needs
            // that much more, and has it.
            const std::string blocked = path + ".blocked";
            std::ofstream(blocked, std::ios::binary) << std::string(512, ' ') + bytes;
            EXPECT_TRUE(netcdfFileHeaderPlausible(blocked, &problem)) << problem;
            std::ofstream(blocked, std::ios::binary) << std::string(512, ' ') + bytes.substr(0, bytes.size() - 1);
            EXPECT_FALSE(netcdfFileHeaderPlausible(blocked, &problem));
            EXPECT_NE(problem.find("but its header places data up to " + std::to_string(bytes.size() + 512)),
                      std::string::npos)
                << problem;
        }
    }
    EXPECT_EQ(files, 12);
}

// A grid of 30 by 40 with a global history of 20 MB (tools append to it),
// as netCDF4-python writes it in every format: the header is walked to
// its end, reading little of the file (not the history's bytes), and the
// file passes; cut in its grid or in its history, it is refused, saying
// why. A header that lists more entries than are read here is refused,
// naming how many are.
TEST(NetcdfHeaderCheck, AHeaderOfAnyLengthIsWalkedToItsEndWithoutReadingItsValues) {
    Folder folder;
    std::string printed;
    ASSERT_TRUE(netcdf_fixtures::runNetcdf4Python(folder.path, R"(
import os
line = 'Tue Mar  5 12:00:00 2024: ncap2 -O -s "flat=flat*1" long_header.nc long_header.nc\n'
history = (line * (20000000 // len(line) + 1))[:20000000]
for form in ('NETCDF3_CLASSIC', 'NETCDF3_64BIT_OFFSET', 'NETCDF3_64BIT_DATA', 'NETCDF4'):
    data = netCDF4.Dataset(os.path.join(sys.argv[1], form + '.nc'), 'w', format=form)
    data.createDimension('row', 30)
    data.createDimension('col', 40)
    data.createVariable('flat', 'f4', ('row', 'col'))[:] = np.arange(1200).reshape(30, 40) + 1
    data.history = history
    data.close()
)",
                                                 {folder.path.string()}, printed))
        << printed;
    for (const char* form : {"NETCDF3_CLASSIC", "NETCDF3_64BIT_OFFSET", "NETCDF3_64BIT_DATA", "NETCDF4"}) {
        const std::string path = (folder.path / (std::string(form) + ".nc")).string();
        const std::uint64_t size = netcdf_fixtures::fileBytes(path);
        ASSERT_GT(size, std::uint64_t(20000000)) << form;
        std::string problem;
        const std::uint64_t before = netcdf_fixtures::bytesReadSoFar();
        EXPECT_TRUE(netcdfFileHeaderPlausible(path, &problem)) << form << ": " << problem;
        EXPECT_LT(netcdf_fixtures::bytesReadSoFar() - before, std::uint64_t(1) << 20) << form;
        if (std::string(form) == "NETCDF4")
            continue;
        // The grid's last values (4,800 bytes at the end, but for a little
        // padding), then the history's middle, cut away.
        for (std::uint64_t keep : {size - 800, size / 2}) {
            const std::string cut = path + "." + std::to_string(keep);
            std::filesystem::copy_file(path, cut);
            std::filesystem::resize_file(cut, keep);
            problem.clear();
            EXPECT_FALSE(netcdfFileHeaderPlausible(cut, &problem)) << cut;
            const std::string sized = "the netCDF file " + cut + " is " + std::to_string(keep) + " bytes long";
            if (keep == size / 2) {
                EXPECT_EQ(problem, sized + ", too short for what its header lists: it is damaged or was cut short");
                continue;
            }
            std::uint64_t needed = 0;
            EXPECT_EQ(std::sscanf(problem.c_str() + std::min(problem.size(), sized.size()),
                                  ", but its header places data up to %" SCNu64 " bytes: it was cut short", &needed),
                      1)
                << problem;
            EXPECT_EQ(problem.rfind(sized, 0), 0u) << problem;
            EXPECT_GT(needed, keep + 700);
            EXPECT_LE(needed, size);
        }
    }
    // Room for 2,097,153 dimensions in a file of 20 MB, all but its first
    // bytes a hole: more entries than are read here.
    const std::string many = (folder.path / "many.nc").string();
    {
        std::ofstream out(many, std::ios::binary);
        const unsigned char head[] = {'C', 'D', 'F', 1, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0, 0x20, 0, 1};
        out.write(reinterpret_cast<const char*>(head), sizeof head);
    }
    std::filesystem::resize_file(many, 20000000);
    std::string problem;
    EXPECT_FALSE(netcdfFileHeaderPlausible(many, &problem));
    EXPECT_EQ(problem, "the netCDF file " + many +
                           " is 20000000 bytes long, and its header lists more than 2097152 dimensions, attributes and "
                           "variables, more than are read here");
}
