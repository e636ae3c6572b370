// What the rubber band needs of a terrain tile: it lends the tile its box,
// and the tile works on the block the box selects.
#pragma once

class Object;

class RubberBandTile {
public:
    virtual ~RubberBandTile() = default;
    // Lends the box (the tile places it on its corners, limits it to its
    // extent and selects with it from then on); null takes it back.
    virtual void setRubberBand(Object* band) = 0;
    // Copies the selected block into a new terrain grid.
    virtual void copySelection() = 0;
    // Hides, and shows again, the cells of the selected block.
    virtual void hideSelection() = 0;
    virtual void restoreSelection() = 0;
};
