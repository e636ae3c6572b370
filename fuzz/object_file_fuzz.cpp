// A scene object reading untrusted input: the first byte chooses the
// keyword file (the BEGIN header and the six shared header keywords,
// reversed or not) or the scene-file element (every shared attribute, then
// the element written back); the rest is the file or the element. Whatever
// it read, the object's position stays finite.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "engine/scene/Object.h"
#include "kelp/Xml.h"
#include "utilities/Helpers.h"

namespace {

void requireFinitePosition(Object& object) {
    if (const double* at = object.getPosition(); at && !allFinite(at, 3))
        __builtin_trap();
}

class FuzzedObject : public Object {
public:
    FuzzedObject() { setFileType("CAPTION", 1, 0); }
    const char* className() const override { return "Caption"; }
};

int memoryFile() {
    static const int fd = memfd_create("object_file_fuzz", 0);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t control = data[0];
    ++data;
    --size;
    // Messages of refused input are expected; keep them out of the log.
    static FILE* quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;

    FuzzedObject object;
    if (control & 1) {
        kelp::Xml xml;
        if (xml.parseText(std::string(reinterpret_cast<const char*>(data), size))) {
            object.LoadXML(xml, "/scenes");
            requireFinitePosition(object);
            FILE* sink = std::fopen("/dev/null", "w");
            if (sink) {
                object.WriteXML(sink, "/scenes");
                std::fclose(sink);
            }
        }
        Object::setCommonRangeCount(0);
        return 0;
    }
    const std::string path = fuzz::fillMemoryFile(memoryFile(), data, size);
    if (path.empty())
        return 0;
    object.setFileName(path);
    object.Load();
    requireFinitePosition(object);
    return 0;
}
