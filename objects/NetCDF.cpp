/*
 * Opens a netCDF file, or shares the one a netCDF scene is already being read from, and passes its
 * id to each child element so that members find their data there. LoadXML does this work and needs
 * the file open before it walks the children. Load arrives from the other side: it opens the
 * object's own file, parses the XML kept in a global attribute and calls LoadXML with that file's
 * id, so the children load the same way. The shared pointer keeps the file open for later reads.
 */
#include "objects/NetCDF.h"

#include <cstdio>
#include <iostream>
#include <vector>

#include "engine/base/NetcdfFile.h"
#include "engine/base/NetcdfLibrary.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/scene/Persistence.h"
#include "engine/scene/ScenePaths.h"
#include "kelp/Xml.h"

NetCDF::NetCDF() : ObjectCollection(true, 0x201) {}

NetCDF::~NetCDF() { declareDead(); }

void NetCDF::registerType() {
    // A second call keeps the type info of the first.
    if (!typeInfo)
        typeInfo = ObjectTypeRegistry::registerType("NetCDF", "", &NetCDF::create, ObjectTypeRegistry::standardMenu);
}

Object* NetCDF::create() { return new NetCDF(); }

Object* NetCDF::LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid) {
    Object::LoadXML(xml, baseDirectory, sceneNcid);
    std::string name;
    // A negative id means that the scene is plain XML, so the element itself has to name the file.
    // Zero and above are ids of an open file.
    if (sceneNcid < 0) {
        if (!xml.getFilename(name, "ncfile", baseDirectory)) {
            std::cerr << "Problems getting the netCDF filename\n";
            return nullptr;
        }
        std::string failure;
        ncFile = NetcdfFile::openShared(Persistence::nativeOf(scenePaths::joined(baseDirectory, name)), &failure);
        if (!failure.empty()) {
            std::cerr << "NetCDF: " << failure << "\n";
            return nullptr;
        }
    } else {
        // The scene's own file, kept open beyond the scene's load.
        ncFile = NetcdfFile::sharedById(sceneNcid);
        // Only the message below uses this name, as no file name was read on this path.
        name = "(the scene's netCDF file)";
    }
    // Catches both paths: no file object at all, or one whose file is not open.
    if (!ncFile || !ncFile->isOpen()) {
        std::cerr << "Problems opening " << name << "\n";
        return nullptr;
    }
    printHeader(std::cerr);
    // The XML object is a cursor that the walk moves. The place is kept so that the caller finds
    // it back on this element.
    const kelp::Xml::Place element = xml.place();
    if (xml.childNode()) {
        do {
            std::string type;
            // In a do-while loop, continue jumps to the condition, so nextNode still moves on from
            // a skipped element.
            if (xml.nodeName() != "Object" || !xml.getString(type, "type"))
                continue;
            const kelp::Xml::Place child = xml.place();
            std::string why;
            // A child that fails does not fail the collection: it is reported if a reason was
            // given, and the walk goes on.
            if (!LoadXMLObject(xml, baseDirectory, ncFile->id(), &why) && !why.empty()) {
                // Loading may have moved the cursor into the child, while the report has to start
                // at the child's own element.
                xml.restore(child);
                tellLeftOut(xml, baseDirectory, why);
            }
            // Needed after success too, since nextNode steps on from wherever the cursor stands.
            xml.restore(child);
        } while (xml.nextNode());
    }
    xml.restore(element);
    return this;
}

std::string NetCDF::notMadeAgainByScenes() {
    // An empty answer means no objection: either a file name or an open file's path is enough.
    if (!getFileName().empty() || (ncFile && !ncFile->path().empty()))
        return {};
    return "it reads no netCDF file yet, without which its element is refused";
}

bool NetCDF::sceneElementState(SceneElementParts& parts, const std::string& basePath) {
    // A collection read from its own file is that file.
    if (!getFileName().empty() || !ncFile || ncFile->path().empty())
        return false;
    // The name is written relative to what basePath asks for, as LoadXML joins it to the scene's
    // directory again.
    parts.attributes.emplace_back("ncfile", scenePaths::nameForScene(ncFile->path(), basePath));
    return true;
}

