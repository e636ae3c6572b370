// The keyword-file side of scene objects: loading a file's shared header
// keywords, saving (with a generated name when the object has none) and
// the projection of geographic input into the object's local frame.

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/events/CategoryNodes.h"
#include "engine/scene/FileSavers.h"
#include "engine/scene/Object.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/base/ProgramWide.h"
#include "engine/pose/ProjectionSpec.h"
#include "engine/scene/Scene3D.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "utilities/DottedAddress.h"
#include "utilities/Helpers.h"

namespace {

const char* fullName(ProjectionSpec* projection) {
    const char* name = projection ? projection->addressText() : nullptr;
    return name ? name : "";
}

}  // namespace

// --- loading ---

int Object::Load() {
    if (startLoad())
        return 1;
    const int result = readFrom(getInput());
    endLoad();
    postLoad();
    return result;
}

int Object::readFrom(FILE* in) {
    LogScope scope(&theLog(), "Object::readFrom", 2);
    theLog() << "Loading " << nativeOf(getFileName()) << " ..." << complete;
    for (;;) {
        char** words = readLine(false, true);
        // The reader has reported a bad line; the end of the file ends the
        // header well.
        if (!words)
            return readFailed() ? 1 : 0;
        const int index = headerKeywordIndex(words[0]);
        if (index < 0) {
            // The look-up has printed its warning; the load's caller answers
            // with where the word stood. A number is most often a data line
            // of a header that did not end.
            const bool number = keywordIndex(words[0], false) == NUMBER_INDEX;
            setLastError(std::string("Invalid keyword ") + words[0] + " on line " +
                         std::to_string(getLineNumber()) + " of " + nativeOf(getFileName()) +
                         (number ? " (the header ends with its LOCAL_ORIGIN or PROJECT line)" : ""));
            return 1;
        }
        const int answer = parseKeyword(index, words);
        if (answer == -1)
            return 0;
        if (answer != 0)
            return 1;
    }
}

int Object::parseKeyword(int index, char** words) {
    const int count = getNumFields();
    switch (index) {
    case PROJECT: {
        if (count < 2) {
            std::fprintf(stderr, "Missing argument(s) on PROJECT line.  Should be\n");
            std::fprintf(stderr, "PROJECT <projection>\n");
            return 1;
        }
        if (std::strcmp(words[1], "AUTO") != 0) {
            ProjectionSpec* named = findProjection(words[1]);
            if (!named)
                return 1;
            setProjection(named);
        }
        geographicInput = true;
        if (count > 2 && std::strcmp(words[2], "CENTER") == 0) {
            int next = 3;
            double centre[3] = {0, 0, 0};
            getDoubleXYZ(centre, next, reversedXY);
            if (!allFinite(centre, 3)) {
                std::fprintf(stderr, "PROJECT CENTER on line %ld of %s is not a finite position.\n",
                             getLineNumber(), leafOf(getFileName()).c_str());
                return 1;
            }
            localOriginFixed = true;
            chooseProjection(centre[0]);
            ProjectionSpec* own = getProjection();
            double easting = 0, northing = 0;
            if (!own || !own->apply(centre[0], centre[1], easting, northing)) {
                std::fprintf(stderr, "Cannot project the centre %g %g in %s!\n", centre[0],
                             centre[1], leafOf(getFileName()).c_str());
                return 1;
            }
            setPositionXYZ(easting, northing, centre[2]);
        }
        return -1;
    }
    case LOCAL_ORIGIN: {
        int next = 1;
        double origin[3] = {0, 0, 0};
        getDoubleXYZ(origin, next, reversedXY);
        // An origin that is not a place would spread into every position.
        if (!allFinite(origin, 3)) {
            std::fprintf(stderr, "LOCAL_ORIGIN on line %ld of %s is not a finite position.\n",
                         getLineNumber(), leafOf(getFileName()).c_str());
            return 1;
        }
        if (count >= 5 && next < count && words[next] && std::strcmp(words[next], "IN") == 0) {
            if (next + 1 >= count || !words[next + 1]) {
                std::fprintf(stderr, "Missing projection after IN on LOCAL_ORIGIN line in %s!\n",
                             leafOf(getFileName()).c_str());
                return 1;
            }
            ProjectionSpec* named = findProjection(words[next + 1]);
            if (!named)
                return 1;
            setProjection(named);
            Scene3D* scene = Scene3D::instance();
            if (scene && scene->setProjection(named, false) != 0) {
                std::fprintf(stderr, "Warning: conflicting projections.\n");
                std::fprintf(stderr, "%s was requested, but %s is active.\n", fullName(named),
                             fullName(scene->getCurrentProjection()));
            }
        }
        setPositionXYZ(origin[0], origin[1], origin[2]);
        return -1;
    }
    case REVERSED_XY:
        reversedXY = true;
        return 0;
    case DEGRADATION: {
        const int found = headerKeywordIndex(count > 1 ? words[1] : nullptr);
        if (found < 0)
            return 1;
        degradation = found;
        return 0;
    }
    default:
        std::printf("Invalid keyword %s\n", words && words[0] ? words[0] : "");
        return 1;
    }
}

