// netCDF scenes for the current and flow tests, written as CDL and made by
// ncgen: a current model (plain or with sigma levels) or drogue tracks,
// with the scene XML in the global attribute "tqx".
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace currents_test {

inline std::string cdlQuoted(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

inline std::string number(double value) {
    if (value != value)
        return "NaN";
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Runs ncgen on the CDL; the path of the file made, empty on failure.
inline std::string makeNetcdf(const std::string& folder, const std::string& name, const std::string& cdl) {
    const std::string source = folder + "/" + name + ".cdl";
    const std::string out = folder + "/" + name + ".nc";
    std::ofstream(source) << cdl;
    const std::string command = "ncgen -o '" + out + "' '" + source + "' 2>&1";
    return std::system(command.c_str()) == 0 ? out : std::string();
}

struct CurrentModel {
    std::vector<double> times{0.0, 100.0, 200.0};
    int rows = 4;
    int cols = 5;
    int sigmaLevels = 0;  // > 0: u and v carry a sigma dimension
    // Values of u and v at (time step, level, row, column).
    std::function<float(int, int, int, int)> u = [](int, int, int, int) { return 1.0f; };
    std::function<float(int, int, int, int)> v = [](int, int, int, int) { return 0.5f; };
    std::string globals = ":localx = 100. ; :localy = 200. ; :localz = 5. ; :cellsize = 10.f ;";
    // The layer takes its position from the file once u has attributes.
    std::string uAttributes = " u:units = \"m/s\" ;\n";
    std::string vAttributes;
    // The type u and v are stored as; the values above are what is stored.
    std::string velocityType = "float";
    std::string timeAttributes;
    std::string extraDimensions;
    std::string extraVariables;
    std::string extraData;
    bool withTime = true;
    std::string rowName = "row";
    std::string vName = "v";
    std::string xml;

    std::string cdl() const {
        std::ostringstream out;
        const std::string shape = sigmaLevels > 0 ? "(time, sigma, " + rowName + ", col)"
                                                  : "(time, " + rowName + ", col)";
        out << "netcdf current {\ndimensions:\n time = " << times.size() << " ;\n " << rowName << " = " << rows
            << " ;\n col = " << cols << " ;\n";
        if (sigmaLevels > 0)
            out << " sigma = " << sigmaLevels << " ;\n";
        out << extraDimensions << "variables:\n";
        if (withTime)
            out << " double time(time) ;\n" << timeAttributes;
        out << " " << velocityType << " u" << shape << " ;\n"
            << uAttributes << " " << velocityType << " " << vName << shape << " ;\n"
            << vAttributes << extraVariables << "\n :tqx = \"" << cdlQuoted("<TQ>" + xml + "</TQ>") << "\" ;\n"
            << globals << "\ndata:\n";
        if (withTime) {
            out << " time = ";
            for (size_t i = 0; i < times.size(); ++i)
                out << (i ? ", " : "") << number(times[i]);
            out << " ;\n";
        }
        for (int pass = 0; pass < 2; ++pass) {
            out << (pass == 0 ? std::string(" u = ") : " " + vName + " = ");
            const auto& value = pass == 0 ? u : v;
            bool first = true;
            const int levels = sigmaLevels > 0 ? sigmaLevels : 1;
            for (int t = 0; t < int(times.size()); ++t)
                for (int l = 0; l < levels; ++l)
                    for (int r = 0; r < rows; ++r)
                        for (int c = 0; c < cols; ++c) {
                            out << (first ? "" : ", ") << number(value(t, l, r, c));
                            first = false;
                        }
            out << " ;\n";
        }
        out << extraData << "}\n";
        return out.str();
    }
};

// Drogue tracks (variable "Drogues" of Time x Count x Coordinate, steps
// "Timestep" apart) with the scene XML in "tqx". Drogue i at step t:
// x = 1000 + 10 i + t, y = 2000 + i, z = -i.
inline double drogueAt(int t, int i, int a) { return a == 0 ? 1000.0 + 10 * i + t : a == 1 ? 2000.0 + i : -i; }

inline std::string drogueCdl(const std::string& xml, int steps = 6, int count = 12, int coordinates = 3,
                             const std::string& timestep = "10") {
    std::ostringstream out;
    out << "netcdf flow {\ndimensions:\n Time = " << steps << " ;\n Count = " << count << " ;\n Coordinate = " << coordinates
        << " ;\nvariables:\n double Drogues(Time, Count, Coordinate) ;\n  Drogues:Timestep = " << timestep
        << " ;\n :tqx = \"" << cdlQuoted("<TQ>" + xml + "</TQ>") << "\" ;\ndata:\n Drogues = ";
    for (int t = 0; t < steps; ++t)
        for (int i = 0; i < count; ++i)
            for (int a = 0; a < coordinates; ++a)
                out << (t + i + a ? ", " : "") << drogueAt(t, i, a);
    out << " ;\n}\n";
    return out.str();
}

}  // namespace currents_test
