// The drawing layer: world coordinates mapped to the screen (and the plotter) through a chain of
// affine maps, and the primitives every picture is drawn with.
#pragma once

// Sets the world window (world units).
void setWorldWindow(double x1, double x2, double y1, double y2);
// Shows the source rectangle where the target rectangle of the current window lies.
void mapWorldRectangle(double tx1, double tx2, double ty1, double ty2,
                       double sx1, double sx2, double sy1, double sy2);