// --- saving ---

int Object::SaveAs(const std::filesystem::path& path) {
    // A refused or failed save leaves the object the file it came from:
    // a later save or scene names that file, not one never written.
    const std::filesystem::path previous = getFileName();
    setFileName(path);
    const int result = Save(path);
    if (result != 0)
        setFileName(previous);
    return result;
}

bool Object::hasKeywordFile() {
    const char* tag = getFileType();
    return tag && tag[0] && writesWholeFile();
}

int Object::refuseSave(const std::string& reason) {
    const std::string who = getName().empty() ? std::string("an unnamed ") + className() : getName();
    const std::string message = "Can't save " + who + ": " + reason;
    std::fprintf(stderr, "%s\n", message.c_str());
    setLastError(message);
    return 1;
}

int Object::Save(const std::filesystem::path& path) {
    const char* tag = getFileType();
    if (!tag || !tag[0])
        return refuseSave(std::string("objects of type ") + className() + " have no keyword file form!");
    // Written, the file would hold its header alone: the user's data
    // stays in the file as it is, and the object stays modified.
    if (!writesWholeFile())
        return refuseSave(std::string("objects of type ") + className() +
                          " cannot write their data back to a keyword file; nothing was written");
    std::filesystem::path target = getFileName();
    if (target.empty()) {
        // A name of the type, a counter and the object's name: the first
        // one free in the working directory.
        const std::string label = getName();
        size_t run = 0;
        while (run < label.size() && std::isalnum(static_cast<unsigned char>(label[run])))
            ++run;
        const std::string prefix = run >= 2 ? "_" + label.substr(0, run - 1) : std::string();
        const std::string extension = getDefaultExtension();
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::current_path(error);
        if (error)
            return refuseSave("no working directory: " + error.message());
        // The bound only keeps a folder full of old saves from hanging us.
        constexpr int maxCandidates = 1000000;
        for (int k = 0; k < maxCandidates && target.empty(); ++k) {
            char counter[16];
            std::snprintf(counter, sizeof counter, "%4d", k);
            std::filesystem::path candidate =
                folder / (std::string(className()) + counter + prefix + extension);
            if (!std::filesystem::exists(candidate, error) && !error)
                target = candidate;
        }
        if (target.empty())
            return refuseSave(std::string("no free file name for ") + className());
        setFileName(target);
    }
    // An object loaded from the same file as one whose edits were saved
    // to it since would write over them, as would one whose file changed
    // since it read it: its own edits stay, and it says so. A file named
    // to save to (save as) is written as asked.
    if (path.empty())
        if (const std::string reason = FileSavers::refusal(*this, target); !reason.empty())
            return refuseSave(reason);
    const std::optional<FileSavers::Identity> before = FileSavers::identify(target);
    // The system's reason, as the save found it, follows what failed.
    const auto because = [this] {
        return getSaveError().empty() ? std::string() : ": " + getSaveError();
    };
    if (startSave(target))
        return refuseSave("cannot write " + nativeOf(target) + because());
    std::fprintf(getOutput(), "BEGIN %s %d.%d\n", tag, getVersion(), getRevision());
    const int result = writeKeywords(getOutput());
    // A write or close error fails the save: the old file stays, and so
    // does the modified flag.
    if (endSave(result == 0) != 0 || result != 0)
        return refuseSave("the data could not be written to " + nativeOf(target) + because() +
                          "; the file is left as it was");
    FileSavers::saved(*this, target, before);
    setModified(false);
    return 0;
}

