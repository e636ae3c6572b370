// The gridding rule "min": the cell keeps its greatest height (heights are
// positive up, so the shoalest sounding: the least depth) and the value
// that came with it.
#pragma once

#include "objects/QNV_Data.h"

class XYZPointMin : public QNV_Data {
public:
    QNV_DataHandler* createHandler(double cx, double cy) const override;
};

class XYZPointMinHandler : public QNV_DataHandler {
public:
    void accumulate(const QNV_Data& sample) override;
};
