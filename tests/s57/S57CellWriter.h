// Small S-57 base cells written with GDAL's own S-57 writer, for tests,
// the benchmark and fuzz seeds: points and soundings on isolated nodes,
// areas and lines on edges between connected nodes, features naming their
// spatial records and the long names of the features they refer to.
#pragma once

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace s57test {

// One attribute: name and value as text; a list is comma-separated.
using Attributes = std::vector<std::pair<std::string, std::string>>;

class CellWriter {
public:
    // The producing agency of every feature (hex 0226 in long names).
    static constexpr int AGENCY = 550;

    explicit CellWriter(const std::string& path) {
        static std::once_flag once;
        std::call_once(once, [] { GDALAllRegister(); });
        GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("S57");
        // Centimetres for sounding depths.
        const char* options[] = {"S57_SOMF=100", nullptr};
        if (driver)
            dataset = driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown,
                                     const_cast<char**>(options));
    }
    ~CellWriter() { close(); }
    CellWriter(const CellWriter&) = delete;
    CellWriter& operator=(const CellWriter&) = delete;

    bool ok() const { return dataset != nullptr && failures == 0; }
    void close() {
        if (dataset)
            GDALClose(dataset);
        dataset = nullptr;
    }

    // The long name text of a feature number, as the reader gives it.
    static std::string lnam(int fidn) {
        char text[32];
        std::snprintf(text, sizeof text, "%04X%08X%04X", AGENCY, static_cast<unsigned>(fidn), 1u);
        return text;
    }
    static unsigned long long lnamValue(int fidn) { return std::stoull(lnam(fidn), nullptr, 16); }

    // A point feature on an isolated node.
    void point(const std::string& acronym, int fidn, double lon, double lat,
               const Attributes& attributes = {}, const std::vector<std::string>& refs = {}) {
        const int node = primitive("IsolatedNode", 110, pointWkt(lon, lat));
        feature(acronym, 1, fidn, {{110, node, 255, 255, 255}}, attributes, refs);
    }

    // A sounding group: x, y and depth (positive down) per sounding.
    void soundings(int fidn, const std::vector<std::array<double, 3>>& points,
                   const Attributes& attributes = {}) {
        std::ostringstream wkt;
        wkt.precision(12);
        wkt << "MULTIPOINT Z (";
        for (size_t i = 0; i < points.size(); ++i)
            wkt << (i ? "," : "") << "(" << points[i][0] << " " << points[i][1] << " "
                << points[i][2] << ")";
        wkt << ")";
        const int node = primitive("IsolatedNode", 110, wkt.str());
        feature("SOUNDG", 1, fidn, {{110, node, 255, 255, 255}}, attributes);
    }

    // An area bounded by the closed ring (first point repeated last or
    // not): one connected node at its first point and one edge round it.
    void area(const std::string& acronym, int fidn,
              const std::vector<std::pair<double, double>>& ring,
              const Attributes& attributes = {}) {
        const int edge = edgeAround(ring);
        feature(acronym, 3, fidn, {{130, edge, 1, 1, 2}}, attributes);
    }

    // A line from the first to the last point, on one edge.
    void line(const std::string& acronym, int fidn,
              const std::vector<std::pair<double, double>>& points,
              const Attributes& attributes = {}) {
        const int start = primitive("ConnectedNode", 120, pointWkt(points.front().first,
                                                                   points.front().second));
        const int end = primitive("ConnectedNode", 120, pointWkt(points.back().first,
                                                                 points.back().second));
        const int edge = edgeBetween(start, end, points);
        feature(acronym, 2, fidn, {{130, edge, 1, 255, 2}}, attributes);
    }

    // The object-class code of an acronym from GDAL's class table.
    static int classCode(const std::string& acronym) {
        static std::map<std::string, int> codes = [] {
            std::map<std::string, int> table;
            const char* file = CPLFindFile("s57", "s57objectclasses.csv");
            std::ifstream in(file ? file : "");
            std::string line;
            while (std::getline(in, line)) {
                // code,name,acronym,... where a name with commas is quoted.
                size_t comma = line.find(',');
                if (comma == std::string::npos)
                    continue;
                if (comma + 1 < line.size() && line[comma + 1] == '"')
                    comma = line.find('"', comma + 2);
                comma = line.find(',', comma == std::string::npos ? line.size() : comma + 1);
                if (comma == std::string::npos)
                    continue;
                const size_t next = line.find(',', comma + 1);
                table[line.substr(comma + 1, next - comma - 1)] = std::atoi(line.c_str());
            }
            return table;
        }();
        const auto found = codes.find(acronym);
        return found == codes.end() ? 0 : found->second;
    }

private:
    struct SpatialRef {
        int rcnm, rcid, orientation, usage, mask;
    };

    static std::string pointWkt(double lon, double lat) {
        std::ostringstream wkt;
        wkt.precision(12);
        wkt << "POINT (" << lon << " " << lat << ")";
        return wkt.str();
    }

    int primitive(const char* layerName, int rcnm, const std::string& wkt,
                  const std::map<std::string, int>& extra = {}) {
        OGRLayer* layer = dataset ? dataset->GetLayerByName(layerName) : nullptr;
        if (!layer)
            return 0;
        const int rcid = ++nextRecord;
        OGRFeature* f = OGRFeature::CreateFeature(layer->GetLayerDefn());
        f->SetField("RCNM", rcnm);
        f->SetField("RCID", rcid);
        f->SetField("RVER", 1);
        f->SetField("RUIN", 1);
        for (const auto& [name, value] : extra)
            f->SetField(name.c_str(), value);
        OGRGeometry* geometry = nullptr;
        if (!wkt.empty() &&
            OGRGeometryFactory::createFromWkt(wkt.c_str(), nullptr, &geometry) == OGRERR_NONE)
            f->SetGeometryDirectly(geometry);
        if (layer->CreateFeature(f) != OGRERR_NONE)
            failures++;
        OGRFeature::DestroyFeature(f);
        return rcid;
    }

    // The edge holds the inner vertices; its nodes give the ends.
    int edgeBetween(int start, int end, const std::vector<std::pair<double, double>>& points) {
        std::ostringstream wkt;
        wkt.precision(12);
        wkt << "LINESTRING (";
        for (size_t i = 1; i + 1 < points.size(); ++i)
            wkt << (i > 1 ? "," : "") << points[i].first << " " << points[i].second;
        wkt << ")";
        const std::string text = points.size() > 2 ? wkt.str() : std::string();
        return primitive("Edge", 130, text,
                         {{"NAME_RCNM_0", 120}, {"NAME_RCID_0", start}, {"ORNT_0", 255},
                          {"USAG_0", 255}, {"TOPI_0", 1}, {"MASK_0", 255},
                          {"NAME_RCNM_1", 120}, {"NAME_RCID_1", end}, {"ORNT_1", 255},
                          {"USAG_1", 255}, {"TOPI_1", 2}, {"MASK_1", 255}});
    }

    int edgeAround(std::vector<std::pair<double, double>> ring) {
        if (ring.front() != ring.back())
            ring.push_back(ring.front());
        const int node = primitive("ConnectedNode", 120, pointWkt(ring.front().first,
                                                                  ring.front().second));
        return edgeBetween(node, node, ring);
    }

    void feature(const std::string& acronym, int prim, int fidn,
                 const std::vector<SpatialRef>& spatial, const Attributes& attributes,
                 const std::vector<std::string>& refs = {}) {
        OGRLayer* layer = dataset ? dataset->GetLayerByName(acronym.c_str()) : nullptr;
        if (!layer)
            return;
        OGRFeature* f = OGRFeature::CreateFeature(layer->GetLayerDefn());
        f->SetField("RCID", ++nextRecord);
        f->SetField("PRIM", prim);
        f->SetField("GRUP", 2);
        f->SetField("OBJL", classCode(acronym));
        f->SetField("RVER", 1);
        f->SetField("AGEN", AGENCY);
        f->SetField("FIDN", fidn);
        f->SetField("FIDS", 1);
        const auto setList = [&](const char* name, auto member) {
            std::vector<int> values;
            for (const SpatialRef& ref : spatial)
                values.push_back(ref.*member);
            f->SetField(name, static_cast<int>(values.size()), values.data());
        };
        setList("NAME_RCNM", &SpatialRef::rcnm);
        setList("NAME_RCID", &SpatialRef::rcid);
        setList("ORNT", &SpatialRef::orientation);
        setList("USAG", &SpatialRef::usage);
        setList("MASK", &SpatialRef::mask);
        if (!refs.empty()) {
            CPLStringList names;
            std::vector<int> kinds;
            for (const std::string& ref : refs) {
                names.AddString(ref.c_str());
                kinds.push_back(2);
            }
            f->SetField("LNAM_REFS", names.List());
            f->SetField("FFPT_RIND", static_cast<int>(kinds.size()), kinds.data());
        }
        for (const auto& [name, value] : attributes) {
            const int index = f->GetFieldIndex(name.c_str());
            if (index < 0)
                continue;
            const OGRFieldType type = f->GetFieldDefnRef(index)->GetType();
            if (type == OFTStringList) {
                CPLStringList values(CSLTokenizeString2(value.c_str(), ",", 0), TRUE);
                f->SetField(index, values.List());
            } else {
                f->SetField(index, value.c_str());
            }
        }
        if (layer->CreateFeature(f) != OGRERR_NONE)
            failures++;
        OGRFeature::DestroyFeature(f);
    }

    GDALDataset* dataset = nullptr;
    int nextRecord = 0;
    int failures = 0;
};

// An update file of the number given that changes nothing: the driver
// applies it to a cell as that update when it is named so (.001 for 1).
inline bool writeUpdate(const std::string& path, int number) {
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("S57");
    const std::string updn = "S57_UPDN=" + std::to_string(number);
    const char* options[] = {"S57_EXPP=2", updn.c_str(), nullptr};
    GDALDataset* update = driver ? driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown,
                                                  const_cast<char**>(options))
                                 : nullptr;
    if (!update)
        return false;
    GDALClose(update);
    return true;
}

}  // namespace s57test
