// The acoustics objects told arbitrary sub-command words, after their XML
// attributes: the first byte chooses the object (0 a beam pattern, 1 a
// multibeam sonar file of two generated records, 2 an echo sounder, 3 a
// sounding stream, whose tree must keep a cell size it can grid with); a
// first line that starts with "<Object" is that object's scene element.
// Each further line's words go to the object as words, never as script
// text ("idle <t>" runs the idle step); after each the readout or the HTML
// page is made. Beam patterns finer than 256 x 256 samples are skipped:
// their cost, not their handling, would grow.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "acoustics/BeamPattern.h"
#include "acoustics/DeltaT.h"
#include "acoustics/EK500.h"
#include "acoustics/XYZStream.h"
#include "fuzz/FuzzScene.h"
#include "fuzz/FuzzSupport.h"
#include "kelp/Xml.h"
#include "ledgerline/Logger.h"
#include "objects/ZelkTree.h"
#include "tests/support/SonarRecords.h"

namespace {

struct Harness : fuzz::Interpreter {
    std::string sonarPath;
    Harness() {
        fuzz::quietReaders();
        theLog().setVerbosity(0);
        sonarPath = fuzz::ScratchFolder::get().path() + "/two.dt";
        std::vector<sonar_records::Record> records(2);
        records[1].time = "12:35:00";
        records[1].samples[10].fill(200);
        sonar_records::writeFile(sonarPath, records);
    }
};

// A setResolution line whose sample count stays affordable.
bool affordable(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word, a, b;
        words >> word >> a >> b;
        if (word == "setResolution" &&
            double(std::atoi(a.c_str())) * double(std::atoi(b.c_str())) > 256.0 * 256.0)
            return false;
    }
    return true;
}

template <class T>
void loadElement(T& object, const std::string& element) {
    kelp::Xml xml;
    if (xml.parseText("<TQ>" + element + "</TQ>") && xml.childNode())
        object.LoadXML(xml, fuzz::ScratchFolder::get().path());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    if (size < 1 || size > 4096)
        return 0;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (!affordable(text))
        return 0;
    std::string element;
    if (text.compare(0, 7, "<Object") == 0) {
        const std::size_t end = text.find('\n');
        element = text.substr(0, end);
        text = end == std::string::npos ? std::string() : text.substr(end + 1);
    }
    std::ostringstream page;
    switch (data[0] % 4) {
    case 0: {
        BeamPattern pattern;
        if (!element.empty() && affordable(element))
            loadElement(pattern, element);
        fuzz::tellLines(pattern, harness.interp, text, 64, [&] { pattern.cursorReadout(); });
        break;
    }
    case 1: {
        DeltaT sonar;
        sonar.setFileName(harness.sonarPath);
        if (!element.empty())
            loadElement(sonar, element);
        if (sonar.Load() == 0) {
            fuzz::tellLines(sonar, harness.interp, text, 64, [] {});
            sonar.Idle(1078490100.0);
        }
        break;
    }
    case 3: {
        XYZStream stream;
        if (!element.empty())
            loadElement(stream, element);
        fuzz::tellLines(stream, harness.interp, text, 64, [&] { stream.Idle(0.0); });
        if (ZelkTree* tree = stream.getTree())
            if (!ZelkTree::holdsCellSize(tree->getCellSize()))
                std::abort();
        break;
    }
    default: {
        EK500 sounder;
        if (!element.empty())
            loadElement(sounder, element);
        fuzz::tellLines(sounder, harness.interp, text, 64, [&] {
            page.str("");
            sounder.htmlInfo(page, 2);
        });
        sounder.Idle(0.0);
        int shown = 0;
        sounder.forEachVisible([&](const EK500::Target&) { ++shown; });
        break;
    }
    }
    // Nothing is written to the scratch folder: the sonar file stays.
    Object::selectObject(nullptr, false);
    return 0;
}
