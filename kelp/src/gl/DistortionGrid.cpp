/*
 * Draws a grid of 2D points as a textured mesh in the plane z = 0, one triangle strip per pair of
 * adjacent rows, or its outline as a line loop. Texture coordinates follow the indices, not the
 * positions, so a displaced point bends the image.
 */
#include "kelp/DistortionGrid.h"

#include <GL/gl.h>

namespace kelp {

void DistortionGrid::Draw() {
    if (!data || data->width() < 2 || data->height() < 2)
        return;
    const Grid& grid = *data;
    const std::size_t columns = grid.width(), rows = grid.height();
    const float columnStep = 1.0f / float(columns - 1);
    const float rowStep = 1.0f / float(rows - 1);
    glNormal3f(0.0f, 0.0f, 1.0f);
    for (std::size_t r = 0; r + 1 < rows; ++r) {
        const Vector2f* lower = grid.row(r);
        const Vector2f* upper = grid.row(r + 1);
        glBegin(GL_TRIANGLE_STRIP);
        for (std::size_t c = 0; c < columns; ++c) {
            // Exactly 1 at the last column, where the rounded product could miss the texture's
            // edge.
            const float s = c == columns - 1 ? 1.0f : float(c) * columnStep;
            glTexCoord2f(s, float(r) * rowStep);
            glVertex3f(lower[c][0], lower[c][1], 0.0f);
            glTexCoord2f(s, r + 2 == rows ? 1.0f : float(r + 1) * rowStep);
            glVertex3f(upper[c][0], upper[c][1], 0.0f);
        }
        glEnd();
    }
}

void DistortionGrid::DrawBorder() {
    if (!data || data->width() < 2 || data->height() < 2)
        return;
    const Grid& grid = *data;
    const std::size_t columns = grid.width(), rows = grid.height();
    glBegin(GL_LINE_LOOP);
    for (std::size_t c = 0; c + 1 < columns; ++c)
        glVertex3f(grid.at(c, 0)[0], grid.at(c, 0)[1], 0.0f);
    for (std::size_t r = 0; r < rows; ++r)
        glVertex3f(grid.at(columns - 1, r)[0], grid.at(columns - 1, r)[1], 0.0f);
    for (std::size_t c = columns - 1; c-- > 0;)
        glVertex3f(grid.at(c, rows - 1)[0], grid.at(c, rows - 1)[1], 0.0f);
    // Runs from rows - 2 down to 1, as both left corners are already in the loop: four rows add 2
    // and 1, two rows add nothing.
    for (std::size_t r = rows - 1; r-- > 1;)
        glVertex3f(grid.at(0, r)[0], grid.at(0, r)[1], 0.0f);
    glEnd();
}

}  // namespace kelp
