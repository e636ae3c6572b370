// A collection whose members take their data from one netCDF file: its
// element names the file ("ncfile"), or it is a child of a netCDF scene
// and shares the scene's file; every child element with a type becomes a
// member that reads its own element with that file. It can also load a
// netCDF file that carries its scene in the global attribute "tqx". The
// file stays open while the collection lives, for members that read later.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "engine/scene/ObjectCollection.h"

class NetcdfFile;

class NetCDF : public ObjectCollection {
public:
    NetCDF();
    ~NetCDF() override;

    const char* className() const override { return "NetCDF"; }
    static void registerType();
    static Object* create();
    ObjectTypeInfo* getTypeInfo() override { return typeInfo; }

    bool readsOwnElement() const override { return true; }
    Object* LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid = -1) override;
    // Made by its element: the file it reads ("ncfile"), also when it
    // shared a netCDF scene's file, since a saved scene is plain XML.
    bool sceneElementState(SceneElementParts& parts, const std::string& basePath) override;
    std::string notMadeAgainByScenes() override;
    // The object's file as a netCDF scene; 0, or 1 with a message.
    int Load() override;
    // The file's dimensions, variables and attributes.
    void printHeader(std::ostream& out);

    const std::shared_ptr<NetcdfFile>& getFile() const { return ncFile; }

private:
    std::shared_ptr<NetcdfFile> ncFile;
    static inline ObjectTypeInfo* typeInfo = nullptr;
};
