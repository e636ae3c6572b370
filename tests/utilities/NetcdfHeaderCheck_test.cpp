#include "utilities/NetcdfHeaderCheck.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