int NetCDF::Load() {
    const std::string path = Persistence::nativeOf(getFileName());
    if (path.empty())
        return 1;
    std::string failure;
    ncFile = NetcdfFile::openShared(path, &failure);
    if (!ncFile) {
        if (!failure.empty())
            std::cerr << "NetCDF: " << failure << "\n";
        return 1;
    }
    std::string text, problem;
    kelp::Xml xml;
    // The size limit goes to the read itself, so an oversized attribute is refused before any
    // parsing. The problem text stays empty when only the parse failed.
    if (!ncFile->readGlobalText("tqx", text, kelp::Xml::maxDocumentBytes, &problem) ||
        !xml.parseText(text)) {
        std::cerr << "Error parsing " << path;
        if (!problem.empty())
            std::cerr << ": its tqx attribute " << problem;
        std::cerr << "\n";
        // Lets go of the file, so that a failed load leaves the object without one.
        ncFile.reset();
        return 1;
    }
    // Another root is no scene: nothing to load, and no failure.
    if (xml.docName() == "TQ")
        LoadXML(xml, Persistence::directoryOf(getFileName()), ncFile->id());
    return 0;
}

void NetCDF::printHeader(std::ostream& out) {
    if (!ncFile || !ncFile->isOpen())
        return;
    const NetcdfLibrary& nc = ncFile->library();
    const int id = ncFile->id();
    const char* const stars = "*********************************************\n";
    int dims = 0, vars = 0, atts = 0, unlimited = -1;
    // These counts bound all the loops below; without them there is nothing to print.
    if (nc.inq(id, &dims, &vars, &atts, &unlimited) != NC_NOERR)
        return;
    out << stars << "*           NetCDF File Header              *\n" << stars;
    out << dims << " dimensions\n" << vars << " variables\n" << atts << " attributes\n";
    out << "\n* Dimensions *\n\n";
    char name[NC_MAX_NAME + 1];
    size_t length = 0;
    for (int d = 0; d < dims; ++d)
        if (nc.inq_dim(id, d, name, &length) == NC_NOERR)
            out << name << " (" << length << ")\n";
    out << "\n* Variables *\n\n";
    for (int v = 0; v < vars; ++v) {
        nc_type type = NC_NAT;
        int count = 0, natts = 0;
        // The first query leaves out the dimension ids, because their number must be known and
        // checked before there is room for them.
        if (nc.inq_var(id, v, name, &type, &count, nullptr, &natts) != NC_NOERR || count < 0 ||
            count > NC_MAX_VAR_DIMS)
            continue;
        // The extra element gives a variable without dimensions a real pointer too, where an empty
        // vector might give null.
        std::vector<int> shape(size_t(count) + 1);
        if (nc.inq_var(id, v, nullptr, nullptr, nullptr, shape.data(), nullptr) != NC_NOERR)
            continue;
        out << name << "  (" << (type == NC_FLOAT ? "nc_float)\n" : type == NC_DOUBLE ? "nc_double)\n" : "other type)\n");
        out << "  dimensions:\n";
        for (int d = 0; d < count; ++d) {
            char dimension[NC_MAX_NAME + 1];
            if (nc.inq_dim(id, shape[d], dimension, &length) == NC_NOERR)
                out << "    " << dimension << " (" << length << ")\n";
        }
        out << "  attributes:\n";
        for (int a = 0; a < natts; ++a) {
            char attribute[NC_MAX_NAME + 1];
            if (nc.inq_attname(id, v, a, attribute) == NC_NOERR)
                out << "    " << attribute << "\n";
        }
    }
    out << "\n* Attributes *\n\n";
    // NC_GLOBAL stands in the variable's place to ask for the file's own attributes.
    for (int a = 0; a < atts; ++a)
        if (nc.inq_attname(id, NC_GLOBAL, a, name) == NC_NOERR)
            out << name << "\n";
    out << stars;
}