int Object::writeKeywords(FILE* out) {
    if (degradation != ON) {
        const char* word = getKeyword(degradation);
        if (word)
            std::fprintf(out, "%s %s\n", "DEGRADATION", word);
    }
    double origin[3];
    copyPosition(origin);
    std::fprintf(out, "%s %.6f %.6f %.6f", "LOCAL_ORIGIN", origin[0], origin[1], origin[2]);
    if (ProjectionSpec* own = getProjection())
        std::fprintf(out, " IN %s", fullName(own));
    std::fprintf(out, "\n");
    return 0;
}

std::string Object::getDefaultExtension() {
    std::string extension = getFileName().extension().string();
    if (!extension.empty())
        return extension;
    const ObjectTypeInfo* info = getTypeInfo();
    return "." + (info ? info->extension : std::string());
}

// --- projections ---

ProjectionSpec* Object::getProjection() const { return projection.get(); }

void Object::setProjection(ProjectionSpec* newProjection) {
    ProjectionSpec* old = projection.get();
    if (old == newProjection)
        return;
    if (old)
        old->releaseUse();
    projection = newProjection;
    if (newProjection)
        newProjection->addUse();
}

ProjectionSpec* Object::findProjection(const char* name) {
    ProjectionSpec::init();
    Addressable* item = nullptr;
    if (name && name[0]) {
        if (name[0] != '.')
            if (DottedAddress* below = CategoryNodes::projection())
                item = below->findItem(name);
        if (!item)
            item = DottedAddress::root()->findItem(name[0] == '.' ? name : std::string(".") + name);
    }
    auto* found = dynamic_cast<ProjectionSpec*>(item);
    if (!found)
        std::fprintf(stderr, "Cannot find projection %s\n", name ? name : "");
    return found;
}

int Object::chooseProjection(double longitude) {
    if (getProjection())
        return 0;
    Scene3D* scene = Scene3D::instance();
    if (scene && scene->getCurrentProjection()) {
        setProjection(scene->getCurrentProjection());
        return 0;
    }
    ProjectionSpec* zone = ProjectionSpec::utmZone(ProjectionSpec::longToUTM(longitude));
    setProjection(zone);
    if (scene && zone)
        scene->setProjection(zone, false);
    return 0;
}

bool Object::setUtmZone(int zone) {
    ProjectionSpec* spec = ProjectionSpec::utmZone(zone);
    if (!spec)
        return false;
    setProjection(spec);
    Scene3D* scene = Scene3D::instance();
    if (!scene)
        return true;
    if (!scene->getCurrentProjection())
        return scene->setProjection(spec, false) == 0;
    return scene->getCurrentProjection() == spec;
}

ProjectionSpec* Object::startProjecting(double firstX, double firstY, double& originX,
                                        double& originY) {
    if (!localOriginFixed)
        chooseProjection(firstX);
    ProjectionSpec* own = getProjection();
    if (!own)
        return nullptr;
    own->activate(false);
    if (localOriginFixed) {
        originX = getPositionAxis(0);
        originY = getPositionAxis(1);
    } else {
        own->apply(firstX, firstY, originX, originY);
        setPositionXYZ(originX, originY, 0.0);
        localOriginFixed = true;
    }
    return own;
}

int Object::projectXY(int count, double* x, double* y, bool clearGeographic) {
    if (count < 1 || !geographicInput || !x || !y)
        return 0;
    double originX = 0, originY = 0;
    ProjectionSpec* own = startProjecting(x[0], y[0], originX, originY);
    if (!own)
        return 0;
    for (int i = 0; i < count; ++i) {
        double easting = NAN, northing = NAN;
        // A point the projection cannot take gives no finite coordinates.
        if (!own->apply(x[i], y[i], easting, northing))
            easting = northing = NAN;
        x[i] = easting - originX;
        y[i] = northing - originY;
    }
    if (clearGeographic)
        geographicInput = false;
    return 0;
}

int Object::projectPoints(int count, double (*points)[3], bool clearGeographic) {
    if (count < 1 || !geographicInput || !points)
        return 0;
    double originX = 0, originY = 0;
    ProjectionSpec* own = startProjecting(points[0][0], points[0][1], originX, originY);
    if (!own)
        return 0;
    DottedAddress* node = own->getAddress();
    std::printf("Projecting using %s ... \n", node ? node->getName().c_str() : "");
    std::fflush(stdout);
    for (int i = 0; i < count; ++i) {
        double easting = NAN, northing = NAN;
        if (!own->apply(points[i][0], points[i][1], easting, northing))
            easting = northing = NAN;
        points[i][0] = easting - originX;
        points[i][1] = northing - originY;
    }
    if (clearGeographic)
        geographicInput = false;
    return 0;
}
